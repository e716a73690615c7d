// Game definitions for the input tests: the built game's record with other
// joysticks and key commands.
#pragma once

#include "game/game.h"

// No joysticks; two key commands: "map" (Amiga M, host M) and "pause"
// (Amiga P, host P and Pause).
extern const GameDef keys_only_game;
// One joystick; the "map" command on host M (and Up, which the joystick's
// defaults take first).
extern const GameDef one_joystick_game;
