#include "chips/disk.h"

void disk_write_reg(Machine*, uint32_t, uint32_t) {}
void disk_line(Machine*) {}
