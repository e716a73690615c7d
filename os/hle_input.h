// input.device: keyboard bytes and mouse counters as input events for the
// input handler chain.
#pragma once

#include "core/machine.h"

// Performs one request (IND_ADDHANDLER and the other commands).
void hle_input_io(Machine* m, uint32_t request);
// OpenDevice: switches the input stream on.
void hle_input_open(Machine* m);
// A keyboard byte in the keyboard's serial form.
void hle_input_key(Machine* m, uint32_t byte);
// Mouse movement and buttons, once per frame.
void hle_input_vblank(Machine* m);
// Events wait and a handler is installed.
int hle_input_pending(Machine* m);
// The handler chain has finished with the taken events.
void hle_input_take(Machine* m);
