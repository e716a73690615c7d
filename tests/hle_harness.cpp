#include "tests/hle_harness.h"

#include "core/mem.h"
#include "os/hle.h"
#include "os/hle_offsets.h"

HleMachine::HleMachine() {
    hle_build(m);
    mem_write16(m, CUSTOM_INTENA, INTF_SETCLR | 0x602C);
}

void HleMachine::start_user(uint32_t pc) {
    start(pc, 0x0000, USER_STACK);
    m->cpu.other_sp = SYS_STACK_UPPER;
    m->cpu.a[6] = EXEC_BASE;
}

void HleMachine::run(const std::string& fixture, uint32_t entry, int frame_count) {
    load(fixture, ORIGIN);
    start_user(ORIGIN + entry);
    frames(frame_count);
}

uint32_t HleMachine::peek8(uint32_t address) const { return *mem_ram(m, address); }
uint32_t HleMachine::peek16(uint32_t address) const { return peek8(address) << 8 | peek8(address + 1); }
uint32_t HleMachine::peek32(uint32_t address) const { return peek16(address) << 16 | peek16(address + 2); }
