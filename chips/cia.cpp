#include "chips/cia.h"

uint32_t cia_read(Machine*, int, int) { return 0xFF; }
void cia_write(Machine*, int, int, uint32_t) {}
void cia_run(Machine*, uint32_t) {}
void cia_tod_tick(Machine*, int) {}
void cia_frame(Machine*) {}
void cia_reassert(Machine*) {}
