// audio.device. Not emulated yet beyond its device image: opening it or
// sending it a request stops the machine naming what was asked.
#include "os/hle_audio.h"

#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_exec.h"
#include "os/hle_mem.h"
#include "os/hle_offsets.h"

namespace {
constexpr uint32_t AUDIO_NEGSIZE = 36, AUDIO_POSSIZE = LIB_SIZE, AUDIO_VERSION = 34;
}

void hle_audio_build(Machine* m) {
    hle_jump_table(m, AUDIO_BASE, AUDIO_NEGSIZE, TRAP_AUDIO);
    for (uint32_t i = 0; i < AUDIO_POSSIZE; i++) hle_w8(m, AUDIO_BASE + i, 0);
    hle_w8(m, AUDIO_BASE + ln_Type, NT_DEVICE);
    hle_w32(m, AUDIO_BASE + ln_Name, NAME_AUDIO);
    hle_w16(m, AUDIO_BASE + lib_NegSize, AUDIO_NEGSIZE);
    hle_w16(m, AUDIO_BASE + lib_PosSize, AUDIO_POSSIZE);
    hle_w16(m, AUDIO_BASE + lib_Version, AUDIO_VERSION);
    hle_add_tail(m, EXEC_BASE + DeviceList, AUDIO_BASE);
}

int hle_audio_call(Machine* m, uint32_t offset) {
    enum : uint32_t { BEGIN_IO = 30, ABORT_IO = 36 };
    uint32_t request = m->cpu.a[1];
    switch (offset) {
    case BEGIN_IO:
        if (hle_audio_io(m, request)) hle_io_finish(m, request);
        return 0;
    case ABORT_IO:
        hle_audio_abort(m, request);
        m->cpu.d[0] = 0;
        return 0;
    default: return -1;
    }
}

int hle_audio_open(Machine* m, uint32_t request) {
    amiga_fatal(m, "OpenDevice(\"audio.device\") with request 0x%06X: audio.device is not emulated yet", request);
    return 0;
}

int hle_audio_io(Machine* m, uint32_t request) {
    amiga_fatal(m, "audio.device command %u on request 0x%06X is not emulated yet", hle_r16(m, request + io_Command),
                request);
    return 1;
}

void hle_audio_abort(Machine* m, uint32_t request) {
    amiga_fatal(m, "audio.device AbortIO on request 0x%06X is not emulated yet", request);
}

void hle_audio_interrupt(Machine* m, int channel) {
    amiga_fatal(m, "audio.device interrupt of channel %d is not emulated yet", channel);
}
