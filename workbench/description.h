// The workbench window as data: the window, every control with its place,
// size and tab order, the three file dialogs and the menu.  The window is
// built from this description, whatever toolkit draws it.
#pragma once
#include <array>
#include <string>
#include <string_view>

namespace quorix::workbench {

constexpr const char* APPLICATION_TITLE = "Quorix 8J6 compiler V1.0";
constexpr const char* HELPFILENAME = "Quorix8J6.html";

// Initial texts of the fields; the address fields also fall back to them.
constexpr const char* LOADADDRESS_TEXT = "$3000";
constexpr const char* INTERPRETERBINARY_TEXT = "quorixint8j6.bin";
constexpr const char* INTERPRETERSTART_TEXT = "$2000";
constexpr const char* UPPERMEMORY_TEXT = "$9FFF";

struct WindowDescription {
    const char* caption;
    int left, top, width, height;
    int client_width, client_height;  // below the menu bar
};

constexpr WindowDescription WINDOW{"Quorix 8j6", 612, 225, 723, 640, 723, 620};

enum class Kind { label, edit, speed_button, button, memo, picture };

constexpr int NO_TAB = -1;  // the control never takes the focus

// Place and size in pixels of the client area.
struct Control {
    const char* name;
    Kind kind;
    const char* caption;  // the caption, or the initial text of an edit
    int left, top, width, height;
    int tab;
    const char* handler;  // "" when the control raises no event
};

inline constexpr std::array<Control, 23> CONTROLS{{
    {"lsource", Kind::label, "Source filename", 32, 32, 85, 15, NO_TAB, ""},
    {"esource", Kind::edit, "", 152, 32, 400, 23, 0, "esourceEditingDone"},
    {"bsourcefilename", Kind::speed_button, "", 576, 29, 31, 26, NO_TAB, "bsourcefilenameClick"},
    {"lloadaddress", Kind::label, "Load address (hex)", 32, 72, 99, 15, NO_TAB, ""},
    {"eloadaddress", Kind::edit, LOADADDRESS_TEXT, 152, 72, 65, 23, 1, "eloadaddressEditingDone"},
    {"lintninary", Kind::label, "Interpreter binary", 32, 120, 91, 15, NO_TAB, ""},
    {"einterpreterbinary", Kind::edit, INTERPRETERBINARY_TEXT, 152, 120, 400, 23, 2,
     "einterpreterbinaryEditingDone"},
    {"binterpretername", Kind::speed_button, "", 576, 117, 31, 26, NO_TAB, "binterpreternameClick"},
    {"lbinarystart", Kind::label, "Interpreter start", 32, 168, 81, 15, NO_TAB, ""},
    {"einterpreterstart", Kind::edit, INTERPRETERSTART_TEXT, 152, 168, 65, 23, 3,
     "einterpreterstartEditingDone"},
    {"luppermemory", Kind::label, "Upper memory", 368, 168, 80, 15, NO_TAB, ""},
    {"euppermemory", Kind::edit, UPPERMEMORY_TEXT, 487, 168, 65, 23, 11, "euppermemoryEditingDone"},
    {"lprogram", Kind::label, "Program name", 32, 216, 79, 15, NO_TAB, ""},
    {"eprogramname", Kind::edit, "", 152, 216, 400, 23, 4, "eprogramnameEditingDone"},
    {"bprogramname", Kind::speed_button, "", 576, 213, 31, 26, NO_TAB, "bprogramnameClick"},
    {"bCompile", Kind::button, "Compile ", 32, 264, 94, 46, 6, "bCompileClick"},
    {"bLoad", Kind::button, "Load", 152, 264, 94, 46, 7, "bLoadClick"},
    {"bDisassemble", Kind::button, "Disassemble", 272, 264, 94, 46, 8, "bDisassembleClick"},
    {"blink", Kind::button, "Link ", 392, 264, 94, 46, 9, "blinkClick"},
    {"lsatatus", Kind::label, "Status", 32, 344, 32, 15, NO_TAB, ""},
    {"bclear", Kind::button, "Clear", 80, 344, 76, 18, 10, "bclearClick"},
    {"merrorfile", Kind::memo, "", 32, 368, 471, 248, 5, ""},
    {"Image1", Kind::picture, "", 528, 392, 161, 157, NO_TAB, ""},
}};

enum class DialogKind { open, save };

// FILTER has one entry: a description, "|", a pattern.
struct Dialog {
    const char* name;
    DialogKind kind;
    const char* filter;
};

inline constexpr std::array<Dialog, 3> DIALOGS{{
    {"OpenDialogSource", DialogKind::open, ".All Files|*.pas"},
    {"OpenDialogInterpreter", DialogKind::open, ".All Files|*.bin"},
    {"SaveDialogProgram", DialogKind::save, ".All Files|*.bin"},
}};

// The main menu MainMenu1: top-level entries have no parent.
struct MenuEntry {
    const char* name;
    const char* caption;
    const char* parent;
    const char* handler;
};

inline constexpr std::array<MenuEntry, 5> MENU{{
    {"MFile", "File", "", ""},
    {"MExit", "Exit", "MFile", "MExitClick"},
    {"mHelpmenu", "Help", "", ""},
    {"mhelp", "Help", "mHelpmenu", "mhelpClick"},
    {"M", "About", "mHelpmenu", "MClick"},
}};

// The entries by name; an unknown name is a fault of the program.
const Control& control(std::string_view name);
const Dialog& dialog(std::string_view name);
const MenuEntry& menu_entry(std::string_view name);

std::string filter_description(const Dialog& dialog);
std::string filter_pattern(const Dialog& dialog);

}  // namespace quorix::workbench
