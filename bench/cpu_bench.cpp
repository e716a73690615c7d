// Single-step throughput of the 68000 interpreter: one m68k_step call per
// instruction, as the machine drives it, over a game-like instruction mix
// (bench/cpu_mix.s), with memory behind bus callbacks on a flat array and
// instruction fetch through mapped pages.
#include <cstdio>
#include <memory>

#include <benchmark/benchmark.h>

#include "cpu/m68k.h"

namespace {

constexpr uint32_t kMemSize = 1u << 24;

uint8_t* mem(void* ctx) { return static_cast<uint8_t*>(ctx); }
uint32_t r8(void* ctx, uint32_t a) { return mem(ctx)[a]; }
uint32_t r16(void* ctx, uint32_t a) { return uint32_t(mem(ctx)[a]) << 8 | mem(ctx)[(a + 1) & 0xFFFFFF]; }
uint32_t r32(void* ctx, uint32_t a) { return r16(ctx, a) << 16 | r16(ctx, (a + 2) & 0xFFFFFF); }
void w8(void* ctx, uint32_t a, uint32_t v) { mem(ctx)[a] = uint8_t(v); }
void w16(void* ctx, uint32_t a, uint32_t v) {
    mem(ctx)[a] = uint8_t(v >> 8);
    mem(ctx)[(a + 1) & 0xFFFFFF] = uint8_t(v);
}
void w32(void* ctx, uint32_t a, uint32_t v) {
    w16(ctx, a, v >> 16);
    w16(ctx, (a + 2) & 0xFFFFFF, v);
}

void BM_StepMix(benchmark::State& state) {
    std::unique_ptr<uint8_t[]> ram(new uint8_t[kMemSize]());
    const char* path = M68K_FIXTURE_DIR "/cpu_mix.bin";
    FILE* f = fopen(path, "rb");
    if (!f) {
        state.SkipWithError("cpu_mix.bin not built");
        return;
    }
    size_t n = fread(ram.get(), 1, kMemSize, f);
    fclose(f);
    if (n < 8) {
        state.SkipWithError("cpu_mix.bin is empty");
        return;
    }

    M68kBus bus{};
    bus.ctx = ram.get();
    bus.read8 = r8;
    bus.read16 = r16;
    bus.read32 = r32;
    bus.write8 = w8;
    bus.write16 = w16;
    bus.write32 = w32;
    for (int p = 0; p < 256; ++p) bus.fetch[p] = ram.get() + (p << 16);
    M68k cpu;
    m68k_init(&cpu, &bus);
    m68k_pulse_reset(&cpu);

    constexpr int kSteps = 1 << 20;
    int64_t cycles = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSteps; ++i) cycles += m68k_step(&cpu);
        benchmark::DoNotOptimize(cycles);
    }
    state.counters["instructions/s"] =
        benchmark::Counter(double(state.iterations()) * kSteps, benchmark::Counter::kIsRate);
    state.counters["cycles/instruction"] = double(cycles) / (double(state.iterations()) * kSteps);
}
BENCHMARK(BM_StepMix)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
