// Writes Copper lists and sprite data into a machine's chip RAM, a word at a time.
#pragma once

#include <cstdint>

#include "core/machine.h"
#include "core/mem.h"

struct ChipWriter {
    Machine* m;
    uint32_t at;
    void word(uint32_t value) {
        mem_chip_write16(m, at, value);
        at += 2;
    }
    void move(uint32_t reg, uint32_t value) {
        word(reg);
        word(value);
    }
    void wait(uint32_t line, uint32_t position) {
        word((line & 0xFF) << 8 | (position & 0xFE) | 1);
        word(0xFFFE);
    }
};
