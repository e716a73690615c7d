// A whole headless run of a disk whose bootblock shows a 32-colour picture:
// the script waits for the 32 colours and takes a shot, which must hold
// exactly the picture that the bitplanes and colour registers describe.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "tests/front_samples.h"
#include "tests/machine_harness.h"
#include "tests/png_read.h"

namespace {

// COLORk = k << 7 | k, as 0x00RRGGBB.
uint32_t band_colour(uint32_t k) {
    uint32_t v = k << 7 | k;
    return ((v >> 8 & 15) * 17) << 16 | ((v >> 4 & 15) * 17) << 8 | (v & 15) * 17;
}

TEST(HeadlessDisplay, AThirtyTwoColourPictureIsShotPixelForPixel) {
    std::string dir = fresh_dir("display_run");
    std::vector<uint8_t> code = read_fixture("display_bands");
    write_bytes(dir + "/bands.adf", boot_disk(code));
    write_text(dir + "/run.script", "until colours 32 200\nshot bands\nquit\n");
    std::string command = std::string(MORROWLATCH_PROGRAM) + " --headless --pref " + dir + "/pref --script " + dir +
                          "/run.script --shot-dir " + dir + " " + dir + "/bands.adf >" + dir + "/out 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    uint32_t width = 0, height = 0;
    std::vector<uint32_t> pixels = decode_png(dir + "/bands.png", &width, &height);
    ASSERT_EQ(width, 320u);
    ASSERT_EQ(height, 256u);
    // Shot row r is line 42 + r, column c low-resolution position 120 + c;
    // the window opens at line 44, position 129, for 256 lines and 320 positions.
    int wrong = 0;
    for (uint32_t r = 0; r < height; r++) {
        for (uint32_t c = 0; c < width; c++) {
            uint32_t line = 42 + r, position = 120 + c;
            bool inside = line >= 44 && line < 300 && position >= 129;
            uint32_t expected = band_colour(inside ? (line - 44) / 8 : 0);
            if (pixels[r * width + c] != expected && wrong++ < 5)
                ADD_FAILURE() << "pixel " << c << "," << r << ": " << std::hex << pixels[r * width + c] << " not " << expected;
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
