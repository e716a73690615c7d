// Entry points of the modules that are not written yet: the timer.
#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_offsets.h"

// The timer's vertical-blank work is nothing at all.
void hle_timer_vblank(Machine*) {}
