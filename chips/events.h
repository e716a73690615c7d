// Where in the current line each beam-driven chip next does something the
// CPU could observe (a register write, an interrupt, a DMA read of memory the
// CPU may have changed). Positions are colour clocks; a position of 227 or
// more means not before the line ends. Answering `position` is always safe.
#pragma once

#include "core/machine.h"

uint32_t copper_next_position(const Machine* m, uint32_t position);
uint32_t denise_next_position(const Machine* m, uint32_t position);
uint32_t paula_next_position(const Machine* m, uint32_t position);
