// The game's hacks: hooks on instruction addresses and per-frame functions.
#pragma once

#include "core/machine.h"

// Runs the hook at pc; nonzero when it replaced the instruction.
int game_hook_run(Machine* m, uint32_t pc);
// Calls the frame function of every hack that is on.
void game_hacks_frame(Machine* m);
// Sets a hack's value in the machine; nonzero when the hack refuses it.
int game_hack_set(Machine* m, int index, int32_t value);
// Whether the game's pointer is the host's cursor: the cursor hack is on.
int game_system_cursor(const Machine* m);
