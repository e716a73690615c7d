// The menu's built-in files: its default texts, the disk-light picture and
// the two faces of its typeface, compiled into the program. The menu never
// reads a file of its own from disk; a game replaces files of the same name
// with its own (sdl_menu_game).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "game/game.h"

// The menu's own files; the table ends with a row whose name is null.
extern const GameFile sdl_menu_shared[];

// The file for a path: only the base name counts (after the last "/" or
// "\"), the game's table is searched first. Null when neither has it.
const GameFile* menu_asset(const char* path);

// Decodes a PNG into rows of red, green, blue and alpha bytes. 0, or -1
// with the reason in error (at least 128 bytes).
int menu_png_decode(const uint8_t* bytes, uint32_t size, int* width, int* height, std::vector<uint8_t>* rgba,
                    char* error, size_t error_size);
