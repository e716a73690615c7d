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
// underflows, Copper moves to registers other than the colours, DMA fetches);
// before the earliest of them the instruction loop leaves the chips where
// they are, which gives the same machine as catching up every time. Any
// other catch-up or register write drops the horizon.
//
// The Copper's reads of its own list are the one thing left behind that a
// CPU write could change: the words it will read before the horizon are
// known, and a CPU write to them catches the chips up to the start of the
// writing instruction first, as if they had been caught up all along.
struct SchedHorizon {
    const Machine* machine;
    uint64_t until;  // nothing observable happens before this time
    // Chip RAM the Copper reads before `until`, widened by three bytes below
    // so that one comparison covers a write of one, two or four bytes:
    // a write at `address` overlaps it when address - list_from < list_size.
    uint32_t list_from, list_size;
};
extern SchedHorizon sched_horizon;

// Catches up to t, as sched_catch_up_chips does, and sets the horizon from
// there.
void sched_catch_up_now(Machine* m, uint64_t t);

// Forgets the horizon: a register write, a state load or a boot may have
// changed it.
inline void sched_invalidate(const Machine*) {
    sched_horizon.until = 0;
    sched_horizon.list_size = 0;
}

// A CPU write to chip RAM at address, of up to four bytes, is about to be
// made: if the Copper reads those bytes before the horizon, the chips first
// catch up to the start of the writing instruction.
void sched_list_written(Machine* m);
inline void sched_chip_write(Machine* m, uint32_t address) {
    if (address - sched_horizon.list_from < sched_horizon.list_size) [[unlikely]]
        sched_list_written(m);
}

// For tests: the horizon is always now, so the chips are caught up before
// every instruction: the machine the horizon must give.
extern bool sched_catch_up_always;
