// The floppy drives and disk DMA.
#pragma once

#include "core/machine.h"

void disk_write_reg(Machine* m, uint32_t reg, uint32_t value);
void disk_line(Machine* m);
// CIA-B's effective port B (~DDRB | PRB) went from old_lines to new_lines.
void disk_prb_changed(Machine* m, uint32_t old_lines, uint32_t new_lines);
// The selected drives' status lines for CIA-A's port A, active low:
// bit 2 /CHNG, bit 3 /WPRO, bit 4 /TK0, bit 5 /RDY.
uint32_t disk_status(Machine* m);
