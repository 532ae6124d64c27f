// The debugger: its hexadecimal reader and writer, and whole dialogues with
// cquorixint in debug mode, compared byte for byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "interpreter/debugger.h"
#include "tests/console_capture.h"

namespace {

using namespace quorix::interpreter;
using quorix::testing::ConsoleCapture;
using quorix::testing::MachineFixture;

// ---------------------------------------------------------------- hex

int16_t parse(const std::string& text) {
    HexText buffer;
    // The text lies in a field of blanks and the count passed is one more than its length, so for
    // "7cff" five positions count, the last a blank. The text must be shorter than the buffer, as
    // nothing here checks it.
    buffer.fill(' ');
    for (size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<uint8_t>(text[i]);
    return PARSEHEX(buffer, static_cast<int32_t>(text.size()) + 1);
}

TEST(ParseHex, Table) {
    // Leading blanks are passed over and reading ends at the first character that is no hex digit:
    // 12G4 gives 0x12 and $12 gives 0. The result has 16 bits with a sign, so FFFF is -1, and
    // 10000 keeps only its low 16 bits, which are 0.
    const std::vector<std::pair<std::string, int16_t>> cases = {
        {"7cff", 0x7CFF}, {"7CFF", 0x7CFF}, {"FFFF", -1},    {"12G4", 0x12},
        {"    ", 0},      {"", 0},          {"  1f", 0x1F},  {"8000", -32768},
        {"10000", 0},     {"$12", 0},       {"0", 0},        {"aB9", 0xAB9},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse(text), value) << "[" << text << "]";
}

TEST(WriteHexByte, Table) {
    // Values outside 0..255 are not cut to a byte. 300 is 18 * 16 + 12, and the digit 18 becomes
    // the letter eight places after A, hence IC. A negative value is written as a minus sign and
    // then the digits of its magnitude.
    const std::vector<std::pair<int32_t, std::string>> cases = {
        {0, "00"}, {10, "0A"}, {255, "FF"}, {171, "AB"}, {300, "IC"}, {-1, "-01"}, {-300, "-IC"}};
    for (const auto& [value, text] : cases) {
        ConsoleCapture console;
        WRITEHEXBYTE(value);
        EXPECT_EQ(console.output(), text) << value;
    }
}

TEST(ReadHex, AnswerLines) {
    const std::string long_line = std::string(79, ' ') + "1F";  // only 80 characters count
    ConsoleCapture console("7cff\n\n" + long_line + "\n12\r\n5");
    EXPECT_EQ(READHEX(), 0x7CFF);
    EXPECT_EQ(READHEX(), 0) << "an empty answer";
    EXPECT_EQ(READHEX(), 1) << "cut at 80 characters, the rest of the line dropped";
    EXPECT_EQ(READHEX(), 0x12) << "CR LF ends a line too";
    EXPECT_EQ(READHEX(), 5) << "a last line without its line end";
}

// Answer lines and a running program's reads share standard input.  Off a
// terminal a line ends at LF, CR LF or CR, and the program reads each of
// them as one CR: the LF of a CR LF is dropped when it comes, whoever reads
// next.
TEST(ConsoleInput, LineEndsOffATerminal) {
    struct Case {
        std::string input;
        std::string reads;     // 'l' an answer line, 'c' one character
        std::string expected;  // a line in brackets, "-" for none; -1 as "$"
    };
    const Case cases[] = {
        {"a\rb\r\nc\n\r\nn\r\n\n5\r\n", "llllllcccl", "[a][b][c][][n][]5\r$-"},
        {"n\r\nx\r\r\n", "lcccc", "[n]x\r\r$"},
        {"5\r\nn\r\n", "ccll", "5\r[n]-"},
        {"x\n\ny\n", "cccll", "x\r\r[y]-"},
        {"ab", "ll", "[ab]-"},
    };
    for (const Case& c : cases) {
        ConsoleCapture console(c.input);
        std::string got, line;
        for (char read : c.reads) {
            if (read == 'l') {
                got += console_getline(line) ? "[" + line + "]" : "-";
            } else {
                int ch = console_get();
                got += ch < 0 ? '$' : static_cast<char>(ch);
            }
        }
        EXPECT_EQ(got, c.expected) << c.input;
    }
}

// ---------------------------------------------------------------- in process

std::string stop(const std::string& pc) { return "\nPC    = " + pc + "\nQ-Debug > "; }

TEST(Debugger, ExhaustedInputEndsTheRunAsAfterX) {
    // With no input given, the first prompt already meets the end of the input: one stop is
    // written, then RUNNING is cleared.
    ConsoleCapture console;
    MachineFixture machine;
    M.DEBUGMODE = true;
    DEBUGGER();
    EXPECT_FALSE(M.RUNNING);
    EXPECT_EQ(console.output(), stop("7CFC"));
}

TEST(Debugger, ProcedureTableGoesOnFromTheLastListing) {
    ConsoleCapture console("t\nT\nx\n");
    MachineFixture machine;
    // TOFFSET lives outside M and goes on counting from one listing to the next, so it is set to 0
    // for the offsets below to hold whatever ran before.
    TOFFSET = 0;
    M.PROCCOUNT = 2;
    M.PROCBUFFER[0].PROCADDRESS = 0x0123;
    M.PROCBUFFER[1].PROCADDRESS = 0x7A05;
    const std::string names[] = {"main    ", "second  "};
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 8; ++k) M.PROCBUFFER[i].PROCNAME[k] = static_cast<uint8_t>(names[i][k]);
    DEBUGGER();
    // An entry takes two address bytes, written low byte first: 0x0123 appears as 23 01. The
    // second listing repeats the entries and their numbers; only the offsets in front go on, from
    // 0004.
    const std::string first = "0000: 23 01 , number =  0 , name = main    \n"
                              "0002: 05 7A , number =  1 , name = second  \n";
    const std::string second = "0004: 23 01 , number =  0 , name = main    \n"
                               "0006: 05 7A , number =  1 , name = second  \n";
    EXPECT_EQ(console.output(), stop("7CFC") + first + stop("7CFC") + second + stop("7CFC"));
    EXPECT_EQ(TOFFSET, 8);
    EXPECT_FALSE(M.RUNNING);
}

TEST(Debugger, CommandsChangeTheMachine) {
    // The value is asked for even when the address is then refused, so each i takes two lines.
    // ffff reads as -1, another address outside the store. Breakpoint numbers 0 and 9 are asked
    // for again until 8 fits, and G comes last because it ends the dialogue.
    ConsoleCapture console("i\n7cff\n42\ni\n0\n1\ni\nffff\n1\nb\ns\n1234\n0\n9\n8\nG\n");
    MachineFixture machine;
    M.DEBUGMODE = true;
    M.STORE[0] = 99;
    DEBUGGER();
    EXPECT_EQ(M.STORE[31999], 0x42);
    EXPECT_EQ(M.STORE[0], 99) << "address 0 is out of range";
    EXPECT_EQ(M.BREAKPOINTS[8], 0x1234);
    EXPECT_TRUE(M.BREAKACTIVE);
    EXPECT_FALSE(M.DEBUGMODE) << "G leaves debug mode";
    EXPECT_TRUE(M.RUNNING);
}

// ---------------------------------------------------------------- whole runs

// i := 7; bump; writeln(i:2) with bump adding 1: it writes " 8".
const char* const TINY = "program tiny;\n"
                         "var i: integer;\n"
                         "procedure bump;\n"
                         "begin\n"
                         "  i := i + 1\n"
                         "end;\n"
                         "begin\n"
                         "  i := 7;\n"
                         "  bump;\n"
                         "  writeln(i:2)\n"
                         "end.\n";

// Each test gets its own directory with a freshly compiled tiny.obp. The decoded code is kept as
// well, so that expected addresses and bytes can be taken from it.
class DebugRun : public ::testing::Test {
protected:
    void SetUp() override {
        auto compiled = quorix::testing::compile_source(TINY, "tiny.pas");
        ASSERT_TRUE(compiled.ok) << compiled.err;
        code = quorix::testing::decode_object(compiled.obp);
        quorix::testing::write_file(dir + "/tiny.obp", compiled.obp);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    int run(const std::string& input, std::string& output) {
        return quorix::testing::run_command(
            "cd '" + dir + "' && '" + quorix::testing::program("cquorixint") + "' tiny.obp debug", input,
            output);
    }

    // Gives four digits from the low 16 bits; higher bits are dropped. The shifts bind tighter
    // than the &, so 0x7CFC gives the digits 7, 12, 15 and 12.
    static std::string hex4(size_t v) {
        const char* digits = "0123456789ABCDEF";
        return {digits[v >> 12 & 15], digits[v >> 8 & 15], digits[v >> 4 & 15], digits[v & 15]};
    }
    static std::string hex2(int v) { return hex4(size_t(v)).substr(2); }

    std::string dir = quorix::testing::temp_dir();
    quorix::testing::ObjectCode code;
    const std::string loaded = "Program tiny     Loaded \n";
};

const std::string HELP =
    "\nAvailable debug commands :\n\n"
    "  B = Breakpoint commands\n  C = Show stack contents\n  D = Display store\n"
    "  E = Show stack contents\n  G = Continue without debugger\n  H = Show heappointer\n"
    "  I = Insert in store\n  M = Show markpointer\n  N = Next instruction executed\n"
    "  P = Show programcounter\n  S = Show stackpointer\n  T = Show procedure table\n"
    "  X = Exit interpreter\n";

const std::string BREAKHELP =
    "\nAvailable Break commands :\n\n"
    "  C = Clear all breakpoints\n  D = Show  all breakpoints\n  S = Set breakpoint\n\n";

// Slots count from 1, so the default slot 0 matches none and all eight lines say clear.
std::string breakpoints(int slot = 0, const std::string& address = "") {
    std::string out = "\n";
    for (int i = 1; i <= 8; ++i)
        out += "Breakpoint " + std::to_string(i) + " = " + (i == slot ? address : "clear") + "\n";
    return out;
}

const std::string BREAK = "Break subcommand > ";

TEST_F(DebugRun, EveryCommandOfOneDialogue) {
    ASSERT_EQ(code.start.at(0), 10u) << "main follows bump's 10 bytes";
    const std::string heap = hex4(code.code.size());
    // The input is not echoed, so in the expected text a prompt is followed directly by the
    // command's output or by the next prompt.
    const std::string input =
        "s\np\nh\nm\nc\n"
        "d\n10\n0f\nd\n0\n0\n"
        "i\n7d00\n5\ni\n7cff\n42\nd\n7cfe\n7d01\ni\n7CFF\nbd\n"
        "t\ne\n?\nz\n\n"
        "b\n?\nd\nb\ns\n7cfd\n9\n0\n3\nB\nD\n"
        "n\n"      // MST0 runs; the debugger opens at 7CFD for debug mode ...
        "P\n"
        "n\n"      // ... and once more for breakpoint 3
        "b\nc\nb\nd\nm\nc\n"
        "N\n"      // CUP1 0 enters the main program
        "x\n";
    std::string expected = loaded;
    expected += stop("7CFC") + "Stack = 7CFB";
    expected += stop("7CFC") + "PC    = 7CFC";
    expected += stop("7CFC") + "Heap  = " + heap;
    expected += stop("7CFC") + "Markp = 7CFB";
    expected += stop("7CFC") + "Stack contents :\n";
    for (int a = 0x7CF5; a <= 0x7D09; ++a) {
        std::string cell = a <= 0x7CFB ? "00" : a <= 0x7D00 ? hex2(std::vector<int>{0x30, 0xBE, 0, 0xBD, 0x0B}[a - 0x7CFC]) : "??";
        expected += hex4(size_t(a)) + " = " + cell + (a == 0x7CFB ? "   <---- stackpointer" : "") + "\n";
    }
    // The start 10 lies above the end 0f, so no cell is listed.
    expected += stop("7CFC") + "Start = End   = ";
    expected += stop("7CFC") + "Start = End   = 0000 = " + hex2(code.code[0]) +
                "   <---- marksave pointer\n";  // MS is 0 at the start
    expected += stop("7CFC") + "Address = Value = Address out of range\n";
    expected += stop("7CFC") + "Address = Value = ";
    expected += stop("7CFC") + "Start = End   = 7CFE = 00\n7CFF = 42\n7D00 = 0B\n7D01 = ??\n";
    // Puts BD back in place of the 42, which the later stack listing relies on.
    expected += stop("7CFC") + "Address = Value = ";
    expected += stop("7CFC") + "0000: 0A 00 , number =  0 , name = tiny    \n"
                               "0002: 00 00 , number =  1 , name = bump    \n";
    expected += stop("7CFC");  // e
    expected += stop("7CFC") + HELP;
    expected += stop("7CFC");  // z
    expected += stop("7CFC");  // an empty line
    expected += stop("7CFC") + BREAK + BREAKHELP + BREAK + breakpoints();
    // 9 and 0 are no breakpoint numbers, so the question comes three times before 3 is taken.
    expected += stop("7CFC") + BREAK + "Address of breakpoint = " + "Breakpoint number = " +
                "Breakpoint number = " + "Breakpoint number = ";
    expected += stop("7CFC") + BREAK + breakpoints(3, "7CFD");
    expected += stop("7CFC");  // n
    expected += stop("7CFD") + "PC    = 7CFD";
    expected += stop("7CFD");  // n
    expected += "Breakpoint  3\n";
    expected += stop("7CFD") + BREAK;
    expected += stop("7CFD") + BREAK + breakpoints();
    expected += stop("7CFD") + "Markp = 7CFB";
    // after MST0: SP 7CF5; static and dynamic link 7CFB in 7CFB..7CF8; MP
    // and MS both 7CFB, where the markpointer is named first
    expected += stop("7CFD") + "Stack contents :\n";
    // The list starts at 7CF8 and holds each link low byte first, so the link 7CFB appears as FB
    // 7C. The five bytes from 7CFC are unchanged.
    const std::vector<int> frame = {0xFB, 0x7C, 0xFB, 0x7C, 0x30, 0xBE, 0, 0xBD, 0x0B};
    for (int a = 0x7CEF; a <= 0x7D03; ++a) {
        std::string cell = a < 0x7CF8 ? "00" : a <= 0x7D00 ? hex2(frame[size_t(a - 0x7CF8)]) : "??";
        std::string marker = a == 0x7CF5 ? "   <---- stackpointer" : a == 0x7CFB ? "   <---- markpointer" : "";
        expected += hex4(size_t(a)) + " = " + cell + marker + "\n";
    }
    expected += stop("7CFD");  // N
    expected += stop("000A");  // x: the ENT runs, then the run ends
    std::string output;
    EXPECT_EQ(run(input, output), 0);
    EXPECT_EQ(output, expected);
}

TEST_F(DebugRun, GoRunsToTheEndWithoutStopping) {
    std::string output;
    EXPECT_EQ(run("g\n", output), 0);
    EXPECT_EQ(output, loaded + stop("7CFC") + " 8\r\n") << "no line of STP outside debug mode";
}

// G leaves debug mode but the breakpoint stays set, so the program writes its 8 and the debugger
// opens again at 7CFF. The n then executes the final stop, which writes its line here because
// debug mode is on again.
TEST_F(DebugRun, BreakpointOnTheFinalStop) {
    std::string output;
    EXPECT_EQ(run("b\ns\n7cff\n1\ng\nn\n", output), 0);
    EXPECT_EQ(output, loaded + stop("7CFC") + BREAK + "Address of breakpoint = Breakpoint number = " +
                          stop("7CFC") + " 8\r\nBreakpoint  1\n" + stop("7CFF") + "Quorix stopped\n");
}

// cquorixint in debug mode with its standard input on a pipe that the test
// holds open, as a program driving the debugger line by line would.
class PipedRun {
public:
    PipedRun(const std::string& object, const std::string& out) : out_(out) {
        std::signal(SIGPIPE, SIG_IGN);  // a child that died early fails the test, not the run
        int fds[2];
        if (::pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, fds[1]);
        std::string path = quorix::testing::program("cquorixint");
        char* argv[] = {path.data(), const_cast<char*>(object.c_str()), const_cast<char*>("debug"), nullptr};
        if (::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[0]);
        to_child_ = fds[1];
    }
    ~PipedRun() { finish(); }
    bool started() const { return pid_ > 0; }
    void send(const std::string& text) { (void)!::write(to_child_, text.data(), text.size()); }
    // The output once it holds SIZE bytes, or what there is after a minute.
    std::string output_of_size(size_t size) const {
        auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::string text = quorix::testing::read_file(out_);
        while (text.size() < size && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            text = quorix::testing::read_file(out_);
        }
        return text;
    }
    // Closes the pipe and answers the exit code.
    int finish() {
        if (to_child_ >= 0) ::close(to_child_);
        to_child_ = -1;
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    std::string out_;
    pid_t pid_ = -1;
    int to_child_ = -1;
};

TEST_F(DebugRun, AnswerEndedByCrAloneIsActedOnAtOnce) {
    PipedRun run(dir + "/tiny.obp", dir + "/out");
    ASSERT_TRUE(run.started());
    run.send("p\r");
    const std::string answered = loaded + stop("7CFC") + "PC    = 7CFC" + stop("7CFC");
    EXPECT_EQ(run.output_of_size(answered.size()), answered) << "P answered before any other byte came";
    run.send("\nx\r");  // the LF completes the CR LF and is no empty answer
    EXPECT_EQ(run.finish(), 0);
    EXPECT_EQ(quorix::testing::read_file(dir + "/out"), answered);
}

TEST_F(DebugRun, ExhaustedInputEndsTheRun) {
    // The input runs out at the main prompt, at a repeated question and between two answers. Each
    // time the run ends at that point with status 0; a question that kept repeating would never
    // return.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", stop("7CFC")},
        {"b\ns\n7cfd\n9\n",
         stop("7CFC") + BREAK + "Address of breakpoint = Breakpoint number = Breakpoint number = "},
        {"d\n0\n", stop("7CFC") + "Start = End   = "},
    };
    for (const auto& [input, dialogue] : cases) {
        std::string output;
        EXPECT_EQ(run(input, output), 0) << input;
        EXPECT_EQ(output, loaded + dialogue) << input;
    }
}

}  // namespace
