#include "chips/blitter.h"

#include "core/amiga.h"
#include "core/custom.h"
#include "core/mem.h"

namespace {

constexpr uint32_t POINTER_MASK = 0x1FFFFE;

// BLTCON0
constexpr uint32_t USEA = 0x0800, USEB = 0x0400, USEC = 0x0200, USED = 0x0100;
// BLTCON1
constexpr uint32_t LINE = 0x0001, DESC = 0x0002, FCI = 0x0004, IFE = 0x0008, EFE = 0x0010;
constexpr uint32_t SING = 0x0002, AUL = 0x0004, SUL = 0x0008, SUD = 0x0010, SIGN = 0x0040;

uint32_t step(uint32_t pointer, int32_t by) { return (pointer + static_cast<uint32_t>(by)) & POINTER_MASK; }

// One channel's word: read through its pointer when it is in use, else the
// data register as it stands.
uint32_t fetch(Machine* m, bool used, uint32_t& pointer, uint16_t& data, int32_t delta) {
    if (used) {
        data = static_cast<uint16_t>(mem_chip16(m, pointer));
        pointer = step(pointer, delta);
    }
    return data;
}

// The area fill of one word; the carry runs from bit 0 to bit 15 and on.
uint32_t fill(uint32_t d, bool exclusive, uint32_t& carry) {
    uint32_t out = 0;
    for (uint32_t bit = 0; bit < 16; bit++) {
        uint32_t v = d >> bit & 1;
        if (exclusive) {
            carry ^= v;
            out |= carry << bit;
        } else {
            out |= (carry | v) << bit;
            carry ^= v;
        }
    }
    return out;
}

void area(Machine* m, uint32_t height, uint32_t width) {
    BlitState& b = m->blit;
    bool use_a = b.bltcon0 & USEA, use_b = b.bltcon0 & USEB, use_c = b.bltcon0 & USEC, use_d = b.bltcon0 & USED;
    bool desc = b.bltcon1 & DESC;
    bool filling = desc && (b.bltcon1 & (IFE | EFE));
    bool exclusive = b.bltcon1 & EFE;
    uint32_t ash = b.bltcon0 >> 12, bsh = b.bltcon1 >> 12, lf = b.bltcon0 & 0xFF;
    int32_t delta = desc ? -2 : 2;
    for (uint32_t line = 0; line < height; line++) {
        uint32_t carry = b.bltcon1 & FCI ? 1 : 0;
        for (uint32_t j = 0; j < width; j++) {
            uint32_t a = fetch(m, use_a, b.bltapt, b.bltadat, delta);
            uint32_t bw = fetch(m, use_b, b.bltbpt, b.bltbdat, delta);
            uint32_t c = fetch(m, use_c, b.bltcpt, b.bltcdat, delta);
            if (j == 0) a &= b.bltafwm;
            if (j == width - 1) a &= b.bltalwm;
            uint32_t as, bs;
            if (desc) {
                as = ((a << 16 | b.prev_a) >> (16 - ash)) & 0xFFFF;
                bs = ((bw << 16 | b.prev_b) >> (16 - bsh)) & 0xFFFF;
            } else {
                as = ((uint32_t{b.prev_a} << 16 | a) >> ash) & 0xFFFF;
                bs = ((uint32_t{b.prev_b} << 16 | bw) >> bsh) & 0xFFFF;
            }
            b.prev_a = static_cast<uint16_t>(a);
            b.prev_b = static_cast<uint16_t>(bw);
            uint32_t d = blit_minterm(lf, as, bs, c);
            if (filling) d = fill(d, exclusive, carry);
            if (d) b.zero = 0;
            if (use_d) {
                mem_chip_write16(m, b.bltdpt, d);
                b.bltdpt = step(b.bltdpt, delta);
            }
        }
        int32_t sign = desc ? -1 : 1;
        if (use_a) b.bltapt = step(b.bltapt, sign * b.bltamod);
        if (use_b) b.bltbpt = step(b.bltbpt, sign * b.bltbmod);
        if (use_c) b.bltcpt = step(b.bltcpt, sign * b.bltcmod);
        if (use_d) b.bltdpt = step(b.bltdpt, sign * b.bltdmod);
    }
}

void line(Machine* m, uint32_t dots) {
    BlitState& b = m->blit;
    uint32_t con1 = b.bltcon1, lf = b.bltcon0 & 0xFF;
    uint32_t n = b.bltcon0 >> 12, bsh = con1 >> 12;
    bool sign = con1 & SIGN, single = con1 & SING;
    bool sud = con1 & SUD, sul = con1 & SUL, aul = con1 & AUL;
    uint32_t texture = (uint32_t{b.bltbdat} >> bsh | uint32_t{b.bltbdat} << (16 - bsh)) & 0xFFFF;
    uint32_t daddr = b.bltdpt;
    // The first dot is drawn in single-dot mode too: there is no step before it.
    bool moved_vertically = true;
    auto right = [&] {
        if (n == 15) {
            n = 0;
            b.bltcpt = step(b.bltcpt, 2);
        } else {
            n++;
        }
    };
    auto left = [&] {
        if (n == 0) {
            n = 15;
            b.bltcpt = step(b.bltcpt, -2);
        } else {
            n--;
        }
    };
    auto down = [&] { b.bltcpt = step(b.bltcpt, b.bltcmod); };
    auto up = [&] { b.bltcpt = step(b.bltcpt, -b.bltcmod); };
    for (uint32_t i = 0; i < dots; i++) {
        uint32_t c = mem_chip16(m, b.bltcpt);
        uint32_t a = uint32_t{b.bltadat} >> n;
        uint32_t bw = texture & 1 ? 0xFFFF : 0;
        uint32_t d = single && !moved_vertically ? c : blit_minterm(lf, a, bw, c);
        mem_chip_write16(m, daddr, d);
        if (d) b.zero = 0;
        bool minor = !sign;
        b.bltapt = step(b.bltapt, sign ? b.bltbmod : b.bltamod);
        sign = b.bltapt & 0x8000;
        if (sud) {
            // Major axis horizontal.
            if (minor) sul ? up() : down();
            aul ? left() : right();
            moved_vertically = minor;
        } else {
            if (minor) sul ? left() : right();
            aul ? up() : down();
            moved_vertically = true;
        }
        daddr = b.bltcpt;
        texture = (texture << 1 | texture >> 15) & 0xFFFF;
    }
    b.bltcon0 = static_cast<uint16_t>((b.bltcon0 & 0x0FFF) | n << 12);
    b.bltcon1 = static_cast<uint16_t>(sign ? (b.bltcon1 | SIGN) : (b.bltcon1 & ~SIGN));
    b.bltdpt = daddr;
}

}  // namespace

uint32_t blit_minterm(uint32_t lf, uint32_t a, uint32_t b, uint32_t c) {
    uint32_t d = 0;
    if (lf & 0x80) d |= a & b & c;
    if (lf & 0x40) d |= a & b & ~c;
    if (lf & 0x20) d |= a & ~b & c;
    if (lf & 0x10) d |= a & ~b & ~c;
    if (lf & 0x08) d |= ~a & b & c;
    if (lf & 0x04) d |= ~a & b & ~c;
    if (lf & 0x02) d |= ~a & ~b & c;
    if (lf & 0x01) d |= ~a & ~b & ~c;
    return d & 0xFFFF;
}

void blit_start(Machine* m, uint32_t bltsize) {
    if ((m->paula.dmacon & (DMA_EN | DMA_BLT)) != (DMA_EN | DMA_BLT))
        amiga_log_once(m, 0xA0000000, "blit started with blitter DMA off; run anyway");
    BlitState& b = m->blit;
    uint32_t height = bltsize >> 6 & 0x3FF, width = bltsize & 0x3F;
    if (!height) height = 1024;
    if (!width) width = 64;
    b.prev_a = b.prev_b = 0;
    b.zero = 1;
    if (b.bltcon1 & LINE) line(m, height);
    else area(m, height, width);
    custom_set_intreq(m, INT_BLIT);
}
