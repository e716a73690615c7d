// libFuzzer target for the volume reader: a small OFS or FFS volume (first
// input byte) with the rest of the input written over its blocks, as patches
// of (block, offset, length, bytes). Every name is looked up, every header
// described and every file read, recursively; the reader must stay inside
// the image and every walk must end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "os/hle_ofs.h"
#include "tools/adf_builder.h"

namespace {

constexpr uint32_t IMAGE_SIZE = 901120;

std::vector<uint8_t> base_volume(bool ffs) {
    static AdfVolume v;
    adf_format(&v, "Fuzz", ffs, AdfDate{5000, 1, 2});
    adf_make_dir(&v, "S", nullptr);
    adf_make_dir(&v, "Devs", nullptr);
    adf_make_dir(&v, "Devs/Keymaps", nullptr);
    const char startup[] = "C:Run\nEcho hello\n";
    adf_add_file(&v, "S/Startup-Sequence", reinterpret_cast<const uint8_t*>(startup), sizeof startup - 1, nullptr);
    std::vector<uint8_t> big(3000);
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<uint8_t>(i * 7);
    adf_add_file(&v, "Devs/Keymaps/gb", big.data(), static_cast<uint32_t>(big.size()), nullptr);
    adf_add_file(&v, "readme", big.data(), 10, nullptr);
    return std::vector<uint8_t>(v.bytes, v.bytes + IMAGE_SIZE);
}

void walk(const uint8_t* image, uint32_t directory, int depth, int* budget) {
    static const char* const names[] = {"S", "Devs", "Keymaps", "gb", "readme", "Startup-Sequence", "x", ""};
    for (const char* name : names) {
        int32_t block = hle_ofs_lookup(image, directory, name);
        if (block < 0 || --*budget < 0) continue;
        OfsEntry e;
        if (hle_ofs_entry(image, static_cast<uint32_t>(block), &e) != 0) continue;
        if (!std::memchr(e.name, 0, sizeof e.name) || !std::memchr(e.comment, 0, sizeof e.comment)) std::abort();
        if (e.sec_type < 0) {
            static uint8_t buffer[IMAGE_SIZE + 16];
            uint32_t got = hle_ofs_read(image, static_cast<uint32_t>(block), 0, buffer, e.size);
            if (got > e.size) std::abort();
            hle_ofs_read(image, static_cast<uint32_t>(block), e.size / 2, buffer, 700);
        } else if (depth < 4) {
            walk(image, static_cast<uint32_t>(block), depth + 1, budget);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> volumes[2] = {base_volume(false), base_volume(true)};
    if (size == 0) return 0;
    static std::vector<uint8_t> image;
    image = volumes[data[0] & 1];
    // Patches: block (2 bytes), offset in the block (2), length (1), bytes.
    for (size_t at = 1; at + 5 <= size;) {
        uint32_t block = (data[at] << 8 | data[at + 1]) % OFS_BLOCKS;
        uint32_t offset = (data[at + 2] << 8 | data[at + 3]) % 512;
        size_t length = data[at + 4];
        at += 5;
        if (length > size - at) length = size - at;
        if (length > 512 - offset) length = 512 - offset;
        std::memcpy(image.data() + block * 512 + offset, data + at, length);
        at += length;
    }
    char name[OFS_NAME_SIZE];
    if (hle_ofs_volume(image.data(), name) == 0 && !std::memchr(name, 0, sizeof name)) std::abort();
    int budget = 64;
    walk(image.data(), OFS_ROOT, 0, &budget);
    return 0;
}
