// PNG files read back through libpng, an independent decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct Decoded {
    uint32_t width = 0, height = 0;
    int bit_depth = 0, colour_type = 0, interlace = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB
};

// The file's pixels as 0xRRGGBB; no pixels when it cannot be read.
Decoded decode(const std::string& path);
