// What an X window shows on the screen, read from the X server: the picture
// a person sees, whatever the program last drew into its back buffer.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;

// The window's pixels as 0xRRGGBB, rows from the top. False when the window
// is not an X11 window or the server gives no image.
bool screen_capture(SDL_Window* window, std::vector<uint32_t>* pixels, int* width, int* height);
