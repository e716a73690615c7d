// LoadSeg and UnLoadSeg: executables through the hunk loader, overlaid
// programs with their file kept open for the overlay manager, and the
// libraries that OpenLibrary loads from LIBS:.
#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_dos.h"
#include "os/hle_hunk.h"
#include "os/hle_mem.h"
#include "os/hle_exec.h"
#include "os/hle_offsets.h"

namespace {

HunkReader reader_for(int* slot) { return HunkReader{dos_hunk_read, slot}; }

DosOverlay* overlay_of_hunks(Machine* m, uint32_t hunks) {
    for (DosOverlay& o : m->hle.dos.dos_overlays)
        if (o.segments && o.hunks == hunks) return &o;
    return nullptr;
}

// The overlay manager asks for one node: D2 = the hunk table (a BPTR),
// D3 = the program's file, already positioned by its Seek.
uint32_t load_node(Machine* m) {
    uint32_t hunks = m->cpu.d[2] << 2;
    int slot = dos_slot(m, m->cpu.d[3]);
    if (slot < 0) return 0;
    const DosOverlay* o = overlay_of_hunks(m, hunks);
    if (!o) {
        amiga_fatal(m, "dos: LoadSeg of an overlay node for hunk table 0x%06X, which no overlaid program has", hunks);
        return 0;
    }
    int32_t error = 0;
    HunkReader reader = reader_for(&slot);
    uint32_t node = hle_hunk_node(m, reader, hunks, o->hunks_size / 4, &error);
    if (!node && error) dos_set_error(m, error);
    return node;
}

}  // namespace

uint32_t dos_hunk_read(Machine* m, void* user, uint8_t* buffer, uint32_t length) {
    return dos_read_slot(m, *static_cast<int*>(user), buffer, length);
}

uint32_t hle_dos_loadseg(Machine* m, const char* path) {
    uint32_t handle = dos_open(m, path, "LoadSeg");
    if (!handle) return 0;
    int slot = dos_slot(m, handle);
    if (slot < 0) return 0;
    int32_t error = 0;
    HunkOverlay overlay;
    HunkReader reader = reader_for(&slot);
    uint32_t segments = hle_hunk_load(m, reader, handle, &error, &overlay);
    if (!segments || !overlay.table) {
        dos_close(m, handle);
        if (!segments && error) dos_set_error(m, error);
        return segments;
    }
    for (DosOverlay& o : m->hle.dos.dos_overlays) {
        if (o.segments) continue;
        o = DosOverlay{segments, overlay.table, overlay.table_size, overlay.hunks, overlay.hunks_size, handle};
        return segments;
    }
    amiga_fatal(m, "dos: more than %d overlaid programs loaded", DOS_OVERLAYS);
    return 0;
}

void dos_unloadseg(Machine* m, uint32_t segments) {
    if (!segments) return;
    hle_hunk_unload(m, segments);
    for (DosOverlay& o : m->hle.dos.dos_overlays) {
        if (o.segments != segments) continue;
        hle_free(m, o.table, o.table_size);
        hle_free(m, o.hunks, o.hunks_size);
        dos_close(m, o.handle);
        o = DosOverlay{};
    }
}

uint32_t hle_dos_load_library(Machine* m, const char* path) {
    // OpenLibrary looks in LIBS: without asking for a volume: on a disk
    // without a libs directory the name is left to a stub library, as for
    // every library of the platform's ROM that this machine lacks.
    DosPlace place;
    if (dos_resolve(m, path, &place, true) != 0) return 0;
    return hle_dos_loadseg(m, path);
}

// ---- Calls

int dos_load_seg(Machine* m) {
    if (!m->cpu.d[1]) {
        m->cpu.d[0] = load_node(m);
        return 0;
    }
    char path[DOS_PATH_SIZE];
    m->cpu.d[0] = 0;
    if (!dos_name(m, m->cpu.d[1], path)) return 0;
    m->cpu.d[0] = hle_dos_loadseg(m, path);
    return 0;
}

int dos_unload_seg(Machine* m) {
    dos_unloadseg(m, m->cpu.d[1]);
    m->cpu.d[0] = 0xFFFFFFFF;
    return 0;
}
