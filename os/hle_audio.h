// audio.device: channel allocation and queued sample writes on Paula.
#pragma once

#include "core/machine.h"

// OpenDevice: allocates channels for the request; returns io_Error.
int hle_audio_open(Machine* m, uint32_t request);
// Performs one request: 0 when deferred (replied later), 1 when complete.
int hle_audio_io(Machine* m, uint32_t request);
// AbortIO: takes the request away with IOERR_ABORTED wherever it is queued.
void hle_audio_abort(Machine* m, uint32_t request);
// The audio interrupt of a channel (internal entry 0x430).
void hle_audio_interrupt(Machine* m, int channel);
