#include "chips/paula.h"

#include "core/amiga.h"
#include "core/custom.h"
#include "core/mem.h"

namespace {

// Paula's period counter cannot run faster than the DMA slots allow.
constexpr uint32_t MIN_PERIOD = 113;
constexpr uint32_t MAX_VOLUME = 64;
// Two one-pole low-pass stages, coefficients in 1/65,536: the output stage's
// RC filter and the LED filter's first pole, as heard at 48 kHz.
constexpr int64_t LP1 = 30288, LP2 = 57793;

uint32_t effective_period(const AudioChannel& c) {
    if (c.per == 0) return 65536;
    return c.per < MIN_PERIOD ? MIN_PERIOD : c.per;
}

uint32_t block_length(const AudioChannel& c) { return c.len == 0 ? 65536 : c.len; }

int32_t volume(const AudioChannel& c) { return static_cast<int32_t>(c.vol < MAX_VOLUME ? c.vol : MAX_VOLUME); }

// The tick, counted from 1, in which the channel plays its next byte.
uint32_t ticks_to_advance(const AudioChannel& c) { return c.period_count < 2 ? 1 : c.period_count; }

// The tick in which the next output frame is made.
uint32_t ticks_to_output(uint32_t phase) {
    return (PAULA_COLOUR_CLOCK - phase + PAULA_OUTPUT_RATE - 1) / PAULA_OUTPUT_RATE;
}

void advance(Machine* m, int n) {
    AudioChannel& c = m->paula.channels[n];
    c.period_count = effective_period(c);
    if (c.phase == 0) {
        c.sample = static_cast<int8_t>(c.word >> 8);
        c.phase = 1;
        return;
    }
    c.sample = static_cast<int8_t>(c.word & 0xFF);
    if (++c.phase == 2) paula_fetch(m, n);
}

int16_t filter(int32_t accumulator, int32_t ticks, int32_t& lp1, int32_t& lp2) {
    int64_t average = static_cast<int64_t>(accumulator) * 2 / ticks * 256;
    lp1 += static_cast<int32_t>(((average - lp1) * LP1) >> 16);
    lp2 += static_cast<int32_t>((static_cast<int64_t>(lp1 - lp2) * LP2) >> 16);
    if (lp2 >= 0x800000) return 32767;
    if (lp2 < -0x8000FF) return -32768;
    return static_cast<int16_t>(lp2 / 256);
}

void output_frame(Machine* m) {
    PaulaState& p = m->paula;
    int16_t* frame = p.ring[p.ring_write & (AUDIO_RING_FRAMES - 1)];
    frame[0] = filter(m->mix_left, m->mix_ticks, m->lp1_left, m->lp2_left);
    frame[1] = filter(m->mix_right, m->mix_ticks, m->lp1_right, m->lp2_right);
    p.ring_write++;
    m->mix_left = m->mix_right = m->mix_ticks = 0;
}

// One colour clock exactly as the chip takes it: channels advance, the mix
// accumulates, and a frame is output when the resampler's phase passes a
// whole output period.
void tick(Machine* m) {
    PaulaState& p = m->paula;
    for (int n = 0; n < 4; n++) {
        AudioChannel& c = p.channels[n];
        if (!c.active) continue;
        if (c.period_count >= 2) c.period_count--;
        else advance(m, n);
    }
    const AudioChannel* c = p.channels;
    m->mix_left += volume(c[0]) * c[0].sample + volume(c[3]) * c[3].sample;
    m->mix_right += volume(c[2]) * c[2].sample + volume(c[1]) * c[1].sample;
    m->mix_ticks++;
    p.resample_phase += PAULA_OUTPUT_RATE;
    if (p.resample_phase > PAULA_COLOUR_CLOCK - 1) {
        p.resample_phase -= PAULA_COLOUR_CLOCK;
        output_frame(m);
    }
}

}  // namespace

void paula_audio_write(Machine* m, int channel, uint32_t reg, uint32_t value) {
    AudioChannel& c = m->paula.channels[channel & 3];
    switch (reg) {
    case 0: c.lc = (c.lc & 0xFFFF) | (value & 0x1F) << 16; break;
    case 2: c.lc = (c.lc & 0x1F0000) | (value & 0xFFFE); break;
    case 4: c.len = static_cast<uint16_t>(value); break;
    case 6: c.per = static_cast<uint16_t>(value); break;
    case 8: c.vol = static_cast<uint16_t>(value & 0x7F); break;
    case 10:
        c.dat = static_cast<uint16_t>(value);
        if (!c.active) amiga_log_once(m, 0xB0000000, "audio written by the CPU (AUDxDAT), not emulated");
        break;
    default: break;
    }
}

void paula_fetch(Machine* m, int channel) {
    AudioChannel& c = m->paula.channels[channel];
    if (c.left == 0) {
        // The block is done: the chip takes LC and LEN again, and the
        // interrupt tells the program it may write the next ones.
        c.ptr = c.lc;
        c.left = block_length(c);
        custom_set_intreq(m, INT_AUD0 << channel);
    }
    c.word = static_cast<uint16_t>(mem_chip16(m, c.ptr));
    c.left--;
    c.phase = 0;
    c.ptr = (c.ptr + 2) & 0x1FFFFE;
}

void paula_dmacon_changed(Machine* m, uint32_t old_dmacon) {
    uint32_t now = m->paula.dmacon;
    bool was_on = old_dmacon & DMA_EN, is_on = now & DMA_EN;
    for (int n = 0; n < 4; n++) {
        AudioChannel& c = m->paula.channels[n];
        uint32_t bit = DMA_AUD0 << n;
        bool had = old_dmacon & bit, has = now & bit;
        if (is_on && has && (!was_on || !had)) {
            c.ptr = c.lc;
            c.left = block_length(c);
            custom_set_intreq(m, INT_AUD0 << n);
            paula_fetch(m, n);
            c.period_count = effective_period(c);
            c.active = 1;
        } else if (was_on && had && (!is_on || !has)) {
            c.active = 0;
            c.sample = 0;
        }
    }
}

void paula_audio_run(Machine* m, uint32_t ticks) {
    PaulaState& p = m->paula;
    while (ticks > 0) {
        // Between the ticks in which a channel moves on or a frame is output
        // the mix only accumulates: those ticks are taken all at once.
        uint32_t quiet = ticks_to_output(p.resample_phase) - 1;
        for (const AudioChannel& c : p.channels)
            if (c.active && ticks_to_advance(c) - 1 < quiet) quiet = ticks_to_advance(c) - 1;
        if (quiet > ticks) quiet = ticks;
        if (quiet == 0) {
            tick(m);
            ticks--;
            continue;
        }
        const AudioChannel* c = p.channels;
        int32_t span = static_cast<int32_t>(quiet);
        m->mix_left += span * (volume(c[0]) * c[0].sample + volume(c[3]) * c[3].sample);
        m->mix_right += span * (volume(c[2]) * c[2].sample + volume(c[1]) * c[1].sample);
        m->mix_ticks += span;
        for (AudioChannel& channel : p.channels)
            if (channel.active) channel.period_count -= quiet;
        p.resample_phase += PAULA_OUTPUT_RATE * quiet;
        ticks -= quiet;
    }
}

uint32_t paula_next_position(const Machine* m, uint32_t position) {
    // A fetch reads chip RAM the CPU may have written and may raise the
    // channel's interrupt. The tick k from now ends at most 2k - 1 cycles
    // after `position`, so position + k - 1 is never late.
    uint32_t next = 227;
    for (const AudioChannel& c : m->paula.channels) {
        if (!c.active) continue;
        uint32_t k = ticks_to_advance(c);
        if (c.phase == 0) k += effective_period(c);
        uint32_t at = position + k - 1;
        if (at < next) next = at;
    }
    return next;
}
