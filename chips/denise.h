// Denise: bitplanes, sprites and the composed picture.
#pragma once

#include "core/machine.h"

void denise_write(Machine* m, uint32_t reg, uint32_t value);
void denise_begin_frame(Machine* m);
void denise_begin_line(Machine* m, uint32_t line);
// Draws the current line up to a position in colour clocks.
void denise_render_to(Machine* m, uint32_t position);
void denise_end_line(Machine* m);
