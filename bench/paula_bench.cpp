// What Paula costs: the CPU-bound program of frame_bench run frame by frame
// on two machines, one silent and one with all four channels playing, timed
// alternately; and Paula's own work for one frame with no channel playing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <new>

#include "bench/frame_mix.h"
#include "chips/paula.h"
#include "core/amiga.h"
#include "core/custom.h"
#include "core/run.h"
#include "core/sched.h"

namespace {

constexpr uint32_t SAMPLES = 0x70000;

Machine* running_machine() { return frame_mix_machine(); }

// Four looping 128-byte blocks at the periods of notes a game plays.
void play_four_channels(Machine* m) {
    for (uint32_t i = 0; i < 512; i++) m->chip[SAMPLES + i] = static_cast<uint8_t>(i * 37);
    const uint32_t periods[4] = {124, 214, 339, 428};
    for (uint32_t n = 0; n < 4; n++) {
        uint32_t base = AUD0LCH + 16 * n, lc = SAMPLES + 128 * n;
        custom_write(m, base, lc >> 16, 0);
        custom_write(m, base + 2, lc & 0xFFFF, 0);
        custom_write(m, base + 4, 64, 0);
        custom_write(m, base + 6, periods[n], 0);
        custom_write(m, base + 8, 64, 0);
    }
    custom_write(m, DMACON, 0x8000 | DMA_EN | 0xF, 0);
}

// The thread's own CPU time: other work on the host does not count.
struct Clock {
    using duration = std::chrono::nanoseconds;
    using time_point = std::chrono::time_point<Clock, duration>;
    static time_point now() {
        timespec t;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return time_point(duration(static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec));
    }
};

void PlayingChannelsCost(benchmark::State& state) {
    Machine* silent = running_machine();
    Machine* playing = running_machine();
    play_four_channels(playing);
    Clock::duration silent_time{}, playing_time{};
    uint64_t silent_first = silent->insns, playing_first = playing->insns;
    for (auto _ : state) {
        Clock::time_point t0 = Clock::now();
        amiga_run_frame(silent);
        Clock::time_point t1 = Clock::now();
        amiga_run_frame(playing);
        Clock::time_point t2 = Clock::now();
        silent_time += t1 - t0;
        playing_time += t2 - t1;
    }
    // Per instruction: where a frame's last run of instructions stops
    // depends on where the chips were caught up, so the counts differ a little.
    double silent_ns = std::chrono::duration<double, std::nano>(silent_time).count() /
                       static_cast<double>(silent->insns - silent_first);
    double playing_ns = std::chrono::duration<double, std::nano>(playing_time).count() /
                        static_cast<double>(playing->insns - playing_first);
    state.counters["silent ns/insn"] = silent_ns;
    state.counters["playing ns/insn"] = playing_ns;
    state.counters["added %"] = 100.0 * (playing_ns - silent_ns) / silent_ns;
    if (playing->paula.ring_write == 0 || !playing->paula.channels[3].active) state.SkipWithError("nothing played");
    ::operator delete(silent);
    ::operator delete(playing);
}
BENCHMARK(PlayingChannelsCost)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Paula's share of a frame with every channel off: one frame's colour clocks
// run through the mix and the output.
void SilentPaulaFrame(benchmark::State& state) {
    Machine* m = amiga_init(::operator new(sizeof(Machine)));
    for (auto _ : state) paula_audio_run(m, static_cast<uint32_t>(FRAME_CYCLES / 2));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    ::operator delete(m);
}
BENCHMARK(SilentPaulaFrame)->Unit(benchmark::kMicrosecond);

// Paula's own work for one frame with all four channels playing, run line by
// line as the scheduler runs it: the fetches at each catch-up, the mix for
// the frame at its end.
void PlayingPaulaFrame(benchmark::State& state) {
    Machine* m = amiga_init(::operator new(sizeof(Machine)));
    play_four_channels(m);
    for (auto _ : state) {
        for (uint64_t line = 0; line < FRAME_LINES; line++) paula_audio_advance(m, LINE_CYCLES / 2);
        paula_audio_sync(m);
    }
    ::operator delete(m);
}
BENCHMARK(PlayingPaulaFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
