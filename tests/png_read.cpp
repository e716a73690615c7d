/*
 * Decodes a whole PNG through libpng's simplified API, which converts the file's format to 8-bit
 * RGB, then packs each three bytes into one number; width and height are set only on success.
 */
#include "tests/png_read.h"

#include <png.h>

std::vector<uint32_t> decode_png(const std::string& path, uint32_t* width, uint32_t* height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint32_t> pixels;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return pixels;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return pixels;
    *width = image.width;
    *height = image.height;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) pixels.push_back(uint32_t{rgb[i]} << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return pixels;
}
