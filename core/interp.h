// Stepping the 68000 interpreter from the machine's register file.
#pragma once

#include "core/machine.h"

// Binds the interpreter to the machine's memory and resets it; the reset's
// own cycles are not counted. Called by every boot.
void interp_init(Machine* m);

// Runs at most max instructions while cycles is below limit, stopping early
// at the trap range, a hook address or an interrupt to take. Returns 1 when
// the CPU is stopped (STOP), else 0.
int interp_run(Machine* m, int max, uint64_t limit);

// Fixed cycles of the instruction being executed (see amiga_now).
int interp_base_cycles();

// Hook bit of a RAM word address, or -1 for an address without one.
inline int32_t interp_hook_bit(uint32_t pc) {
    if (pc < CHIP_SIZE) return static_cast<int32_t>(pc >> 1);
    if (pc - SLOW_BASE < SLOW_SIZE) return static_cast<int32_t>((pc >> 1) - 0x5C0000);
    return -1;
}

inline bool interp_hooked(const Machine* m, uint32_t pc) {
    int32_t bit = interp_hook_bit(pc & 0xFFFFFF);
    return bit >= 0 && (m->hook_bits[bit >> 5] >> (bit & 31) & 1);
}

inline bool interp_in_trap_range(uint32_t pc) { return (pc & 0xFFFFFF) - TRAP_BASE < TRAP_END - TRAP_BASE; }
