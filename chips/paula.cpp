#include "chips/paula.h"

void paula_audio_write(Machine*, int, uint32_t, uint32_t) {}
void paula_dmacon_changed(Machine*, uint32_t) {}
void paula_audio_run(Machine*, uint32_t) {}

uint32_t paula_next_position(const Machine* m, uint32_t position) {
    for (const AudioChannel& channel : m->paula.channels)
        if (channel.active) return position;
    return 227;
}
