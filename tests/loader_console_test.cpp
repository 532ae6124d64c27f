// cquorixloader run as a program in a fresh folder: help, prompt, missing
// file, address arguments, verdicts, refused object names, I/O errors, and
// the compiler's object files of the examples loaded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "tests/programfolder.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::write_file;
namespace fs = std::filesystem;

// Runs the loader program through a shell in a temporary folder and checks its exit code, its
// console text and the files it leaves. run() takes the arguments and optional console input,
// returns the exit code and leaves the console text in out. The object files are GOOD, FAILED or,
// in the last test, fresh output of the compiler. Loops that need an empty folder remove and
// recreate dir between cases, as leftovers would otherwise reach the next case.
const std::string USAGE = "cquorixloader <objectfile>[<loadaddress in hex>]\n";
// The prompt has no line end, so the program's next output follows it directly in the captured
// text.
const std::string PROMPT = "Filename to load> ";
// Procedure 0 "PROG    ", one code byte $12, the end; written by hand.
const std::string GOOD = "P400PROG    47\nP10212EB\nP9\n";
// The second record's count 1 and checksum 0 add up to 1, not 255, so loading stops at record 2.
const std::string FAILED = "P400PROG    47\nP1010000\n";

class LoaderConsole : public quorix::testing::ProgramFolder {
protected:
    LoaderConsole() : ProgramFolder("cquorixloader") {}
};

// Pads to four upper-case digits as the loader prints them, for example 0x2A0 becomes "02A0".
std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    return text;
}

// The name appears as it was typed, folder and extension included.
std::string verdict(const std::string& name, const std::string& address) {
    return "Program binary and Procedure table created for " + name + " at $" + address + "\n";
}

TEST_F(LoaderConsole, HelpSwitchesExactlyAsWritten) {
    // The question mark is quoted to keep the shell from expanding it as a file pattern. "h 4000"
    // shows that a second argument does not turn the switch into a file name.
    for (const char* sw : {"'?'", "h", "H", "/h", "-h", "h 4000"}) {
        EXPECT_EQ(run(sw), 1) << sw;
        EXPECT_EQ(out, USAGE) << sw;
    }
    EXPECT_TRUE(files().empty());
    // These near misses are taken as file names, so case and spelling both matter.
    for (const char* not_sw : {"-H", "/H", "help"}) {
        EXPECT_EQ(run(not_sw), 1) << not_sw;
        EXPECT_EQ(out, std::string("No such file ") + not_sw + "\n");
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(LoaderConsole, PromptWithoutArguments) {
    write_file(path("prog.obp"), GOOD);
    struct Case {
        std::string input, output;
        int code;
    };
    const Case cases[] = {
        {"h\n", PROMPT + USAGE, 1},
        {"\n", PROMPT + "No such file \n", 1},
        {"", PROMPT + "No such file \n", 1},  // end of input
        {"nothere.obp\n", PROMPT + "No such file nothere.obp\n", 1},
        {"prog.obp\n", PROMPT + verdict("prog.obp", "3000"), 0},
        {"prog.obp\r\n", PROMPT + verdict("prog.obp", "3000"), 0},
    };
    for (const Case& c : cases) {
        // An empty argument string makes the program ask for the name; the second argument is what
        // it reads as the answer.
        EXPECT_EQ(run("", c.input), c.code) << c.input;
        EXPECT_EQ(out, c.output) << c.input;
    }
}

TEST_F(LoaderConsole, MissingObjectFileTouchesNothing) {
    EXPECT_EQ(run("prog.obp 4000"), 1);
    EXPECT_EQ(out, "No such file prog.obp\n");
    // The object file is looked for before the outputs are created, so a mistyped name leaves no
    // empty files behind.
    EXPECT_TRUE(files().empty());
}

TEST_F(LoaderConsole, LoadAddressArguments) {
    struct Case {
        std::string args, address;
    };
    // The dollar sign is quoted against the shell. A third argument brings back the default $3000,
    // and a leading blank or lower-case digits are accepted. Of "100004000" the last eight
    // characters, "00004000", give $4000.
    const Case cases[] = {
        {"prog.obp", "3000"},         {"prog.obp 4000", "4000"}, {"prog.obp '$4000'", "4000"},
        {"prog.obp 4000 x", "3000"},  {"prog.obp 0", "0000"},    {"prog.obp ' 2a0'", "02A0"},
        {"prog.obp 100004000", "4000"},  // only the last eight characters count
    };
    for (const Case& c : cases) {
        write_file(path("prog.obp"), GOOD);
        EXPECT_EQ(run(c.args), 0) << c.args;
        EXPECT_EQ(out, verdict("prog.obp", c.address)) << c.args;
        int address = std::stoi(c.address, nullptr, 16);
        // The end address is the first one after the code: one byte loaded at $3000 is reported as
        // $3000 to $3001.
        EXPECT_EQ(read_file(path("prog.errl")), "Program PROG    , number of procedures 1\nCode loaded at $" +
                                                    c.address + " to $" + hex4(address + 1) + "\n" +
                                                    verdict("prog.obp", c.address))
            << c.args;
        // The table has 100 two-byte entries, low byte first. At $02A0 procedure 0 gives the bytes
        // A0 02, and the others stay zero.
        std::string table(200, '\0');
        table[0] = char(address & 0xFF);
        table[1] = char(address >> 8);
        // The image includes the byte at the end address, so one code byte makes two. The length
        // is given because the literal contains a zero.
        EXPECT_EQ(read_file(path("prog.bin")), std::string("\x12\0", 2)) << c.args;
        EXPECT_EQ(read_file(path("prog.proc")), table) << c.args;
    }
}

TEST_F(LoaderConsole, FailedLoadEndsWithZero) {
    struct Case {
        std::string args, obp, errl;
    };
    // The first case fails at the second record. In the second, $10000 is past the store before
    // anything is read, hence record 0.
    const Case cases[] = {
        {"prog.obp", FAILED,
         "Checksum error in P1 record \nLoading ended due to checkerror in record : 2\nLoading error\nLoad error\n"},
        {"prog.obp 10000", GOOD,
         "Store exhausted in P1 record \nLoading ended due to checkerror in record : 0\nLoading error\n"
         "Load error\n"},
    };
    for (const Case& c : cases) {
        write_file(path("prog.obp"), c.obp);
        // A failed load still exits with 0, so a caller has to look at the console text or the
        // error file to notice it.
        EXPECT_EQ(run(c.args), 0) << c.args;
        EXPECT_EQ(out, "Load error, see prog.errl\n") << c.args;
        EXPECT_EQ(read_file(path("prog.errl")), c.errl) << c.args;
        EXPECT_EQ(read_file(path("prog.bin")), "") << c.args;
        EXPECT_EQ(read_file(path("prog.proc")), "") << c.args;
    }
}

// The outputs take the name up to its first ".", folder included.
TEST_F(LoaderConsole, OutputNamesFromTheBaseName) {
    fs::create_directory(path("sub"));
    struct Case {
        std::string name, bin, proc, errl;
    };
    // In "prog.v1.obp" everything from the first dot goes, giving "prog.bin" and not
    // "prog.v1.bin".
    const Case cases[] = {
        {"sub/prog.obp", "sub/prog.bin", "sub/prog.proc", "sub/prog.errl"},
        {"prog.v1.obp", "prog.bin", "prog.proc", "prog.errl"},
        {"noext", "noext.bin", "noext.proc", "noext.errl"},
    };
    for (const Case& c : cases) {
        write_file(path(c.name), GOOD);
        EXPECT_EQ(run(c.name), 0) << c.name;
        EXPECT_EQ(out, verdict(c.name, "3000"));
        EXPECT_EQ(read_file(path(c.bin)).size(), 2u) << c.name;
        EXPECT_EQ(read_file(path(c.proc)).size(), 200u) << c.name;
        EXPECT_EQ(read_file(path(c.errl)).substr(0, 8), "Program ") << c.name;
    }
}

// Creating the outputs would empty an object file named like one of them.
TEST_F(LoaderConsole, ObjectFileNamedLikeAnOutputIsRefused) {
    for (const char* name : {"prog.bin", "prog.proc", "prog.errl"}) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        write_file(path(name), GOOD);
        EXPECT_EQ(run(name), 1) << name;
        EXPECT_EQ(out, std::string("Object file ") + name + " would be overwritten by its own output; not loaded\n");
        // The object file must be the sole file left, which shows that the refusal comes before
        // any output is created.
        EXPECT_EQ(files(), std::set<std::string>{name});
        EXPECT_EQ(read_file(path(name)), GOOD);
    }
    // The same file under another name.
    fs::remove_all(dir);
    fs::create_directory(dir);
    write_file(path("a.obp"), GOOD);
    // Both names now lead to the same data, so comparing names would not reveal the clash;
    // creating a.proc would empty a.obp.
    fs::create_hard_link(path("a.obp"), path("a.proc"));
    EXPECT_EQ(run("a.obp"), 1);
    EXPECT_EQ(out, "Object file a.obp would be overwritten by its own output; not loaded\n");
    EXPECT_EQ(read_file(path("a.obp")), GOOD);
    EXPECT_EQ(files(), (std::set<std::string>{"a.obp", "a.proc"}));
}

TEST_F(LoaderConsole, FailedFileOperationEndsWith217) {
    struct Case {
        const char* what;
        std::string target;  // made a folder, or a link to the full device
        bool folder;
        std::string before;  // what the console shows before the one I/O error line
    };
    const Case cases[] = {
        {"unreadable object file", "prog.obp", true, ""},
        {"memory image cannot be created", "prog.bin", true, ""},
        {"memory image cannot be written", "prog.bin", false, ""},
        // The error file's lines reach it when it is closed, before the verdict.
        {"error file cannot be written", "prog.errl", false, ""},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        if (c.target != "prog.obp") write_file(path("prog.obp"), GOOD);
        if (c.folder) fs::create_directory(path(c.target));
        else fs::create_symlink("/dev/full", path(c.target));
        EXPECT_EQ(run("prog.obp"), 217) << c.what;
        std::string head = c.before + "I/O error on " + c.target + ": ";
        EXPECT_EQ(out.substr(0, head.size()), head) << c.what << ": " << out;
        EXPECT_EQ(out.find('\n', c.before.size()), out.size() - 1) << c.what << ": " << out;
    }
}

// The compiler's object files, loaded and checked against the tests' own
// reading of the same object file.
TEST_F(LoaderConsole, ExamplesLoadAsTheirObjectFilesSay) {
    for (const auto& entry : fs::directory_iterator(std::string(QUORIX_SOURCE_DIR) + "/examples")) {
        if (entry.path().extension() != ".pas") continue;
        fs::remove_all(dir);
        fs::create_directory(dir);
        // The fixed name gives the same output names for each example.
        fs::copy_file(entry.path(), path("prog.pas"));
        std::string ignored;
        // The compiler runs inside the folder so that prog.obp lands there; an assertion stops the
        // test here, since the later steps need that file.
        ASSERT_EQ(run_command("cd '" + dir + "' && '" + program("cquorix8j6") + "' prog.pas", "", ignored), 0);
        std::string obp = read_file(path("prog.obp"));
        ASSERT_EQ(obp.substr(obp.size() - 3), "P9\n") << entry.path();
        ASSERT_EQ(run("prog.obp 4000"), 0);
        EXPECT_EQ(out, verdict("prog.obp", "4000")) << entry.path();

        auto code = quorix::testing::decode_object(obp);
        std::string image = read_file(path("prog.bin"));
        // One byte more than the code, again for the byte at the end address.
        ASSERT_EQ(image.size(), code.code.size() + 1) << entry.path();
        for (size_t i = 0; i < code.code.size(); ++i)
            ASSERT_EQ(uint8_t(image[i]), code.code[i]) << entry.path() << " byte " << i;
        EXPECT_EQ(image.back(), '\0');
        std::string table = read_file(path("prog.proc"));
        ASSERT_EQ(table.size(), 200u);
        int highest = 0;
        for (const auto& [number, start] : code.start) {
            // Starts are offsets into the code. A start of $0120 becomes $4120, stored as 20 41 at
            // twice the procedure number.
            int address = 0x4000 + int(start);
            EXPECT_EQ(uint8_t(table[size_t(2 * number)]), address & 0xFF) << entry.path();
            EXPECT_EQ(uint8_t(table[size_t(2 * number + 1)]), address >> 8) << entry.path();
            // The reported number of procedures is the highest number plus one, so gaps count too:
            // procedures 0 and 5 alone would give 6.
            highest = std::max(highest, number);
        }
        std::string main_name;
        for (const auto& [number, name] : code.procs)
            if (number == 0) main_name = name;
        EXPECT_EQ(read_file(path("prog.errl")), "Program " + main_name + ", number of procedures " +
                                                    std::to_string(highest + 1) + "\nCode loaded at $4000 to $" +
                                                    hex4(0x4000 + int(code.code.size())) + "\n" + verdict("prog.obp", "4000"))
            << entry.path();
    }
}

}  // namespace
