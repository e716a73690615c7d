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
// The same, except that Paula's mix into the output ring may stay behind
// (chips/paula.h): for catch-ups after which nothing reads the ring, such as
// those of chip-register accesses.
void sched_catch_up_chips(Machine* m, uint64_t t);

// The horizon of the catch-up before each CPU instruction. The chips only act
// where the CPU could see it at a few known times (line ends, timer
// underflows, Copper moves, DMA fetches); before the earliest of them the
// instruction loop leaves the chips where they are, which gives the same
// machine as catching up every time. Any other catch-up or register write
// drops the horizon.
struct SchedHorizon {
    const Machine* machine;
    uint64_t until;  // nothing observable happens before this time
};
extern SchedHorizon sched_horizon;

// Catches up to t, as sched_catch_up_chips does, and sets the horizon from
// there.
void sched_catch_up_now(Machine* m, uint64_t t);

// Forgets the horizon: a register write, a state load or a boot may have
// changed it.
inline void sched_invalidate(const Machine*) { sched_horizon.until = 0; }
