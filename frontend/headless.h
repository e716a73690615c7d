// Headless runs: boot from the given images, run frames until a frame limit
// or the script's end, and report; the script driver shared with the window;
// the end-of-run report of every run.
#pragma once

#include "frontend/cli.h"
#include "frontend/png.h"
#include "scripts/script.h"

// The script's text (NUL-terminated) and its runner.
extern char sdl_script_text[SCRIPT_MAX_TEXT + 1];
extern Script sdl_script;
// Every screenshot a script takes covers this rectangle.
extern const ShotRect sdl_capture;

// Reads the script file (at most SCRIPT_MAX_TEXT bytes; the rest is cut) and
// starts the runner. 0, or -1 after a message.
int sdl_script_read(const char* path);
// Ticks the script until it needs a frame (-1) or ends: the exit code.
int sdl_script_step(const RunOptions* options);
// A headless run ended by SIGINT or SIGTERM exits with 128 + the signal's
// number (130, 143), as shells report a process the signal ended.
enum : int { SDL_EXIT_SIGNAL = 128 };
// The headless run after the disk slots are set up, ending with the run
// report (except after a failed boot); returns the exit code. SIGINT and
// SIGTERM end it after the current frame, with the report and the dump.
int sdl_headless(const RunOptions* options, const char* const* images, int image_count);
// The end-of-run report and the chip RAM dump; returns code.
int sdl_run_end(const RunOptions* options, int code);
