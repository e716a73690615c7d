// The menu's typeface, Lato Regular, embedded at build time.
#pragma once

#include <cstdint>

extern const uint8_t menu_font_regular[];
extern const uint32_t menu_font_regular_size;
