#include "chips/paula.h"

#include <cfloat>
#include <cstring>
#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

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

// An output frame gathers at most this many colour clocks, fewer than a
// byte lasts: within a frame each channel steps to its next byte at most once.
constexpr uint32_t FRAME_TICKS = (PAULA_COLOUR_CLOCK + PAULA_OUTPUT_RATE - 1) / PAULA_OUTPUT_RATE;
static_assert(FRAME_TICKS < MIN_PERIOD);
// The output frames that end in one mix: a first one of any length, then
// one every 73 or 74 colour clocks.
constexpr uint32_t MIX_FRAMES = PAULA_LAG_TICKS / (FRAME_TICKS - 1) + 2;
// The words a channel fetches while its mix waits, one every two periods
// from tick 1 at the earliest, and the bytes it steps through.
static_assert(1 + PAULA_LAG_WORDS * 2 * MIN_PERIOD > PAULA_LAG_TICKS);
static_assert(1 + (PAULA_LAG_TICKS - 1) / MIN_PERIOD + 1 < 2 * (PAULA_LAG_WORDS + 1));

// The chip takes the channel's next word, and LC and LEN again when the
// block is done.
inline uint16_t fetch_word(Machine* m, int channel) {
    AudioChannel& c = m->paula.channels[channel];
    if (c.left == 0) {
        // The interrupt tells the program it may write the next LC and LEN.
        c.ptr = c.lc;
        c.left = block_length(c);
        custom_set_intreq(m, INT_AUD0 << channel);
    }
    uint16_t word = static_cast<uint16_t>(mem_chip16(m, c.ptr));
    c.left--;
    c.ptr = (c.ptr + 2) & 0x1FFFFE;
    return word;
}

// The tick, counted from 1, of the channel's next fetch: the step that plays
// the low byte of its word.
uint64_t ticks_to_fetch(const AudioChannel& c) {
    return ticks_to_advance(c) + (c.phase == 0 ? effective_period(c) : 0);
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

// The earliest fetch of a playing channel that takes its block again.
void find_next_block(PaulaLag& g, const Machine* m) {
    g.next_block = UINT64_MAX;
    for (int n = 0; n < 4; n++) {
        if (g.fetch_at[n] == UINT64_MAX) continue;
        uint64_t at = g.fetch_at[n] + static_cast<uint64_t>(g.fetch_every[n]) * m->paula.channels[n].left;
        if (at < g.next_block) g.next_block = at;
    }
}

// A run of colour clocks begins to wait for its mix: each channel's next
// fetch, from the record.
void begin_lag(Machine* m) {
    PaulaLag& g = m->paula_lag;
    g.next_fetch = UINT64_MAX;
    for (int n = 0; n < 4; n++) {
        const AudioChannel& c = m->paula.channels[n];
        g.fetched[n] = 0;
        g.fetch_every[n] = 2 * effective_period(c);
        g.fetch_at[n] = c.active ? ticks_to_fetch(c) : UINT64_MAX;
        if (g.fetch_at[n] < g.next_fetch) g.next_fetch = g.fetch_at[n];
        g.bytes[n][0] = static_cast<int8_t>(c.word >> 8);
        g.bytes[n][1] = static_cast<int8_t>(c.word & 0xFF);
    }
    find_next_block(g, m);
}

void fetch_due(Machine* m) {
    PaulaLag& g = m->paula_lag;
    uint64_t next = UINT64_MAX;
    bool block = false;
    for (int n = 0; n < 4; n++) {
        uint64_t at = g.fetch_at[n];
        if (at <= g.ticks) {
            do {
                block |= m->paula.channels[n].left == 0;
                uint16_t word = fetch_word(m, n);
                int8_t* bytes = g.bytes[n] + 2 + 2 * g.fetched[n]++;
                bytes[0] = static_cast<int8_t>(word >> 8);
                bytes[1] = static_cast<int8_t>(word & 0xFF);
                at += g.fetch_every[n];
            } while (at <= g.ticks);
            g.fetch_at[n] = at;
        }
        if (at < next) next = at;
    }
    g.next_fetch = next;
    // Within a block each fetch brings the block's end no nearer: the
    // fetch is a period pair later and the words left one fewer.
    if (block) find_next_block(g, m);
}

// How the output frames of a mix gather the levels of the channels on one
// side: the level at the mix's start holds through every frame, and a step
// within frame k changes the level for the rest of the frame (late[k]) and
// for the frames after it (change[k]).
struct Side {
    int32_t level;
    int32_t change[MIX_FRAMES + 1];
    int32_t late[MIX_FRAMES + 1];
};

// A mix's output frames: frame k (from 0) ends with the tick in which the
// resampler's phase reaches k + 1 whole output periods; the frame after the
// last complete one is still gathering.
struct Frames {
    uint32_t phase;  // the resampler's as the mix begins
    uint32_t count;  // complete frames
    uint32_t end(uint32_t k) const {
        return ((k + 1) * PAULA_COLOUR_CLOCK - phase + PAULA_OUTPUT_RATE - 1) / PAULA_OUTPUT_RATE;
    }
};
// Phases within a mix stay below 2^32.
static_assert(uint64_t{PAULA_LAG_TICKS} * PAULA_OUTPUT_RATE + PAULA_COLOUR_CLOCK < (uint64_t{1} << 32));
static_assert(uint64_t{MIX_FRAMES + 1} * PAULA_COLOUR_CLOCK + PAULA_OUTPUT_RATE < (uint64_t{1} << 32));

// One channel's steps during a mix of `ticks`: it holds a byte and steps
// through the rest of its word and the words fetched while the mix waited,
// one byte a period.
void play(Machine* m, int n, uint32_t ticks, const Frames& f, Side& side) {
    AudioChannel& c = m->paula.channels[n];
    const int8_t* bytes = m->paula_lag.bytes[n];
    int32_t vol = volume(c), level = vol * c.sample;
    side.level += level;
    // A step at tick `at` (counted from 0) plays the next byte from tick
    // at + 1 on, in the frame that the phase at tick `at` is in.
    uint32_t at = ticks_to_advance(c) - 1, period = effective_period(c);
    uint32_t steps = at < ticks ? (ticks - 1 - at) / period + 1 : 0;
    uint32_t first = c.phase == 0 ? 0 : 1;  // the word's byte the next step plays
    for (uint32_t i = 0; i < steps; i++, at += period) {
        int32_t change = vol * bytes[first + i] - level;
        level += change;
        uint32_t k = (at * PAULA_OUTPUT_RATE + f.phase) / PAULA_COLOUR_CLOCK;
        if (k > f.count) k = f.count;
        side.change[k] += change;
        side.late[k] += change * static_cast<int32_t>((k < f.count ? f.end(k) : ticks) - at);
    }
    c.period_count = at - ticks + 1;
    if (steps == 0) return;
    uint32_t next = first + steps;
    c.sample = bytes[next - 1];
    c.word = static_cast<uint16_t>(static_cast<uint8_t>(bytes[next & ~1u]) << 8 | static_cast<uint8_t>(bytes[next | 1]));
    c.phase = next & 1;
}

// Each output frame: per side the mean of the frame's mix (twice the sum
// over the ticks, truncated toward zero) times 256 through filter_step, and
// the result clamped. Done in double precision, which holds every value
// exactly: the mean of at most 2^23 and its truncation, and the stages'
// integers times coefficients in 65,536ths (under 2^43). Each stage's new value, the old one plus the
// floor of the step, is the floor of old × (1 − c) + input × c, and adding
// 1.5 × 2^52 rounds a value to an integer: less half a 65,536th and a
// 131,072nd, that is its floor. Left and right run side by side, as the
// two lanes of SSE2 where there is SSE2.
static_assert(FLT_EVAL_METHOD == 0, "the filters need doubles rounded as doubles");
constexpr double A = LP1 / 65536.0, B = LP2 / 65536.0;
constexpr double ROUND = 0x1.8p52, FLOOR = 0x1p-17 - 0.5;
#if defined(__SSE2__) || defined(_M_X64)
struct Filters {
    __m128d lp1, lp2;
    Filters(const int32_t lp1_pair[2], const int32_t lp2_pair[2])
        : lp1(_mm_set_pd(lp1_pair[1], lp1_pair[0])), lp2(_mm_set_pd(lp2_pair[1], lp2_pair[0])) {}
    void store(int32_t lp1_pair[2], int32_t lp2_pair[2]) const {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lp1_pair), _mm_cvttpd_epi32(lp1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lp2_pair), _mm_cvttpd_epi32(lp2));
    }
    void step(const int32_t sum[2], int32_t ticks, int16_t out[2]) {
        __m128d twice = _mm_cvtepi32_pd(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sum)));
        __m128d mean = _mm_div_pd(_mm_add_pd(twice, twice), _mm_set1_pd(ticks));
        __m128d input = _mm_mul_pd(_mm_cvtepi32_pd(_mm_cvttpd_epi32(mean)), _mm_set1_pd(256));
        __m128d round = _mm_set1_pd(ROUND), floor = _mm_set1_pd(FLOOR);
        __m128d next1 = _mm_add_pd(_mm_mul_pd(lp1, _mm_set1_pd(1 - A)), _mm_add_pd(_mm_mul_pd(input, _mm_set1_pd(A)), floor));
        lp1 = _mm_sub_pd(_mm_add_pd(next1, round), round);
        __m128d next2 = _mm_add_pd(_mm_mul_pd(lp2, _mm_set1_pd(1 - B)), _mm_add_pd(_mm_mul_pd(lp1, _mm_set1_pd(B)), floor));
        lp2 = _mm_sub_pd(_mm_add_pd(next2, round), round);
        // clamp(): the 256ths saturated to 16 bits.
        __m128i samples = _mm_cvttpd_epi32(_mm_mul_pd(lp2, _mm_set1_pd(1.0 / 256)));
        int32_t both = _mm_cvtsi128_si32(_mm_packs_epi32(samples, samples));
        std::memcpy(out, &both, sizeof both);
    }
};
#else
struct Filters {
    double lp1[2], lp2[2];
    Filters(const int32_t lp1_pair[2], const int32_t lp2_pair[2])
        : lp1{static_cast<double>(lp1_pair[0]), static_cast<double>(lp1_pair[1])},
          lp2{static_cast<double>(lp2_pair[0]), static_cast<double>(lp2_pair[1])} {}
    void store(int32_t lp1_pair[2], int32_t lp2_pair[2]) const {
        for (int side = 0; side < 2; side++) {
            lp1_pair[side] = static_cast<int32_t>(lp1[side]);
            lp2_pair[side] = static_cast<int32_t>(lp2[side]);
        }
    }
    void step(const int32_t sum[2], int32_t ticks, int16_t out[2]) {
        for (int side = 0; side < 2; side++) {
            double input = static_cast<double>(static_cast<int32_t>(2.0 * sum[side] / ticks)) * 256;
            lp1[side] = (lp1[side] * (1 - A) + (input * A + FLOOR) + ROUND) - ROUND;
            lp2[side] = (lp2[side] * (1 - B) + (lp1[side] * B + FLOOR) + ROUND) - ROUND;
            int32_t sample = static_cast<int32_t>(lp2[side] * (1.0 / 256));
            out[side] = static_cast<int16_t>(sample > 32767 ? 32767 : sample < -32768 ? -32768 : sample);
        }
    }
};
#endif

// Mixes `ticks` colour clocks: the playing channels' levels summed over each
// output frame, then the frames averaged, filtered and written to the ring.
void mix(Machine* m, uint32_t ticks) {
    PaulaState& p = m->paula;
    Frames f;
    f.phase = p.resample_phase;
    uint64_t phase = static_cast<uint64_t>(ticks) * PAULA_OUTPUT_RATE + f.phase;
    f.count = static_cast<uint32_t>(phase / PAULA_COLOUR_CLOCK);
    if (f.count > MIX_FRAMES) f.count = MIX_FRAMES;  // only a damaged phase
    p.resample_phase = static_cast<uint32_t>(phase % PAULA_COLOUR_CLOCK);
    // Channels 0 and 3 are wired to the left output, 1 and 2 to the right.
    Side sides[2];
    for (Side& side : sides) {
        side.level = 0;
        for (uint32_t k = 0; k <= f.count; k++) side.change[k] = side.late[k] = 0;
    }
    for (int n = 0; n < 4; n++)
        if (p.channels[n].active) play(m, n, ticks, f, sides[(n + 1) >> 1 & 1]);
    int32_t lp1[2] = {m->lp1_left, m->lp1_right}, lp2[2] = {m->lp2_left, m->lp2_right};
    Filters filters(lp1, lp2);
    int32_t level[2] = {sides[0].level, sides[1].level}, sum[2] = {m->mix_left, m->mix_right};
    // The first frame takes the ticks gathered before this mix too.
    uint32_t last = 0u - static_cast<uint32_t>(m->mix_ticks), start = 0;
    for (uint32_t k = 0;; k++) {
        uint32_t end = k < f.count ? f.end(k) : ticks;
        int32_t span = static_cast<int32_t>(end - start);
        for (int side = 0; side < 2; side++) {
            sum[side] += level[side] * span + sides[side].late[k];
            level[side] += sides[side].change[k];
        }
        if (k == f.count) break;
        filters.step(sum, static_cast<int32_t>(end - last), p.ring[p.ring_write & (AUDIO_RING_FRAMES - 1)]);
        p.ring_write++;
        sum[0] = sum[1] = 0;
        start = last = end;
    }
    m->mix_left = sum[0];
    m->mix_right = sum[1];
    m->mix_ticks = static_cast<int32_t>(ticks - last);
    filters.store(lp1, lp2);
    m->lp1_left = lp1[0];
    m->lp1_right = lp1[1];
    m->lp2_left = lp2[0];
    m->lp2_right = lp2[1];
}

}  // namespace

void paula_audio_write(Machine* m, int channel, uint32_t reg, uint32_t value) {
    AudioChannel& c = m->paula.channels[channel & 3];
    // The period and the volume change how the channel plays from now on;
    // LC and LEN are read by the fetches, which are never behind.
    if (reg == 6 || reg == 8) paula_audio_sync(m);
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
    AudioChannel& c = m->paula.channels[channel & 3];
    c.word = fetch_word(m, channel & 3);
    c.phase = 0;
}

void paula_dmacon_changed(Machine* m, uint32_t old_dmacon) {
    uint32_t now = m->paula.dmacon;
    if ((old_dmacon ^ now) & (DMA_EN | 0xF)) paula_audio_sync(m);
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

void paula_audio_advance_fetching(Machine* m, uint32_t ticks) {
    PaulaLag& g = m->paula_lag;
    while (ticks > 0) {
        if (g.ticks == 0) begin_lag(m);
        uint32_t run = PAULA_LAG_TICKS - g.ticks < ticks ? PAULA_LAG_TICKS - g.ticks : ticks;
        g.ticks += run;
        ticks -= run;
        if (g.next_fetch <= g.ticks) fetch_due(m);
        g.due = g.next_fetch < PAULA_LAG_TICKS ? static_cast<uint32_t>(g.next_fetch) : PAULA_LAG_TICKS;
        if (g.ticks == PAULA_LAG_TICKS) paula_audio_sync(m);
    }
}

void paula_audio_sync(Machine* m) {
    uint32_t ticks = m->paula_lag.ticks;
    if (ticks == 0) return;
    m->paula_lag.ticks = m->paula_lag.due = 0;
    if (!run_silence(m, ticks)) mix(m, ticks);
}

void paula_audio_run(Machine* m, uint32_t ticks) {
    paula_audio_advance(m, ticks);
    paula_audio_sync(m);
}

void paula_audio_discard(Machine* m) { m->paula_lag.ticks = m->paula_lag.due = 0; }

uint32_t paula_next_position(const Machine* m, uint32_t position) {
    // What the CPU sees of a channel is its interrupt, raised by the fetch
    // that takes the block again. The fetches in between read chip RAM up to
    // a line late (the line's end catches the chips up): a program would have
    // to write a sample word in the very line that Paula fetches it to tell.
    // The tick k from now ends at most 2k - 1 cycles after `position`, so
    // position + k - 1 is never late.
    const PaulaLag& g = m->paula_lag;
    uint32_t next = 227;
    if (g.ticks) {
        if (g.next_block - g.ticks < next - position + 1) next = static_cast<uint32_t>(position + (g.next_block - g.ticks) - 1);
        return next;
    }
    for (const AudioChannel& c : m->paula.channels) {
        if (!c.active) continue;
        uint64_t k = ticks_to_fetch(c) + 2ull * effective_period(c) * c.left;  // the fetches still in this block
        if (position + k - 1 < next) next = static_cast<uint32_t>(position + k - 1);
    }
    return next;
}
