// The hunk loader: an AmigaDOS executable in, a segment list in Amiga RAM
// out, laid out as the platform's LoadSeg lays it out (one block per hunk:
// its length, the BPTR of the next segment, the contents), relocated. It
// knows nothing of files: bytes come through a reader that the caller gives.
// Anything it does not implement, and any inconsistency in the file, stops
// the machine with a message that names the block.
#pragma once

#include "core/machine.h"

// Delivers up to `length` bytes into host memory; returns how many it gave
// (fewer only at the end of the file).
typedef uint32_t (*HunkReadFn)(Machine* m, void* user, uint8_t* buffer, uint32_t length);
struct HunkReader {
    HunkReadFn read;
    void* user;
};

// What a program with HUNK_OVERLAY leaves for its overlay manager. `table`
// is 0 for a program without overlays.
struct HunkOverlay {
    uint32_t table, table_size;  // overlay table: address, bytes
    uint32_t hunks, hunks_size;  // hunk table: address, bytes
    uint32_t handle;             // the file, kept open by the caller
};

// DOS error codes the loader gives back.
enum : int32_t { HUNK_ERROR_STOPPED = 0, HUNK_ERROR_NO_MEMORY = 103, HUNK_ERROR_NOT_EXECUTABLE = 212 };

// Loads a program. Returns the segment list (a BPTR), or 0 with `*error`:
// 212 when the file is no executable, 103 when memory ran out, 0 after a
// fatal stop. `handle` is stored in an overlaid program's root hunk.
uint32_t hle_hunk_load(Machine* m, const HunkReader& reader, uint32_t handle, int32_t* error, HunkOverlay* overlay);

// Loads one overlay node into the program's hunk table (`table_size`
// entries at `hunk_table`). Returns the node's segment list or 0.
uint32_t hle_hunk_node(Machine* m, const HunkReader& reader, uint32_t hunk_table, uint32_t table_size, int32_t* error);

// Frees every segment of a list, each with the length in its first long.
void hle_hunk_unload(Machine* m, uint32_t segments);
