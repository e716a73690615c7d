// Text through a RastPort with a font the program supplies: there is no ROM
// font in this runtime, so a game must SetFont one of its own first.
#include "core/amiga.h"
#include "os/hle_draw.h"
#include "os/hle_mem.h"
#include "os/hle_offsets.h"

namespace {

int32_t word(uint32_t value) { return static_cast<int16_t>(value & 0xFFFF); }

// The width of `count` characters: advance, kern and the RastPort's spacing.
int32_t text_width(Machine* m, uint32_t rp, uint32_t font, uint32_t string, int32_t count) {
    int32_t spacing = word(hle_r16(m, rp + rp_TxSpacing));
    int32_t width = 0;
    for (int32_t i = 0; i < count; i++) {
        DrawGlyph g = draw_glyph(m, font, hle_r8(m, string + static_cast<uint32_t>(i)));
        width += g.space + g.kern + spacing;
    }
    return width;
}

}  // namespace

DrawGlyph draw_glyph(Machine* m, uint32_t font, uint32_t character) {
    uint32_t lo = hle_r8(m, font + tf_LoChar), hi = hle_r8(m, font + tf_HiChar);
    // A character the font lacks takes the extra glyph after tf_HiChar.
    uint32_t index = character >= lo && character <= hi ? character - lo : hi - lo + 1;
    uint32_t location = hle_r32(m, hle_r32(m, font + tf_CharLoc) + 4 * index);
    DrawGlyph g{location >> 16, location & 0xFFFF, 0, word(hle_r16(m, font + tf_XSize))};
    if (uint32_t kern = hle_r32(m, font + tf_CharKern)) g.kern = word(hle_r16(m, kern + 2 * index));
    uint32_t space = hle_r32(m, font + tf_CharSpace);
    if ((hle_r8(m, font + tf_Flags) & FPF_PROPORTIONAL) && space) g.space = word(hle_r16(m, space + 2 * index));
    return g;
}

void draw_set_font(Machine* m, uint32_t rp, uint32_t font) {
    hle_w32(m, rp + rp_Font, font);
    if (font) {
        hle_w16(m, rp + rp_TxHeight, hle_r16(m, font + tf_YSize));
        hle_w16(m, rp + rp_TxWidth, hle_r16(m, font + tf_XSize));
        hle_w16(m, rp + rp_TxBaseline, hle_r16(m, font + tf_Baseline));
    }
    hle_w8(m, rp + rp_AlgoStyle, 0);
}

uint32_t draw_text_length(Machine* m, uint32_t rp, uint32_t string, int32_t count) {
    uint32_t font = hle_r32(m, rp + rp_Font);
    if (count < 1 || !font) return 0;
    return static_cast<uint32_t>(text_width(m, rp, font, string, count)) & 0xFFFF;
}

void draw_text(Machine* m, uint32_t rp, uint32_t string, int32_t count) {
    uint32_t font = hle_r32(m, rp + rp_Font);
    uint32_t style = hle_r8(m, rp + rp_AlgoStyle), mode = hle_r8(m, rp + rp_DrawMode);
    if (!font) {
        amiga_fatal(m, "graphics Text with no font: Kickstart's ROM font (topaz) is not in this runtime");
        return;
    }
    if (style) {
        amiga_fatal(m, "graphics Text with algorithmic style 0x%02X is not implemented", style);
        return;
    }
    if (mode & INVERSVID) {
        amiga_fatal(m, "graphics Text in draw mode 0x%02X (INVERSVID) is not implemented", mode);
        return;
    }
    DrawContext c;
    if (count < 1 || !draw_open(m, rp, &c)) return;
    int32_t x = word(hle_r16(m, rp + rp_cp_x)), y = word(hle_r16(m, rp + rp_cp_y));
    int32_t rows = word(hle_r16(m, font + tf_YSize));
    int32_t top = y - word(hle_r16(m, font + tf_Baseline));
    if ((mode & 3) == JAM2) {
        int32_t width = text_width(m, rp, font, string, count);
        uint32_t bg = hle_r8(m, rp + rp_BgPen);
        for (int32_t r = 0; r < rows; r++)
            for (int32_t k = 0; k < width; k++) draw_pixel(m, c, x + k, top + r, bg, false);
    }
    uint32_t fg = hle_r8(m, rp + rp_FgPen);
    bool complement = (mode & 3) == COMPLEMENT;
    uint32_t data = hle_r32(m, font + tf_CharData), modulo = hle_r16(m, font + tf_Modulo);
    int32_t spacing = word(hle_r16(m, rp + rp_TxSpacing));
    for (int32_t i = 0; i < count; i++) {
        DrawGlyph g = draw_glyph(m, font, hle_r8(m, string + static_cast<uint32_t>(i)));
        x += g.kern;
        for (int32_t r = 0; r < rows; r++) {
            uint32_t row = data + static_cast<uint32_t>(r) * modulo;
            for (uint32_t k = 0; k < g.width; k++) {
                uint32_t bit = g.offset + k;
                if (hle_r8(m, row + (bit >> 3)) & (0x80u >> (bit & 7)))
                    draw_pixel(m, c, x + static_cast<int32_t>(k), top + r, fg, complement);
            }
        }
        x += g.space + spacing;
    }
    hle_w16(m, rp + rp_cp_x, static_cast<uint32_t>(x) & 0xFFFF);
}
