// cquorix8j6 run as a program in a fresh folder: prompt, help, missing
// file, verdicts, the V switch, refused sources and failed output.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "tests/programfolder.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

// Runs the compiler as a separate process and compares its exit code, its complete console text
// and the files it leaves with what is expected. A test writes its sources into the folder, calls
// run, which puts the console text in out, and then looks at files() or reads a file back. The
// exit code is 0 once a source was compiled, even with errors in it, 1 when there was nothing to
// compile or the source was refused, and 217 when a file operation or console output failed.
const std::string BANNER = "Quorix compiler V8j6\n";
const std::string HELP =
    "Syntax: cquorix8j6 <sourcefile> [V]\n"
    "produces sourcefile.err (status) and sourcefile.obp (object) files\n"
    "V shows errors on console\n";
const std::string GOOD = "program demo;\nbegin end.\n";
// A number stands where the program name belongs, which is enough to get an error verdict from a
// file that reads without trouble.
const std::string BAD = "program 7;\nbegin end.\n";

class Console : public quorix::testing::ProgramFolder {
protected:
    Console() : ProgramFolder("cquorix8j6") {}
};

// The match is case-sensitive for the forms with a sign: -h and /h give help, while -H and /H are
// taken as names of source files. Both outcomes end with code 1.
TEST_F(Console, HelpSwitchesExactlyAsWritten) {
    // The inner quotes keep the shell from matching ? against one-letter file names.
    for (const char* sw : {"'?'", "h", "H", "/h", "-h"}) {
        EXPECT_EQ(run(sw), 1) << sw;
        EXPECT_EQ(out, BANNER + HELP) << sw;
    }
    EXPECT_TRUE(files().empty());
    for (const char* not_sw : {"-H", "/H", "help"}) {
        EXPECT_EQ(run(not_sw), 1) << not_sw;
        EXPECT_EQ(out, BANNER + "No such file " + not_sw + "\n");
    }
}

TEST_F(Console, PromptWithoutArguments) {
    struct Case {
        std::string answer;
        int code;
        std::string output;
    };
    write_file(path("prog.pas"), GOOD);
    // An empty answer and exhausted input both count as a file with an empty name; the prompt is
    // not repeated. A CR before the LF is dropped from the answer, or prog.pas would not be found.
    const Case cases[] = {
        {"?\n", 1, BANNER + "Quorix source> " + HELP},
        {"\n", 1, BANNER + "Quorix source> No such file \n"},
        {"", 1, BANNER + "Quorix source> No such file \n"},  // input already exhausted
        {"nothere.pas\n", 1, BANNER + "Quorix source> No such file nothere.pas\n"},
        {"prog.pas\r\n", 0, BANNER + "Quorix source> Compile OK\n"},
        {"prog.pas\n", 0, BANNER + "Quorix source> Compile OK\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run("", c.answer), c.code) << c.answer;
        EXPECT_EQ(out, c.output) << c.answer;
    }
}

TEST_F(Console, MissingSourceCreatesNothing) {
    EXPECT_EQ(run("nothere.pas V"), 1);
    EXPECT_EQ(out, BANNER + "No such file nothere.pas\n");
    EXPECT_TRUE(files().empty());
}

TEST_F(Console, VerdictsAndOutputFiles) {
    write_file(path("prog.pas"), GOOD);
    write_file(path("bad.pas"), BAD);
    EXPECT_EQ(run("prog.pas"), 0);
    EXPECT_EQ(out, BANNER + "Compile OK\n");
    EXPECT_EQ(read_file(path("prog.err")), "Compilation of prog.pas\nNo compilation errors prog.pas\n");
    EXPECT_EQ(run("bad.pas"), 0);  // errors in the source are no failure of the program
    EXPECT_EQ(out, BANNER + "Compile errors, see error file\n");
    // A source with errors still gets its object, listing and error files.
    EXPECT_EQ(files(), (std::set<std::string>{"prog.pas", "prog.obp", "prog.lst", "prog.err", "bad.pas",
                                              "bad.obp", "bad.lst", "bad.err"}));
}

TEST_F(Console, SecondArgumentVCopiesTheErrorFile) {
    write_file(path("bad.pas"), BAD);
    for (const char* sw : {"V", "v"}) {
        EXPECT_EQ(run(std::string("bad.pas ") + sw), 0);
        // The error file is read after the run, so the expected text is what this very run wrote;
        // the copy follows the verdict unchanged.
        EXPECT_EQ(out, BANNER + "Compile errors, see error file\n" + read_file(path("bad.err"))) << sw;
    }
    for (const char* other : {"x", "VV", "-v"}) {
        EXPECT_EQ(run(std::string("bad.pas ") + other), 0);
        EXPECT_EQ(out, BANNER + "Compile errors, see error file\n") << other;
    }
    EXPECT_EQ(run("bad.pas x V"), 0);  // only the second argument counts
    EXPECT_EQ(out, BANNER + "Compile errors, see error file\n");
}

TEST_F(Console, OutputNamesFollowTheBaseName) {
    struct Case {
        std::string source;
        std::set<std::string> made;  // besides the source
    };
    fs::create_directory(path("work.old"));
    const Case cases[] = {
        {"my.prog.pas", {"my.obp", "my.lst", "my.err"}},
        {"./dot.pas", {".obp", ".lst", ".err"}},
        {"work.old/inner.pas", {"work.obp", "work.lst", "work.err"}},
        {"plain", {"plain.obp", "plain.lst", "plain.err"}},
    };
    for (const Case& c : cases) {
        write_file(path(c.source), GOOD);
        // Taken after the source is written, so the source does not count as made. Files of
        // earlier cases are in it too, so every case needs a base name of its own.
        std::set<std::string> before = files();
        EXPECT_EQ(run(c.source), 0) << c.source;
        std::set<std::string> made;
        for (const std::string& f : files())
            if (!before.count(f)) made.insert(f);
        EXPECT_EQ(made, c.made) << c.source;
    }
}

// The refusal has to come before any output is opened: the source keeps its contents, and neither
// x.lst nor x.err appears.
TEST_F(Console, SourceNamedLikeItsOwnOutputIsRefused) {
    write_file(path("x.obp"), GOOD);
    EXPECT_EQ(run("x.obp"), 1);
    EXPECT_EQ(out, BANNER + "Source file x.obp would be overwritten by its own output; not compiled\n");
    EXPECT_EQ(read_file(path("x.obp")), GOOD);
    EXPECT_EQ(files(), std::set<std::string>{"x.obp"});
}

TEST_F(Console, FailedFileOperationEndsWith217AndOneLine) {
    write_file(path("prog.pas"), GOOD);
    fs::create_symlink("/dev/full", path("prog.err"));
    EXPECT_EQ(run("prog.pas"), 217);
    EXPECT_EQ(out, BANNER + "I/O error on prog.err: No space left on device\n");
    fs::create_directory(path("dir.pas"));  // exists, but cannot be read as a file
    EXPECT_EQ(run("dir.pas"), 217);
    EXPECT_EQ(out, BANNER + "I/O error on dir.pas: Is a directory\n");
}

// A listing larger than the output block fails while the compiler runs, on
// the compiler's own thread; the error still ends the program with 217.
TEST_F(Console, FailedWriteDuringTheCompilationEndsWith217) {
    std::string source = "program big;\nvar i: integer;\nbegin\n";
    for (int k = 0; k < 5000; ++k) source += "  i := i + 1;\n";
    write_file(path("prog.pas"), source + "  i := 0\nend.\n");
    fs::create_symlink("/dev/full", path("prog.lst"));
    EXPECT_EQ(run("prog.pas"), 217);
    EXPECT_EQ(out, BANNER + "I/O error on prog.lst: No space left on device\n");
}

// The object file fails only when it is closed, after the other two were
// written whole; none of the three takes its name.
TEST_F(Console, FailedCloseKeepsTheOtherFilesAsTheyWere) {
    write_file(path("prog.pas"), GOOD);
    fs::create_symlink("/dev/full", path("prog.obp"));
    EXPECT_EQ(run("prog.pas"), 217);
    EXPECT_EQ(out, BANNER + "I/O error on prog.obp: No space left on device\n");
    EXPECT_EQ(files(), (std::set<std::string>{"prog.pas", "prog.obp"}));
}

TEST_F(Console, FailedConsoleOutputEndsWith217) {
    write_file(path("prog.pas"), BAD);
    // The program's standard output alone goes to /dev/full. The error line still reaches out, so
    // it must not depend on the stream that failed.
    std::string cmd = "(cd '" + dir + "' && '" + program("cquorix8j6") + "' prog.pas V >/dev/full)";
    EXPECT_EQ(run_command(cmd, "", out), 217);
    EXPECT_EQ(out, "I/O error on standard output: No space left on device\n");
}

}  // namespace
