// Reading whole files in tests (real Amiga files, built fixtures, outputs).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The whole file at path into out; false when it cannot be read.
inline bool read_file(const std::string& path, std::vector<uint8_t>* out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    out->resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bool ok = std::fread(out->data(), 1, out->size(), f) == out->size();
    std::fclose(f);
    return ok;
}
