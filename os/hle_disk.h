// trackdisk.device: sector reads and writes straight from the ADF images.
#pragma once

#include "core/machine.h"

// Performs one IOExtTD request; it never defers.
void hle_td_io(Machine* m, uint32_t request);
