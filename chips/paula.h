// Paula's audio channels and the output sample ring.
//
// Four 8-bit channels play samples fetched from chip RAM by DMA. Channels 0
// and 3 are wired to the left output, 1 and 2 to the right; the mix is
// filtered and resampled to 48,000 stereo frames a second into the ring in
// the machine record, from which the front end takes what it plays or saves.
#pragma once

#include "core/machine.h"

constexpr uint32_t PAULA_OUTPUT_RATE = 48000;
constexpr uint32_t PAULA_COLOUR_CLOCK = 3546895;  // PAL colour clocks a second

// reg: 0 AUDxLCH, 2 AUDxLCL, 4 AUDxLEN, 6 AUDxPER, 8 AUDxVOL, 10 AUDxDAT.
void paula_audio_write(Machine* m, int channel, uint32_t reg, uint32_t value);
// Starts and stops channels after a DMACON write.
void paula_dmacon_changed(Machine* m, uint32_t old_dmacon);
// Advances audio by `ticks` colour clocks.
void paula_audio_run(Machine* m, uint32_t ticks);
// Fetches a channel's next word, taking the block again (and raising its
// interrupt) when the last one is done.
void paula_fetch(Machine* m, int channel);

// The next position at which an audio channel fetches or interrupts; see
// copper_next_position.
uint32_t paula_next_position(const Machine* m, uint32_t position);
