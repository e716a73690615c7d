// The two 8520 CIAs, the keyboard queue and the game ports.
#pragma once

#include "core/machine.h"

uint32_t cia_read(Machine* m, int cia, int reg);
void cia_write(Machine* m, int cia, int reg, uint32_t value);
void cia_run(Machine* m, uint32_t cycles);
void cia_tod_tick(Machine* m, int cia);
void cia_frame(Machine* m);
void cia_reassert(Machine* m);
