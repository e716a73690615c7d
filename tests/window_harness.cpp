#include "tests/window_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/amiga.h"
#include "frontend/devices.h"
#include "frontend/disks.h"
#include "frontend/files.h"
#include "frontend/settings.h"
#include "frontend/video.h"
#include "frontend/window.h"
#include "menu/menu.h"
#include "tests/front_samples.h"

namespace {

// The test's clock: each pass takes exactly one frame, so the loop never sleeps.
uint64_t fake_ns;
uint64_t fake_now() { return fake_ns += SDL_FRAME_NS; }
void fake_sleep(uint64_t) {}

}  // namespace

WindowRun::WindowRun(const std::string& folder, const std::string& image, const std::string& settings)
    : dir(folder), audio_file(folder + "/audio.raw"), pref(folder + "/pref/"), shots(folder + "/shots"),
      state(folder + "/state.sav") {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", audio_file.c_str(), 1);
    options.shot_dir = shots.c_str();
    options.state_path = state.c_str();
    sdl_pref_set(pref.c_str());
    sdl_make_dirs(pref.c_str());
    write_text(pref + "settings.ini", settings);

    amiga_init(&machine);
    machine.log_fn = sdl_log;
    if (sdl_disks_init(sdl_pref) != 0 || sdl_settings_load((pref + "settings.ini").c_str()) != 0) return;
    sdl_settings_apply(&machine, 1);

    if (SDL_Init(SDL_INIT_AUDIO | SDL_INIT_VIDEO) != 0) {
        ADD_FAILURE() << "SDL_Init: " << SDL_GetError();
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window = SDL_CreateWindow("test", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 640, 400,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    if (window) context = SDL_GL_CreateContext(window);
    if (!context) {
        ADD_FAILURE() << "no OpenGL 3.3 window: " << SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);
    if (sdl_video_init() != 0 || sdl_menu_init(window, &machine) != 0) return;
    sdl_devices_init(&machine);
    sdl_loop_init(&loop, window, &options);
    loop.clock = {fake_now, fake_sleep};
    loop.deadline = fake_now();

    if (sdl_disks_offer(image.c_str(), 0, sdl_report_window) != 1 || !sdl_disks_ready()) return;
    if (sdl_boot(sdl_banner_window) != 0) return;
    sdl_booted = 1;
    sdl_menu_show(0);
    ok = true;
}

WindowRun::~WindowRun() {
    sdl_devices_quit();
    sdl_menu_quit();
    sdl_video_quit();
    if (context) SDL_GL_DeleteContext(context);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

int WindowRun::pass(const std::vector<SDL_Event>& events) {
    for (SDL_Event e : events) {
        if (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
            e.type == SDL_KEYDOWN || e.type == SDL_KEYUP)
            e.key.windowID = SDL_GetWindowID(window);
        SDL_PushEvent(&e);
    }
    return sdl_loop_pass(&loop);
}

int WindowRun::passes(int count) {
    int code = -1;
    for (int i = 0; i < count && code == -1; i++) code = pass();
    return code;
}

SDL_Event key_event(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = SDL_GetKeyFromScancode(code);
    return e;
}

SDL_Event motion_event(int xrel, int yrel) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = 320;
    e.motion.y = 200;
    e.motion.xrel = xrel;
    e.motion.yrel = yrel;
    return e;
}

SDL_Event button_event(int button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(button);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = 320;
    e.button.y = 200;
    return e;
}
