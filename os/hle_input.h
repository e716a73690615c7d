// input.device: keyboard bytes and mouse counters as input events for the
// input handler chain.
#pragma once

#include "core/machine.h"

// Events the queue holds between deliveries (the event area of the OS image).
constexpr int32_t INPUT_QUEUE = 16;

// Performs one request (IND_ADDHANDLER and the other commands).
void hle_input_io(Machine* m, uint32_t request);
// OpenDevice: switches the input stream on.
void hle_input_open(Machine* m);
// Switches the stream on with the mouse's present counters and buttons as
// the baselines, so nothing from before shows as movement or a click.
void hle_input_stream_on(Machine* m);
// Queues one event (class, code, movement) with the current qualifiers.
void hle_input_event(Machine* m, uint32_t ie_class, uint32_t code, int32_t x, int32_t y);
// A keyboard byte in the keyboard's serial form.
void hle_input_key(Machine* m, uint32_t byte);
// Mouse movement and buttons, once per frame.
void hle_input_vblank(Machine* m);
// Events wait and a handler is installed.
int hle_input_pending(Machine* m);
// The handler chain has finished with the taken events.
void hle_input_take(Machine* m);
