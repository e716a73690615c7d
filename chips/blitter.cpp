#include "chips/blitter.h"

#include "core/amiga.h"

void blit_start(Machine* m, uint32_t bltsize) {
    amiga_fatal(m, "blitter: BLTSIZE 0x%04X written, and blits are not implemented yet", bltsize);
}
