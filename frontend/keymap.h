// Host keys to Amiga raw key codes: the game's own extra keys, then the
// fixed map of the keys every Amiga keyboard has.
#pragma once

#include "game/game.h"

// The Amiga code of an SDL scancode in the fixed map, or -1.
int sdl_fixed_key(int scancode);
// The Amiga code from the game's key_map (first matching row), else the
// fixed map; -1 when the key has no code.
int sdl_game_key(const GameDef* def, int scancode);
