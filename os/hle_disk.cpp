// trackdisk.device. Not emulated yet: the device image and its units exist
// (the OS image builds them) and OpenDevice works, but every call and every
// request stops the machine naming what was asked.
#include "os/hle_disk.h"

#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_exec.h"
#include "os/hle_mem.h"
#include "os/hle_offsets.h"

int hle_td_call(Machine* m, uint32_t offset) {
    enum : uint32_t { BEGIN_IO = 30, ABORT_IO = 36 };
    uint32_t request = m->cpu.a[1];
    switch (offset) {
    case BEGIN_IO:
        hle_td_io(m, request);
        if (!m->fatal && !(hle_r8(m, request + io_Flags) & IOF_QUICK)) hle_reply_msg(m, request);
        return 0;
    case ABORT_IO:
        m->cpu.d[0] = 0;
        return 0;
    default: return -1;
    }
}

void hle_td_io(Machine* m, uint32_t request) {
    uint32_t command = hle_r16(m, request + io_Command);
    amiga_fatal(m, "trackdisk.device command %u (0x%04X) on request 0x%06X is not emulated yet", command & 0x7FFF, command,
                request);
}
