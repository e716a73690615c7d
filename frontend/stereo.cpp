/*
 * Returns the input untouched or crossfeeds a copy of it. The filter is set up on the first modern
 * call and cleared whenever modern mixing starts anew.
 */
#include "frontend/stereo.h"

#include <bs2b.h>

#include <algorithm>
#include <cstring>

int16_t stereo_out[AUDIO_RING_FRAMES * 2];

namespace {

// libbs2b's record is public: a static one needs no allocation and cannot
// fail to open.
t_bs2bd stereo;
bool stereo_loaded;
bool stereo_history;

}  // namespace

const int16_t* sdl_stereo_mix(const int16_t* frames, int count, int modern) {
    if (!modern) {
        stereo_history = false;
        return frames;
    }
    if (!stereo_loaded) {
        bs2b_set_level(&stereo, BS2B_DEFAULT_CLEVEL);
        bs2b_set_srate(&stereo, 48000);
        stereo_loaded = true;
    }
    if (!stereo_history) {
        bs2b_clear(&stereo);
        stereo_history = true;
    }
    count = std::clamp(count, 0, AUDIO_RING_FRAMES);
    // The crossfeed works in place and the input is const, so it gets a copy.
    std::memcpy(stereo_out, frames, sizeof(int16_t) * 2 * static_cast<size_t>(count));
    bs2b_cross_feed_s16(&stereo, stereo_out, count);
    return stereo_out;
}
