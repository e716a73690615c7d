// The crossfeed of the "modern" stereo mix worked out from its published
// formulas, for tests that check what the host plays.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

using Frames = std::vector<int16_t>;  // interleaved left, right

// The crossfeed of 700 Hz and 4.5 dB at 48,000 Hz, from its published
// formulas: a low-pass of each side fed to the other, a high-boost kept.
struct Crossfeed {
    double fc_lo = 700, level = 4.5, rate = 48000;
    double a0_lo, b1_lo, a0_hi, a1_hi, b1_hi, gain;
    double x1[2] = {0, 0}, lo[2] = {0, 0}, hi[2] = {0, 0};
    Crossfeed() {
        double gb_lo = level * -5 / 6 - 3, gb_hi = level / 6 - 3;
        double g_lo = std::pow(10, gb_lo / 20), g_hi = 1 - std::pow(10, gb_hi / 20);
        double fc_hi = fc_lo * std::pow(2, (gb_lo - 20 * std::log10(g_hi)) / 12);
        b1_lo = std::exp(-2 * M_PI * fc_lo / rate);
        a0_lo = g_lo * (1 - b1_lo);
        b1_hi = std::exp(-2 * M_PI * fc_hi / rate);
        a0_hi = 1 - g_hi * (1 - b1_hi);
        a1_hi = -b1_hi;
        gain = 1 / (1 - g_hi + g_lo);
    }
    Frames run(const Frames& in) {
        Frames out(in.size());
        for (size_t f = 0; f < in.size(); f += 2) {
            for (int s = 0; s < 2; s++) {
                double x = in[f + s];
                lo[s] = a0_lo * x + b1_lo * lo[s];
                hi[s] = a0_hi * x + a1_hi * x1[s] + b1_hi * hi[s];
                x1[s] = x;
            }
            for (int s = 0; s < 2; s++) {
                double y = (hi[s] + lo[1 - s]) * gain;
                out[f + s] = y > 32767 ? 32767 : y < -32768 ? -32768 : static_cast<int16_t>(y);
            }
        }
        return out;
    }
};

// From the first frame that is not silent.
inline Frames from_sound(const Frames& f) {
    size_t at = 0;
    while (at + 1 < f.size() && f[at] == 0 && f[at + 1] == 0) at += 2;
    return Frames(f.begin() + static_cast<long>(at), f.end());
}

// The largest magnitude on one side (0 left, 1 right).
inline int peak(const Frames& f, int side) {
    int most = 0;
    for (size_t i = static_cast<size_t>(side); i < f.size(); i += 2) most = std::max(most, std::abs(f[i]));
    return most;
}
