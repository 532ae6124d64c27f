// The compiler's entry: reset, heading, closing lines of the three files.
#include <gtest/gtest.h>

#include <string>

#include "compiler/driver.h"
#include "compiler/state.h"
#include "tests/programfolder.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::compile_source;
using quorix::testing::CompileResult;
using quorix::testing::ends_with;
using quorix::testing::read_file;
using quorix::testing::write_file;
using quorix::testing::text40;

// Compiles small sources through compile_source and compares the listing, error and object texts
// with what is expected, mostly character for character. The compiler keeps its state in globals
// that outlive a compile, so a test can look at PROGPTR afterwards and sees what the latest source
// left. The last two tests cover the other side of this: INITIALIZE has to wipe that state, or a
// second compile could differ from the first.
const std::string HEADER1 = "\nQuorix V1.4 Source listing     test.pas               Page    1\n\n\n";

std::string name_of(const ALPHA& a) { return std::string(a.begin(), a.end()); }

TEST(Driver, EmptySource) {
    // A premature end makes the compile fail without being counted: the closing lines still say 0
    // errors.
    CompileResult r = compile_source("");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err,
              "Compilation of test.pas\n\nPremature end of source file\n"
              "Compilation errors test.pas\n Quorix Compilation :    0 errors \n");
    EXPECT_EQ(r.lst, HEADER1 + "\nPremature end of source file\n\n Quorix Compilation :    0 errors \n");
    EXPECT_EQ(r.obp, "P1010000\nP1010000\n");
}

TEST(Driver, Headings) {
    struct Case {
        std::string source;
        bool ok;
        std::string name;
    };
    // Names are lower-cased and cut or blank-filled to eight characters: "Demonstration" becomes
    // "demonstr". A missing heading is accepted and, like the rejected 7, leaves eight blanks.
    const Case cases[] = {
        {"program demo(input, output);\nbegin end.\n", true, "demo    "},
        {"PROGRAM Demonstration;\nbegin end.\n", true, "demonstr"},
        {"begin end.\n", true, "        "},
        {"program 7;\nbegin end.\n", false, "        "},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(c.source);
        EXPECT_EQ(r.ok, c.ok) << c.source;
        ASSERT_NE(PROGPTR, nullptr);
        EXPECT_EQ(name_of(PROGPTR->NAME), c.name) << c.source;
        EXPECT_EQ(PROGPTR->KLASS, PROC);
        EXPECT_EQ(PROGPTR->PFDECKIND, DECLARED);
        EXPECT_EQ(PROGPTR->PFNAME, 0);
        EXPECT_EQ(PROGPTR->IDTYPE, nullptr);
        EXPECT_EQ(PROGPTR->NEXT, nullptr);
        EXPECT_TRUE(ends_with(r.obp, c.ok ? "P9\n" : "P1010000\n")) << r.obp;
    }
}

TEST(Driver, NumberAsProgramNameIsError2AndTheBlockGoesOn) {
    CompileResult r = compile_source("program 7;\nbegin end.\n");
    // The error stands at the column after "7": the ";" in column 10.
    const std::string marks = " ****          ^2\n";
    const std::string msg = text40("Syntax: identifier expected");
    // The caret is character 6 + 10 = 16 of its line. The error file numbers lines in five places
    // and indents messages by 11 blanks; the listing uses four places and 13 blanks.
    EXPECT_EQ(r.err, "Compilation of test.pas\n\n    1: program 7;\n" + marks + std::string(11, ' ') +
                         "  2 = " + msg + "\nCompilation errors test.pas\n Quorix Compilation :    1 errors \n");
    EXPECT_EQ(r.lst, HEADER1 + "   1: program 7;\n" + marks + std::string(13, ' ') + "  2 = " + msg +
                         "\n   2: begin end.\n\n Quorix Compilation :    1 errors \n");
}

TEST(Driver, HeadingWithoutSemicolonRunsToThePrematureEnd) {
    // The missing semicolon gets no error number; both lines are listed, and the object text
    // equals that of an empty source.
    CompileResult r = compile_source("program demo\nbegin end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err,
              "Compilation of test.pas\n\nPremature end of source file\n"
              "Compilation errors test.pas\n Quorix Compilation :    0 errors \n");
    EXPECT_EQ(r.lst, HEADER1 + "   1: program demo\n   2: begin end.\n\nPremature end of source file\n"
                               "\n Quorix Compilation :    0 errors \n");
    EXPECT_EQ(r.obp, "P1010000\nP1010000\n");
}

TEST(Driver, NothingAfterTheFinalPeriodIsReadOrListed) {
    CompileResult r = compile_source("begin end. trailing @ text\nnot listed\n");
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.err, "Compilation of test.pas\nNo compilation errors test.pas\n");
    EXPECT_EQ(r.lst, HEADER1 + "   1: begin end. trailing @ text\n\n Quorix Compilation successful\n");
}

TEST(Driver, TabBeforeAnErrorMovesItsCaretEightColumns) {
    // "program" takes columns 1-7, the tab 8-15, "@" 16: both errors stand at 17.
    CompileResult r = compile_source("program\t@;\nbegin end.\n");
    EXPECT_FALSE(r.ok);
    // Both errors share one caret, with a message line for each. Column 17 means 16 blanks after
    // the six characters of " **** ".
    EXPECT_EQ(r.err, "Compilation of test.pas\n\n    1: program\t@;\n **** " + std::string(16, ' ') +
                         "^176,2\n" + std::string(11, ' ') + "176 = " + text40("Illegal character found") +
                         "\n" + std::string(11, ' ') + "  2 = " + text40("Syntax: identifier expected") +
                         "\nCompilation errors test.pas\n Quorix Compilation :    2 errors \n");
    // 17 characters: 6 for the line number, 10 for the text with its tab kept as one character, 1
    // for the line end.
    EXPECT_EQ(r.lst.substr(0, HEADER1.size() + 17), HEADER1 + "   1: program\t@;\n");
}

TEST(Driver, CompilingTwiceGivesIdenticalFiles) {
    const std::string source = "program twice;\n\tx @ y;\nbegin end.\n";
    CompileResult first = compile_source(source);
    CompileResult second = compile_source(source);
    EXPECT_EQ(first.ok, second.ok);
    EXPECT_EQ(first.obp, second.obp);
    EXPECT_EQ(first.lst, second.lst);
    EXPECT_EQ(first.err, second.err);
}

TEST(Driver, InitializeResetsTheState) {
    compile_source("program dirty;\n@ @ @\n");  // leaves errors, lines and records behind
    // These values differ from the starting ones, so anything INITIALIZE fails to reset shows up
    // below.
    ERRINX = 7;
    LC = 300;
    IC = 999;
    ICN = 12;
    DEPTH = 55;
    LEVEL = 9;
    TOP = 9;
    FWPTR = NEWIDENT();
    PFCTTEST = true;
    PRTERR = false;
    DISPLAY[5] = NEWIDENT();
    GATTR.KIND = VARBL;
    INITIALIZE();
    EXPECT_FALSE(ERRFLAG);
    EXPECT_EQ(ERRTOT, 0);
    EXPECT_EQ(ERRINX, 0);
    EXPECT_EQ(LINECOUNT, 0);
    EXPECT_EQ(FWPTR, nullptr);
    EXPECT_TRUE(PRTERR);
    // Frame sizes count from this start: in the expression tests, variables reaching 58 give 58 -
    // 6 = 52 bytes.
    EXPECT_EQ(LC, 6);
    EXPECT_EQ(IC, 0);
    EXPECT_EQ(ICN, 0);
    EXPECT_EQ(CH, ' ');
    EXPECT_EQ(ICH, 32);
    EXPECT_EQ(LISTPAGES, 1);
    EXPECT_EQ(LISTLINES, 57);
    EXPECT_EQ(MXINTIO, 32767);
    EXPECT_EQ(NPROC, 1);
    EXPECT_EQ(LEVEL, 1);
    EXPECT_EQ(TOP, 1);
    EXPECT_EQ(SAVETOP, 1);
    EXPECT_EQ(FILENUMBER, 4);
    EXPECT_EQ(DEPTH, 0);
    EXPECT_FALSE(PFCTTEST);
    EXPECT_EQ(GATTR.KIND, CST);
    EXPECT_EQ(GATTR.TYPTR, nullptr);
    EXPECT_EQ(PROGPTR, nullptr);
    for (int i = 1; i <= DISPLIMIT; ++i) EXPECT_EQ(DISPLAY[size_t(i)], nullptr) << i;
    // Samples the message table: the text of error 2 begins "Syntax: identifier expected".
    EXPECT_EQ(CMPERROR[2][0], 'S');
}

class ConsoleCompiler : public quorix::testing::ProgramFolder {
protected:
    ConsoleCompiler() : ProgramFolder("cquorix8j6") {}
};

// The verdict and the object file are those of the line's first 120
// characters; the console and the listing say that the rest was dropped.
TEST_F(ConsoleCompiler, ALongLineIsCompiledCutAndTold) {
    const std::string kept = "  i := 1;" + std::string(111, ' ');
    const std::string line = kept + " i := i + 100;";
    ASSERT_EQ(line.size(), 134u);
    auto program = [](const std::string& body) {
        return "program cut;\nvar i: integer;\nbegin\n" + body + "\n  writeln(i)\nend.\n";
    };
    write_file(path("long.pas"), program(line));
    write_file(path("kept.pas"), program(kept));
    const std::string note = "Source line 4 cut after 120 characters\n";
    EXPECT_EQ(run("long.pas"), 0);
    EXPECT_EQ(out, "Quorix compiler V8j6\n" + note + "Compile OK\n");
    EXPECT_EQ(run("kept.pas"), 0);
    EXPECT_EQ(out, "Quorix compiler V8j6\nCompile OK\n");
    EXPECT_EQ(read_file(path("long.obp")), read_file(path("kept.obp")));
    EXPECT_NE(read_file(path("long.lst")).find("   4: " + kept + "\n" + note + "   5:"), std::string::npos);
    EXPECT_EQ(read_file(path("long.err")), "Compilation of long.pas\nNo compilation errors long.pas\n");
}

}  // namespace
