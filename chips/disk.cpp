#include "chips/disk.h"

void disk_write_reg(Machine*, uint32_t, uint32_t) {}
void disk_line(Machine*) {}
// Drive mechanics are not modelled yet: control lines change nothing.
void disk_prb_changed(Machine*, uint32_t, uint32_t) {}
// No drive answers yet: all four lines read inactive (high).
uint32_t disk_status(Machine*) { return 0x3C; }
