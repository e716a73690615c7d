// The inner loops of Denise's composition: bitplane words to colour indices,
// and colour indices to frame-buffer pixels. Each has a plain form and, on
// x86-64, vector forms for processors with AVX2 and with AVX-512, the best
// one chosen at run time; all give the same bytes.
#pragma once

#include <cstdint>

// One index byte per bit of the fetched line, bits k_from .. k_to - 1 (both
// multiples of 8, inside the fetched words): bit k of plane p sets bit p of
// byte k - k_from, for the planes below `planes` (1-6).
void denise_planes_to_indices(const uint16_t (*plane_data)[64], uint32_t planes, int32_t k_from, int32_t k_to,
                              uint8_t* out);
// A low-resolution run: two frame pixels of palette[index[i]] for each of the
// n indices (each below 32).
void denise_double_pixels(const uint8_t* index, int32_t n, const uint32_t* palette, uint32_t* out);

// Each form by itself, for the tests that hold them to the same bytes.
enum DenisePixelForm { DENISE_PLAIN, DENISE_AVX2, DENISE_AVX512 };
bool denise_pixel_form_runs(DenisePixelForm form);  // whether this processor has it
void denise_planes_to_indices_as(DenisePixelForm form, const uint16_t (*plane_data)[64], uint32_t planes,
                                 int32_t k_from, int32_t k_to, uint8_t* out);
void denise_double_pixels_as(DenisePixelForm form, const uint8_t* index, int32_t n, const uint32_t* palette,
                             uint32_t* out);
