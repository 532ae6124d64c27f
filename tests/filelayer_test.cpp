// The file layer: disk slots buffered a line at a time, the console slots,
// and the fatal file error report.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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
using quorix::testing::write_file;

// Common head of the fatal report. The tests append the slot's 20-character name, " reason =", the
// reason and a newline, and compare the whole text, so blanks inside or at the end of a reason
// count.
const std::string REPORT = "\nProgram terminated, fatal file processing error\nFile = ";

// Fills NAME with blanks up to the 20 characters of a slot's name; "ab.txt" gets 14 of them. The
// host files carry these blanks too, which is why the tests pass padded names to write_file and
// read_file. NAME must not exceed 20 characters: the unsigned subtraction would wrap to a huge
// count.
std::string padded(const std::string& name) { return name + std::string(20 - name.size(), ' '); }

// Slot 4 opened on NAME, for reading or for writing, and made current.
FILERECORD& open_slot(const std::string& name, bool output, int slot = 4) {
    FILERECORD& file = *FILETABLE[slot];
    // Clears what an earlier name left behind. The name starts at cell 1; cell 0 is not part of
    // it.
    file.NAME.fill(' ');
    for (size_t i = 0; i < name.size(); ++i) file.NAME[i + 1] = static_cast<uint8_t>(name[i]);
    // Must be set before OPENFILE, which opens for reading or writing according to it.
    file.ISOUTPUT = output ? 1 : 0;
    // READCHAR and WRITECHAR take no file argument and work on the current slot, so tests can call
    // them right after this helper.
    M.CURRENTFILE = static_cast<int16_t>(slot);
    OPENFILE(file);
    return file;
}

// Leaves the line pending: nothing reaches the host file until WRITELNFILE or CLOSEFILE. TEXT and
// what is already pending must stay within 131 characters, or the run ends here, outside
// run_end_code.
void write_text(FILERECORD& file, const std::string& text) {
    for (char c : text) WRITEFILECHAR(file, static_cast<uint8_t>(c));
}

// Gives each test a console capture and a machine of its own, so that slots, current file and
// console output start anew.
class FileLayer : public ::testing::Test {
protected:
    ConsoleCapture console;
    MachineFixture machine;
};

TEST_F(FileLayer, InitialSlots) {
    const char* names[] = {"", "INPUT", "OUTPUT", "KEYBOARD"};
    for (int slot = 1; slot <= 7; ++slot) {
        const FILERECORD& file = *FILETABLE[slot];
        bool console_slot = slot <= 3;
        EXPECT_EQ(file.STATUS, console_slot ? FileStatus::OPEN : FileStatus::CLOSED) << slot;
        // Cells 1 to 20, compared with the blanks included; slots 4 to 7 start with an all-blank
        // name.
        std::string name(file.NAME.begin() + 1, file.NAME.end());
        EXPECT_EQ(name, padded(console_slot ? names[slot] : "")) << slot;
    }
    for (int slot : {INPUTFILE, KEYBOARDFILE}) {
        EXPECT_FALSE(FILETABLE[slot]->EOFFLAG);
        EXPECT_FALSE(FILETABLE[slot]->EOLNFLAG);
    }
}

TEST_F(FileLayer, LongLineReadsItsFirst131Characters) {
    std::string line;
    for (int i = 0; i < 200; ++i) line.push_back(static_cast<char>('A' + i % 26));
    write_file("long.txt", line + "\nZ\n");
    FILERECORD& file = open_slot("long.txt", false);
    std::string got;
    for (int i = 0; i < 131; ++i) {
        EXPECT_FALSE(file.EOLNFLAG) << i;
        got.push_back(static_cast<char>(READCHAR()));
    }
    EXPECT_EQ(got, line.substr(0, 131));
    EXPECT_TRUE(file.EOLNFLAG);
    EXPECT_EQ(READCHAR(), ' ') << "the line end";
    EXPECT_EQ(READCHAR(), 'Z') << "the other 69 characters were skipped";
}

TEST_F(FileLayer, LineAndEmptyLine) {
    write_file("ab.txt", "AB\n\n");
    FILERECORD& file = open_slot("ab.txt", false);
    struct Step {
        uint8_t ch;
        bool eoln, eof;
    };
    const Step steps[] = {{'A', false, false}, {'B', true, false}, {' ', true, false},
                          {' ', true, true},   {' ', true, true}};
    int n = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(READCHAR(), step.ch) << n;
        EXPECT_EQ(file.EOLNFLAG, step.eoln) << n;
        EXPECT_EQ(file.EOFFLAG, step.eof) << n;
        ++n;
    }
}

// `while not eof(f) do readln(f)` ends once the last line has been read.
TEST_F(FileLayer, EofOnceTheLastLineHasBeenRead) {
    struct Case {
        std::string text;
        int lines;  // readln calls before eof
    };
    const Case cases[] = {{"", 0}, {"a\n", 1}, {"a\nb\n", 2}, {"a\nb", 2}, {"a\n\n", 2}, {"\n", 1}};
    for (const Case& c : cases) {
        write_file("e.txt", c.text);
        FILERECORD& file = open_slot("e.txt", false);
        int lines = 0;
        while (!file.EOFFLAG && lines < 10) {
            READLNFILE(file);
            ++lines;
        }
        EXPECT_EQ(lines, c.lines) << "[" << c.text << "]";
        CLOSEFILE(file);
    }
}

TEST_F(FileLayer, RewrittenFileReadsBack) {
    FILERECORD& out = open_slot("rw.txt", true);
    write_text(out, "first");
    WRITELNFILE(out);
    WRITELNFILE(out);
    write_text(out, "x");
    WRITELNFILE(out);
    CLOSEFILE(out);
    EXPECT_EQ(read_file("rw.txt"), "first\n\nx\n");

    FILERECORD& in = open_slot("rw.txt", false);
    std::string got;
    while (!in.EOFFLAG) got.push_back(static_cast<char>(READCHAR()));
    EXPECT_EQ(got, "first  x ");  // each line end reads as a blank, then the end
}

// The host file is the program's name without the blanks after it; blanks
// before and inside the name are part of it.
TEST_F(FileLayer, HostFileIsTheNameWithoutItsTrailingBlanks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"data.txt", "data.txt"},
        {"numbers.txt   ", "numbers.txt"},
        {"a b.txt", "a b.txt"},
        {"  lead.txt", "  lead.txt"},
        {"twenty.characters.20", "twenty.characters.20"},
    };
    for (const auto& [name, host] : cases) {
        SCOPED_TRACE("[" + name + "]");
        write_file(host, "old\n");
        FILERECORD& in = open_slot(name, false);
        std::string got;
        for (int i = 0; i < 3; ++i) got.push_back(static_cast<char>(READCHAR()));
        EXPECT_EQ(got, "old");
        CLOSEFILE(in);

        FILERECORD& out = open_slot(name, true);
        write_text(out, "new");
        CLOSEFILE(out);
        EXPECT_EQ(read_file(host), "new\n");
        std::vector<std::string> made;
        for (const auto& e : std::filesystem::directory_iterator(machine.dir()))
            made.push_back(e.path().filename().string());
        EXPECT_EQ(made, std::vector<std::string>{host});
        std::filesystem::remove(host);
    }
}

TEST_F(FileLayer, LineOf131CharactersIsWritten) {
    FILERECORD& file = open_slot("w.txt", true);
    write_text(file, std::string(131, 'w'));
    WRITELNFILE(file);
    CLOSEFILE(file);
    EXPECT_EQ(read_file("w.txt"), std::string(131, 'w') + "\n");
}

TEST_F(FileLayer, The132ndCharacterOfALineEndsTheRun) {
    FILERECORD& file = open_slot("w.txt", true);
    write_text(file, std::string(131, 'w'));
    // The line is already full at 131 characters, so only the one call expected to end the run
    // goes through run_end_code.
    EXPECT_EQ(run_end_code([&] { WRITEFILECHAR(file, 'w'); }), 1);
    EXPECT_EQ(console.output(), REPORT + padded("w.txt") + " reason = output line exceeded \n");
}

TEST_F(FileLayer, CloseWritesThePendingLine) {
    FILERECORD& file = open_slot("p.txt", true);
    write_text(file, "abc");
    CLOSEFILE(file);
    EXPECT_EQ(file.STATUS, FileStatus::CLOSED);
    EXPECT_EQ(read_file("p.txt"), "abc\n");
    CLOSEFILE(file);  // already closed: nothing
    EXPECT_EQ(read_file("p.txt"), "abc\n");
}

TEST_F(FileLayer, EachLineReachesTheHostFileAtItsEnd) {
    FILERECORD& file = open_slot("l.txt", true);
    write_text(file, "one");
    WRITELNFILE(file);
    write_text(file, "tw");
    EXPECT_EQ(read_file("l.txt"), "one\n");
}

TEST_F(FileLayer, ClosingTheConsoleSlotsDoesNothing) {
    for (int slot : {INPUTFILE, OUTPUTFILE, KEYBOARDFILE}) {
        M.CURRENTFILE = static_cast<int16_t>(slot);
        CLOSEFILE(*FILETABLE[slot]);
        EXPECT_EQ(FILETABLE[slot]->STATUS, FileStatus::OPEN) << slot;
    }
}

TEST_F(FileLayer, ReopeningAnOutputFileDropsItsPendingLine) {
    FILERECORD& file = open_slot("r.txt", true);
    write_text(file, "kept");
    WRITELNFILE(file);
    write_text(file, "dropped");
    // There is no CLOSEFILE in between, so "dropped" is never written out. FILE stays valid, since
    // it refers to the same slot record.
    open_slot("r.txt", false);  // the same slot, now for reading
    std::string got;
    while (!file.EOFFLAG) got.push_back(static_cast<char>(READCHAR()));
    EXPECT_EQ(got, "kept ");
}

// REASON starts with a blank because the test puts " reason =" directly before it. Actions that
// ignore their argument act on the current slot.
struct MisuseCase {
    const char* what;
    int opened;  // 0 never, 1 for reading, 2 for writing
    std::function<void(FILERECORD&)> action;
    std::string reason;
};

class Misuse : public FileLayer, public ::testing::WithParamInterface<MisuseCase> {};

TEST_P(Misuse, ReportAndExitCodeOne) {
    const MisuseCase& c = GetParam();
    write_file("m.txt", "data\n");
    FILERECORD* file = FILETABLE[4];
    if (c.opened == 1) file = &open_slot("m.txt", false);
    if (c.opened == 2) file = &open_slot("m.txt", true);
    M.CURRENTFILE = 4;
    EXPECT_EQ(run_end_code([&] { c.action(*file); }), 1) << c.what;
    std::string name = c.opened ? padded("m.txt") : padded("");
    EXPECT_EQ(console.output(), REPORT + name + " reason =" + c.reason + "\n") << c.what;
}

// For an open file the reason names the operation that went the wrong way; for a closed one it is
// the same whatever the operation.
INSTANTIATE_TEST_SUITE_P(
    Reasons, Misuse,
    ::testing::Values(
        MisuseCase{"character read from an output file", 2, [](FILERECORD&) { READCHAR(); },
                   " reading character, not opened for input or fatal error"},
        MisuseCase{"line change of an output file", 2, [](FILERECORD& f) { READLNFILE(f); },
                   " reading line, not opened for input or fatal error"},
        MisuseCase{"line end written to an input file", 1, [](FILERECORD& f) { WRITELNFILE(f); },
                   " writing line, not opened for output or fatal error "},
        MisuseCase{"character written to an input file", 1, [](FILERECORD&) { WRITECHAR('x'); },
                   " writing character, not opened for output or fatal error"},
        MisuseCase{"character written to a closed file", 0, [](FILERECORD&) { WRITECHAR('x'); },
                   " not opened or fatal error"},
        MisuseCase{"character read from a closed file", 0, [](FILERECORD&) { READCHAR(); },
                   " not opened or fatal error"},
        MisuseCase{"line change of a closed file", 0, [](FILERECORD& f) { READLNFILE(f); },
                   " not opened or fatal error"},
        MisuseCase{"line end to a closed file", 0, [](FILERECORD& f) { WRITELNFILE(f); },
                   " not opened or fatal error"}));

// Misuse of the console slots reaches no host file: it is reported like the
// same misuse of a disk file.
TEST_F(FileLayer, ConsoleSlotMisuseIsReported) {
    struct Case {
        int slot;
        std::function<void()> action;
        std::string report;
    };
    const Case cases[] = {
        {OUTPUTFILE, [] { READCHAR(); },
         padded("OUTPUT") + " reason = reading character, not opened for input or fatal error"},
        {OUTPUTFILE, [] { READLNFILE(*FILETABLE[OUTPUTFILE]); },
         padded("OUTPUT") + " reason = reading line, not opened for input or fatal error"},
        {INPUTFILE, [] { WRITECHAR('x'); },
         padded("INPUT") + " reason = writing character, not opened for output or fatal error"},
        {KEYBOARDFILE, [] { WRITELNFILE(*FILETABLE[KEYBOARDFILE]); },
         padded("KEYBOARD") + " reason = writing line, not opened for output or fatal error "},
    };
    for (const Case& c : cases) {
        // A capture for each case, so that its report is compared without those of the cases
        // before.
        ConsoleCapture own;
        M.CURRENTFILE = static_cast<int16_t>(c.slot);
        EXPECT_EQ(run_end_code(c.action), 1) << c.report;
        EXPECT_EQ(own.output(), REPORT + c.report + "\n");
    }
}

TEST_F(FileLayer, ConsoleSlotsAreNeverOpenedOnAHostFile) {
    for (int slot : {INPUTFILE, OUTPUTFILE, KEYBOARDFILE}) {
        FILERECORD& file = *FILETABLE[slot];
        M.CURRENTFILE = static_cast<int16_t>(slot);
        OPENFILE(file);
        EXPECT_EQ(file.STATUS, FileStatus::OPEN);
    }
    EXPECT_TRUE(std::filesystem::is_empty(machine.dir())) << "no host file was made";
}

TEST_F(FileLayer, KeyboardLineChangeSkipsToTheConsoleCr) {
    // The line change consumes 'a', 'b' and the CR, which leaves 'c' as the next character.
    ConsoleCapture own("ab\rc");
    M.CURRENTFILE = KEYBOARDFILE;
    READLNFILE(*FILETABLE[KEYBOARDFILE]);
    EXPECT_EQ(READCHAR(), 'c');
    EXPECT_EQ(READCHAR(), CONSOLE_SUB) << "exhausted input reads as SUB";
}

TEST_F(FileLayer, FileNumberOutsideTheTable) {
    // The slots run from 1 to 7, so 0 and 8 lie just outside. No slot supplies a name here, and
    // the report shows 20 blanks.
    for (int16_t number : {0, 8, -1, 300}) {
        ConsoleCapture own;
        M.CURRENTFILE = number;
        EXPECT_EQ(run_end_code([] { WRITECHAR('x'); }), 1) << number;
        EXPECT_EQ(own.output(), REPORT + padded("") + " reason = not opened or fatal error\n") << number;
    }
}

TEST_F(FileLayer, NameWithNulFailsToOpen) {
    // Filled in by hand because open_slot would call OPENFILE outside run_end_code.
    FILERECORD& file = *FILETABLE[5];
    file.NAME.fill(' ');
    file.NAME[1] = 'a';
    file.NAME[2] = 0;
    file.NAME[3] = 'b';
    file.ISOUTPUT = 1;
    M.CURRENTFILE = 5;
    EXPECT_EQ(run_end_code([&] { OPENFILE(file); }), 1);
    EXPECT_NE(console.output().find(" reason = not opened or fatal error"), std::string::npos);
    // A name cut at the NUL, as a C string is, would have created a file "a".
    EXPECT_TRUE(std::filesystem::is_empty(machine.dir())) << "no shorter name was opened";
}

// A failure of the host surfaces as an exception, not as the fatal report with exit code 1.
TEST_F(FileLayer, HostFailureIsAnIoError) {
    EXPECT_THROW(open_slot("nodir/x.txt", true), quorix::context::IoError);
    EXPECT_THROW(open_slot("missing.txt", false), quorix::context::IoError);
}

TEST_F(FileLayer, ConsoleOutputIsTheCharacterItself) {
    M.CURRENTFILE = OUTPUTFILE;
    for (uint8_t ch : {uint8_t('a'), uint8_t(13), uint8_t(0), uint8_t(255)}) WRITECHAR(ch);
    // The explicit length 4 keeps the NUL and the byte after it; without it the string would stop
    // after "a\r".
    EXPECT_EQ(console.output(), std::string("a\r\0\xFF", 4));
}

}  // namespace
