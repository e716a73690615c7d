#include "tests/dos_harness.h"

#include "core/amiga.h"
#include "core/mem.h"
#include "os/hle.h"
#include "os/hle_dos.h"
#include "os/hle_exec.h"
#include "os/hle_offsets.h"

void DosMachine::insert(int drive, Bytes disk) {
    // Each drive has a role of its own; a new disk replaces the old image.
    disks_.push_back(std::move(disk));
    int role = drive;
    amiga_attach(m, role, disks_.back().data(), 0);
    m->drive_role[drive] = static_cast<int8_t>(role);
    if (m->hle.dos.dos_up) hle_dos_mount(m);
}

void DosMachine::eject(int drive) {
    m->drive_role[drive] = -1;
    if (m->hle.dos.dos_up) hle_dos_mount(m);
}

void DosMachine::enter_dos_boot() {
    start(HLE_DOS_BOOT, 0x0000, BOOT_STACK + 4);
    m->cpu.other_sp = SYS_STACK_UPPER;
    m->cpu.a[6] = EXEC_BASE;
}

void DosMachine::boot_dos() {
    enter_dos_boot();
    hle_dos_boot(m);
}

int DosMachine::run_until_stopped(int limit) {
    for (int i = 0; i < limit && !m->fatal; i++) frames(1);
    return m->fatal;
}

int DosMachine::call(uint32_t offset, uint32_t d1, uint32_t d2, uint32_t d3) {
    m->cpu.d[1] = d1;
    m->cpu.d[2] = d2;
    m->cpu.d[3] = d3;
    return hle_dos_call(m, offset);
}

uint32_t DosMachine::process() const { return mem_read32(m, EXEC_BASE + ThisTask); }

uint32_t DosMachine::io_err() const { return mem_read32(m, process() + pr_Result2); }

uint32_t DosMachine::str(const std::string& s) {
    uint32_t at = scratch_;
    for (size_t i = 0; i <= s.size(); i++) mem_write8(m, at + uint32_t(i), i < s.size() ? uint8_t(s[i]) : 0);
    scratch_ += (uint32_t(s.size()) + 4) & ~3u;
    return at;
}

bool DosMachine::logged_prefix(const std::string& prefix) const {
    for (const std::string& line : log)
        if (line.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

std::string DosMachine::log_text() const {
    std::string all;
    for (const std::string& line : log) all += line + "\n";
    return all;
}

Bytes fixture_program(const std::string& name) { return hunk_program(read_fixture(name)); }

Bytes standard_boot() { return read_fixture("dos_bootblock"); }
