// A machine with the OS image built whose tests call graphics.library
// through its call table, with the registers a program passes.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "core/mem.h"
#include "os/hle_exec.h"
#include "os/hle_gfx.h"
#include "os/hle_offsets.h"
#include "tests/hle_harness.h"

struct GfxMachine : HleMachine {
    // Sets D0, D1, ... and A0, A1, ..., calls the library as the dispatcher
    // does and returns D0.
    uint32_t call(uint32_t lvo, std::initializer_list<uint32_t> d = {}, std::initializer_list<uint32_t> a = {}) {
        int i = 0;
        for (uint32_t v : d) m->cpu.d[i++] = v;
        i = 0;
        for (uint32_t v : a) m->cpu.a[i++] = v;
        EXPECT_EQ(hle_gfx_call(m, lvo), 0) << "LVO -" << lvo;
        return m->cpu.d[0];
    }
    uint32_t alloc(uint32_t size) { return hle_alloc(m, size, MEMF_CHIP | MEMF_CLEAR, 0); }
    void poke8(uint32_t a, uint32_t v) { mem_write8(m, a, v); }
    void poke16(uint32_t a, uint32_t v) { mem_write16(m, a, v); }
    void poke32(uint32_t a, uint32_t v) { mem_write32(m, a, v); }
};
