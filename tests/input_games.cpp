#include "tests/input_games.h"

namespace {

const GameCommand commands[] = {
    {"map", "Show the map", 0x37, {16, 0}},
    {"pause", "Pause the race", 0x19, {19, 72}},
};
const GameCommand map_on_m_and_up[] = {
    {"map", "Show the map", 0x37, {16, 82}},
};

GameDef with(int32_t joysticks, const GameCommand* rows, uint32_t count) {
    GameDef def = game_def;
    def.joysticks = joysticks;
    def.commands = rows;
    def.command_count = count;
    return def;
}

}  // namespace

const GameDef keys_only_game = with(0, commands, 2);
const GameDef one_joystick_game = with(1, map_on_m_and_up, 1);
