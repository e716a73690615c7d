#include "chips/denise.h"

void denise_write(Machine*, uint32_t, uint32_t) {}
void denise_begin_frame(Machine*) {}
void denise_begin_line(Machine* m, uint32_t line) { m->denise.line = line; }
void denise_render_to(Machine*, uint32_t) {}
void denise_end_line(Machine*) {}
