// trackdisk.device. Not emulated yet: the device image and its units exist
// (the OS image builds them) and OpenDevice works, but every request stops
// the machine naming what was asked. Inserting and ejecting disks, which
// keeps the change counters the device reports, is here.
#include "os/hle_disk.h"

#include "core/amiga.h"
#include "game/game.h"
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

int amiga_insert(Machine* m, int drive, int role) {
    if (drive < 0 || drive > 3 || (role >= 0 && drive >= game_def.drive_count)) {
        amiga_fatal(m, "DF%d: the machine has %d drives", drive, game_def.drive_count);
        return -1;
    }
    if (role < -1 || (role >= 0 && (static_cast<uint32_t>(role) >= game_def.disk_count || !m->images[role].data))) {
        amiga_fatal(m, "DF%d: role %d has no image", drive, role);
        return -1;
    }
    m->drive_role[drive] = static_cast<int8_t>(role);
    if (role < 0 || m->booted) m->floppy.changed[drive] = 1;
    if (m->booted) {
        int32_t count = ++m->hle.td.change[drive];
        hle_w32(m, hle_td_units[drive] + tdu_Counter, static_cast<uint32_t>(count));
    }
    // Remounting the volumes once DOS is up arrives with dos.library.
    return 0;
}
