// One PAL frame of the machine.
#pragma once

#include "core/machine.h"

// Runs until the chips have begun a new frame; returns fatal (0 while running).
int amiga_run_frame(Machine* m);

// Takes an interrupt of the given level the way the 68000 does: stacks PC and
// SR, enters supervisor mode with the mask at level, jumps through the autovector.
void run_take_interrupt(Machine* m, int level);
