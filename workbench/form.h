// The workbench's main window: its fields, the step flags and every event
// handler.  The tool context behind the fields is TOOLCONTEXT().
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "workbench/controls.h"

namespace quorix::workbench {

// The order of the steps: a compile without errors, then a load.
extern bool OKCOMPILE;
extern bool OKLOAD;

// True when HEXSTRING is a hexadecimal number from 0 to $FFFF, with or
// without "$"; DWORD then holds it, otherwise 0.
bool VALIDATEHEXWORD(int32_t& DWORD, const std::string& HEXSTRING);

class Tfquorix8j6 : public Component {
public:
    explicit Tfquorix8j6(Desktop& desktop);
    ~Tfquorix8j6() override;
    Tfquorix8j6(const Tfquorix8j6&) = delete;
    Tfquorix8j6& operator=(const Tfquorix8j6&) = delete;

    Widget bDisassemble, bprogramname, bCompile, bLoad, blink, bclear;
    Edit euppermemory, eprogramname, eloadaddress, einterpreterbinary, einterpreterstart;
    Widget Image1, lbinarystart, luppermemory, lprogram, lsatatus, lsource, lloadaddress,
        lintninary;
    Component MainMenu1;
    MenuItem mHelpmenu, M, mhelp, MExit, MFile;
    Memo merrorfile;
    FileDialog OpenDialogSource;
    Edit esource;
    FileDialog OpenDialogInterpreter;
    Widget bsourcefilename, binterpretername;
    FileDialog SaveDialogProgram;

    void binterpreternameClick(Component* Sender);
    void bclearClick(Component* Sender);
    void bCompileClick(Component* Sender);
    void bDisassembleClick(Component* Sender);
    void blinkClick(Component* Sender);
    void bLoadClick(Component* Sender);
    void bprogramnameClick(Component* Sender);
    void einterpreterbinaryEditingDone(Component* Sender);
    void einterpreterstartEditingDone(Component* Sender);
    void eloadaddressEditingDone(Component* Sender);
    void eprogramnameEditingDone(Component* Sender);
    void esourceEditingDone(Component* Sender);
    void euppermemoryEditingDone(Component* Sender);
    void FormCreate(Component* Sender);
    void bsourcefilenameClick(Component* Sender);
    void MClick(Component* Sender);
    void MExitClick(Component* Sender);
    void mhelpClick(Component* Sender);

    void INITALL();

    // The window raises every event through here, by the handler's name in
    // the description.  An I/O error ends the handler where it is: the
    // step's files are abandoned and one box shows the error.  What the
    // compiler tells its console goes to the message area after the step.
    void handle(std::string_view handler, Component* Sender);

    // The component of that name, or nullptr.
    Component* component(std::string_view name);

private:
    Desktop& desktop_;
    std::vector<std::string> notes_;  // the compiler's, for the message area
    std::function<void(const std::string&)> console_notes_;
    void address_done(Edit& field, int32_t& address, const char* default_text);
    void report_errorfile(const std::string& fallback);
};

}  // namespace quorix::workbench
