#include "workbench/form.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "compiler/state.h"
#include "context/toolcontext.h"
#include "workbench/steps.h"

namespace quorix::workbench {

using context::TOOLCONTEXT;

bool OKCOMPILE = false;
bool OKLOAD = false;

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads TEXT as Pascal's string-to-integer conversion reads a "$" number:
// blanks and tabs, a sign, "$", at least one hexadecimal digit and nothing
// after.  Values beyond $FFFF are only kept as "too large", so no overflow
// can wrap one back into range.
bool read_dollar_number(const std::string& text, int32_t& value) {
    constexpr int32_t TOO_LARGE = 0x10000;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (i >= text.size() || text[i] != '$') return false;
    if (++i >= text.size()) return false;
    int32_t magnitude = 0;
    for (; i < text.size(); ++i) {
        int digit = hex_digit(text[i]);
        if (digit < 0) return false;
        magnitude = std::min(magnitude * 16 + digit, TOO_LARGE);
    }
    value = negative ? -magnitude : magnitude;
    return true;
}

// The chooser answers with an absolute path.  A file under the current
// folder is named relative to it, so that a "." in the folder's own path
// cannot cut the base name short.
std::string chosen_name(const std::string& chosen) {
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return chosen;
    std::filesystem::path relative = std::filesystem::path(chosen).lexically_normal().lexically_relative(folder);
    if (relative.empty() || relative == "." || *relative.begin() == "..") return chosen;
    return relative.string();
}

// The base name ends at the first "." of the whole name, so a "." in a
// folder sends the outputs elsewhere, under another name.
bool dot_in_folder(const std::string& name) {
    size_t slash = name.rfind('/');
    return slash != std::string::npos && name.find('.') < slash;
}

using Handler = void (Tfquorix8j6::*)(Component*);

struct HandlerEntry {
    const char* name;
    Handler handler;
};

const std::array<HandlerEntry, 18> HANDLERS{{
    {"binterpreternameClick", &Tfquorix8j6::binterpreternameClick},
    {"bclearClick", &Tfquorix8j6::bclearClick},
    {"bCompileClick", &Tfquorix8j6::bCompileClick},
    {"bDisassembleClick", &Tfquorix8j6::bDisassembleClick},
    {"blinkClick", &Tfquorix8j6::blinkClick},
    {"bLoadClick", &Tfquorix8j6::bLoadClick},
    {"bprogramnameClick", &Tfquorix8j6::bprogramnameClick},
    {"einterpreterbinaryEditingDone", &Tfquorix8j6::einterpreterbinaryEditingDone},
    {"einterpreterstartEditingDone", &Tfquorix8j6::einterpreterstartEditingDone},
    {"eloadaddressEditingDone", &Tfquorix8j6::eloadaddressEditingDone},
    {"eprogramnameEditingDone", &Tfquorix8j6::eprogramnameEditingDone},
    {"esourceEditingDone", &Tfquorix8j6::esourceEditingDone},
    {"euppermemoryEditingDone", &Tfquorix8j6::euppermemoryEditingDone},
    {"FormCreate", &Tfquorix8j6::FormCreate},
    {"bsourcefilenameClick", &Tfquorix8j6::bsourcefilenameClick},
    {"MClick", &Tfquorix8j6::MClick},
    {"MExitClick", &Tfquorix8j6::MExitClick},
    {"mhelpClick", &Tfquorix8j6::mhelpClick},
}};

}  // namespace

bool VALIDATEHEXWORD(int32_t& DWORD, const std::string& HEXSTRING) {
    std::string text = HEXSTRING;
    if (text.find('$') == std::string::npos) text = "$" + text;
    int32_t value = 0;
    bool ok = read_dollar_number(text, value) && value >= 0 && value <= 0xFFFF;
    DWORD = ok ? value : 0;
    return ok;
}

Tfquorix8j6::Tfquorix8j6(Desktop& desktop)
    : Component("fquorix8j6"),
      bDisassemble(control("bDisassemble")),
      bprogramname(control("bprogramname")),
      bCompile(control("bCompile")),
      bLoad(control("bLoad")),
      blink(control("blink")),
      bclear(control("bclear")),
      euppermemory(control("euppermemory")),
      eprogramname(control("eprogramname")),
      eloadaddress(control("eloadaddress")),
      einterpreterbinary(control("einterpreterbinary")),
      einterpreterstart(control("einterpreterstart")),
      Image1(control("Image1")),
      lbinarystart(control("lbinarystart")),
      luppermemory(control("luppermemory")),
      lprogram(control("lprogram")),
      lsatatus(control("lsatatus")),
      lsource(control("lsource")),
      lloadaddress(control("lloadaddress")),
      lintninary(control("lintninary")),
      MainMenu1("MainMenu1"),
      mHelpmenu(menu_entry("mHelpmenu")),
      M(menu_entry("M")),
      mhelp(menu_entry("mhelp")),
      MExit(menu_entry("MExit")),
      MFile(menu_entry("MFile")),
      merrorfile(control("merrorfile")),
      OpenDialogSource(dialog("OpenDialogSource"), desktop),
      esource(control("esource")),
      OpenDialogInterpreter(dialog("OpenDialogInterpreter"), desktop),
      bsourcefilename(control("bsourcefilename")),
      binterpretername(control("binterpretername")),
      SaveDialogProgram(dialog("SaveDialogProgram"), desktop),
      desktop_(desktop),
      console_notes_(compiler::NOTEWRITER) {
    // The window has no console.  The compiler runs on a thread of its own
    // while the step waits, so its notes are kept and shown after the step.
    compiler::NOTEWRITER = [this](const std::string& note) { notes_.push_back(note); };
}

Tfquorix8j6::~Tfquorix8j6() { compiler::NOTEWRITER = console_notes_; }

Component* Tfquorix8j6::component(std::string_view name) {
    Component* all[] = {&bDisassemble, &bprogramname, &bCompile, &bLoad, &blink, &bclear,
                        &euppermemory, &eprogramname, &eloadaddress, &einterpreterbinary,
                        &einterpreterstart, &Image1, &lbinarystart, &luppermemory, &lprogram,
                        &lsatatus, &lsource, &lloadaddress, &lintninary, &MainMenu1, &mHelpmenu,
                        &M, &mhelp, &MExit, &MFile, &merrorfile, &OpenDialogSource, &esource,
                        &OpenDialogInterpreter, &bsourcefilename, &binterpretername,
                        &SaveDialogProgram, this};
    for (Component* c : all)
        if (name == c->Name) return c;
    return nullptr;
}

void Tfquorix8j6::handle(std::string_view handler, Component* Sender) {
    auto entry = std::find_if(HANDLERS.begin(), HANDLERS.end(),
                              [&](const HandlerEntry& h) { return handler == h.name; });
    if (entry == HANDLERS.end())
        throw std::logic_error("no such handler: " + std::string(handler));
    try {
        (this->*(entry->handler))(Sender);
    } catch (const context::IoError& e) {
        abandon_open_files();
        notes_.clear();  // the step leaves nothing in the message area
        desktop_.show_message("I/O error on " + e.file() + ": " + e.reason());
    }
    for (const std::string& note : notes_) merrorfile.Append(note);
    notes_.clear();
}

void Tfquorix8j6::FormCreate(Component*) { INITALL(); }

void Tfquorix8j6::INITALL() {
    merrorfile.Clear();
    esource.SetText("");
    eloadaddress.SetText(LOADADDRESS_TEXT);
    einterpreterbinary.SetText(INTERPRETERBINARY_TEXT);
    einterpreterstart.SetText(INTERPRETERSTART_TEXT);
    euppermemory.SetText(UPPERMEMORY_TEXT);
    eprogramname.SetText("");
    auto& ctx = TOOLCONTEXT();
    ctx.LOADADDRESS = context::DEFAULT_LOADADDRESS;
    OKCOMPILE = false;
    OKLOAD = false;
    ctx.INTERPRETERSTART = context::DEFAULT_INTERPRETERSTART;
    ctx.UPPERMEMORY = context::DEFAULT_UPPERMEMORY;
}

// An invalid text shows the default again; the address keeps its last
// valid value.
void Tfquorix8j6::address_done(Edit& field, int32_t& address, const char* default_text) {
    int32_t value = 0;
    if (VALIDATEHEXWORD(value, field.Text()))
        address = value;
    else
        field.SetText(default_text);
}

void Tfquorix8j6::esourceEditingDone(Component*) {
    TOOLCONTEXT().SOURCEFILENAME = esource.Text();
    OKCOMPILE = false;
    OKLOAD = false;
}

void Tfquorix8j6::eloadaddressEditingDone(Component*) {
    address_done(eloadaddress, TOOLCONTEXT().LOADADDRESS, LOADADDRESS_TEXT);
}

void Tfquorix8j6::einterpreterbinaryEditingDone(Component*) {
    TOOLCONTEXT().INTERPRETERFILENAME = einterpreterbinary.Text();
}

void Tfquorix8j6::einterpreterstartEditingDone(Component*) {
    address_done(einterpreterstart, TOOLCONTEXT().INTERPRETERSTART, INTERPRETERSTART_TEXT);
}

void Tfquorix8j6::euppermemoryEditingDone(Component*) {
    address_done(euppermemory, TOOLCONTEXT().UPPERMEMORY, UPPERMEMORY_TEXT);
}

void Tfquorix8j6::eprogramnameEditingDone(Component*) {
    TOOLCONTEXT().PROGRAMFILENAME = eprogramname.Text();
}

// Choosing a source leaves the step flags as they are.
void Tfquorix8j6::bsourcefilenameClick(Component*) {
    if (!OpenDialogSource.Execute()) return;
    esource.SetText(chosen_name(OpenDialogSource.FileName));
    const std::string& name = TOOLCONTEXT().SOURCEFILENAME = esource.Text();
    if (!dot_in_folder(name)) return;
    std::string base = context::base_name(name);
    merrorfile.Append("Outputs of " + name + " go to " + base + ".obp, " + base + ".lst and " + base +
                      ".err");
}

void Tfquorix8j6::binterpreternameClick(Component*) {
    if (!OpenDialogInterpreter.Execute()) return;
    einterpreterbinary.SetText(chosen_name(OpenDialogInterpreter.FileName));
    TOOLCONTEXT().INTERPRETERFILENAME = einterpreterbinary.Text();
}

void Tfquorix8j6::bprogramnameClick(Component*) {
    if (!SaveDialogProgram.Execute()) return;
    eprogramname.SetText(chosen_name(SaveDialogProgram.FileName));
    const std::string& name = TOOLCONTEXT().PROGRAMFILENAME = eprogramname.Text();
    if (dot_in_folder(name))
        merrorfile.Append("Paper tape of " + name + " goes to " + context::base_name(name) + ".pap");
}

void Tfquorix8j6::bclearClick(Component*) { merrorfile.Clear(); }

void Tfquorix8j6::MClick(Component*) { desktop_.show_message(APPLICATION_TITLE); }

void Tfquorix8j6::MExitClick(Component*) { desktop_.end_program(0); }

void Tfquorix8j6::mhelpClick(Component*) {
    if (!file_present(HELPFILENAME))
        desktop_.show_message(std::string("Missing help file ") + HELPFILENAME);
    else if (!desktop_.open_document(HELPFILENAME))
        desktop_.show_message(std::string("Could not open help file ") + HELPFILENAME);
}

}  // namespace quorix::workbench
