// The host-facing input entry points: keys into the keyboard queue, mouse
// motion into the mouse counters, joystick states into the game-port bytes.
#include "chips/cia.h"

void amiga_key(Machine* m, int code, int released) {
    int head = m->key_head & (KEY_QUEUE_SIZE - 1);
    int tail = m->key_tail & (KEY_QUEUE_SIZE - 1);
    int next = (tail + 1) % KEY_QUEUE_SIZE;
    // One slot stays free so that a full queue differs from an empty one.
    if (next == head) return;
    m->keys[tail] = static_cast<uint8_t>((released ? 0x80 : 0) | (code & 0x7F));
    m->key_tail = next;
}

void amiga_mouse(Machine* m, int dx, int dy, int left, int right) {
    // The mouse counters are 8-bit and wrap, as the hardware's quadrature
    // counters do; software takes differences between reads.
    m->paula.mouse_x = static_cast<uint16_t>((m->paula.mouse_x + static_cast<uint32_t>(dx)) & 0xFF);
    m->paula.mouse_y = static_cast<uint16_t>((m->paula.mouse_y + static_cast<uint32_t>(dy)) & 0xFF);
    m->paula.mouse_left = left != 0;
    m->paula.mouse_right = right != 0;
}

void amiga_joystick(Machine* m, int port, uint32_t bits) {
    // A real stick cannot close opposite switches together; games read
    // both as neither.
    if ((bits & (JOY_UP | JOY_DOWN)) == (JOY_UP | JOY_DOWN)) bits &= ~(JOY_UP | JOY_DOWN);
    if ((bits & (JOY_LEFT | JOY_RIGHT)) == (JOY_LEFT | JOY_RIGHT)) bits &= ~(JOY_LEFT | JOY_RIGHT);
    m->paula.port[port & 1] = static_cast<uint8_t>(bits);
}
