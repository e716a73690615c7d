// The display's cost per frame: six low-resolution planes, eight sprites
// 200 lines tall and a Copper list that changes two colours on every line,
// run through the scheduler as the frame loop runs it.
#include <benchmark/benchmark.h>

#include <new>
#include <random>

#include "bench/chip_writer.h"
#include "core/amiga.h"
#include "core/custom.h"
#include "core/mem.h"
#include "core/sched.h"

namespace {

constexpr uint32_t LIST = 0x10000, PLANES = 0x20000, SPRITES = 0x40000;


Machine* display_machine(bool dma) {
    Machine* m = amiga_init(::operator new(sizeof(Machine)));
    std::mt19937 random(5);
    for (uint32_t a = PLANES; a < PLANES + 6 * 40 * 256; a += 2) mem_chip_write16(m, a, random() & 0xFFFF);
    for (uint32_t s = 0; s < 8; s++) {
        ChipWriter w{m, SPRITES + 0x400 * s};
        w.word(0x2C00 | (0x40 + 0x14 * s));  // lines 44-243, spread across the picture
        w.word(0xF400);
        for (int row = 0; row < 200; row++) w.move(random() & 0xFFFF, random() & 0xFFFF);
        w.move(0, 0);
    }
    ChipWriter w{m, LIST};
    for (auto [reg, value] : {std::pair{0x100u, 0x6200u}, {0x102u, 0x0000u}, {0x104u, 0x0024u}, {0x08Eu, 0x2C81u},
                              {0x090u, 0x2CC1u}, {0x092u, 0x0038u}, {0x094u, 0x00D0u}, {0x108u, 0u}, {0x10Au, 0u}})
        w.move(reg, value);
    for (uint32_t p = 0; p < 6; p++) {
        w.move(0x0E0 + 4 * p, (PLANES + 40 * 256 * p) >> 16);
        w.move(0x0E2 + 4 * p, (PLANES + 40 * 256 * p) & 0xFFFF);
    }
    for (uint32_t s = 0; s < 8; s++) {
        w.move(0x120 + 4 * s, (SPRITES + 0x400 * s) >> 16);
        w.move(0x122 + 4 * s, (SPRITES + 0x400 * s) & 0xFFFF);
    }
    for (uint32_t c = 0; c < 32; c++) w.move(0x180 + 2 * c, random() & 0xFFF);
    for (uint32_t line = 44; line < 300; line++) {
        if (line == 256) w.wait(255, 0xDE);  // past line 255 the Copper sees line & 0xFF
        w.wait(line, 0x10);
        w.move(0x180, line * 7 & 0xFFF);
        w.move(0x182, line * 13 & 0xFFF);
    }
    w.word(0xFFFF);
    w.word(0xFFFE);
    custom_write(m, COP1LCH, LIST >> 16, 0);
    custom_write(m, COP1LCL, LIST & 0xFFFF, 0);
    uint32_t channels = DMA_EN | DMA_COP | (dma ? DMA_BPL | DMA_SPR : 0u);
    custom_write(m, DMACON, INT_SETCLR | channels, 0);
    return m;
}

// One frame, catching the chips up every `step` cycles as the frame loop
// does before each CPU instruction (about 10 cycles apart in game code).
void run(benchmark::State& state, bool dma) {
    Machine* m = display_machine(dma);
    uint64_t step = static_cast<uint64_t>(state.range(0));
    sched_catch_up(m, FRAME_CYCLES);  // a whole first frame, so the list runs from its start
    for (auto _ : state) {
        uint64_t end = m->done + FRAME_CYCLES;
        for (uint64_t t = m->done + step; t < end; t += step) sched_catch_up(m, t);
        sched_catch_up(m, end);
    }
    if (m->fatal) state.SkipWithError(m->fatal_msg);
    ::operator delete(m);
}

void DisplayFrame(benchmark::State& state) { run(state, true); }
// The same list with bitplane and sprite DMA off: what the scheduler and the
// other chips cost without the picture.
void BorderOnlyFrame(benchmark::State& state) { run(state, false); }

BENCHMARK(DisplayFrame)->Arg(10)->Arg(454)->Unit(benchmark::kMillisecond);
BENCHMARK(BorderOnlyFrame)->Arg(10)->Arg(454)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
