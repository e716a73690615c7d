/*
 * Moves finished frames from the ring to SDL's queue. The caller keeps the consumed count; it runs
 * on like ring_write and becomes a ring index by the modulo, so their difference is the number of
 * frames waiting.
 */
#include "frontend/sound.h"

#include <algorithm>

#include "frontend/stereo.h"

SDL_AudioDeviceID sdl_sound_device;

int sdl_sound_open() {
    SDL_AudioSpec want{};
    want.freq = 48000;
    // The ring holds native 16-bit samples: little-endian on every host this
    // is built for.
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 1024;
    want.callback = nullptr;
    // No changes allowed: SDL converts to whatever the hardware plays.
    sdl_sound_device = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (sdl_sound_device == 0) return -1;
    SDL_PauseAudioDevice(sdl_sound_device, 0);
    return 0;
}

void sdl_sound_close() {
    if (sdl_sound_device != 0) SDL_CloseAudioDevice(sdl_sound_device);
    sdl_sound_device = 0;
}

int sdl_sound_feed(const Machine* m, uint32_t* consumed, int modern) {
    if (sdl_sound_device == 0) return 0;
    const PaulaState& paula = m->paula;
    if (paula.ring_write - *consumed > static_cast<uint32_t>(AUDIO_RING_FRAMES)) {
        *consumed = paula.ring_write;
        return 0;
    }
    int pieces = 0;
    while (*consumed != paula.ring_write) {
        uint32_t index = *consumed % AUDIO_RING_FRAMES;
        // Stops at the ring's end: with 100 frames left before it and 250 waiting, the first piece
        // takes 100 and the next, from index 0, takes 150.
        uint32_t count = std::min(static_cast<uint32_t>(AUDIO_RING_FRAMES) - index, paula.ring_write - *consumed);
        const int16_t* mixed = sdl_stereo_mix(&paula.ring[index][0], static_cast<int>(count), modern);
        // Four bytes a frame. SDL copies them, so the next piece may reuse the mix buffer.
        SDL_QueueAudio(sdl_sound_device, mixed, count * 4);
        *consumed += count;
        pieces++;
    }
    return pieces;
}
