#include "game/hacks.h"

#include "game/game.h"

int game_hook_run(Machine*, uint32_t) { return 0; }

void game_hacks_frame(Machine* m) {
    for (uint32_t i = 0; i < game_def.hack_count && i < HACK_SLOTS; i++) {
        const GameHack* hack = game_def.hacks[i];
        if (hack->frame && m->hack_value[i]) hack->frame(m, static_cast<int32_t>(m->hack_value[i]));
    }
}

int game_hack_set(Machine* m, int index, int32_t value) {
    if (index < 0 || static_cast<uint32_t>(index) >= game_def.hack_count || index >= HACK_SLOTS) return -1;
    m->hack_value[index] = static_cast<uint32_t>(value);
    return 0;
}

int game_system_cursor(const Machine* m) {
    for (uint32_t i = 0; i < game_def.hack_count && i < HACK_SLOTS; i++)
        if (game_def.hacks[i] == game_def.cursor_hack) return m->hack_value[i] != 0;
    return 0;
}
