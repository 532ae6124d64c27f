// The standard procedures called by CSP, on a machine fixture: arguments
// pushed as the compiler pushes them, the console on files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/console_capture.h"

namespace {

using namespace quorix::interpreter;
using namespace quorix::stackcode;
using quorix::testing::ConsoleCapture;
using quorix::testing::MachineFixture;
using quorix::testing::read_file;
using quorix::testing::run_end_code;

// Cell numbers in M.STORE. The three areas lie 100 cells apart, so a text at TEXT may have up to
// 100 characters before it runs into the variables.
constexpr int32_t OPERAND = 500;  // where the CSP operand byte is put
constexpr int32_t TEXT = 600;     // where a string argument lies
constexpr int32_t VAR = 700;      // variables of the tests

// Runs one standard procedure. PC is set on the operand cell, as if the CSP opcode had just been
// fetched, and CALLSTANDARD moves it past the operand. Arguments must be pushed beforehand, and
// the file procedures work on the file selected last.
void csp(int p) {
    M.STORE[OPERAND] = static_cast<int16_t>(p);
    M.PC = OPERAND;
    CALLSTANDARD();
}

// The choice stays until the next select, which is why many csp calls below do not repeat it.
void select(int file) { M.CURRENTFILE = static_cast<int16_t>(file); }

// One character per cell. The cast to uint8_t keeps characters above 127 from being stored as
// negative numbers.
void put_text(int32_t at, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) M.STORE[at + i] = static_cast<uint8_t>(text[i]);
}

// open FILE for reading (RSET) or writing (REWR) under NAME
void open_file(int file, const std::string& name, int proc) {
    // FILE stays selected afterwards, so a csp(SP_CLOSE) or a write can follow at once. The name
    // is laid down at TEXT and overwrites whatever text was there.
    select(file);
    put_text(TEXT, name);
    PUSH(TEXT);
    PUSH(static_cast<int32_t>(name.size()));
    csp(proc);
}

// For procedures that leave a result on the stack. POP takes it off again, so SP is back where it
// was, and the file stays selected.
int32_t function_result(int file, int proc) {
    select(file);
    csp(proc);
    return POP();
}

// The report goes on with the file name in twenty characters and then the reason.
const std::string REPORT = "\nProgram terminated, fatal file processing error\nFile = ";

// ---------------------------------------------------------------- writing

struct WriteCase {
    const char* item;
    int proc;        // WRI, WRC or WRS
    int32_t value;   // the integer or the character
    // Used by WRS only; the integer and character cases leave it empty and use value.
    std::string text;
    int32_t width;
    std::string expected;
};

class Writing : public ::testing::TestWithParam<WriteCase> {};

// The SP check shows that the procedure removes exactly what was pushed, three words for a string
// and two otherwise, and the PC check that it takes its one operand byte.
TEST_P(Writing, FieldOnTheConsole) {
    const WriteCase& c = GetParam();
    ConsoleCapture console;
    MachineFixture machine;
    select(OUTPUTFILE);
    if (c.proc == SP_WRS) {
        put_text(TEXT, c.text);
        // A string goes on the stack as address, width, length. The length comes last, after the
        // width, and exchanging the two would turn 'abc':5 into a write of five characters in a
        // field of three.
        PUSH(TEXT);
        PUSH(c.width);
        PUSH(static_cast<int32_t>(c.text.size()));
    } else {
        PUSH(c.value);
        PUSH(c.width);
    }
    csp(c.proc);
    EXPECT_EQ(console.output(), c.expected) << c.item;
    EXPECT_EQ(M.SP, STACKTOP) << "arguments popped";
    EXPECT_EQ(M.PC, OPERAND + 1);
}

// The width means different things by type. A number is never cut: 12345:2 writes five digits, and
// a zero or negative width just adds no blanks. A string is cut to its width, so 'abcdef':3 gives
// "abc" and width 0 writes nothing. A character with width 0 is still written.
INSTANTIATE_TEST_SUITE_P(
    Widths, Writing,
    ::testing::Values(WriteCase{"-5 default width", SP_WRI, -5, "", 6, "    -5"},
                      WriteCase{"12345:2 is not cut", SP_WRI, 12345, "", 2, "12345"},
                      WriteCase{"12345:10", SP_WRI, 12345, "", 10, "     12345"},
                      WriteCase{"-32768", SP_WRI, -32768, "", 6, "-32768"},
                      WriteCase{"0:0", SP_WRI, 0, "", 0, "0"},
                      WriteCase{"negative width", SP_WRI, 7, "", -3, "7"},
                      WriteCase{"'abc':5", SP_WRS, 0, "abc", 5, "  abc"},
                      WriteCase{"'abcdef':3 is cut", SP_WRS, 0, "abcdef", 3, "abc"},
                      WriteCase{"'abc' default width", SP_WRS, 0, "abc", 3, "abc"},
                      WriteCase{"'abc':0", SP_WRS, 0, "abc", 0, ""},
                      WriteCase{"'abc':-1", SP_WRS, 0, "abc", -1, ""},
                      WriteCase{"c:3", SP_WRC, 'c', "", 3, "  c"},
                      WriteCase{"c:0", SP_WRC, 'c', "", 0, "c"},
                      WriteCase{"c default width", SP_WRC, 'c', "", 1, "c"}));

TEST(WriteLine, ConsoleEndsWithCrLfDiskWithLf) {
    ConsoleCapture console;
    MachineFixture machine;
    select(OUTPUTFILE);
    PUSH('a');
    PUSH(1);
    csp(SP_WRC);
    csp(SP_WLN);
    EXPECT_EQ(console.output(), "a\r\n");

    open_file(4, "lines.txt", SP_REWR);
    put_text(TEXT, "abc");
    PUSH(TEXT);
    PUSH(5);
    PUSH(3);
    csp(SP_WRS);
    csp(SP_WLN);
    PUSH(42);
    PUSH(3);
    csp(SP_WRI);
    csp(SP_CLOSE);
    EXPECT_EQ(read_file("lines.txt"), "  abc\n 42\n");
    EXPECT_EQ(console.output(), "a\r\n") << "nothing of the file reaches the console";
}

// ---------------------------------------------------------------- reading

// Reads one item on INPUT: 'i' RDI, 'c' RDC, 'l' RDL; integers and
// characters are collected in order.
std::vector<int32_t> read_items(const std::string& items) {
    std::vector<int32_t> got;
    select(INPUTFILE);
    for (char item : items) {
        // RDL takes no address and gives no value, so it adds nothing to the result; its effect
        // shows only in the items after it and in the flags.
        if (item == 'l') {
            csp(SP_RDL);
            continue;
        }
        // Without this preset, a read that stored nothing would go unnoticed, since the value of
        // the read before it would still be there.
        put_word_at(VAR, 999);  // a value that no read gives
        PUSH(VAR);
        csp(item == 'i' ? SP_RDI : SP_RDC);
        // RDI stores a whole word but RDC only one cell, so a character must be read back as a
        // cell. Read as a word, it would take in the neighbouring cell too.
        got.push_back(item == 'i' ? word_at(VAR) : M.STORE[VAR]);
    }
    return got;
}

struct ReadCase {
    const char* what;
    std::string input;
    std::string items;
    std::vector<int32_t> expected;
    // Both are compared after the last item. A case that ends just after a CR expects eoln true,
    // and one more read or readln changes that.
    bool eof, eoln;  // INPUT's flags afterwards
};

class ConsoleReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ConsoleReading, ValuesAndFlags) {
    const ReadCase& c = GetParam();
    ConsoleCapture console(c.input);
    MachineFixture machine;
    EXPECT_EQ(read_items(c.items), c.expected) << c.what;
    EXPECT_EQ(FILETABLE[INPUTFILE]->EOFFLAG, c.eof) << c.what;
    EXPECT_EQ(FILETABLE[INPUTFILE]->EOLNFLAG, c.eoln) << c.what;
    EXPECT_EQ(M.SP, STACKTOP);
}

INSTANTIATE_TEST_SUITE_P(
    Input, ConsoleReading,
    ::testing::Values(
        // the readln takes nothing more: the next character is X
        ReadCase{"12 34 CR, read a, b, readln", "12 34\rX", "iilc", {12, 34, 'X'}, false, false},
        ReadCase{"read(i) at end of line reads nothing", "\r5", "cic", {' ', 0, '5'}, false, false},
        ReadCase{"40000 wraps", "40000\r", "i", {-25536}, false, true},
        ReadCase{"no sign: the minus ends the number", "-5\r", "ic", {0, '5'}, false, false},
        ReadCase{"blanks before, a letter after", "  7x8\r", "ic", {7, '8'}, false, false},
        ReadCase{"CR alone reads 0", "\r", "i", {0}, false, true},
        // input from a pipe or a file: LF and CR LF end a line as CR does
        ReadCase{"12 34 LF, read a, b, readln", "12 34\nX", "iilc", {12, 34, 'X'}, false, false},
        ReadCase{"12 34 CR LF, read a, b, readln", "12 34\r\nX", "iilc", {12, 34, 'X'}, false, false},
        ReadCase{"LF reads as a blank", "a\nb", "ccc", {'a', ' ', 'b'}, false, false},
        ReadCase{"CR LF is one line end", "a\r\nb", "ccc", {'a', ' ', 'b'}, false, false},
        ReadCase{"a number a line, LF", "1\n2\n", "ililc", {1, 2, ' '}, true, true},
        ReadCase{"a number a line, CR LF", "1\r\n2\r\n", "ililc", {1, 2, ' '}, true, true},
        ReadCase{"the last LF: end of line, not yet of input", "x\n", "cc", {'x', ' '}, false, true},
        ReadCase{"past the last CR LF", "x\r\n", "ccc", {'x', ' ', ' '}, true, true},
        ReadCase{"readln past the last CR LF", "abc\r\n", "ll", {}, true, true},
        ReadCase{"read(c) at end of input", "", "c", {' '}, true, true},
        ReadCase{"a number at end of input", "7", "i", {7}, true, true},
        ReadCase{"SUB ends the input", "x\x1Ay", "cc", {'x', ' '}, true, true},
        ReadCase{"readln at end of input returns", "", "l", {}, true, true},
        // the second readln takes the end of line that the first one set
        ReadCase{"two readln at end of input", "", "ll", {}, true, false},
        ReadCase{"readln skips to the CR", "abc\rd", "lc", {'d'}, false, false}));

TEST(ConsoleReading, EofAndEolnReportTheFlags) {
    for (const char* input : {"a\r", "a\n", "a\r\n"}) {
        ConsoleCapture console(input);
        MachineFixture machine;
        EXPECT_EQ(function_result(INPUTFILE, SP_EOFTEST), 0) << input;
        EXPECT_EQ(function_result(INPUTFILE, SP_ELN), 0) << input;
        read_items("cc");
        EXPECT_EQ(function_result(INPUTFILE, SP_ELN), 1) << input;
        EXPECT_EQ(function_result(INPUTFILE, SP_EOFTEST), 0) << input;
        read_items("c");  // input exhausted
        select(INPUTFILE);
        csp(SP_EOFTEST);
        EXPECT_EQ(M.STORE[M.SP + 2], 0) << "results are words with a high cell 0";
        EXPECT_EQ(POP(), 1) << input;
    }
}

// KEYBOARD hands on what it reads: CR and SUB are characters like any
// other there, and no flag of it or of INPUT changes.  A line end off a
// terminal reaches it as the CR that Enter gives.
TEST(KeyboardReading, CharactersAreRaw) {
    for (const char* input : {"\r\x1Az12\r7", "\n\x1Az12\r\n7"}) {
        ConsoleCapture console(input);
        MachineFixture machine;
        select(KEYBOARDFILE);
        std::vector<int32_t> got;
        for (int proc : {SP_RDC, SP_RDC, SP_RDC, SP_RDI, SP_RDC, SP_RDC}) {
            put_word_at(VAR, 999);
            PUSH(VAR);
            csp(proc);
            got.push_back(proc == SP_RDI ? word_at(VAR) : M.STORE[VAR]);
        }
        // the line end after 12 ends the number and is taken with it; then
        // the input is exhausted
        EXPECT_EQ(got, (std::vector<int32_t>{13, 26, 'z', 12, '7', 26})) << input;
        for (int file : {INPUTFILE, KEYBOARDFILE}) {
            EXPECT_FALSE(FILETABLE[file]->EOFFLAG) << file;
            EXPECT_FALSE(FILETABLE[file]->EOLNFLAG) << file;
        }
    }
}

TEST(DiskReading, NumberAtTheEndOfALine) {
    ConsoleCapture console;
    MachineFixture machine;
    quorix::testing::write_file("nums.txt", "123\n 45 6\n");
    open_file(5, "nums.txt", SP_RSET);
    PUSH(VAR);
    csp(SP_RDI);
    EXPECT_EQ(word_at(VAR), 123);
    EXPECT_EQ(function_result(5, SP_ELN), 1);
    csp(SP_RDL);
    PUSH(VAR);
    csp(SP_RDI);
    EXPECT_EQ(word_at(VAR), 45);
    PUSH(VAR);
    csp(SP_RDI);
    EXPECT_EQ(word_at(VAR), 6);
    EXPECT_EQ(function_result(5, SP_ELN), 1);
}

// ---------------------------------------------------------------- heap, odd

TEST(Heap, NewTakesFromHpAndReleaseGivesBack) {
    MachineFixture machine(1000);
    const int32_t p = VAR, q = VAR + 2, r = VAR + 4;
    PUSH(p);
    PUSH(6);
    csp(SP_NEW);
    EXPECT_EQ(word_at(p), 1000) << "the first cell after the code";
    EXPECT_EQ(M.HP, 1006);
    PUSH(q);
    PUSH(4);
    csp(SP_NEW);
    EXPECT_EQ(word_at(q), 1006);
    // RST takes the pointer's value, not its address. HP falls back to 1000, which gives up q's
    // cells as well, and the next NEW hands out the same address again.
    PUSH(word_at(p));
    csp(SP_RST);
    EXPECT_EQ(M.HP, 1000);
    PUSH(r);
    PUSH(2);
    csp(SP_NEW);
    EXPECT_EQ(word_at(r), word_at(p));
    EXPECT_EQ(M.SP, STACKTOP);
}

// Odd depends on the lowest bit alone, so negative numbers need no special case: -1 gives 1 and
// -32768 gives 0. 257 has a 1 in both of its cells, and the result must still be a plain 1 with a
// high cell of 0.
TEST(Odd, BitZeroOfTheLowCell) {
    MachineFixture machine;
    const std::vector<std::pair<int32_t, int32_t>> cases = {
        {3, 1}, {4, 0}, {0, 0}, {-1, 1}, {-2, 0}, {-32768, 0}, {32767, 1}, {257, 1}};
    for (auto [value, odd] : cases) {
        PUSH(value);
        csp(SP_ODD);
        EXPECT_EQ(M.STORE[M.SP + 2], 0) << value;
        EXPECT_EQ(POP(), odd) << value;
    }
}

// ---------------------------------------------------------------- files

TEST(Status, OpenIsZeroClosedIsOne) {
    // A slot that was never opened counts as closed, while the three console slots are open from
    // the start.
    ConsoleCapture console;
    MachineFixture machine;
    EXPECT_EQ(function_result(4, SP_STATE), 1) << "never opened";
    for (int console_slot : {INPUTFILE, OUTPUTFILE, KEYBOARDFILE})
        EXPECT_EQ(function_result(console_slot, SP_STATE), 0) << console_slot;
    open_file(4, "s.txt", SP_REWR);
    EXPECT_EQ(function_result(4, SP_STATE), 0);
    csp(SP_CLOSE);
    EXPECT_EQ(function_result(4, SP_STATE), 1);
}

// The name is cut to 20 characters; the host file is what remains without
// its trailing blanks.
TEST(ResetRewrite, NameIsCutToTwentyCharactersWithoutTrailingBlanks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"a.txt", "a.txt"},
        {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqrst"},
        {"ab.txt" + std::string(14, ' ') + "zz", "ab.txt"},
    };
    for (const auto& [name, host] : cases) {
        ConsoleCapture console;
        MachineFixture machine;
        open_file(4, name, SP_REWR);
        csp(SP_CLOSE);
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::directory_iterator(machine.dir()))
            made.push_back(e.path().filename().string());
        EXPECT_EQ(made, std::vector<std::string>{host}) << name;
        open_file(5, name, SP_RSET);
        EXPECT_EQ(function_result(5, SP_EOFTEST), 1) << name << ": the empty file just made";
    }
}

// The failure comes up as an exception the caller has to catch, not as the printed report and end
// code that EndTests checks.
TEST(ResetRewrite, MissingFileIsAHostError) {
    ConsoleCapture console;
    MachineFixture machine;
    EXPECT_THROW(open_file(4, "none.txt", SP_RSET), quorix::context::IoError);
}

TEST(ResetRewrite, ConsoleSlotsStayOnTheConsole) {
    ConsoleCapture console("k");
    MachineFixture machine;
    open_file(INPUTFILE, "none.txt", SP_RSET);  // no host file of that name is looked for
    open_file(OUTPUTFILE, "out.txt", SP_REWR);
    // The name starts at element 1 of NAME, so element 0 is left out of the comparison. The slot
    // keeps its own name and does not take over "none.txt".
    EXPECT_EQ(std::string(FILETABLE[INPUTFILE]->NAME.begin() + 1, FILETABLE[INPUTFILE]->NAME.end()),
              "INPUT               ");
    EXPECT_EQ(read_items("c"), std::vector<int32_t>{'k'});
    select(OUTPUTFILE);
    PUSH('w');
    PUSH(1);
    csp(SP_WRC);
    EXPECT_EQ(console.output(), "w");
    // REWR on the OUTPUT slot must not have created out.txt either.
    EXPECT_TRUE(std::filesystem::is_empty(machine.dir()));
}

struct MisuseCase {
    const char* what;
    int proc;           // EOF or ELN
    // 0 can stand for "never opened" because neither SP_RSET nor SP_REWR has that number.
    int opened_with;    // REWR, RSET, or 0 for never opened
    bool closed_after;
    std::string reason;
};

class EndTests : public ::testing::TestWithParam<MisuseCase> {};

TEST_P(EndTests, OnAnOutputOrClosedFileEndTheRun) {
    const MisuseCase& c = GetParam();
    ConsoleCapture console;
    MachineFixture machine;
    quorix::testing::write_file("f.txt", "x\n");
    if (c.opened_with != 0) open_file(4, "f.txt", c.opened_with);
    if (c.closed_after) csp(SP_CLOSE);
    EXPECT_EQ(run_end_code([&] { function_result(4, c.proc); }), 1) << c.what;
    EXPECT_EQ(console.output(), REPORT + (c.opened_with ? "f.txt               " : std::string(20, ' ')) +
                                    " reason =" + c.reason + "\n")
        << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, EndTests,
    ::testing::Values(MisuseCase{"eof after rewrite", SP_EOFTEST, SP_REWR, false, " not input file"},
                      MisuseCase{"eoln after rewrite", SP_ELN, SP_REWR, false, " not input file"},
                      MisuseCase{"eof of a closed output file: direction first", SP_EOFTEST, SP_REWR,
                                 true, " not input file"},
                      MisuseCase{"eof of a closed input file", SP_EOFTEST, SP_RSET, true,
                                 " not opened or fatal error"},
                      MisuseCase{"eoln of a never opened file", SP_ELN, 0, false,
                                 " not opened or fatal error"}));

// ---------------------------------------------------------------- halt

TEST(Halt, WritesOnlyInDebugMode) {
    // Console and machine are built anew for each mode, so the second pass starts with RUNNING and
    // the output untouched by the first. The stop itself does not depend on the mode.
    for (bool debug : {false, true}) {
        ConsoleCapture console;
        MachineFixture machine;
        M.DEBUGMODE = debug;
        csp(SP_STP);
        EXPECT_FALSE(M.RUNNING);
        EXPECT_EQ(console.output(), debug ? "Quorix stopped\n" : "");
    }
}

// The operand is still consumed, so PC moves on, but nothing is popped: the 1234 pushed before
// must come back unchanged.
TEST(CallStandard, NumberBeyondSixteenDoesNothing) {
    ConsoleCapture console;
    MachineFixture machine;
    PUSH(1234);
    csp(17);
    EXPECT_EQ(M.PC, OPERAND + 1);
    EXPECT_EQ(POP(), 1234);
    EXPECT_EQ(console.output(), "");
}

}  // namespace
