#include "chips/copper.h"

void copper_restart(Machine* m, int which) {
    m->copper.pc = which == 1 ? m->copper.cop1lc : m->copper.cop2lc;
    m->copper.state = COPPER_FETCH1;
}

void copper_run(Machine*, uint32_t, uint32_t) {}
