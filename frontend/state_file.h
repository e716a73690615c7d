// State files on the host: the machine's snapshot written to and read from a
// path, with the outcome reported as a line.
#pragma once

#include <cstdint>

#include "frontend/cli.h"

// The most a load reads: more than a whole state, so that an oversized file
// is seen as such.
enum : uint32_t { SDL_STATE_BUF_SIZE = 2757429 };
extern uint8_t sdl_state_buf[SDL_STATE_BUF_SIZE];

// Saves the machine to path. 0, or -1 after an error line.
int sdl_state_save(const char* path, SdlReport report);
// Loads path into the machine. Null on success, else the reason (also
// reported, with the path).
const char* sdl_state_load(const char* path, SdlReport report);
