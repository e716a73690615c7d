#include "core/sched.h"

#include "chips/cia.h"
#include "chips/copper.h"
#include "chips/denise.h"
#include "chips/disk.h"
#include "chips/paula.h"
#include "core/custom.h"
#include "core/interp.h"

uint64_t amiga_now(const Machine* m) {
    if (!m->in_insn) return m->cycles;
    return m->cycles + static_cast<uint64_t>(interp_base_cycles());
}

void sched_catch_up(Machine* m, uint64_t t) {
    while (m->done < t && !m->fatal) {
        uint64_t line_start = m->done / LINE_CYCLES * LINE_CYCLES;
        uint64_t line_end = line_start + LINE_CYCLES;
        uint64_t segment_end = line_end < t ? line_end : t;
        uint32_t hpos = static_cast<uint32_t>((segment_end - line_start) / 2);
        uint32_t line = static_cast<uint32_t>((m->done / LINE_CYCLES) % FRAME_LINES);

        if (m->done == line_start) {
            m->copper.pos = 0;
            if (line == 0) {
                custom_set_intreq(m, INT_VERTB);
                copper_restart(m, 1);
                cia_tod_tick(m, 0);
                cia_frame(m);
                denise_begin_frame(m);
                m->frame_count++;
            }
            denise_begin_line(m, line);
        }

        copper_run(m, line, hpos);
        denise_render_to(m, hpos);

        cia_run(m, static_cast<uint32_t>(segment_end - m->done));
        uint64_t half_clocks = segment_end - m->done + m->paula.clock_rest;
        m->paula.clock_rest = half_clocks & 1;
        paula_audio_run(m, static_cast<uint32_t>(half_clocks / 2));

        m->done = segment_end;
        if (t >= line_end) {
            denise_end_line(m);
            cia_tod_tick(m, 1);
            disk_line(m);
        }
    }
}
