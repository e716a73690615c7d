// Paula's audio channels and the output sample ring.
#pragma once

#include "core/machine.h"

void paula_audio_write(Machine* m, int channel, uint32_t reg, uint32_t value);
void paula_dmacon_changed(Machine* m, uint32_t old_dmacon);
void paula_audio_run(Machine* m, uint32_t ticks);

// The next position at which an audio channel fetches or interrupts; see
// copper_next_position.
uint32_t paula_next_position(const Machine* m, uint32_t position);
