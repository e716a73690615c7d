#include "frontend/files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

int sdl_read_file(const char* path, uint8_t** bytes, size_t* size) {
    *bytes = nullptr;
    *size = 0;
    // Only regular files: a folder, a FIFO or a device has no whole content.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(std::filesystem::path(path), ec)) return -1;
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return -1;
    long length = -1;
    if (std::fseek(f, 0, SEEK_END) == 0) length = std::ftell(f);
    if (length < 0 || std::fseek(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return -1;
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(length > 0 ? static_cast<size_t>(length) : 1));
    if (buffer == nullptr) {
        std::fclose(f);
        return -1;
    }
    size_t got = std::fread(buffer, 1, static_cast<size_t>(length), f);
    // The file must end where its size said: one more byte would mean it grew.
    bool whole = got == static_cast<size_t>(length) && std::fgetc(f) == EOF && !std::ferror(f);
    std::fclose(f);
    if (!whole) {
        std::free(buffer);
        return -1;
    }
    *bytes = buffer;
    *size = got;
    return 0;
}

int sdl_write_file(const char* path, const void* bytes, size_t size) {
    std::string temporary = std::string(path) + ".tmp";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    if (f == nullptr) return -1;
    bool ok = std::fwrite(bytes, 1, size, f) == size;
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    if (ok) std::filesystem::rename(temporary, path, ec);
    if (!ok || ec) {
        std::remove(temporary.c_str());
        return -1;
    }
    return 0;
}

int sdl_make_dirs(const char* path) {
    std::error_code ec;
    std::filesystem::path p(path);
    std::filesystem::create_directories(p, ec);
    return std::filesystem::is_directory(p, ec) ? 0 : -1;
}

const char* sdl_base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (*p == '/' || *p == '\\') base = p + 1;
    return base;
}
