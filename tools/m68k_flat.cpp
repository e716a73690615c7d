// m68k-flat IMAGE: runs a flat 68000 binary loaded at address 0 (reset
// vectors first) in 16 MB of RAM until it executes STOP, then prints the
// instruction and cycle counts, the speed and the registers.
#include <chrono>
#include <cstdio>
#include <memory>

#include "cpu/m68k.h"

namespace {

constexpr uint32_t kMemSize = 1u << 24;

uint8_t* mem(void* ctx) { return static_cast<uint8_t*>(ctx); }
uint32_t r8(void* ctx, uint32_t a) { return mem(ctx)[a & 0xFFFFFF]; }
uint32_t r16(void* ctx, uint32_t a) { return r8(ctx, a) << 8 | r8(ctx, a + 1); }
uint32_t r32(void* ctx, uint32_t a) { return r16(ctx, a) << 16 | r16(ctx, a + 2); }
void w8(void* ctx, uint32_t a, uint32_t v) { mem(ctx)[a & 0xFFFFFF] = uint8_t(v); }
void w16(void* ctx, uint32_t a, uint32_t v) {
    w8(ctx, a, v >> 8);
    w8(ctx, a + 1, v);
}
void w32(void* ctx, uint32_t a, uint32_t v) {
    w16(ctx, a, v >> 16);
    w16(ctx, a + 2, v);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: m68k-flat IMAGE\n");
        return 2;
    }
    FILE* f = fopen(argv[1], "rb");
    if (!f) {
        perror(argv[1]);
        return 1;
    }
    std::unique_ptr<uint8_t[]> ram(new uint8_t[kMemSize]());
    size_t n = fread(ram.get(), 1, kMemSize, f);
    fclose(f);
    if (n < 8) {
        fprintf(stderr, "m68k-flat: %s is too short for the reset vectors\n", argv[1]);
        return 1;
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
    uint64_t cycles = uint64_t(m68k_pulse_reset(&cpu));
    uint64_t instructions = 0;
    auto start = std::chrono::steady_clock::now();
    while (!cpu.stopped) {
        cycles += uint64_t(m68k_step(&cpu));
        ++instructions;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    printf("instructions %llu, cycles %llu, seconds %.3f, MIPS %.1f\n",
           (unsigned long long)instructions, (unsigned long long)cycles, seconds,
           seconds > 0 ? double(instructions) / seconds / 1e6 : 0.0);
    for (int i = 0; i < 8; ++i) printf("D%d %08X%c", i, cpu.d[i], i == 7 ? '\n' : ' ');
    for (int i = 0; i < 8; ++i) printf("A%d %08X%c", i, cpu.a[i], i == 7 ? '\n' : ' ');
    printf("PC %08X SR %04X\n", cpu.pc, m68k_get_sr(&cpu));
    return 0;
}
