#include "os/hle.h"

#include "core/amiga.h"

int hle_dispatch(Machine* m) {
    amiga_fatal(m, "trap address 0x%06X reached, and the operating system is not emulated yet", m->cpu.pc & 0xFFFFFF);
    return 0;
}
