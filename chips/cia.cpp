#include "chips/cia.h"

#include <algorithm>

#include "chips/disk.h"
#include "core/custom.h"
#include "core/sched.h"

namespace {

// The 8520's E-clock input runs at a tenth of the 68000 clock.
constexpr uint64_t CYCLES_PER_TICK = 10;
constexpr uint8_t ICR_SOURCES = 0x1F;
constexpr uint32_t TOD_MASK = 0xFFFFFF;

CiaState& block(Machine* m, int cia) { return cia ? m->cia_b : m->cia_a; }

// CIA-A's /IRQ is wired to Paula's INT2 (PORTS), CIA-B's to INT6 (EXTER).
uint32_t intreq_bit(int cia) { return cia ? INT_EXTER : INT_PORTS; }

// The 8520 holds /IRQ low while any pending source is enabled in the mask;
// Paula latches that level into INTREQ.
void assert_irq(Machine* m, int cia) {
    const CiaState& c = block(m, cia);
    if (c.icr & c.icr_mask & ICR_SOURCES) custom_set_intreq(m, intreq_bit(cia));
}

void raise(Machine* m, int cia, uint8_t source) {
    block(m, cia).icr |= source;
    assert_irq(m, cia);
}

// A timer value of 0 stands for 65536 ticks.
uint64_t period(uint16_t value) { return value ? value : 0x10000; }

// Counts a timer down by `ticks` and returns how many times it underflowed.
// Each underflow reloads the latch; in one-shot mode the first one also
// stops the timer and the remaining ticks are lost.
uint64_t count_down(uint16_t& counter, uint16_t latch, uint8_t& cr, uint64_t ticks) {
    uint64_t left = period(counter);
    if (ticks < left) {
        counter = static_cast<uint16_t>(left - ticks);
        return 0;
    }
    counter = latch;
    if (cr & CIA_CR_RUNMODE) {
        cr = static_cast<uint8_t>(cr & ~CIA_CR_START);
        return 1;
    }
    ticks -= left;
    uint64_t reload = period(latch);
    counter = static_cast<uint16_t>(reload - ticks % reload);
    return 1 + ticks / reload;
}

void run_timers(Machine* m, int cia, uint64_t ticks) {
    CiaState& c = block(m, cia);
    uint64_t a_underflows = 0, b_underflows = 0;
    if (c.cra & CIA_CR_START) a_underflows = count_down(c.ta, c.ta_latch, c.cra, ticks);
    if (c.crb & CIA_CR_START) {
        // INMODE 00 counts the E clock, 10 counts timer A's underflows; the
        // CNT-pin modes have nothing connected on the Amiga and never count.
        uint8_t input = c.crb & CIA_CRB_INMODE;
        if (input == 0x00) b_underflows = count_down(c.tb, c.tb_latch, c.crb, ticks);
        else if (input == 0x40 && a_underflows) b_underflows = count_down(c.tb, c.tb_latch, c.crb, a_underflows);
    }
    if (a_underflows) c.icr |= CIA_ICR_TA;
    if (b_underflows) c.icr |= CIA_ICR_TB;
    if (a_underflows || b_underflows) assert_irq(m, cia);
}

void set_byte(uint16_t& word, int high, uint32_t value) {
    word = static_cast<uint16_t>(high ? (word & 0x00FF) | (value & 0xFF) << 8 : (word & 0xFF00) | (value & 0xFF));
}

// Writing a latch's high byte loads a stopped timer, and in one-shot mode
// loads and starts it.
void write_latch(uint16_t& latch, uint16_t& counter, uint8_t& cr, int high, uint32_t value) {
    set_byte(latch, high, value);
    if (!high) return;
    if (!(cr & CIA_CR_START)) counter = latch;
    if (cr & CIA_CR_RUNMODE) {
        counter = latch;
        cr |= CIA_CR_START;
    }
}

// LOAD is a strobe: it copies the latch and is never stored.
void write_control(uint16_t& latch, uint16_t& counter, uint8_t& cr, uint32_t value) {
    if (value & CIA_CR_LOAD) counter = latch;
    cr = static_cast<uint8_t>(value & ~CIA_CR_LOAD);
}

void set_tod_byte(uint32_t& field, int shift, uint32_t value) {
    field = ((field & ~(0xFFu << shift)) | (value & 0xFF) << shift) & TOD_MASK;
}

// Port B of CIA-B drives the floppy control lines; undriven inputs are
// pulled up, so the drives see ~DDRB | PRB.
uint8_t port_b_lines(const CiaState& c) { return static_cast<uint8_t>(~c.ddrb | c.prb); }

void write_port_b(Machine* m, int cia, int reg, uint32_t value) {
    CiaState& c = block(m, cia);
    uint8_t old_lines = port_b_lines(c);
    (reg == CIA_PRB ? c.prb : c.ddrb) = static_cast<uint8_t>(value);
    uint8_t new_lines = port_b_lines(c);
    if (cia == 1 && new_lines != old_lines) disk_prb_changed(m, old_lines, new_lines);
}

// CIA-A port A inputs: bits 0-1 (OVL, LED) have no input and read high,
// bits 2-5 are the selected drives' status lines, bits 6-7 the active-low
// fire buttons of game ports 1 and 2 (the left mouse button is port 1's).
uint8_t cia_a_port_a(Machine* m) {
    const CiaState& c = m->cia_a;
    const PaulaState& p = m->paula;
    uint32_t inputs = 0x03 | (disk_status(m) & 0x3C);
    if (!(p.mouse_left || (p.port[0] & JOY_FIRE))) inputs |= 0x40;
    if (!(p.port[1] & JOY_FIRE)) inputs |= 0x80;
    return static_cast<uint8_t>((inputs & ~c.ddra) | (c.pra & c.ddra));
}

}  // namespace

uint32_t cia_read(Machine* m, int cia, int reg) {
    CiaState& c = block(m, cia);
    switch (reg & 15) {
    case CIA_PRA: return cia ? static_cast<uint8_t>(~c.ddra | c.pra) : cia_a_port_a(m);
    case CIA_PRB: return port_b_lines(c);
    case CIA_DDRA: return c.ddra;
    case CIA_DDRB: return c.ddrb;
    case CIA_TALO: return c.ta & 0xFF;
    case CIA_TAHI: return c.ta >> 8;
    case CIA_TBLO: return c.tb & 0xFF;
    case CIA_TBHI: return c.tb >> 8;
    // Reading the high byte freezes a copy of the counter until the low byte
    // is read, so that a tick between the reads cannot tear the value.
    case CIA_TODLO: {
        uint32_t value = c.tod_latched ? c.tod_latch : c.tod;
        c.tod_latched = 0;
        return value & 0xFF;
    }
    case CIA_TODMID: return ((c.tod_latched ? c.tod_latch : c.tod) >> 8) & 0xFF;
    case CIA_TODHI:
        c.tod_latch = c.tod & TOD_MASK;
        c.tod_latched = 1;
        return (c.tod >> 16) & 0xFF;
    case CIA_SDR: return c.sdr;
    // Reading ICR acknowledges every pending source at once.
    case CIA_ICR: {
        uint32_t value = c.icr;
        if (c.icr & c.icr_mask & ICR_SOURCES) value |= CIA_ICR_IR;
        c.icr = 0;
        return value;
    }
    case CIA_CRA: return c.cra;
    case CIA_CRB: return c.crb;
    default: return 0xFF;
    }
}

void cia_write(Machine* m, int cia, int reg, uint32_t value) {
    sched_invalidate(m);
    CiaState& c = block(m, cia);
    value &= 0xFF;
    switch (reg & 15) {
    case CIA_PRA: c.pra = static_cast<uint8_t>(value); break;
    case CIA_DDRA: c.ddra = static_cast<uint8_t>(value); break;
    case CIA_PRB:
    case CIA_DDRB: write_port_b(m, cia, reg & 15, value); break;
    case CIA_TALO:
    case CIA_TAHI: write_latch(c.ta_latch, c.ta, c.cra, (reg & 15) == CIA_TAHI, value); break;
    case CIA_TBLO:
    case CIA_TBHI: write_latch(c.tb_latch, c.tb, c.crb, (reg & 15) == CIA_TBHI, value); break;
    // With CRB's ALARM bit the TOD registers address the alarm instead.
    // Writing the clock's high byte halts it until its low byte is written,
    // so that a three-byte set cannot be torn by a tick.
    case CIA_TODLO:
        if (c.crb & CIA_CRB_ALARM) {
            set_tod_byte(c.alarm, 0, value);
        } else {
            set_tod_byte(c.tod, 0, value);
            c.tod_halted = 0;
        }
        break;
    case CIA_TODMID: set_tod_byte(c.crb & CIA_CRB_ALARM ? c.alarm : c.tod, 8, value); break;
    case CIA_TODHI:
        if (c.crb & CIA_CRB_ALARM) {
            set_tod_byte(c.alarm, 16, value);
        } else {
            set_tod_byte(c.tod, 16, value);
            c.tod_halted = 1;
        }
        break;
    case CIA_SDR: c.sdr = static_cast<uint8_t>(value); break;
    case CIA_ICR:
        if (value & CIA_ICR_SETCLR) c.icr_mask = static_cast<uint8_t>(c.icr_mask | (value & ICR_SOURCES));
        else c.icr_mask = static_cast<uint8_t>(c.icr_mask & ~(value & ICR_SOURCES));
        // Enabling a source that is already pending asserts /IRQ at once.
        assert_irq(m, cia);
        break;
    case CIA_CRA: write_control(c.ta_latch, c.ta, c.cra, value); break;
    case CIA_CRB: write_control(c.tb_latch, c.tb, c.crb, value); break;
    default: break;
    }
}

void cia_run(Machine* m, uint32_t cycles) {
    uint64_t t = cycles + static_cast<uint64_t>(m->cia_a.eclock_rest);
    m->cia_a.eclock_rest = static_cast<uint32_t>(t % CYCLES_PER_TICK);
    if (t < CYCLES_PER_TICK || !((m->cia_a.cra | m->cia_a.crb | m->cia_b.cra | m->cia_b.crb) & CIA_CR_START)) return;
    run_timers(m, 0, t / CYCLES_PER_TICK);
    run_timers(m, 1, t / CYCLES_PER_TICK);
}

uint64_t cia_cycles_to_event(const Machine* m) {
    uint64_t ticks = UINT64_MAX;
    for (const CiaState* c : {&m->cia_a, &m->cia_b}) {
        if (c->cra & CIA_CR_START) ticks = std::min(ticks, period(c->ta));
        // Timer B counting timer A's underflows is covered by timer A.
        if ((c->crb & CIA_CR_START) && !(c->crb & CIA_CRB_INMODE)) ticks = std::min(ticks, period(c->tb));
    }
    if (ticks == UINT64_MAX) return ticks;
    return ticks * CYCLES_PER_TICK - m->cia_a.eclock_rest;
}

void cia_tod_tick(Machine* m, int cia) {
    CiaState& c = block(m, cia);
    if (c.tod_halted) return;
    c.tod = (c.tod + 1) & TOD_MASK;
    if (c.tod == (c.alarm & TOD_MASK)) raise(m, cia, CIA_ICR_ALRM);
}

void cia_frame(Machine* m) {
    // Positions are taken modulo the queue size so that a damaged record
    // (a state file, say) can never index outside `keys`.
    int head = m->key_head & (KEY_QUEUE_SIZE - 1);
    if (head == (m->key_tail & (KEY_QUEUE_SIZE - 1))) return;
    uint32_t event = m->keys[head];
    m->key_head = (head + 1) % KEY_QUEUE_SIZE;
    // The keyboard shifts out bits 6..0 and then the up/down flag (bit 7),
    // on an active-low data line: the serial register receives the event
    // rotated left by one and inverted.
    m->cia_a.sdr = static_cast<uint8_t>(~(event << 1 | event >> 7));
    raise(m, 0, CIA_ICR_SP);
}

void cia_flag(Machine* m) { raise(m, 1, CIA_ICR_FLG); }

void cia_reassert(Machine* m) {
    assert_irq(m, 0);
    assert_irq(m, 1);
}
