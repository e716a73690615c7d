// A machine for the fuzz targets: the OS image built, the interrupts a booted
// machine enables, the CPU in user mode. One record is reused across inputs.
#pragma once

#include "core/machine.h"

// Fills the record anew and builds the OS image; the CPU runs from `pc` in
// user mode with A6 = ExecBase.
Machine* fuzz_machine(uint32_t pc);
// Runs at most `frames` frames; stops early at a fatal stop. Whatever the
// program did, this must return (the frames bound every hang).
void fuzz_frames(Machine* m, int frames);
// Aborts (a finding) unless the condition holds.
void fuzz_expect(bool condition);
