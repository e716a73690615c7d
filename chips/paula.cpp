#include "chips/paula.h"

#include "core/amiga.h"
#include "core/custom.h"
#include "core/mem.h"

namespace {

// Paula's period counter cannot run faster than the DMA slots allow.
constexpr uint32_t MIN_PERIOD = 113;
constexpr uint32_t MAX_VOLUME = 64;
// Two one-pole low-pass stages at 48 kHz, coefficients in 1/65,536: about
// 4.7 kHz, near the Amiga 500's fixed output filter, and about 16 kHz.
constexpr int64_t LP1 = 30288, LP2 = 57793;

uint32_t effective_period(const AudioChannel& c) {
    if (c.per == 0) return 65536;
    return c.per < MIN_PERIOD ? MIN_PERIOD : c.per;
}

uint32_t block_length(const AudioChannel& c) { return c.len == 0 ? 65536 : c.len; }

int32_t volume(const AudioChannel& c) { return static_cast<int32_t>(c.vol < MAX_VOLUME ? c.vol : MAX_VOLUME); }

// The tick, counted from 1, in which the channel plays its next byte.
uint32_t ticks_to_advance(const AudioChannel& c) { return c.period_count < 2 ? 1 : c.period_count; }

// The tick, counted from 1, in which the next output frame is made: the one
// that takes the resampler's phase to a whole output period.
uint32_t ticks_to_output(uint32_t phase) {
    return (PAULA_COLOUR_CLOCK - phase + PAULA_OUTPUT_RATE - 1) / PAULA_OUTPUT_RATE;
}

inline void fetch(Machine* m, int channel) {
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

inline void advance(Machine* m, int n) {
    AudioChannel& c = m->paula.channels[n];
    c.period_count = effective_period(c);
    if (c.phase == 0) {
        c.sample = static_cast<int8_t>(c.word >> 8);
        c.phase = 1;
        return;
    }
    c.sample = static_cast<int8_t>(c.word & 0xFF);
    if (++c.phase == 2) fetch(m, n);
}

int32_t filter_step(int64_t input, int32_t& lp1, int32_t& lp2) {
    lp1 += static_cast<int32_t>(((input - lp1) * LP1) >> 16);
    lp2 += static_cast<int32_t>((static_cast<int64_t>(lp1 - lp2) * LP2) >> 16);
    return lp2;
}

int16_t clamp(int32_t lp2) {
    if (lp2 >= 0x800000) return 32767;
    if (lp2 < -0x8000FF) return -32768;
    return static_cast<int16_t>(lp2 / 256);
}

// x / d truncated toward zero, by a multiplication: for |x| below 2^23 and
// d below 512 the reciprocal rounded up gives the exact quotient.
struct Reciprocals {
    uint64_t of[128];
    constexpr Reciprocals() : of() {
        for (uint64_t d = 1; d < 128; d++) of[d] = (1ull << 32) / d + 1;
    }
};
constexpr Reciprocals reciprocals;

inline int32_t divide(int32_t x, int32_t d) {
    if (d >= 128 || x >= (1 << 23) || x <= -(1 << 23)) return x / d;
    uint64_t magnitude = static_cast<uint64_t>(x < 0 ? -x : x);
    int32_t q = static_cast<int32_t>((magnitude * reciprocals.of[d]) >> 32);
    return x < 0 ? -q : q;
}

// Output frames are 73 or 74 colour clocks apart (3,546,895 / 48,000 is
// 73.9): constant divisors the compiler turns into multiplications.
inline int32_t mean_twice(int32_t accumulator, int32_t ticks) {
    if (ticks == 74) return accumulator * 2 / 74;
    if (ticks == 73) return accumulator * 2 / 73;
    return divide(accumulator * 2, ticks);
}

inline int16_t filter(int32_t accumulator, int32_t ticks, int32_t& lp1, int32_t& lp2) {
    return clamp(filter_step(static_cast<int64_t>(mean_twice(accumulator, ticks)) * 256, lp1, lp2));
}

void output_frame(Machine* m, int16_t left, int16_t right) {
    PaulaState& p = m->paula;
    int16_t* frame = p.ring[p.ring_write & (AUDIO_RING_FRAMES - 1)];
    frame[0] = left;
    frame[1] = right;
    p.ring_write++;
    m->mix_left = m->mix_right = m->mix_ticks = 0;
}

// The filters stay where they are on silence: the arithmetic shifts leave
// them a little below zero, not at it.
bool settled(int32_t lp1, int32_t lp2) {
    int32_t a = lp1, b = lp2;
    filter_step(0, a, b);
    return a == lp1 && b == lp2;
}

// With every channel off and the filters settled, each frame is the same:
// the frames of `ticks` are written at once.
bool run_silence(Machine* m, uint32_t ticks) {
    PaulaState& p = m->paula;
    for (const AudioChannel& c : p.channels)
        if (c.active) return false;
    if (m->mix_left || m->mix_right || !settled(m->lp1_left, m->lp2_left) || !settled(m->lp1_right, m->lp2_right))
        return false;
    uint64_t phase = p.resample_phase + static_cast<uint64_t>(PAULA_OUTPUT_RATE) * ticks;
    uint64_t frames = phase / PAULA_COLOUR_CLOCK;
    p.resample_phase = static_cast<uint32_t>(phase % PAULA_COLOUR_CLOCK);
    int16_t left = clamp(m->lp2_left), right = clamp(m->lp2_right);
    for (uint64_t k = 0; k < frames; k++) output_frame(m, left, right);
    // The ticks since the last frame: each added one output period's share.
    m->mix_ticks = frames ? static_cast<int32_t>(p.resample_phase / PAULA_OUTPUT_RATE)
                          : m->mix_ticks + static_cast<int32_t>(ticks);
    return true;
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

void paula_fetch(Machine* m, int channel) { fetch(m, channel); }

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
    if (ticks == 0 || run_silence(m, ticks)) return;
    PaulaState& p = m->paula;
    // Between events every playing channel holds its byte, so each side
    // adds the same level in every tick. The events are the output frames
    // and the byte steps, counted in ticks from the start of this run: a
    // channel's step at `at[i]` plays its next byte from tick at[i] + 1 on.
    // Channels 0 and 3 are wired to the left output, 1 and 2 to the right.
    int playing[4], count = 0;
    int32_t volumes[4], level[2] = {0, 0};
    uint32_t at[4];
    uint32_t next_step = UINT32_MAX;
    for (int n = 0; n < 4; n++) {
        AudioChannel& c = p.channels[n];
        if (!c.active) continue;
        volumes[count] = volume(c);
        level[(n + 1) >> 1 & 1] += volumes[count] * c.sample;
        at[count] = ticks_to_advance(c) - 1;
        if (at[count] < next_step) next_step = at[count];
        playing[count++] = n;
    }
    int32_t mix[2] = {m->mix_left, m->mix_right};
    int32_t lp1_left = m->lp1_left, lp2_left = m->lp2_left, lp1_right = m->lp1_right, lp2_right = m->lp2_right;
    uint32_t phase = p.resample_phase;
    // The last output frame, and the next, in ticks from the start.
    uint32_t last_output = 0u - static_cast<uint32_t>(m->mix_ticks);
    uint32_t next_output = ticks_to_output(phase);
    uint32_t now = 0, phase_time = 0;
    for (;;) {
        uint32_t next = next_step < next_output ? next_step : next_output;
        if (ticks < next) next = ticks;
        int32_t span = static_cast<int32_t>(next - now);
        mix[0] += level[0] * span;
        mix[1] += level[1] * span;
        now = next;
        if (now == next_output) {
            int32_t mix_ticks = static_cast<int32_t>(now - last_output);
            phase += PAULA_OUTPUT_RATE * (now - phase_time) - PAULA_COLOUR_CLOCK;
            phase_time = now;
            int16_t* frame = p.ring[p.ring_write & (AUDIO_RING_FRAMES - 1)];
            frame[0] = filter(mix[0], mix_ticks, lp1_left, lp2_left);
            frame[1] = filter(mix[1], mix_ticks, lp1_right, lp2_right);
            p.ring_write++;
            mix[0] = mix[1] = 0;
            last_output = now;
            next_output = now + ticks_to_output(phase);
        }
        if (now == ticks) break;
        if (now != next_step) continue;
        next_step = UINT32_MAX;
        for (int i = 0; i < count; i++) {
            if (at[i] == now) {
                int n = playing[i];
                AudioChannel& c = p.channels[n];
                int32_t before = c.sample;
                advance(m, n);
                level[(n + 1) >> 1 & 1] += volumes[i] * (c.sample - before);
                at[i] = now + c.period_count;
            }
            if (at[i] < next_step) next_step = at[i];
        }
    }
    // Each channel's period counter: the ticks up to its next step.
    for (int i = 0; i < count; i++) p.channels[playing[i]].period_count = at[i] - ticks + 1;
    int32_t mix_ticks = static_cast<int32_t>(ticks - last_output);
    phase += PAULA_OUTPUT_RATE * (ticks - phase_time);
    m->mix_left = mix[0];
    m->mix_right = mix[1];
    m->mix_ticks = mix_ticks;
    m->lp1_left = lp1_left;
    m->lp2_left = lp2_left;
    m->lp1_right = lp1_right;
    m->lp2_right = lp2_right;
    p.resample_phase = phase;
}

uint32_t paula_next_position(const Machine* m, uint32_t position) {
    // What the CPU sees of a channel is its interrupt, raised by the fetch
    // that takes the block again. The fetches in between read chip RAM up to
    // a line late (the line's end catches the chips up): a program would have
    // to write a sample word in the very line that Paula fetches it to tell.
    // The tick k from now ends at most 2k - 1 cycles after `position`, so
    // position + k - 1 is never late.
    uint32_t next = 227;
    for (const AudioChannel& c : m->paula.channels) {
        if (!c.active) continue;
        uint64_t k = ticks_to_advance(c) + (c.phase == 0 ? effective_period(c) : 0);
        k += 2ull * effective_period(c) * c.left;  // the fetches still in this block
        if (position + k - 1 < next) next = static_cast<uint32_t>(position + k - 1);
    }
    return next;
}
