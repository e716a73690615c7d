// libFuzzer target for settings.ini: the input is the file. Reading it, the
// keys and values it leaves, and writing it back must stay within the table.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frontend/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "/tmp/fuzz_settings_" + std::to_string(getpid()) + ".ini";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (sdl_settings_load(path.c_str()) != 0) return 0;
    if (settings_count < 0 || settings_count > SETTINGS_MAX_KEYS) std::abort();
    for (int i = 0; i < settings_count; i++) {
        const SettingsEntry& e = settings_table[i];
        if (!std::memchr(e.key, 0, sizeof e.key) || !std::memchr(e.value, 0, sizeof e.value)) std::abort();
        if (std::strcmp(sdl_settings_get(e.key), e.value) != 0) std::abort();
    }
    sdl_settings_set("scale", "3");
    sdl_settings_save();
    return 0;
}
