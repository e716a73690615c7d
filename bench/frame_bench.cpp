// The frame loop's own cost: a CPU-bound program run frame by frame through
// the machine, against the same program stepped by the bare interpreter.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "core/amiga.h"
#include "core/interp.h"
#include "core/run.h"
#include "cpu/m68k.h"

namespace {

constexpr uint32_t ORIGIN = 0x1000;

std::vector<uint8_t> program() {
    std::ifstream in(std::string(M68K_FIXTURE_DIR) + "/frame_mix.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The bare interpreter over a flat 16 MB memory, fetch pages mapped.
struct Flat {
    std::vector<uint8_t> ram = std::vector<uint8_t>(1 << 24);
    static uint32_t r8(void* c, uint32_t a) { return static_cast<Flat*>(c)->ram[a & 0xFFFFFF]; }
    static uint32_t r16(void* c, uint32_t a) {
        const uint8_t* p = &static_cast<Flat*>(c)->ram[a & 0xFFFFFE];
        return static_cast<uint32_t>(p[0] << 8 | p[1]);
    }
    static uint32_t r32(void* c, uint32_t a) { return r16(c, a) << 16 | r16(c, a + 2); }
    static void w8(void* c, uint32_t a, uint32_t v) { static_cast<Flat*>(c)->ram[a & 0xFFFFFF] = static_cast<uint8_t>(v); }
    static void w16(void* c, uint32_t a, uint32_t v) {
        uint8_t* p = &static_cast<Flat*>(c)->ram[a & 0xFFFFFE];
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    }
    static void w32(void* c, uint32_t a, uint32_t v) {
        w16(c, a, v >> 16);
        w16(c, a + 2, v);
    }
};

void BareStep(benchmark::State& state) {
    Flat flat;
    std::vector<uint8_t> code = program();
    std::memcpy(&flat.ram[ORIGIN], code.data(), code.size());
    M68kBus bus{&flat, Flat::r8, Flat::r16, Flat::r32, Flat::w8, Flat::w16, Flat::w32, {}};
    for (int page = 0; page < 256; page++) bus.fetch[page] = &flat.ram[static_cast<size_t>(page) << 16];
    M68k cpu;
    m68k_init(&cpu, &bus);
    m68k_set_sr(&cpu, 0x2700);
    cpu.a[7] = 0x7FFF0;
    cpu.pc = ORIGIN;
    uint64_t count = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100000; i++) m68k_step(&cpu);
        count += 100000;
    }
    state.counters["insns/s"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate);
    state.counters["ns/insn"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BareStep)->Unit(benchmark::kMillisecond);

void RunFrame(benchmark::State& state) {
    Machine* m = amiga_init(::operator new(sizeof(Machine)));
    std::vector<uint8_t> code = program();
    std::memcpy(m->chip + ORIGIN, code.data(), code.size());
    interp_init(m);
    m->cpu.sr = 0x2700;
    m->cpu.a[7] = 0x7FFF0;
    m->cpu.pc = ORIGIN;
    amiga_run_frame(m);
    uint64_t first = m->insns;
    for (auto _ : state) amiga_run_frame(m);
    double count = static_cast<double>(m->insns - first);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["insns/s"] = benchmark::Counter(count, benchmark::Counter::kIsRate);
    state.counters["ns/insn"] = benchmark::Counter(count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    if (m->fatal) state.SkipWithError(m->fatal_msg);
    ::operator delete(m);
}
BENCHMARK(RunFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
