// trackdisk.device: sector reads and writes straight from the ADF images.
#pragma once

#include "core/machine.h"

// Performs one IOExtTD request; it never defers.
void hle_td_io(Machine* m, uint32_t request);

// Puts role `role` (>= 0) into drive `drive`, or empties it (-1). After the
// boot a change is counted and signalled to the disk hardware. 0, or -1
// when the machine stopped.
int amiga_insert(Machine* m, int drive, int role);
