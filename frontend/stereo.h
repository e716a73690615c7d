// The stereo mix between the machine's sound and the host's speakers.
//
// "original" keeps the Amiga's hard panning (channels 0 and 3 only on the
// left, 1 and 2 only on the right). "modern" crossfeeds the sides after
// Bauer's stereophonic-to-binaural method (bs2b, its default 700 Hz and
// 4.5 dB at 48,000 Hz), so each ear also hears the other side's sound,
// low-passed, softer and slightly later, as from two speakers in a room.
#pragma once

#include <cstdint>

#include "core/machine.h"

// Interleaved left, right samples of the mixed frames.
extern int16_t stereo_out[AUDIO_RING_FRAMES * 2];

// Mixes count frames (at most AUDIO_RING_FRAMES) of interleaved samples and
// returns the frames to play: the input itself for "original" (modern = 0),
// stereo_out for "modern". The crossfeed's filters keep their history from
// one call to the next and start again from silence after an "original" call.
const int16_t* sdl_stereo_mix(const int16_t* frames, int count, int modern);
