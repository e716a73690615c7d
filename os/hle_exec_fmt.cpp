// RawDoFmt: the output is formatted on the host, then handed to the caller's
// putChProc one character at a time as 68000 code, through continuation
// frames, so that a routine that stores at A3 and advances it works.
#include <cstdio>
#include <cstring>

#include "core/amiga.h"
#include "os/hle.h"
#include "os/hle_exec.h"
#include "os/hle_mem.h"
#include "os/hle_offsets.h"

namespace {

struct Output {
    char* text;
    uint32_t length;
    void put(char c) {
        if (length < HLE_FMT_BUFFER - 1) text[length++] = c;
    }
    // A width of millions pads no further than the buffer holds.
    void pad(uint32_t count, char fill) {
        for (uint32_t i = 0; i < count && length < HLE_FMT_BUFFER - 1; i++) put(fill);
    }
};

struct Directive {
    bool left = false;
    bool zeros = false;
    uint32_t width = 0;
    bool has_precision = false;
    uint32_t precision = 0;
    bool wide = false;  // 'l': a long argument
};

uint32_t decimal(Machine* m, uint32_t* p) {
    uint32_t value = 0;
    for (uint32_t c; (c = hle_r8(m, *p)) >= '0' && c <= '9'; (*p)++) value = value * 10 + (c - '0');
    return value;
}

void emit(Output& out, const Directive& d, const char* text, uint32_t length, bool number) {
    uint32_t fill = d.width > length ? d.width - length : 0;
    if (!d.left) {
        if (number && d.zeros) {
            // The sign goes before the zeros.
            if (length && text[0] == '-') {
                out.put('-');
                text++;
                length--;
            }
            out.pad(fill, '0');
        } else {
            out.pad(fill, ' ');
        }
    }
    for (uint32_t i = 0; i < length; i++) out.put(text[i]);
    if (d.left) out.pad(fill, ' ');
}

}  // namespace

uint32_t hle_fmt(Machine* m, uint32_t format, uint32_t data, char* text, uint32_t* length) {
    Output out{text, 0};
    uint32_t p = format;
    for (uint32_t c; (c = hle_r8(m, p)) != 0;) {
        p++;
        if (c != '%') {
            out.put(static_cast<char>(c));
            continue;
        }
        Directive d;
        if (hle_r8(m, p) == '-') {
            d.left = true;
            p++;
        }
        if (hle_r8(m, p) == '0') d.zeros = true;
        d.width = decimal(m, &p);
        if (hle_r8(m, p) == '.') {
            p++;
            d.has_precision = true;
            d.precision = decimal(m, &p);
        }
        if (hle_r8(m, p) == 'l') {
            d.wide = true;
            p++;
        }
        uint32_t type = hle_r8(m, p);
        if (type == 0) break;
        p++;
        char buffer[16];
        auto argument = [&]() -> uint32_t {
            uint32_t v = d.wide ? hle_r32(m, data) : hle_r16(m, data);
            data += d.wide ? 4 : 2;
            return v;
        };
        switch (type) {
        case 'd': {
            uint32_t v = argument();
            int32_t value = d.wide ? static_cast<int32_t>(v) : static_cast<int16_t>(v);
            int n = std::snprintf(buffer, sizeof buffer, "%d", value);
            emit(out, d, buffer, static_cast<uint32_t>(n), true);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            const char* style = type == 'u' ? "%u" : type == 'x' ? "%x" : "%X";
            int n = std::snprintf(buffer, sizeof buffer, style, argument());
            emit(out, d, buffer, static_cast<uint32_t>(n), true);
            break;
        }
        case 'c': {
            char ch = static_cast<char>(argument() & 0xFF);
            emit(out, d, &ch, 1, false);
            break;
        }
        case 's':
        case 'b': {
            uint32_t address = hle_r32(m, data);
            data += 4;
            uint32_t limit = d.has_precision ? d.precision : 0xFFFFFFFF;
            if (type == 'b') {
                // A BPTR to a BCPL string: a length byte, then the characters.
                address <<= 2;
                uint32_t count = hle_r8(m, address++);
                if (count < limit) limit = count;
            }
            char string[HLE_FMT_BUFFER];
            uint32_t n = 0;
            while (n < limit && n < sizeof string) {
                uint32_t ch = hle_r8(m, address + n);
                if (type == 's' && ch == 0) break;
                string[n++] = static_cast<char>(ch);
            }
            emit(out, d, string, n, false);
            break;
        }
        case '%': out.put('%'); break;
        default:
            amiga_fatal(m, "exec RawDoFmt: format type '%c' is not implemented", static_cast<int>(type));
            *length = out.length;
            text[out.length] = 0;
            return data;
        }
    }
    text[out.length] = 0;
    *length = out.length;
    return data;
}

int exec_raw_do_fmt(Machine* m) {
    CpuState& c = m->cpu;
    if (c.a[2] == 0) {
        amiga_fatal(m, "exec RawDoFmt with no putChProc is not implemented");
        return 0;
    }
    char text[HLE_FMT_BUFFER];
    uint32_t length = 0;
    uint32_t data = hle_fmt(m, c.a[0], c.a[1], text, &length);
    if (m->fatal) return 0;
    uint32_t block = hle_alloc(m, length + 1, MEMF_PUBLIC, 0);
    if (!block) {
        amiga_fatal(m, "exec RawDoFmt: no memory for %u characters", length + 1);
        return 0;
    }
    hle_string(m, block, text);
    HleFrame frame{};
    frame.w[HF_KIND] = HLE_FRAME_FMT;
    frame.w[HF_FMT_A3] = c.a[3];
    frame.w[HF_FMT_STRING] = block;
    frame.w[HF_FMT_NEXT] = 1;
    frame.w[HF_FMT_COUNT] = length + 1;  // the NUL is passed on too
    frame.w[HF_FMT_DATA] = data;
    frame.w[HF_FMT_PROC] = c.a[2];
    c.d[0] = static_cast<uint8_t>(text[0]);
    hle_call(m, frame, c.a[2]);
    return 1;
}

void hle_exec_fmt_continue(Machine* m, HleFrame& frame) {
    CpuState& c = m->cpu;
    uint32_t next = frame.w[HF_FMT_NEXT];
    if (next < frame.w[HF_FMT_COUNT]) {
        c.d[0] = hle_r8(m, frame.w[HF_FMT_STRING] + next);
        frame.w[HF_FMT_NEXT] = next + 1;
        hle_call(m, frame, frame.w[HF_FMT_PROC]);
        return;
    }
    hle_free(m, frame.w[HF_FMT_STRING], frame.w[HF_FMT_COUNT]);
    c.a[3] = frame.w[HF_FMT_A3];
    c.d[0] = frame.w[HF_FMT_DATA];
    hle_rts(m);
}
