// The OS emulation's entry: 68000 code reaches host code through trap addresses.
#pragma once

#include "core/machine.h"

// Runs the host code behind the trap address in the PC. Returns nonzero when
// the emulated program waits (the frame loop idles to the end of the line).
int hle_dispatch(Machine* m);
