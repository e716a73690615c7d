// Entry points of the modules that are not written yet: graphics,
// intuition, layers, dos.library with the DOS boot and the Initial CLI, the
// timer, and the boot from the bootblock (until game/boot.cpp is built).
// Their library calls answer "not implemented", so the dispatcher stops with
// the library, offset and caller; the entries that cannot answer that way
// stop with a message of their own. Each function moves to its module when
// that module is written.
#include "core/amiga.h"
#include "game/boot.h"
#include "os/hle.h"
#include "os/hle_offsets.h"

int hle_gfx_call(Machine*, uint32_t) { return -1; }
int hle_int_call(Machine*, uint32_t) { return -1; }
int hle_dos_call(Machine*, uint32_t) { return -1; }
int hle_layers_call(Machine*, uint32_t) { return -1; }

// Nothing is done per frame until graphics and intuition exist; the timer's
// vertical-blank work is nothing at all.
void hle_gfx_vblank(Machine*) {}
void hle_int_vblank(Machine*) {}
void hle_timer_vblank(Machine*) {}

void hle_int_input(Machine* m) { amiga_fatal(m, "intuition's input handler is not emulated yet"); }

#if !MORROWLATCH_HAVE_BOOT
void boot_return(Machine* m) {
    amiga_fatal(m, "bootblock return at 0x%06X reached (D0 = 0x%08X, A0 = 0x%06X); the boot from the bootblock is not emulated yet",
                HLE_BOOT_RETURN, m->cpu.d[0], m->cpu.a[0]);
}
#endif

void hle_dos_boot(Machine* m) { amiga_fatal(m, "DOS boot reached; dos.library is not emulated yet"); }

void hle_dos_cli_return(Machine* m) {
    amiga_fatal(m, "a CLI command returned; the Initial CLI is not emulated yet");
}

// No drive has a handler port before DOS exists.
int hle_dos_packet(Machine*, uint32_t, uint32_t) { return 0; }

uint32_t hle_dos_load_library(Machine* m, const char* path) {
    amiga_fatal(m, "OpenLibrary: loading %s needs dos.library's LoadSeg, which is not emulated yet", path);
    return 0;
}
