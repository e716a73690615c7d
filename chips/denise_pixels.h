// The inner loops of Denise's composition: bitplane words to colour indices,
// and colour indices to frame-buffer pixels. Each has a plain form and, on
// x86-64 processors that have AVX2, a vector form chosen at run time; both
// give the same bytes.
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

// The plain forms, which the vector forms must match.
void denise_planes_to_indices_plain(const uint16_t (*plane_data)[64], uint32_t planes, int32_t k_from,
                                    int32_t k_to, uint8_t* out);
void denise_double_pixels_plain(const uint8_t* index, int32_t n, const uint32_t* palette, uint32_t* out);
// Whether the vector forms run here.
bool denise_pixels_vector();
