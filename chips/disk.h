// The floppy drives and disk DMA.
#pragma once

#include "core/machine.h"

void disk_write_reg(Machine* m, uint32_t reg, uint32_t value);
void disk_line(Machine* m);
