// Reading the program's PNG shots back with libpng, an independent decoder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pixels as 0x00RRGGBB, row by row; empty when the file cannot be read.
std::vector<uint32_t> decode_png(const std::string& path, uint32_t* width, uint32_t* height);
