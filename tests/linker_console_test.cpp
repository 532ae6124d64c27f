// cquorixlinker run as a program in a fresh folder: help, arguments and
// prompts, address text, missing inputs, outputs that would overwrite an
// input or one of the compiler's files, links that do not fit the memory,
// the verdicts and the exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/programfolder.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::PaperTape;
using quorix::testing::read_file;
using quorix::testing::read_paper_tape;
using quorix::testing::standin_interpreter;
using quorix::testing::write_file;
namespace fs = std::filesystem;

const std::string BANNER = "Quorix linker V8J6\n";
const std::string USAGE =
    "Syntax \n"
    "cquorixlinker <binfile from loader> <start adress> <interpreter binary> <binary startaddress> "
    "<linked program file> <upper memory>\n";
const std::string PROMPTS =
    "Binary to link> Loader start address (3000) > Interpreter binary> "
    "Interpreter start address (2000) > Program name> Upper memory address (9FFF) > ";
const std::string FITS_NOT = "Parts do not fit in memory $0000 to $FFFF\nLink error";
const std::string LINK_ARGS_DEFAULT = "prog.bin 3000 interp.bin 2000 out.bin 9FFF";
const std::string DEFAULT_RUN =
    "Linker for: prog.bin 3000 interp.bin 2000 out.bin out.pap\n"
    "Program binary and papertape out.bin at $2000\n";

class LinkerConsole : public quorix::testing::ProgramFolder {
protected:
    LinkerConsole() : ProgramFolder("cquorixlinker") {}
    void SetUp() override {
        std::string image;
        for (int i = 0; i < 101; ++i) image.push_back(char(i));
        write_file(path("prog.bin"), image);  // $3000..$3064
        write_file(path("prog.proc"), std::string(200, '\x07'));
        write_file(path("interp.bin"), standin_interpreter());
        // Snapshot of the folder before the linker runs. A test that adds inputs of its own must
        // take it again before comparing it with files().
        inputs = files();
    }
    // The program file NAME and its tape TAPE, read back independently.
    void expect_linked(const std::string& name, const std::string& tape, size_t size) {
        std::string binary = read_file(path(name));
        EXPECT_EQ(binary.size(), size) << name;
        PaperTape read;
        ASSERT_NO_THROW(read = read_paper_tape(read_file(path(tape)))) << tape;
        EXPECT_EQ(read.bytes, binary) << tape;
    }

    std::set<std::string> inputs;
};

// Help and a missing file share exit code 1, so the text tells them apart. With 3000 after it, -h
// is taken as a file name: the switch counts only when it stands alone.
TEST_F(LinkerConsole, HelpOnlyForOneExactSwitch) {
    for (const char* sw : {"h", "H", "-h", "-H", "/h", "/H"}) {
        EXPECT_EQ(run(sw), 1) << sw;
        EXPECT_EQ(out, BANNER + USAGE) << sw;
    }
    // Anything else is the memory image's name.
    const std::pair<const char*, const char*> names[] = {{"'?'", "?"}, {"help", "help"}, {"-h 3000", "-h"}};
    for (auto [args, name] : names) {
        EXPECT_EQ(run(args), 1) << args;
        EXPECT_EQ(out, BANNER + "No such file " + name + "\n") << args;
    }
    EXPECT_EQ(files(), inputs);
}

TEST_F(LinkerConsole, AllSixArgumentsAskNothing) {
    EXPECT_EQ(run("prog.bin 3000 interp.bin 2000 out.bin 9FFF"), 0);
    EXPECT_EQ(out, BANNER + DEFAULT_RUN);
    // From $2000 to $3064 inclusive is $1065 = 4197 bytes.
    expect_linked("out.bin", "out.pap", 4197);
    std::string binary = read_file(path("out.bin"));
    // Header words are stored low byte first: the upper memory $9FFF as FF 9F, then the program's
    // last address $3064 as 64 30.
    EXPECT_EQ(binary.substr(5, 2), "\xFF\x9F");
    EXPECT_EQ(binary.substr(9, 2), "\x64\x30");
    EXPECT_EQ(binary.substr(0xF00, 200), std::string(200, '\x07'));  // prog.proc was read
    // A seventh argument is ignored, and an existing program file replaced.
    write_file(path("out.bin"), std::string(9000, 'x'));
    EXPECT_EQ(run("prog.bin 3000 interp.bin 2000 out.bin 9FFF extra"), 0);
    EXPECT_EQ(out, BANNER + DEFAULT_RUN);
    // The old file had 9000 bytes, so the size check also shows that no tail of it is left.
    expect_linked("out.bin", "out.pap", 4197);
}

TEST_F(LinkerConsole, MissingValuesArePromptedInOrder) {
    struct Case {
        std::string args, input, prompts;
    };
    // An empty answer takes the default shown in the prompt, and a CR before the line end is
    // dropped. The last row answers only three times, because its empty arguments are the three
    // addresses.
    const Case cases[] = {
        {"", "prog.bin\n\ninterp.bin\n\nout.bin\n\n", PROMPTS},
        {"", "prog.bin\r\n\r\ninterp.bin\r\n\r\nout.bin\r\n\r\n", PROMPTS},
        {"prog.bin", "\ninterp.bin\n\nout.bin\n\n",
         "Loader start address (3000) > Interpreter binary> Interpreter start address (2000) > "
         "Program name> Upper memory address (9FFF) > "},
        // Empty arguments count as absent.
        {"prog.bin '' interp.bin '' out.bin ''", "\n\n\n",
         "Loader start address (3000) > Interpreter start address (2000) > Upper memory address (9FFF) > "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args, c.input), 0) << c.args;
        EXPECT_EQ(out, BANNER + c.prompts + DEFAULT_RUN) << c.args;
        expect_linked("out.bin", "out.pap", 4197);
    }
}

TEST_F(LinkerConsole, AddressTextAsTyped) {
    struct Case {
        std::string args, input, shown, verdict;
        const char* header;  // bytes 5, 6, 9 and 10 of the binary; none when refused
    };
    const Case cases[] = {
        {"prog.bin 3000 interp.bin 2000 out.bin '$9000'", "", "3000 interp.bin 2000",
         "Program binary and papertape out.bin at $2000", "\x00\x90\x64\x30"},
        {"prog.bin 3000 interp.bin 2000 out.bin", "9000\n", "3000 interp.bin 2000",
         "Program binary and papertape out.bin at $2000", "\x00\x90\x64\x30"},
        {"prog.bin 3000 interp.bin 2000 out.bin", "$9000\n", "3000 interp.bin 2000",
         "Program binary and papertape out.bin at $2000", "\x00\x90\x64\x30"},
        {"prog.bin '$3000' interp.bin ' 1f00' out.bin ffff", "", "3000 interp.bin 1F00",
         "Program binary and papertape out.bin at $1F00", "\xFF\xFF\x64\x30"},
        {"prog.bin 3000 interp.bin 800 out.bin 9FFF", "", "3000 interp.bin 0800",
         "Program binary and papertape out.bin at $0800", "\xFF\x9F\x64\x30"},
        // Past the memory: shown with every digit it needs, then refused.
        {"prog.bin 12345 interp.bin 2000 out.bin", "\n", "12345 interp.bin 2000", FITS_NOT, nullptr},
        {"prog.bin 3000 interp.bin FFFFFFFF out.bin", "\n", "3000 interp.bin FFFFFFFF", FITS_NOT, nullptr},
        {"prog.bin 3000 interp.bin FFF6 out.bin", "\n", "3000 interp.bin FFF6", FITS_NOT, nullptr},
        // The procedure table at $F500 + $F00 would pass the end of the memory.
        {"prog.bin 3000 interp.bin F500 out.bin", "\n", "3000 interp.bin F500", FITS_NOT, nullptr},
    };
    write_file(path("out.bin"), "old");
    write_file(path("out.pap"), "old");
    for (const Case& c : cases) {
        // The outputs of the row before, which a refused link leaves as they are.
        std::string binary = read_file(path("out.bin")), tape = read_file(path("out.pap"));
        EXPECT_EQ(run(c.args, c.input), 0) << c.args;
        std::string prompt = c.input.empty() ? "" : "Upper memory address (9FFF) > ";
        EXPECT_EQ(out, BANNER + prompt + "Linker for: prog.bin " + c.shown + " out.bin out.pap\n" + c.verdict +
                           "\n")
            << c.args;
        if (!c.header) {
            EXPECT_EQ(read_file(path("out.bin")), binary) << c.args;
            EXPECT_EQ(read_file(path("out.pap")), tape) << c.args;
            continue;
        }
        binary = read_file(path("out.bin"));
        ASSERT_GE(binary.size(), 11u) << c.args;
        EXPECT_EQ(binary.substr(5, 2) + binary.substr(9, 2), std::string(c.header, 4)) << c.args;
        expect_linked("out.bin", "out.pap", binary.size());
    }
}

// The last good outputs survive a link that does not fit, byte for byte.
TEST_F(LinkerConsole, RefusedLinkLeavesEarlierOutputsAsTheyWere) {
    ASSERT_EQ(run("prog.bin 3000 interp.bin 2000 out.bin 9FFF"), 0);
    std::string binary = read_file(path("out.bin")), tape = read_file(path("out.pap"));
    EXPECT_EQ(run("prog.bin 3000 interp.bin F500 out.bin 9FFF"), 0);
    EXPECT_EQ(out, BANNER + "Linker for: prog.bin 3000 interp.bin F500 out.bin out.pap\n" + FITS_NOT + "\n");
    EXPECT_EQ(read_file(path("out.bin")), binary);
    EXPECT_EQ(read_file(path("out.pap")), tape);
}

// After a good link, parts that cannot run are refused with the reason and
// "Link error", and a missing table ends the program; the last program file
// and paper tape stay as they were.
TEST_F(LinkerConsole, PartsThatCannotRunLeaveTheEarlierOutputs) {
    struct Case {
        const char* what;
        std::string changed, content;  // an input made so; no content: removed
        std::string args, input;
        int code;
        std::string output;  // after the banner
    };
    const std::string LINKER_FOR = "Linker for: prog.bin 3000 interp.bin 2000 out.bin out.pap\n";
    const Case cases[] = {
        {"table from a failed load", "prog.proc", "", "prog.bin 3000 interp.bin 2000 out.bin 9FFF", "", 0,
         LINKER_FOR + "Procedure table too short: 0 of 200 bytes\nLink error\n"},
        {"short table", "prog.proc", std::string(150, '\x07'), "prog.bin 3000 interp.bin 2000 out.bin 9FFF", "", 0,
         LINKER_FOR + "Procedure table too short: 150 of 200 bytes\nLink error\n"},
        {"image from a failed load", "prog.bin", "", "prog.bin 3000 interp.bin 2000 out.bin 9FFF", "", 0,
         LINKER_FOR + "Memory image is empty\nLink error\n"},
        {"interpreter over the program", "", "", "prog.bin 3000 interp.bin 2800 out.bin 9FFF", "", 0,
         "Linker for: prog.bin 3000 interp.bin 2800 out.bin out.pap\n"
         "Interpreter image $2800 to $37FF overlaps program $3000 to $3064\nLink error\n"},
        {"table missing, every value asked for", "prog.proc", "-", "", "prog.bin\n\ninterp.bin\n\nout.bin\n\n", 217,
         PROMPTS + LINKER_FOR + "I/O error on prog.proc: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        ASSERT_EQ(run(LINK_ARGS_DEFAULT), 0);
        std::string binary = read_file(path("out.bin")), tape = read_file(path("out.pap"));
        if (c.content == "-")
            fs::remove(path(c.changed));
        else if (!c.changed.empty())
            write_file(path(c.changed), c.content);
        std::set<std::string> before = files();
        EXPECT_EQ(run(c.args, c.input), c.code) << c.what;
        EXPECT_EQ(out, BANNER + c.output) << c.what;
        EXPECT_EQ(files(), before) << c.what;
        EXPECT_EQ(read_file(path("out.bin")), binary) << c.what;
        EXPECT_EQ(read_file(path("out.pap")), tape) << c.what;
    }
}

TEST_F(LinkerConsole, BaseNamesOfTheTableAndTheTape) {
    // A name without an extension simply gets .proc or .pap added. The $09 bytes differ from the
    // $07 of prog.proc, which shows that plain.proc was the table read.
    fs::copy_file(path("prog.bin"), path("plain"));
    write_file(path("plain.proc"), std::string(200, '\x09'));
    EXPECT_EQ(run("plain 3000 interp.bin 2000 out"), 0);
    EXPECT_EQ(out, BANNER + "Upper memory address (9FFF) > Linker for: plain 3000 interp.bin 2000 out out.pap\n"
                            "Program binary and papertape out at $2000\n");
    expect_linked("out", "out.pap", 4197);
    EXPECT_EQ(read_file(path("out")).substr(0xF00, 200), std::string(200, '\x09'));
}

TEST_F(LinkerConsole, MissingInputs) {
    struct Case {
        std::string args, input, output;
        int code;
        std::set<std::string> made;  // files created besides the inputs
    };
    const Case cases[] = {
        {"nothere.bin", "", BANNER + "No such file nothere.bin\n", 1, {}},
        {"", "\n", BANNER + "Binary to link> No such file \n", 1, {}},
        {"", "", BANNER + "Binary to link> No such file \n", 1, {}},  // input already exhausted
        {"prog.bin 3000 nothere 2000 out.bin", "", BANNER + "No such file nothere\n", 1, {}},
        {"prog.bin", "\nnothere\n",
         BANNER + "Loader start address (3000) > Interpreter binary> No such file nothere\n", 1, {}},
        // An empty answer names no file, at each of the three file prompts.
        {"prog.bin", "\n\n", BANNER + "Loader start address (3000) > Interpreter binary> No such file \n", 1, {}},
        {"prog.bin 3000 interp.bin 2000", "\n", BANNER + "Program name> No such file \n", 1, {}},
        {"prog.bin 3000 interp.bin 2000", "", BANNER + "Program name> No such file \n", 1, {}},
        // The table is opened last, but before any output is made.
        {"interp.bin 3000 interp.bin 2000 out.bin 9FFF", "",
         BANNER + "Linker for: interp.bin 3000 interp.bin 2000 out.bin out.pap\n"
                  "I/O error on interp.proc: No such file or directory\n",
         217, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args, c.input), c.code) << c.args;
        EXPECT_EQ(out, c.output) << c.args;
        std::set<std::string> expected = inputs;
        expected.insert(c.made.begin(), c.made.end());
        EXPECT_EQ(files(), expected) << c.args;
        for (const std::string& made : c.made) EXPECT_EQ(read_file(path(made)), "") << made;
    }
}

TEST_F(LinkerConsole, OutputThatWouldOverwriteAnInputIsRefused) {
    write_file(path("interp.pap"), standin_interpreter());
    for (const char* name : {"hello.pas", "hello.obp", "hello.lst", "hello.err"}) write_file(path(name), name);
    inputs = files();
    struct Case {
        std::string args, line;
    };
    const Case cases[] = {
        {"prog.bin 3000 interp.bin 2000 prog.bin",
         "Program file prog.bin would overwrite memory image prog.bin; not linked"},
        {"prog.bin 3000 interp.bin 2000 ./interp.bin",
         "Program file ./interp.bin would overwrite interpreter image interp.bin; not linked"},
        {"prog.bin 3000 interp.bin 2000 prog.proc",
         "Program file prog.proc would overwrite procedure table prog.proc; not linked"},
        {"prog.bin 3000 interp.pap 2000 interp.out",
         "Paper tape interp.pap would overwrite interpreter image interp.pap; not linked"},
        {"prog.bin 3000 interp.bin 2000 x.pap", "Paper tape x.pap would overwrite program file x.pap; not linked"},
        // The compiler's source and outputs are no input of the link, but
        // the user's own files all the same.
        {"prog.bin 3000 interp.bin 2000 hello.pas",
         "Program file hello.pas would overwrite source file hello.pas; not linked"},
        {"prog.bin 3000 interp.bin 2000 hello.obp",
         "Program file hello.obp would overwrite object file hello.obp; not linked"},
        {"prog.bin 3000 interp.bin 2000 ./hello.lst",
         "Program file ./hello.lst would overwrite listing ./hello.lst; not linked"},
        {"prog.bin 3000 interp.bin 2000 hello.err",
         "Program file hello.err would overwrite error file hello.err; not linked"},
    };
    auto contents = [this] {
        std::string all;
        for (const std::string& name : inputs) all += name + ":" + read_file(path(name)) + "\n";
        return all;
    };
    for (const Case& c : cases) {
        std::string before = contents();
        EXPECT_EQ(run(c.args), 1) << c.args;
        EXPECT_EQ(out, BANNER + c.line + "\n") << c.args;
        EXPECT_EQ(files(), inputs) << c.args;
        EXPECT_EQ(contents(), before) << c.args;
    }
    // Only an existing file is kept so: a new one of such a name is made.
    EXPECT_EQ(run("prog.bin 3000 interp.bin 2000 new.pas 9FFF"), 0);
    expect_linked("new.pas", "new.pap", 4197);
}

TEST_F(LinkerConsole, ProgramFileThatCannotBeCreated) {
    EXPECT_EQ(run("prog.bin 3000 interp.bin 2000 nodir/out.bin 9FFF"), 217);
    EXPECT_EQ(out, BANNER + "Linker for: prog.bin 3000 interp.bin 2000 nodir/out.bin nodir/out.pap\n"
                            "I/O error on nodir/out.bin: No such file or directory\n");
    EXPECT_EQ(files(), inputs);
}

}  // namespace
