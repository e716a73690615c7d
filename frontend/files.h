// Whole-file reading and writing and folder creation for the front end.
#pragma once

#include <cstddef>
#include <cstdint>

// The front end's message for a file it could not read, with the path.
#define SDL_CANNOT_READ "cannot read %s"
// ... and for a file it could not write.
#define SDL_CANNOT_WRITE "cannot write %s"

// Reads a whole regular file into a malloc'd buffer (at least one byte is
// allocated, so an empty file gives a valid pointer). Returns 0, or -1 when
// the file cannot be opened or read.
int sdl_read_file(const char* path, uint8_t** bytes, size_t* size);

// Writes bytes to path through a temporary file beside it that then replaces
// path, so that a failed write leaves the previous file whole. 0 or -1.
int sdl_write_file(const char* path, const void* bytes, size_t size);

// Creates a folder and its missing parents. 0 when it exists afterwards.
int sdl_make_dirs(const char* path);

// The part of a path after its last slash or backslash.
const char* sdl_base_name(const char* path);
