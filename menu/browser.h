// The menu's own file browser, in place of the host's file dialogs: the
// folders and files of the host, filtered by extension, one or several
// files to open or a name to save under. Its answer is the menu action
// event the dialog's would be, one per chosen path, in the order chosen;
// cancelling sends nothing. The last folder is remembered in settings.ini.
#pragma once

#include <string>
#include <vector>

enum MenuFilter : int { MENU_FILTER_DISKS, MENU_FILTER_ADF, MENU_FILTER_STATES };

struct BrowserEntry {
    std::string name;
    bool folder;
};

struct MenuBrowser {
    bool open, save, multiple;
    int code, index;                      // the action event's code and index
    std::string filter_name;              // "Amiga disk images", "Morrowlatch states"
    std::vector<std::string> extensions;  // lower case, without the dot
    std::string folder;                   // ends in a separator
    std::vector<BrowserEntry> entries;    // folders first, then files; by name
    std::vector<std::string> chosen;      // file names, in the order chosen
    std::string name;                     // the name field when saving
    std::string error;                    // why the folder cannot be shown
};

extern MenuBrowser menu_browser;

// Opens the browser in the last folder (or the current one).
void menu_browser_open(MenuBrowser* b, int code, int index, MenuFilter filter, bool multiple, bool save);
// Shows a folder; on failure the error says why and the entries are empty.
void menu_browser_go(MenuBrowser* b, const std::string& folder);
void menu_browser_up(MenuBrowser* b);
// A click on an entry: a folder opens; a file is chosen (added to or taken
// from the choice when several are allowed; for saving, its name is put in
// the name field).
void menu_browser_click(MenuBrowser* b, const std::string& name);
// Sends one event per chosen path (or the named file when saving) and
// closes. Returns the number of events sent.
int menu_browser_accept(MenuBrowser* b);
void menu_browser_cancel(MenuBrowser* b);
// Whether a file name has one of the extensions (letter case aside).
bool menu_browser_matches(const std::string& name, const std::vector<std::string>& extensions);

// Draws the browser over the panel (Dear ImGui) while it is open.
void menu_browser_draw(MenuBrowser* b, float scale);
