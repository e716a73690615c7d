#include "game/hacks.h"

#include "game/game.h"

int game_hook_run(Machine*, uint32_t) { return 0; }

void game_hacks_frame(Machine* m) {
    for (uint32_t i = 0; i < game_def.hack_count && i < HACK_SLOTS; i++) {
        const GameHack* hack = game_def.hacks[i];
        if (hack->frame && m->hack_value[i]) hack->frame(m, static_cast<int32_t>(m->hack_value[i]));
    }
}
