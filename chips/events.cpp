/*
 * Gives a cautious lower bound on when each chip can next act: either the caller's position,
 * meaning possibly at once, or LINE_END.
 */
#include "chips/events.h"

#include "chips/copper.h"
#include "core/custom.h"

namespace {
constexpr uint32_t LINE_END = 227;
}

uint32_t copper_next_position(const Machine* m, uint32_t position) {
    const CopperState& c = m->copper;
    uint32_t dmacon = m->paula.dmacon;
    if (!(dmacon & DMA_EN) || !(dmacon & DMA_COP) || c.state == COPPER_STOPPED) return LINE_END;
    if (c.state == COPPER_WAITING) {
        // A wait whose vertical part lies below the beam cannot end in this line.
        uint32_t vertical_mask = (c.ir2 >> 8 & 0x7F) | 0x80;
        uint32_t beam = m->denise.line & 0xFF;
        if ((beam & vertical_mask) < ((c.ir1 >> 8) & vertical_mask)) return LINE_END;
    }
    return position;
}

uint32_t denise_next_position(const Machine* m, uint32_t position) {
    uint32_t dmacon = m->paula.dmacon;
    // Bitplane or sprite DMA alone is enough to keep position, but neither counts without DMA_EN.
    if (!(dmacon & DMA_EN) || !(dmacon & (DMA_BPL | DMA_SPR))) return LINE_END;
    return position;
}

uint32_t paula_next_position(const Machine* m, uint32_t position) {
    for (const AudioChannel& channel : m->paula.channels)
        if (channel.active) return position;
    return LINE_END;
}
