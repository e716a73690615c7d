// settings.ini: a flat table of key=value lines in the preference folder,
// read once at the start of a window run and rewritten whole on a change.
#pragma once

enum : int {
    SETTINGS_MAX_KEYS = 64,
    SETTINGS_KEY_SIZE = 64,      // 63 characters and the NUL
    SETTINGS_VALUE_SIZE = 1024,  // 1023 characters and the NUL
    SETTINGS_PATH_SIZE = 1280,
};

struct SettingsEntry {
    char key[SETTINGS_KEY_SIZE];
    char value[SETTINGS_VALUE_SIZE];
};

// In the order in which keys were first set.
extern SettingsEntry settings_table[SETTINGS_MAX_KEYS];
extern int settings_count;
extern char settings_path[SETTINGS_PATH_SIZE];

// Empties the table, remembers the path for later saves and reads the file.
// 0 on success and when the file does not exist; -1 (after a message) when
// it exists but cannot be read.
int sdl_settings_load(const char* path);
// The stored text of a key, or null.
const char* sdl_settings_get(const char* key);
// 1 when the table changed (a new key or another value); 0 when the value
// was already stored, the table is full, or the text holds a line feed (it
// would read back as another line). Does not write the file.
int sdl_settings_set(const char* key, const char* value);
// Writes the whole table to the remembered path; 0 or -1 (after a message).
int sdl_settings_save();
