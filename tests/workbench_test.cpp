// The workbench's form without a display: the window's description, the
// address and name fields, the menu, and the four steps run with the real
// tools on files in a temporary folder.  The desktop is a recorder that
// answers the dialogs from a list.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "compiler/state.h"
#include "context/toolcontext.h"
#include "tests/testsupport.h"
#include "workbench/description.h"
#include "workbench/form.h"
#include "workbench/opener.h"
#include "workbench/steps.h"

namespace {

using quorix::testing::lines_of;

using namespace quorix::workbench;
using quorix::context::TOOLCONTEXT;
using quorix::testing::decode_object;
using quorix::testing::read_file;
using quorix::testing::standin_interpreter;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Runs the workbench form without a display and checks its description table, its fields, its menu
// and the compile, load, disassemble and link steps. The fixture sends the events of fields and
// buttons to the form by handler name; the tools read names and addresses from the shared
// TOOLCONTEXT, show boxes through the recording desktop and add their reports to the memo. The
// global flags OKCOMPILE and OKLOAD carry the order of the steps: Load and Disassemble are refused
// until a compile has succeeded, and Link until a load has run. As context and flags outlive a
// single form, the fixture resets them before each test. The expected texts are compared character
// by character, blanks and spelling included.
const char* const GOOD_SOURCE = "program demo;\nvar i: integer;\nbegin\n  i := 1\nend.\n";
const char* const BAD_SOURCE = "program demo;\nbegin\n  i := 1\nend.\n";  // i undeclared
// Written over demo.obp after a good compile, so that OKCOMPILE stays true while the loader or
// disassembler meets a bad record. The loader answers it with a checksum error in a P1 record.
const char* const FAILURE_RECORD = "P1010000\n";

struct RecordingDesktop : Desktop {
    Lines messages;
    // Used from the front, one entry for each dialog opened. A test must queue its answers before
    // the click, because choose_file takes front() without looking whether there is one.
    std::deque<std::optional<std::string>> answers;  // nullopt: cancelled
    Lines documents;
    std::vector<int> exits;
    // Runs inside show_message, after the text is recorded and before the step that showed the box
    // goes on. Left empty, it does nothing.
    std::function<void()> while_box_open;  // what happens meanwhile elsewhere

    void show_message(const std::string& text) override {
        messages.push_back(text);
        if (while_box_open) while_box_open();
    }
    bool choose_file(const Dialog&, std::string& name) override {
        std::optional<std::string> answer = answers.front();
        answers.pop_front();
        if (answer) name = *answer;
        return answer.has_value();
    }
    bool opener_starts = true;
    bool open_document(const std::string& name) override {
        documents.push_back(name);
        return opener_starts;
    }
    void end_program(int exitcode) override { exits.push_back(exitcode); }
};

// Appends the parts in the order given, to build the memo text expected after several steps.
Lines joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A socket in the file system: it exists, but no file can be opened on it.
void make_socket(const std::string& name) {
    // Zeroed as a whole, so the name copied in below is followed by a zero byte without a separate
    // step.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, to keep one byte for the closing zero. A failed ASSERT returns from this
    // helper only, not from the test that called it.
    ASSERT_LT(name.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, name.c_str(), name.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    // bind creates the entry in the file system. It stays there after the descriptor is closed, so
    // the test finds a name that exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

// Pads with zeros to four upper-case digits, as the loader's report writes addresses: 0x3A gives
// 003A. The buffer has room for seven digits and the closing zero.
std::string hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// The compile step's refusal: the system's text, then the file and why.
std::string not_opened(const std::string& file, const std::string& reason) {
    return "Error opening sourcefile\n" + file + ": " + reason;
}

class Workbench : public ::testing::Test {
protected:
    RecordingDesktop desktop;
    // Keeps to the desktop declared above it: members are built in this order and destroyed in
    // reverse, so the recorder exists as long as the form does.
    Tfquorix8j6 form{desktop};
    std::string dir = temp_dir();

    // A fresh process: no file open, no name set, then the window created.
    void SetUp() override {
        abandon_open_files();
        auto& ctx = TOOLCONTEXT();
        // A name left by an earlier test would count as confirmed here, and a step that ought to
        // be refused would run. The three addresses are not in the list; StartState checks their
        // values after FormCreate.
        for (std::string* name :
             {&ctx.SOURCEFILENAME, &ctx.OBJECTFILENAME, &ctx.LISTFILENAME, &ctx.ERRORFILENAME,
              &ctx.BINFILENAME, &ctx.ASMFILENAME, &ctx.PROCFILENAME, &ctx.PAPERTAPEFILENAME,
              &ctx.INTERPRETERFILENAME, &ctx.PROGRAMFILENAME})
            name->clear();
        OKCOMPILE = OKLOAD = true;  // FormCreate must clear them
        form.handle("FormCreate", &form);
    }
    void TearDown() override {
        // Open files are given up before the folder they lie in is deleted.
        abandon_open_files();
        fs::remove_all(dir);
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string file(const std::string& name) const { return read_file(path(name)); }

    // The user types TEXT and the field raises editing-done (Tab or Enter).
    void enter(Edit& field, const std::string& text) {
        field.typed(text);
        done(field);
    }
    // Raises the event without typing, which stands for confirming a field again or for the focus
    // leaving it.
    void done(Edit& field) { form.handle(field.desc.handler, &field); }
    // The handler is looked up by the name in the description, so a click also tests the wiring of
    // that button.
    void click(Widget& button) { form.handle(button.desc.handler, &button); }
    void choose(Widget& speed_button, std::optional<std::string> answer) {
        // Queued before the click, as the dialog asks for its answer while the click is still
        // being handled.
        desktop.answers.push_back(answer);
        click(speed_button);
    }

    // Source NAME written with TEXT and confirmed in its field.
    void source(const std::string& name, const std::string& text) {
        write_file(path(name), text);
        // Confirming the source field sets both flags to false. Tests that need the flags kept
        // pick the file with choose() or rewrite it with write_file().
        enter(form.esource, path(name));
    }
    void link_names() {
        write_file(path("interp.bin"), standin_interpreter());
        // The field already shows a default name, but Link sees a name only once it is confirmed,
        // so it is entered here.
        enter(form.einterpreterbinary, path("interp.bin"));
        enter(form.eprogramname, path("out.bin"));
    }
    // Clicks BUTTON and answers the boxes it showed.
    Lines run(Widget& button) {
        // Earlier boxes are dropped first, so an empty result means that this click showed none.
        desktop.messages.clear();
        click(button);
        return desktop.messages;
    }
    // Holds the reports of all steps since the last Clear, not just those of the latest one.
    Lines memo() const { return form.merrorfile.Lines(); }
};

// --- the window's description ---------------------------------------------

TEST(WorkbenchDescription, FocusMovesInTheTabOrderOfTheForm) {
    // One slot for each tab position 0 to 11. A number outside that range makes at() throw, and a
    // skipped number leaves an empty name that fails the comparison.
    std::vector<std::string> order(12);
    for (const Control& c : CONTROLS)
        if (c.tab != NO_TAB) order.at(size_t(c.tab)) = c.name;
    EXPECT_EQ(order, (std::vector<std::string>{"esource", "eloadaddress", "einterpreterbinary",
                                               "einterpreterstart", "eprogramname", "merrorfile",
                                               "bCompile", "bLoad", "bDisassemble", "blink",
                                               "bclear", "euppermemory"}));
}

TEST(WorkbenchDescription, EveryControlLiesInTheClientArea) {
    EXPECT_EQ(WINDOW.height - WINDOW.client_height, 20);  // the menu bar
    for (const Control& c : CONTROLS) {
        EXPECT_GE(c.left, 0) << c.name;
        // Less or equal: a control may end exactly on the edge of the client area.
        EXPECT_LE(c.left + c.width, WINDOW.client_width) << c.name;
        EXPECT_LE(c.top + c.height, WINDOW.client_height) << c.name;
    }
}

TEST(WorkbenchDescription, DialogFiltersHaveOneEntry) {
    struct Row {
        const char* dialog;
        DialogKind kind;
        const char* pattern;
    };
    for (Row row : {Row{"OpenDialogSource", DialogKind::open, "*.pas"},
                    Row{"OpenDialogInterpreter", DialogKind::open, "*.bin"},
                    Row{"SaveDialogProgram", DialogKind::save, "*.bin"}}) {
        const Dialog& d = dialog(row.dialog);
        EXPECT_EQ(d.kind, row.kind) << row.dialog;
        // The description reads the same whatever the pattern is, so the rows have no column for
        // it.
        EXPECT_EQ(filter_description(d), ".All Files") << row.dialog;
        EXPECT_EQ(filter_pattern(d), row.pattern) << row.dialog;
    }
}

// The texts that are easy to get wrong: blanks at the end, odd spellings,
// the window's caption apart from the application's title.
TEST(WorkbenchDescription, CaptionsAsTheSystemWritesThem) {
    EXPECT_STREQ(WINDOW.caption, "Quorix 8j6");
    EXPECT_STREQ(APPLICATION_TITLE, "Quorix 8J6 compiler V1.0");
    struct Row {
        const char* control;
        const char* caption;
    };
    for (Row row : {Row{"bCompile", "Compile "}, Row{"blink", "Link "}, Row{"bLoad", "Load"},
                    Row{"lsatatus", "Status"}, Row{"lintninary", "Interpreter binary"},
                    Row{"lloadaddress", "Load address (hex)"}})
        EXPECT_STREQ(control(row.control).caption, row.caption) << row.control;
}

TEST_F(Workbench, EveryEventOfTheDescriptionReachesItsHandler) {
    // One cancelled answer for each of the three file dialogs that the loop opens through their
    // buttons.
    desktop.answers.assign(3, std::nullopt);
    for (const Control& c : CONTROLS) {
        if (*c.handler == '\0') continue;
        // An ASSERT, so that a control missing from the form ends the test here instead of handing
        // its handler a null sender.
        ASSERT_NE(form.component(c.name), nullptr) << c.name;
        EXPECT_NO_THROW(form.handle(c.handler, form.component(c.name))) << c.handler;
    }
    for (const MenuEntry& m : MENU) {
        if (*m.handler == '\0') continue;
        EXPECT_NO_THROW(form.handle(m.handler, form.component(m.name))) << m.handler;
    }
    // Exactly one entry, although every handler ran: no other control or menu item ends the
    // program.
    EXPECT_EQ(desktop.exits, std::vector<int>{0});  // File > Exit
}

// --- fields ---------------------------------------------------------------

TEST(WorkbenchFields, VALIDATEHEXWORD) {
    struct Row {
        const char* text;
        bool ok;
        int32_t value;
    };
    // The limit is on the value and not on the number of digits: $0000FFFF passes with eight
    // digits, while 10000 fails with five. The $ may be left out but stands only once, in front,
    // and a blank after the number is a fault.
    const Row rows[] = {
        {"4000", true, 0x4000},  {"$4000", true, 0x4000}, {"$ffff", true, 0xFFFF},
        {"0", true, 0},          {"$0000FFFF", true, 0xFFFF},
        {" $4000", true, 0x4000},  // blanks before a number are no fault
        {"10000", false, 0},     {"$10000", false, 0},    {"", false, 0},
        {"$", false, 0},         {"G000", false, 0},      {"0x4000", false, 0},
        {"-$1", false, 0},       {"4000 ", false, 0},     {"$4$0", false, 0},
        {"$100000000", false, 0},  // far above $FFFF, not wrapped back to 0
    };
    for (const Row& row : rows) {
        // No row expects 77, so the second check shows that the value is written in every case,
        // with 0 for a text that is refused.
        int32_t value = 77;
        EXPECT_EQ(VALIDATEHEXWORD(value, row.text), row.ok) << '"' << row.text << '"';
        EXPECT_EQ(value, row.value) << '"' << row.text << '"';
    }
}

TEST_F(Workbench, StartState) {
    auto& ctx = TOOLCONTEXT();
    EXPECT_TRUE(memo().empty());
    EXPECT_EQ(form.esource.Text(), "");
    EXPECT_EQ(form.eloadaddress.Text(), "$3000");
    EXPECT_EQ(form.einterpreterbinary.Text(), "quorixint8j6.bin");
    EXPECT_EQ(form.einterpreterstart.Text(), "$2000");
    EXPECT_EQ(form.euppermemory.Text(), "$9FFF");
    EXPECT_EQ(form.eprogramname.Text(), "");
    EXPECT_EQ(ctx.LOADADDRESS, 0x3000);
    EXPECT_EQ(ctx.INTERPRETERSTART, 0x2000);
    EXPECT_EQ(ctx.UPPERMEMORY, 0x9FFF);
    // SetUp had set both flags to true, so false here is the work of FormCreate.
    EXPECT_FALSE(OKCOMPILE);
    EXPECT_FALSE(OKLOAD);
    EXPECT_EQ(ctx.INTERPRETERFILENAME, "");  // shown, but not yet confirmed
    // Each step is refused with its own box: Load and Disassemble ask for the compile, Link for
    // compile and load, and Compile for a source name.
    EXPECT_EQ(run(form.bLoad), Lines{"Compile first without errors!"});
    EXPECT_EQ(run(form.bDisassemble), Lines{"Compile first without errors!"});
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
    EXPECT_EQ(run(form.bCompile), Lines{"Invalid source file"});
}

// Tab raises one editing-done; Enter raises one at once and the focus
// leaving the field another.
TEST_F(Workbench, LoadAddressKeepsItsLastValidValue) {
    auto& ctx = TOOLCONTEXT();
    enter(form.eloadaddress, "5000");
    EXPECT_EQ(ctx.LOADADDRESS, 0x5000);
    EXPECT_EQ(form.eloadaddress.Text(), "5000");
    // A bad text puts the default back into the field but leaves the address alone, so the field
    // shows $3000 while 0x5000 is still in force.
    enter(form.eloadaddress, "XYZ");  // and Tab
    EXPECT_EQ(form.eloadaddress.Text(), "$3000");
    EXPECT_EQ(ctx.LOADADDRESS, 0x5000);

    enter(form.eloadaddress, "5000");
    enter(form.eloadaddress, "XYZ");  // and Enter ...
    EXPECT_EQ(form.eloadaddress.Text(), "$3000");
    EXPECT_EQ(ctx.LOADADDRESS, 0x5000);
    // The second event checks the text that the first one put there. $3000 is valid, so now the
    // address follows: 0x5000 becomes 0x3000.
    done(form.eloadaddress);  // ... then the focus leaves
    EXPECT_EQ(ctx.LOADADDRESS, 0x3000);
}

TEST_F(Workbench, EveryAddressFieldFallsBackToItsOwnDefault) {
    auto& ctx = TOOLCONTEXT();
    // The members are references, so each pass changes the real field and reads the real address.
    struct Row {
        Edit& field;
        int32_t& address;
        const char* fallback;
    };
    for (Row row : {Row{form.eloadaddress, ctx.LOADADDRESS, "$3000"},
                    Row{form.einterpreterstart, ctx.INTERPRETERSTART, "$2000"},
                    Row{form.euppermemory, ctx.UPPERMEMORY, "$9FFF"}}) {
        // Lower-case digits count as well. The value differs from all three defaults, so the later
        // check can tell a kept address from a default one.
        enter(row.field, "$abcd");
        EXPECT_EQ(row.address, 0xABCD) << row.field.Name;
        // One above the highest word, $FFFF: the smallest value that is refused.
        enter(row.field, "$10000");
        EXPECT_EQ(row.field.Text(), row.fallback) << row.field.Name;
        EXPECT_EQ(row.address, 0xABCD) << row.field.Name;
    }
}

TEST_F(Workbench, NameFieldsTakeAnyTextAndDialogsFillThem) {
    auto& ctx = TOOLCONTEXT();
    // An empty name is taken without a box; it is Link that asks for the names later.
    enter(form.eprogramname, "");
    EXPECT_EQ(ctx.PROGRAMFILENAME, "");
    // A chosen file reaches both the field and the context at once, with no editing-done from the
    // user.
    choose(form.binterpretername, "/x/int.bin");
    EXPECT_EQ(form.einterpreterbinary.Text(), "/x/int.bin");
    EXPECT_EQ(ctx.INTERPRETERFILENAME, "/x/int.bin");
    choose(form.bprogramname, "/x/out.bin");
    EXPECT_EQ(form.eprogramname.Text(), "/x/out.bin");
    EXPECT_EQ(ctx.PROGRAMFILENAME, "/x/out.bin");
    choose(form.bprogramname, std::nullopt);  // cancelled
    choose(form.bsourcefilename, std::nullopt);
    EXPECT_EQ(ctx.PROGRAMFILENAME, "/x/out.bin");
    EXPECT_EQ(form.esource.Text(), "");
    EXPECT_EQ(ctx.SOURCEFILENAME, "");
}

// --- menu and Clear -------------------------------------------------------

// The test's folder is the current folder.
class WorkbenchHere : public Workbench {
protected:
    // Taken when the fixture is built, before SetUp changes the folder, so TearDown knows the way
    // back.
    fs::path was = fs::current_path();
    void SetUp() override {
        Workbench::SetUp();
        // The help file is looked up by its bare name, so the current folder decides whether it is
        // found.
        fs::current_path(dir);
    }
    void TearDown() override {
        // The process leaves the temporary folder before the base class deletes it.
        fs::current_path(was);
        Workbench::TearDown();
    }
};

TEST_F(WorkbenchHere, MissingHelpFileIsNamed) {
    form.handle(form.mhelp.desc.handler, &form.mhelp);
    EXPECT_EQ(desktop.messages, Lines{"Missing help file Quorix8J6.html"});
    fs::create_directory(path("Quorix8J6.html"));  // a folder is no help file
    form.handle(form.mhelp.desc.handler, &form.mhelp);
    EXPECT_EQ(desktop.messages, Lines(2, "Missing help file Quorix8J6.html"));
    EXPECT_TRUE(desktop.documents.empty());
}

TEST_F(WorkbenchHere, HelpFileInTheCurrentFolderGoesToTheBrowser) {
    write_file(path("Quorix8J6.html"), "<html></html>\n");
    form.handle(form.mhelp.desc.handler, &form.mhelp);
    EXPECT_TRUE(desktop.messages.empty());
    EXPECT_EQ(desktop.documents, Lines{"Quorix8J6.html"});
}

TEST_F(WorkbenchHere, HelpFileThatNoOpenerTakesIsNamed) {
    write_file(path("Quorix8J6.html"), "<html></html>\n");
    desktop.opener_starts = false;
    form.handle(form.mhelp.desc.handler, &form.mhelp);
    EXPECT_EQ(desktop.documents, Lines{"Quorix8J6.html"});
    EXPECT_EQ(desktop.messages, Lines{"Could not open help file Quorix8J6.html"});
}

// The opener gets the file name as one argument, whatever it holds, and a
// program that cannot be started is told apart from one that ran.
TEST_F(Workbench, OpenerStartsWithTheNameAsOneArgument) {
    const std::string script = path("opener"), written = path("written");
    write_file(script, "#!/bin/sh\nprintf '%s\\n' \"$2\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
    fs::permissions(script, fs::perms::owner_all);
    const std::string name = "a b;touch " + path("shell") + " $(touch " + path("shell") + ")'.html";
    ASSERT_TRUE(start_detached({script, written, name}));
    for (int i = 0; i < 500 && !fs::exists(written); ++i) usleep(10000);
    EXPECT_EQ(file("written"), name + "\n");
    EXPECT_FALSE(fs::exists(path("shell")));

    write_file(path("plain"), "not a program\n");  // not executable
    for (const std::string& opener : {std::string("quorix-no-such-opener"), path("missing"), path("plain")})
        EXPECT_FALSE(start_detached({opener, "Quorix8J6.html"})) << opener;
    EXPECT_FALSE(start_detached({}));
}

TEST_F(Workbench, AboutShowsTheTitleAndExitEndsAtOnce) {
    form.handle(form.M.desc.handler, &form.M);
    EXPECT_EQ(desktop.messages, Lines{"Quorix 8J6 compiler V1.0"});
    form.handle(form.MExit.desc.handler, &form.MExit);
    EXPECT_EQ(desktop.exits, std::vector<int>{0});
}

// --- names from the file choosers -------------------------------------------

// The chooser answers with absolute paths; the fields get names relative to
// the current folder, and a "." in a folder, which the base-name rule cuts
// at, is told before any step runs.
TEST_F(WorkbenchHere, ChosenNamesAreRelativeAndADottedFolderIsTold) {
    for (const char* folder : {"sub", "j.doe", "home.d"}) fs::create_directory(path(folder));
    choose(form.bsourcefilename, path("sub/demo.pas"));
    choose(form.binterpretername, path("sub/../sub/int.bin"));
    EXPECT_EQ(form.esource.Text(), "sub/demo.pas");
    EXPECT_EQ(TOOLCONTEXT().SOURCEFILENAME, "sub/demo.pas");
    EXPECT_EQ(TOOLCONTEXT().INTERPRETERFILENAME, "sub/int.bin");
    EXPECT_TRUE(memo().empty());

    choose(form.bprogramname, path("j.doe/out.bin"));
    EXPECT_EQ(TOOLCONTEXT().PROGRAMFILENAME, "j.doe/out.bin");
    EXPECT_EQ(memo(), Lines{"Paper tape of j.doe/out.bin goes to j.pap"});
    choose(form.bsourcefilename, "/elsewhere.d/x.pas");  // not under the current folder
    EXPECT_EQ(form.esource.Text(), "/elsewhere.d/x.pas");
    EXPECT_EQ(memo().back(), "Outputs of /elsewhere.d/x.pas go to /elsewhere.obp, /elsewhere.lst and /elsewhere.err");

    // The rule itself stands: the outputs go where the line said.
    write_file(path("j.doe/prog.pas"), GOOD_SOURCE);
    choose(form.bsourcefilename, path("j.doe/prog.pas"));
    EXPECT_EQ(memo().back(), "Outputs of j.doe/prog.pas go to j.obp, j.lst and j.err");
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_TRUE(fs::exists(path("j.obp")));

    // A "." in the current folder's own path is no longer in the name.
    click(form.bclear);
    fs::current_path(path("home.d"));
    write_file(path("home.d/prog.pas"), GOOD_SOURCE);
    choose(form.bsourcefilename, path("home.d/prog.pas"));
    EXPECT_EQ(form.esource.Text(), "prog.pas");
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_TRUE(fs::exists(path("home.d/prog.obp")));
    EXPECT_EQ(memo(), lines_of(file("home.d/prog.err")));
}

// --- the message area -------------------------------------------------------

// What the area shows has a visible mark for every control character but tab
// and the line end; what it holds stays as it was appended.
TEST(WorkbenchMemo, ControlCharactersAreShownAsMarks) {
    Memo memo(control("merrorfile"));
    const std::string nul_line("    3:   x\0y := 1", 17);
    memo.Append(nul_line);
    memo.Append("a\tb\rc\x01\x1a\x1f\x7f~ \xC3\xA9");
    memo.Append("after");
    EXPECT_EQ(memo.ShownText(), "    3:   x^@y := 1\na\tb^Mc^A^Z^_^?~ \xC3\xA9\nafter");
    EXPECT_EQ(memo.Lines()[0], nul_line);
}

// The toolkit is told each change as it comes: an append hands over its one
// line, so what it shows is built line by line and matches the whole text.
TEST(WorkbenchMemo, TheToolkitFollowsLineByLine) {
    Memo memo(control("merrorfile"));
    std::string shown;
    Lines handed;
    memo.on_append = [&](const std::string& line) {
        handed.push_back(line);
        if (handed.size() > 1) shown += '\n';
        shown += Memo::Shown(line);
    };
    memo.on_clear = [&] {
        handed.clear();
        shown.clear();
    };
    memo.Append("first");
    memo.Clear();
    for (const char* line : {"", "x\x01y", "", "last"}) memo.Append(line);
    EXPECT_EQ(handed, (Lines{"", "x\x01y", "", "last"}));
    EXPECT_EQ(shown, memo.ShownText());
    EXPECT_EQ(shown, "\nx^Ay\n\nlast");
}

// --- the steps ------------------------------------------------------------

TEST_F(Workbench, CompileRefusesNamesWithoutAFileName) {
    // In each of these nothing is left once folder and extension are taken off, so there is no
    // base name for the output files.
    for (const char* name : {"", "sub/", ".pas", "sub/.pas"}) {
        enter(form.esource, name);
        EXPECT_EQ(run(form.bCompile), Lines{"Invalid source file"}) << name;
    }
    EXPECT_TRUE(memo().empty());
}

TEST_F(Workbench, MissingSourceThenACorrectOne) {
    enter(form.esource, path("none.pas"));
    EXPECT_EQ(run(form.bCompile), Lines{not_opened(path("none.pas"), "No such file or directory")});
    EXPECT_FALSE(fs::exists(path("none.obp")));
    source("demo.pas", GOOD_SOURCE);
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_TRUE(OKCOMPILE);
    EXPECT_EQ(memo(), lines_of(file("demo.err")));
}

TEST_F(Workbench, CompilationWithErrors) {
    source("demo.pas", BAD_SOURCE);
    EXPECT_EQ(run(form.bCompile), Lines{"Compilation not ok " + path("demo.pas")});
    EXPECT_FALSE(OKCOMPILE);
    EXPECT_EQ(memo(), lines_of(file("demo.err")));
    EXPECT_GT(memo().size(), 1u);
    EXPECT_EQ(run(form.bLoad), Lines{"Compile first without errors!"});
    EXPECT_EQ(run(form.bDisassemble), Lines{"Compile first without errors!"});
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
}

// The step compiles on the window's thread, whose stack could not hold the
// deepest nesting the compiler takes; the compilation has its own.
TEST_F(Workbench, CompileTakesTheDeepestNesting) {
    const int levels = quorix::compiler::MAXDEPTH - 2;  // the main block and the innermost factor
    std::string text = "program deep;\nvar i: integer;\nfunction f(k: integer): integer; begin f := k end;\n"
                       "begin\ni := ";
    for (int l = 0; l < levels; ++l) text += "f(\n";
    text += "1";
    for (int l = 0; l < levels; ++l) text += l % 50 == 49 ? ")\n" : ")";
    source("deep.pas", text + "\nend.\n");
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_TRUE(OKCOMPILE);
}

// Compile, Load, Disassemble and Link in a row: each step's report below
// the one before, the files next to the source, until Clear.
TEST_F(Workbench, TheWholeChainKeepsEveryReportInOrder) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
    EXPECT_EQ(run(form.bLoad), Lines{});
    EXPECT_TRUE(OKLOAD);
    for (const char* made : {"demo.bin", "demo.proc", "demo.errl"})
        EXPECT_TRUE(fs::exists(path(made))) << made;

    // The image runs from $3000 to the first free address after the code.
    size_t code = decode_object(file("demo.obp")).code.size();
    Lines errl = lines_of(file("demo.errl"));
    ASSERT_EQ(errl.size(), 2u);
    // The name fills eight columns: demo and four blanks.
    EXPECT_EQ(errl[0], "Program demo    , number of procedures 1");
    EXPECT_EQ(errl[1], "Code loaded at $3000 to $" + hex4(unsigned(0x3000 + code)));
    // The end address in the report belongs to the image, which is why it has one byte more than
    // the code: 0x20 bytes of code give $3000 to $3020, or 0x21 bytes.
    EXPECT_EQ(file("demo.bin").size(), code + 1);

    EXPECT_EQ(run(form.bDisassemble), Lines{});
    for (const char* made : {"demo.asm", "demo.dlst", "demo.errd"})
        EXPECT_TRUE(fs::exists(path(made))) << made;
    EXPECT_EQ(run(form.blink), Lines{});
    EXPECT_TRUE(fs::exists(path("out.bin")));
    EXPECT_TRUE(fs::exists(path("out.pap")));
    // The order is that of the clicks. Link has no report file here and adds a single line that
    // names both of its outputs.
    EXPECT_EQ(memo(), joined({lines_of(file("demo.err")), errl, lines_of(file("demo.errd")),
                              {"Program linked to " + path("out.bin") + " and " + path("out.pap")}}));
    EXPECT_TRUE(OKCOMPILE && OKLOAD);

    click(form.bclear);
    EXPECT_TRUE(memo().empty());
}

TEST_F(Workbench, FailedLoadStillAllowsLink) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    write_file(path("demo.obp"), FAILURE_RECORD);
    EXPECT_EQ(run(form.bLoad), Lines{"Loader failed, see " + path("demo.errl")});
    EXPECT_TRUE(OKLOAD);
    Lines all = memo();
    ASSERT_GE(all.size(), 3u);
    Lines tail(all.end() - 3, all.end());
    EXPECT_EQ(tail, (Lines{"Checksum error in P1 record ",
                           "Loading ended due to checkerror in record : 1", "Loading error"}));
    // Link runs, and refuses the empty image and table of the failed load,
    // saying why, without making a program file.
    EXPECT_EQ(run(form.blink), Lines{});
    all = memo();
    EXPECT_EQ(Lines(all.end() - 2, all.end()), (Lines{"Procedure table too short: 0 of 200 bytes", "Link error"}));
    EXPECT_FALSE(fs::exists(path("out.bin")));
    EXPECT_FALSE(fs::exists(path("out.pap")));
}

TEST_F(Workbench, FailedDisassemblyNamesItsErrorFile) {
    source("demo.pas", GOOD_SOURCE);
    run(form.bCompile);
    write_file(path("demo.obp"), FAILURE_RECORD);
    EXPECT_EQ(run(form.bDisassemble), Lines{"Disassmbly failed, see " + path("demo.errd")});
    // A failed disassembly does not undo the compile. OKLOAD is false because no load has run;
    // Disassemble does not need one.
    EXPECT_TRUE(OKCOMPILE);
    EXPECT_FALSE(OKLOAD);
}

TEST_F(Workbench, ObjectFileRemovedBetweenCompileAndLoad) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    fs::remove(path("demo.obp"));
    EXPECT_EQ(run(form.bLoad), Lines{"Error opening Load files " + path("demo.pas")});
    EXPECT_FALSE(OKLOAD);
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
    // OKCOMPILE is still true, so the step gets as far as its opener. This box names the object
    // file, where Load's names the source.
    EXPECT_EQ(run(form.bDisassemble), Lines{"Error opening objectfile" + path("demo.obp")});
}

// A refused Load withdraws Link at once; a second Load brings it back.
TEST_F(Workbench, RefusedLoadWithdrawsLink) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    run(form.bLoad);
    fs::remove(path("demo.bin"));
    // A folder of that name makes the loader's opener fail, although OKLOAD is still true from the
    // first load.
    fs::create_directory(path("demo.bin"));  // cannot be created as a file
    EXPECT_EQ(run(form.bLoad), Lines{"Error opening Load files " + path("demo.pas")});
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
    fs::remove(path("demo.bin"));
    EXPECT_EQ(run(form.bLoad), Lines{});
    EXPECT_EQ(run(form.blink), Lines{});
}

TEST_F(Workbench, LinkTakesTheLoadAddressAsItIsNow) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    run(form.bLoad);
    // Entered after the load and without a new one, so only the link can take it up.
    enter(form.eloadaddress, "4000");
    EXPECT_EQ(run(form.blink), Lines{});
    // The earlier load's image, placed at $4000 behind the interpreter at $2000.
    std::string image = file("demo.bin"), binary = file("out.bin");
    // The program file begins at $2000, so the image for $4000 starts at offset 0x4000 - 0x2000 =
    // 0x2000.
    ASSERT_EQ(binary.size(), 0x2000 + image.size());
    EXPECT_EQ(binary.substr(0x2000), image);
    unsigned end = unsigned(0x4000 + image.size() - 1);
    // The last address of the image goes into bytes 9 and 10, low byte first. An image of 0x21
    // bytes ends at $4020, stored as 0x20 and 0x40.
    EXPECT_EQ(uint8_t(binary[9]), end % 256);
    EXPECT_EQ(uint8_t(binary[10]), end / 256);
}

TEST_F(Workbench, UnconfirmedInterpreterFieldRefusesLink) {
    source("demo.pas", GOOD_SOURCE);
    write_file(path("quorixint8j6.bin"), standin_interpreter());
    enter(form.eprogramname, path("out.bin"));
    run(form.bCompile);
    run(form.bLoad);
    EXPECT_EQ(run(form.blink), Lines{"Fill in names of Interpreter and Program files"});
    // Once confirmed, the name passes the first check, and the missing file is then found by the
    // opener, with another box.
    enter(form.einterpreterbinary, path("missing.bin"));
    EXPECT_EQ(run(form.blink), Lines{"Error opening link files"});
    EXPECT_FALSE(fs::exists(path("out.bin")));
}

// Confirming the source field clears both flags, even without a change;
// choosing a source in the dialog leaves them.
TEST_F(Workbench, SourceFieldClearsTheFlagsTheDialogDoesNot) {
    source("demo.pas", GOOD_SOURCE);
    run(form.bCompile);
    choose(form.bsourcefilename, path("demo.pas"));
    EXPECT_EQ(form.esource.Text(), path("demo.pas"));
    EXPECT_EQ(run(form.bLoad), Lines{});
    EXPECT_TRUE(OKCOMPILE && OKLOAD);
    // The text is the same as before; the event alone is enough to clear the flags.
    done(form.esource);
    EXPECT_FALSE(OKCOMPILE);
    EXPECT_FALSE(OKLOAD);
    EXPECT_EQ(run(form.bLoad), Lines{"Compile first without errors!"});
}

// A Compile refused before it opens its files leaves the flags as they were;
// one that gets past its opener clears both before it compiles.
TEST_F(Workbench, RefusedCompileKeepsTheFlagsARunningOneClearsThem) {
    source("demo.pas", GOOD_SOURCE);
    run(form.bCompile);
    run(form.bLoad);
    write_file(path(".pas"), GOOD_SOURCE);
    choose(form.bsourcefilename, path(".pas"));
    EXPECT_EQ(run(form.bCompile), Lines{"Invalid source file"});
    choose(form.bsourcefilename, path("gone.pas"));
    EXPECT_EQ(run(form.bCompile), Lines{not_opened(path("gone.pas"), "No such file or directory")});
    EXPECT_TRUE(OKCOMPILE);
    EXPECT_TRUE(OKLOAD);

    choose(form.bsourcefilename, path("demo.pas"));
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_TRUE(OKCOMPILE);
    EXPECT_FALSE(OKLOAD);
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});

    run(form.bLoad);
    write_file(path("demo.pas"), BAD_SOURCE);
    EXPECT_EQ(run(form.bCompile), Lines{"Compilation not ok " + path("demo.pas")});
    EXPECT_FALSE(OKCOMPILE);
    EXPECT_FALSE(OKLOAD);
}

// A report of 25,003 lines arrives whole, and a second one below it.
TEST_F(Workbench, ALargeReportArrivesWholeAndInOrder) {
    std::string text = "program big;\nbegin\n";
    for (int i = 0; i < 5000; ++i) text += "  @;\n";
    source("big.pas", text + "end.\n");
    EXPECT_EQ(run(form.bCompile), Lines{"Compilation not ok " + path("big.pas")});
    Lines report = lines_of(file("big.err"));
    EXPECT_GT(report.size(), 25000u);
    EXPECT_EQ(memo(), report);
    EXPECT_EQ(form.merrorfile.Text() + "\n", file("big.err"));
    run(form.bCompile);
    EXPECT_EQ(memo(), joined({report, report}));
}

// Why a source cannot be compiled, in the system's words: the file and the
// reason, as the console names them.
TEST_F(Workbench, ErrorOpeningSourcefileNamesTheFileAndWhy) {
    write_file(path("plain.pas"), GOOD_SOURCE);
    struct Case {
        std::string source, file, reason;
    };
    std::vector<Case> cases = {
        {path("nofolder/demo.pas"), path("nofolder/demo.pas"), "No such file or directory"},
        {path("plain.pas/demo.pas"), path("plain.pas/demo.pas"), "Not a directory"},
    };
    // A folder that only reads: the source opens, its outputs do not.
    // (Root writes there all the same.)
    if (::geteuid() != 0) {
        fs::create_directory(path("ro"));
        write_file(path("ro/demo.pas"), GOOD_SOURCE);
        fs::permissions(path("ro"), fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({path("ro/demo.pas"), path("ro/demo.obp"), "Permission denied"});
    }
    for (const Case& c : cases) {
        enter(form.esource, c.source);
        EXPECT_EQ(run(form.bCompile), Lines{not_opened(c.file, c.reason)}) << c.source;
    }
    if (fs::exists(path("ro"))) fs::permissions(path("ro"), fs::perms::owner_all);
    EXPECT_TRUE(memo().empty());
}

// The window has no console: the compiler's note of a cut line comes into
// the message area after the step's report.
TEST_F(Workbench, ACutLineIsToldInTheMessageArea) {
    const std::string line = "  i := 1;" + std::string(112, ' ') + "i := i + 100;";  // 134
    source("cut.pas", "program cut;\nvar i: integer;\nbegin\n" + line + "\n  writeln(i)\nend.\n");
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_EQ(memo(), joined({lines_of(file("cut.err")), {"Source line 4 cut after 120 characters"}}));
    EXPECT_TRUE(OKCOMPILE);
    run(form.bCompile);  // told once a compilation
    EXPECT_EQ(memo().size(), 2 * lines_of(file("cut.err")).size() + 2);
}

// A folder is no input file: the opener answers false and nothing is opened.
TEST_F(Workbench, FolderNamedLikeAnInputIsNoFile) {
    fs::create_directory(path("dir.pas"));
    enter(form.esource, path("dir.pas"));
    EXPECT_EQ(run(form.bCompile), Lines{not_opened(path("dir.pas"), "Is a directory")});
    EXPECT_FALSE(fs::exists(path("dir.obp")));

    source("demo.pas", GOOD_SOURCE);
    run(form.bCompile);
    fs::remove(path("demo.obp"));
    fs::create_directory(path("demo.obp"));
    EXPECT_EQ(run(form.bLoad), Lines{"Error opening Load files " + path("demo.pas")});
    EXPECT_EQ(run(form.bDisassemble), Lines{"Error opening objectfile" + path("demo.obp")});
    EXPECT_FALSE(fs::exists(path("demo.bin")));
    EXPECT_FALSE(fs::exists(path("demo.asm")));
}

// Another program removes the error file while the step's box is open: the
// report after the closer gives the step's fallback line instead.
TEST_F(Workbench, ErrorFileGoneAfterTheStepGivesTheFallbackLine) {
    std::string gone;
    // Captures by reference, so setting gone before each step picks the file that its box will
    // remove.
    desktop.while_box_open = [&] {
        if (!gone.empty()) fs::remove(path(gone));
    };
    source("demo.pas", BAD_SOURCE);
    gone = "demo.err";
    EXPECT_EQ(run(form.bCompile), Lines{"Compilation not ok " + path("demo.pas")});
    EXPECT_EQ(memo(), Lines{"No error file for compile" + path("demo.pas")});

    write_file(path("demo.pas"), GOOD_SOURCE);
    // A good compile shows no box, so the hook does not run and demo.err stays.
    run(form.bCompile);
    click(form.bclear);
    write_file(path("demo.obp"), FAILURE_RECORD);
    gone = "demo.errl";
    EXPECT_EQ(run(form.bLoad), Lines{"Loader failed, see " + path("demo.errl")});
    gone = "demo.errd";
    EXPECT_EQ(run(form.bDisassemble), Lines{"Disassmbly failed, see " + path("demo.errd")});
    EXPECT_EQ(memo(), (Lines{"No error file for loader" + path("demo.pas"),
                             "No error file for disassembly" + path("demo.obp")}));
}

// A source that its own output would replace is refused before anything
// is opened, and stays as it was.
TEST_F(Workbench, SourceNamedLikeItsOutputIsNotOverwritten) {
    for (const char* name : {"demo.obp", "demo.lst", "demo.err"}) {
        source(name, GOOD_SOURCE);
        EXPECT_EQ(run(form.bCompile),
                  Lines{not_opened(path(name), "would be overwritten by its own output")})
            << name;
        EXPECT_EQ(file(name), GOOD_SOURCE) << name;
    }
}

TEST_F(Workbench, OutputThatCannotBeCreatedFailsTheOpener) {
    source("demo.pas", GOOD_SOURCE);
    fs::create_directory(path("demo.lst"));
    EXPECT_EQ(run(form.bCompile), Lines{not_opened(path("demo.lst"), "Is a directory")});
    fs::remove(path("demo.lst"));
    EXPECT_EQ(run(form.bCompile), Lines{});  // nothing was left open
    EXPECT_TRUE(OKCOMPILE);
}

// The program file and its paper tape never replace an input of the link,
// nor each other, nor the compile step's source and outputs.
TEST_F(Workbench, LinkNeverOverwritesItsInputs) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    run(form.bLoad);
    std::string interpreter = file("interp.bin");
    write_file(path("x.pap"), interpreter);
    const char* kept[] = {"demo.bin", "demo.proc", "interp.bin", "x.pap",
                          "demo.pas", "demo.obp",  "demo.lst",   "demo.err"};
    std::vector<std::string> before;
    for (const char* name : kept) before.push_back(file(name));
    struct Row {
        std::string program;
        const char* interpreter;
    };
    const Row rows[] = {{path("demo.bin"), "interp.bin"}, {path("demo.proc"), "interp.bin"},
                        {path("interp.bin"), "interp.bin"}, {path("out.pap"), "interp.bin"},
                        {path("x.bin"), "x.pap"},           {path("demo.pas"), "interp.bin"},
                        {path("demo.obp"), "interp.bin"},   {path("demo.lst"), "interp.bin"},
                        {path("demo.err"), "interp.bin"},   {dir + "/./demo.pas", "interp.bin"}};
    for (const Row& row : rows) {
        enter(form.einterpreterbinary, path(row.interpreter));
        enter(form.eprogramname, row.program);
        EXPECT_EQ(run(form.blink), Lines{"Error opening link files"}) << row.program;
    }
    for (size_t i = 0; i < std::size(kept); ++i) EXPECT_EQ(file(kept[i]), before[i]) << kept[i];
    EXPECT_FALSE(fs::exists(path("out.pap")));
    EXPECT_FALSE(fs::exists(path("demo.pap")));
}

// A link that leaves the 64 KiB memory, or whose interpreter image lies
// over the program, says why in the message area and leaves the last good
// program file and paper tape as they were.
TEST_F(Workbench, LinkThatDoesNotFitKeepsTheLastGoodOutputs) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    run(form.bLoad);
    EXPECT_EQ(run(form.blink), Lines{});
    std::string binary = file("out.bin"), tape = file("out.pap");
    auto last_two = [this] {
        Lines all = memo();
        return Lines(all.end() - 2, all.end());
    };
    enter(form.einterpreterstart, "F500");  // the table area would end past $FFFF
    EXPECT_EQ(run(form.blink), Lines{});
    EXPECT_EQ(last_two(), (Lines{"Parts do not fit in memory $0000 to $FFFF", "Link error"}));
    enter(form.einterpreterstart, "2800");  // a 4 KiB image over the program at $3000
    EXPECT_EQ(run(form.blink), Lines{});
    EXPECT_EQ(last_two(), (Lines{"Interpreter image $2800 to $37FF overlaps program $3000 to $" +
                                     hex4(0x3000 + unsigned(file("demo.bin").size()) - 1),
                                 "Link error"}));
    EXPECT_EQ(file("out.bin"), binary);
    EXPECT_EQ(file("out.pap"), tape);
    enter(form.einterpreterstart, "2000");
    EXPECT_EQ(run(form.blink), Lines{});  // nothing was left open
    EXPECT_EQ(memo().back(), "Program linked to " + path("out.bin") + " and " + path("out.pap"));
}

// --- I/O errors inside a step ---------------------------------------------

TEST_F(Workbench, UnreadableSourceEndsTheStepWithOneBox) {
    source("demo.pas", GOOD_SOURCE);
    run(form.bCompile);
    size_t reported = memo().size();
    // The name exists and is no folder, so it passes the opener's checks and the error comes only
    // when the file is really opened.
    make_socket(path("sock.pas"));
    choose(form.bsourcefilename, path("sock.pas"));
    EXPECT_EQ(run(form.bCompile),
              Lines{"I/O error on " + path("sock.pas") + ": No such device or address"});
    EXPECT_EQ(memo().size(), reported);
    EXPECT_TRUE(OKCOMPILE);  // it failed before the flags were cleared
    choose(form.bsourcefilename, path("demo.pas"));
    EXPECT_EQ(run(form.bCompile), Lines{});
}

TEST_F(Workbench, WriteFailureInsideTheCompilerLeavesBothFlagsFalse) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    run(form.bLoad);
    size_t reported = memo().size();
    fs::remove(path("demo.obp"));
    // /dev/full can be opened but every write to it fails for lack of space, so the error arises
    // inside the running step. The old object file had to go first, as a link cannot replace an
    // existing name.
    fs::create_symlink("/dev/full", path("demo.obp"));
    choose(form.bsourcefilename, path("demo.pas"));
    Lines boxes = run(form.bCompile);
    ASSERT_EQ(boxes.size(), 1u);
    // rfind with position 0 tests for a prefix; the system's own error text after it is left open.
    EXPECT_EQ(boxes[0].rfind("I/O error on " + path("demo.obp") + ": ", 0), 0u) << boxes[0];
    EXPECT_FALSE(OKCOMPILE);
    EXPECT_FALSE(OKLOAD);
    EXPECT_EQ(memo().size(), reported);
    // Removes the link and not the device, so the next compile creates an ordinary file.
    fs::remove(path("demo.obp"));
    EXPECT_EQ(run(form.bCompile), Lines{});
    EXPECT_TRUE(OKCOMPILE);
}

// A load whose files cannot all be written has not run: Link stays refused.
TEST_F(Workbench, WriteFailureOfTheLoadWithdrawsLink) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    size_t reported = memo().size();
    // No load has run yet, so demo.errl does not exist and the link can be made at once.
    fs::create_symlink("/dev/full", path("demo.errl"));
    Lines boxes = run(form.bLoad);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("I/O error on " + path("demo.errl") + ": ", 0), 0u) << boxes[0];
    EXPECT_FALSE(OKLOAD);
    EXPECT_EQ(memo().size(), reported);
    EXPECT_EQ(run(form.blink), Lines{"Compile and load first"});
}

// The result line names only files that were written whole.
TEST_F(Workbench, WriteFailureOfTheLinkGivesNoResultLine) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    run(form.bCompile);
    run(form.bLoad);
    size_t reported = memo().size();
    fs::create_symlink("/dev/full", path("out.pap"));
    Lines boxes = run(form.blink);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind("I/O error on " + path("out.pap") + ": ", 0), 0u) << boxes[0];
    EXPECT_EQ(memo().size(), reported);
    // A failed link changes neither flag, so it can be repeated without a new compile or load.
    EXPECT_TRUE(OKCOMPILE && OKLOAD);
    fs::remove(path("out.pap"));
    EXPECT_EQ(run(form.blink), Lines{});
    EXPECT_EQ(memo().back(), "Program linked to " + path("out.bin") + " and " + path("out.pap"));
}

// Every output of every step on the full device, after a whole chain: the
// box shows the I/O error alone, the message area gets nothing, and every
// other output keeps what the earlier run left, with no file beside it.
TEST_F(Workbench, WriteFailureOfEveryOutputKeepsTheEarlierOutputs) {
    source("demo.pas", GOOD_SOURCE);
    link_names();
    for (Widget* step : {&form.bCompile, &form.bLoad, &form.bDisassemble, &form.blink}) ASSERT_EQ(run(*step), Lines{});
    struct Row {
        Widget* button;
        std::vector<std::string> inputs, outputs;
    };
    const Row rows[] = {
        {&form.bCompile, {"demo.pas"}, {"demo.obp", "demo.lst", "demo.err"}},
        {&form.bLoad, {"demo.obp"}, {"demo.bin", "demo.proc", "demo.errl"}},
        {&form.bDisassemble, {"demo.obp"}, {"demo.asm", "demo.dlst", "demo.errd"}},
        {&form.blink, {"demo.bin", "demo.proc"}, {"out.bin", "out.pap"}},
    };
    std::map<std::string, std::string> chain;
    for (const auto& e : fs::directory_iterator(dir)) chain[e.path().filename().string()] = read_file(e.path());
    auto contents = [this] {
        std::map<std::string, std::string> all;
        for (const auto& e : fs::directory_iterator(dir))
            all[e.path().filename().string()] = e.is_symlink() ? "link" : read_file(e.path());
        return all;
    };
    for (const Row& row : rows) {
        for (const std::string& full : row.outputs) {
            std::map<std::string, std::string> start = chain;
            for (const Row& other : rows)
                for (const std::string& output : other.outputs) start[output] = "earlier " + output + "\n";
            for (const std::string& input : row.inputs) start[input] = chain.at(input);
            fs::remove_all(dir);
            fs::create_directory(dir);
            for (const auto& [name, text] : start) write_file(path(name), text);
            fs::remove(path(full));
            fs::create_symlink("/dev/full", path(full));
            start[full] = "link";
            OKCOMPILE = OKLOAD = true;
            size_t reported = memo().size();
            EXPECT_EQ(run(*row.button), Lines{"I/O error on " + path(full) + ": No space left on device"}) << full;
            EXPECT_EQ(memo().size(), reported) << full;
            EXPECT_EQ(contents(), start) << full;
        }
    }
}

}  // namespace
