// A window run inside a test: the program's own window set-up, devices, disk
// slots, boot and loop, driven pass by pass with host events the test pushes
// into SDL's queue. Needs a display (Xvfb); sound goes to SDL's "disk" audio
// driver, into a file the test reads back.
#pragma once

#include <SDL.h>

#include <string>
#include <vector>

#include "frontend/cli.h"
#include "frontend/loop.h"

class WindowRun {
public:
    // dir: a fresh folder; the preference folder is dir/pref/ with the given
    // settings.ini text; the image is offered and the machine booted.
    WindowRun(const std::string& dir, const std::string& image, const std::string& settings);
    ~WindowRun();
    WindowRun(const WindowRun&) = delete;
    WindowRun& operator=(const WindowRun&) = delete;

    // One pass of the loop, after pushing the events; the loop's result
    // (-1 to go on).
    int pass(const std::vector<SDL_Event>& events = {});
    int passes(int count);

    bool ok = false;        // the window, devices and boot all came up
    std::string dir, audio_file;
    RunOptions options{};
    LoopState loop{};

private:
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::string pref, shots, state;
};

SDL_Event key_event(SDL_Scancode code, bool down);
SDL_Event motion_event(int xrel, int yrel);
SDL_Event button_event(int button, bool down);
