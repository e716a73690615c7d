#include "frontend/devices.h"

void sdl_devices_init(Machine*) {}
void sdl_devices_quit() {}
int sdl_devices_joystick_key(int, int) { return 0; }
int sdl_devices_command_key(int) { return -1; }
int sdl_devices_pad_event(const SDL_Event*) { return 0; }
int sdl_devices_pad_bind(const SDL_Event*) { return -1; }
uint32_t sdl_devices_joystick(int) { return 0; }
void sdl_devices_release() {}
void sdl_devices_after_frame(Machine*) {}
