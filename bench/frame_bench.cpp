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
#include "tools/flat_memory.h"

namespace {

constexpr uint32_t ORIGIN = 0x1000;

std::vector<uint8_t> program() {
    std::ifstream in(std::string(M68K_FIXTURE_DIR) + "/frame_mix.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void BareStep(benchmark::State& state) {
    // The bare interpreter over a flat memory, fetch pages mapped.
    FlatMemory memory;
    std::vector<uint8_t> code = program();
    std::memcpy(memory.bytes.get() + ORIGIN, code.data(), code.size());
    M68kBus bus = memory.bus();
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
