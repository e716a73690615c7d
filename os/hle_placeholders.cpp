// Entry points of the modules that are not written yet: intuition, layers
// and the timer. Their library calls answer "not implemented", so the
// dispatcher stops with the library, offset and caller; the entries that
// cannot answer that way stop with a message of their own.
// Each function moves to its module when that module is written.
#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_offsets.h"

int hle_int_call(Machine*, uint32_t) { return -1; }
int hle_layers_call(Machine*, uint32_t) { return -1; }

// Nothing is done per frame until intuition exists; the timer's
// vertical-blank work is nothing at all.
void hle_int_vblank(Machine*) {}
void hle_timer_vblank(Machine*) {}

void hle_int_input(Machine* m) { amiga_fatal(m, "intuition's input handler is not emulated yet"); }


