// The time base: one clock in 68000 cycles. A line is 454 cycles (227 colour
// clocks), a PAL frame 313 lines; line 0 raises the vertical blank.
#pragma once

#include "core/machine.h"

constexpr uint64_t LINE_CYCLES = 454;
constexpr uint64_t FRAME_LINES = 313;
constexpr uint64_t FRAME_CYCLES = LINE_CYCLES * FRAME_LINES;  // 142,102

inline uint32_t sched_line(const Machine*, uint64_t t) { return static_cast<uint32_t>((t / LINE_CYCLES) % FRAME_LINES); }
inline uint32_t sched_hpos(const Machine*, uint64_t t) { return static_cast<uint32_t>((t % LINE_CYCLES) / 2); }

// The time a chip-register access sees: inside an instruction, the time at
// which that instruction ends.
uint64_t amiga_now(const Machine* m);

// Runs the chips from `done` up to time t.
void sched_catch_up(Machine* m, uint64_t t);
