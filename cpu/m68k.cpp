// The interpreter's entry points: reset, stepping, the status register and
// exception processing.
#include "cpu/m68k.h"

#include <cstring>
#include <utility>

#include "cpu/m68k_internal.h"

namespace m68k {

void set_sr(M68k& c, uint32_t v) {
    v &= 0xA71F;  // T, S, interrupt mask and the condition codes exist on the 68000
    if ((v ^ c.sr) & 0x2000) std::swap(c.a[7], c.other_sp);
    c.sr = uint16_t(v & 0xA700);
    set_ccr(c, v);
}

void exception(M68k& c, int vector, uint32_t pc) {
    uint16_t old = get_sr(c);
    if (!supervisor(c)) std::swap(c.a[7], c.other_sp);
    c.sr = uint16_t((c.sr | 0x2000) & ~0x8000);
    c.a[7] -= 6;
    write16(c, c.a[7], old);
    write32(c, c.a[7] + 2, pc);
    c.pc = read32(c, uint32_t(vector) * 4);
}

int privilege_violation(M68k& c) {
    exception(c, kVecPrivilege, c.pc - 2);
    return 34;
}

// A trace exception follows every instruction that started with T set,
// except one that never executed (illegal, unimplemented or privileged in
// user mode): its own exception is taken instead.
int trace(M68k& c, uint16_t sr_before) {
    uint8_t cls = g_class[c.ir];
    if (cls == kIllegal || (cls == kPrivileged && !(sr_before & 0x2000))) return 0;
    c.stopped = 0;
    exception(c, kVecTrace, c.pc);
    return 34;
}

}  // namespace m68k

using namespace m68k;

void m68k_init(M68k* cpu, const M68kBus* bus) {
    build_tables();
    std::memset(cpu, 0, sizeof *cpu);
    cpu->bus = *bus;
    cpu->sr = 0x2700;
}

int m68k_pulse_reset(M68k* cpu) {
    M68k& c = *cpu;
    set_sr(c, 0x2700 | (get_sr(c) & 0x1F));
    c.a[7] = read32(c, 0);
    c.pc = read32(c, 4);
    c.stopped = 0;
    return 40;
}

int m68k_execute(M68k* cpu) {
    M68k& c = *cpu;
    uint32_t op = fetch16(c);
    c.ir = uint16_t(op);
    return g_handler[op](c, op);
}

int m68k_step(M68k* cpu) { return cpu->stopped ? 0 : m68k_execute_inline(cpu); }

uint16_t m68k_get_sr(const M68k* cpu) { return get_sr(*cpu); }

void m68k_set_sr(M68k* cpu, uint16_t value) { set_sr(*cpu, value); }
