// Sound out: the frames Paula leaves in the machine's ring, through the
// stereo mix, queued on the host's default playback device. SDL's audio
// thread pulls them; the program only pushes, once per emulated frame.
#pragma once

#include <cstdint>

#include <SDL.h>

#include "core/machine.h"

// The open playback device, or 0 when the host has none (the game then runs
// silent and no frames are ever taken).
extern SDL_AudioDeviceID sdl_sound_device;

// Opens the default playback device for 16-bit stereo at 48,000 frames a
// second, fed by queueing, and starts it. 0, or -1 (silently) without one.
int sdl_sound_open();
void sdl_sound_close();

// Takes the frames written since *consumed, mixes them ("modern" when modern
// is nonzero) and queues them, in at most two pieces so that none crosses
// the ring's end. More new frames than the ring holds means the ring was
// overrun (a long stall of the host): they are dropped. Returns the number
// of pieces queued.
int sdl_sound_feed(const Machine* m, uint32_t* consumed, int modern);
