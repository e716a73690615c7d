#include "menu/menu.h"

#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>

#include <cstdio>

#include "frontend/disks.h"
#include "game/game.h"
#include "menu/menu_font.h"
#include "menu/overlay.h"

uint32_t sdl_menu_action_event;

namespace {

struct MenuState {
    SDL_Window* window;
    Machine* machine;
    int created;   // ImGui and its two backends are up
    int open;
    int booted;
    int binding;   // row waiting for a key, -1 when none
    MenuOverlay overlay;
};

MenuState menu;

int fail(const char* what) {
    std::fprintf(stderr, "menu: cannot load %s\n", what);
    return -1;
}

ImVec4 with_alpha(ImVec4 colour, float alpha) { return ImVec4(colour.x, colour.y, colour.z, colour.w * alpha); }

void draw_panel(float width, float height) {
    ImGui::SetNextWindowPos(ImVec2(width / 2, height / 2), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(width * 0.6f < 600 ? width * 0.6f : 600, 0), ImGuiCond_Always);
    ImGui::SetNextWindowBgAlpha(0.85f);
    ImGui::Begin("##panel", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted(game_def.title);
    ImGui::Separator();
    const char* key = SDL_GetScancodeName(static_cast<SDL_Scancode>(sdl_menu_key()));
    if (menu.booted) {
        ImGui::TextWrapped("The game is paused. Press %s or Escape to go on.", key);
    } else {
        char missing[256];
        sdl_disks_missing(missing, sizeof missing);
        ImGui::TextWrapped("The game is waiting for its disks. Drop the disk image files on this window.");
        if (missing[0]) ImGui::TextWrapped("Missing: %s", missing);
    }
    for (int i = 0; i < menu.overlay.message_count; i++)
        ImGui::TextColored(ImVec4(1, 0.45f, 0.4f, 1), "%s", menu.overlay.messages[i]);
    ImGui::End();
}

void draw_overlays(float width, float height) {
    const MenuOverlay& o = menu.overlay;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoInputs |
                             ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoFocusOnAppearing;
    float margin = 12;
    if (o.banner_on) {
        ImGui::SetNextWindowPos(ImVec2(width / 2, height - margin), ImGuiCond_Always, ImVec2(0.5f, 1));
        ImGui::SetNextWindowBgAlpha(0.7f);
        ImGui::Begin("##banner", nullptr, flags);
        ImGui::TextUnformatted(o.banner);
        ImGui::End();
    }
    float y = margin;
    for (int i = 0; i < o.note_count; i++) {
        const NoteRow& n = o.notes[i];
        char name[24];
        std::snprintf(name, sizeof name, "##note%d", i);
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, n.opacity);
        ImGui::SetNextWindowPos(ImVec2(width - margin, y), ImGuiCond_Always, ImVec2(1, 0));
        ImGui::SetNextWindowBgAlpha(0.8f);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, n.error ? ImVec4(0.45f, 0.08f, 0.08f, 1) : ImVec4(0.1f, 0.1f, 0.12f, 1));
        ImGui::Begin(name, nullptr, flags);
        ImGui::TextUnformatted(n.text);
        y += ImGui::GetWindowHeight() + 6;
        ImGui::End();
        ImGui::PopStyleColor();
        ImGui::PopStyleVar();
    }
    if (o.disk_light) {
        // A small amber lamp in the bottom right corner, as on the machine's case.
        float size = ImGui::GetFontSize() * 0.6f;
        ImVec2 at(width - margin - size, height - margin - size);
        ImGui::GetForegroundDrawList()->AddRectFilled(at, ImVec2(at.x + size, at.y + size),
                                                      ImGui::GetColorU32(with_alpha(ImVec4(1, 0.6f, 0.1f, 1), 0.9f)),
                                                      size * 0.25f);
    }
}

}  // namespace

int sdl_menu_init(SDL_Window* window, Machine* m) {
    menu = MenuState{};
    menu.window = window;
    menu.machine = m;
    menu.binding = -1;
    sdl_menu_action_event = SDL_RegisterEvents(1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    ImGui::StyleColorsDark();
    ImGui::GetStyle().WindowRounding = 6;
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    if (io.Fonts->AddFontFromMemoryTTF(const_cast<uint8_t*>(menu_font_regular), static_cast<int>(menu_font_regular_size),
                                       20.0f, &config) == nullptr) {
        ImGui::DestroyContext();
        return fail("Lato-Regular.ttf");
    }
    if (!ImGui_ImplSDL2_InitForOpenGL(window, SDL_GL_GetCurrentContext())) {
        ImGui::DestroyContext();
        return fail("the context");
    }
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        return fail("the renderer");
    }
    menu.created = 1;
    return 0;
}

void sdl_menu_quit() {
    if (!menu.created) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    menu.created = 0;
}

int sdl_menu_is_open() { return menu.open; }

void sdl_menu_show(int open) {
    menu.open = open != 0;
    menu.binding = -1;
}

void sdl_menu_refresh(int booted) { menu.booted = booted != 0; }

int sdl_menu_binding() { return menu.open && menu.binding >= 0; }

void sdl_menu_bind(int) { menu.binding = -1; }

int sdl_menu_welcome_hover() { return 0; }

void sdl_menu_event(const SDL_Event* event) {
    if (menu.created) ImGui_ImplSDL2_ProcessEvent(event);
}

void sdl_menu_banner(const char* text) { menu_overlay_banner(&menu.overlay, text, SDL_GetTicks64()); }

void sdl_menu_notify(const char* text, int is_error) {
    menu_overlay_notify(&menu.overlay, text, is_error, SDL_GetTicks64());
}

void sdl_menu_message(const char* text) { menu_overlay_message(&menu.overlay, text); }

void sdl_menu_render(SDL_Window* window) {
    if (!menu.created) return;
    menu_overlay_tick(&menu.overlay, SDL_GetTicks64(), menu.machine ? menu.machine->disk_transfers : 0);
    int pw = 0, ph = 0;
    SDL_GL_GetDrawableSize(window, &pw, &ph);
    if (pw <= 0 || ph <= 0) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    ImGuiIO& io = ImGui::GetIO();
    float width = io.DisplaySize.x, height = io.DisplaySize.y;
    // Text grows with the window so the overlays keep their share of a
    // large or fullscreen picture.
    float scale = height / 600.0f;
    io.FontGlobalScale = scale < 0.75f ? 0.75f : scale > 2.5f ? 2.5f : scale;
    if (menu.open) draw_panel(width, height);
    draw_overlays(width, height);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

const MenuOverlay* sdl_menu_overlay() { return &menu.overlay; }
