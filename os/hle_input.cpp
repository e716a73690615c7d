// input.device. Not emulated yet: the device image and its handler list
// exist, but opening the device or sending it a request stops the machine.
// Until the stream can be switched on, no event is ever queued, so the
// per-frame and keyboard entries have nothing to do.
#include "os/hle_input.h"

#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_exec.h"
#include "os/hle_mem.h"
#include "os/hle_offsets.h"

int hle_in_call(Machine* m, uint32_t offset) {
    enum : uint32_t { BEGIN_IO = 30, ABORT_IO = 36 };
    uint32_t request = m->cpu.a[1];
    switch (offset) {
    case BEGIN_IO:
        hle_input_io(m, request);
        hle_io_finish(m, request);
        return 0;
    case ABORT_IO:
        m->cpu.d[0] = 0;
        return 0;
    default: return -1;
    }
}

void hle_input_io(Machine* m, uint32_t request) {
    amiga_fatal(m, "input.device command %u on request 0x%06X is not emulated yet", hle_r16(m, request + io_Command),
                request);
}

void hle_input_open(Machine* m) { amiga_fatal(m, "OpenDevice(\"input.device\"): input events are not emulated yet"); }

void hle_input_key(Machine*, uint32_t) {}

void hle_input_vblank(Machine*) {}

int hle_input_pending(Machine*) { return 0; }

void hle_input_take(Machine* m) { m->hle.input.taken = 0; }
