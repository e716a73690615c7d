// The Blitter: a whole blit runs when BLTSIZE is written.
#pragma once

#include "core/machine.h"

void blit_start(Machine* m, uint32_t bltsize);
