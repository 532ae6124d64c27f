// Compiled programs run from start to end by cquorixint.  Every
// tests/programs/run/NAME.pas is compiled by cquorix8j6 and run; its output
// must equal NAME.out where that stands beside it (a rule of this system
// that differs on purpose, worked out by hand), and otherwise what the same
// source prints when Free Pascal compiles it in its Turbo Pascal mode.  The
// data files both runs write must be equal too.  NAME.in, when present, is
// the console input, its line ends given to cquorixint as CR, as LF and as
// CR LF, with the same output each time.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport.h"

namespace {

using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

const fs::path CORPUS = fs::path(QUORIX_SOURCE_DIR) / "tests" / "programs" / "run";

std::string in_quotes(const std::string& text) { return "'" + text + "'"; }

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Console line ends of a running program are CR LF; every LF has its CR.
std::string console_lines(const std::string& raw) {
    std::string lf = replaced(raw, "\r\n", "\n");
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), std::count(lf.begin(), lf.end(), '\n'));
    EXPECT_EQ(lf.find('\r'), std::string::npos) << "a CR outside a line end";
    return lf;
}

std::string padded(const std::string& name) { return name + std::string(20 - name.size(), ' '); }

// Compiles SOURCE (a file in DIR) with cquorix8j6; the object file lies beside it.
void compile_quorix(const std::string& dir, const std::string& source) {
    std::string out;
    ASSERT_EQ(run_command("cd " + in_quotes(dir) + " && " + in_quotes(program("cquorix8j6")) + " " + source, "", out),
              0)
        << out;
    ASSERT_NE(out.find("Compile OK"), std::string::npos) << out << read_file(dir + "/" + source.substr(0, source.find('.')) + ".err");
}

int run_quorix(const std::string& dir, const std::string& object, const std::string& input, std::string& out) {
    return run_command("cd " + in_quotes(dir) + " && " + in_quotes(program("cquorixint")) + " " + object, input, out);
}

std::vector<std::string> corpus() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(CORPUS))
        if (e.path().extension() == ".pas") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

class Corpus : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override {
        fs::remove_all(quorix_dir);
        fs::remove_all(fpc_dir);
    }
    std::string quorix_dir = temp_dir();
    std::string fpc_dir = temp_dir();
};

TEST_P(Corpus, OutputAndFilesMatchTheOracle) {
    const std::string name = GetParam();
    const fs::path source = CORPUS / (name + ".pas");
    std::string input = fs::exists(CORPUS / (name + ".in")) ? read_file((CORPUS / (name + ".in")).string()) : "";

    fs::copy_file(source, fs::path(quorix_dir) / source.filename());
    ASSERT_NO_FATAL_FAILURE(compile_quorix(quorix_dir, name + ".pas"));
    // A terminal's line end, then those of a file or a pipe.
    std::vector<std::string> outputs;
    for (const char* line_end : {"\r", "\n", "\r\n"}) {
        std::string raw;
        int code = run_quorix(quorix_dir, name + ".obp", replaced(input, "\n", line_end), raw);
        EXPECT_EQ(code, 0) << raw;
        outputs.push_back(console_lines(raw));
    }
    EXPECT_EQ(outputs[1], outputs[0]) << "input lines ended by LF";
    EXPECT_EQ(outputs[2], outputs[0]) << "input lines ended by CR LF";
    const std::string& actual = outputs[0];

    if (fs::exists(CORPUS / (name + ".out"))) {
        EXPECT_EQ(actual, read_file((CORPUS / (name + ".out")).string()));
        return;
    }
    for (const auto& e : fs::directory_iterator(CORPUS))
        if (e.path().extension() == ".inc") fs::copy_file(e.path(), fs::path(fpc_dir) / e.path().filename());
    fs::copy_file(source, fs::path(fpc_dir) / source.filename());
    std::string log;
    ASSERT_EQ(run_command("cd " + in_quotes(fpc_dir) + " && fpc -Mtp -v0 -oreference " + name + ".pas", "", log), 0)
        << "Free Pascal (fp-compiler) is needed for the end-to-end programs\n" << log;
    std::vector<fs::path> before;
    for (const auto& e : fs::directory_iterator(fpc_dir)) before.push_back(e.path());
    std::string expected;
    ASSERT_EQ(run_command("cd " + in_quotes(fpc_dir) + " && ./reference", input, expected), 0) << expected;
    EXPECT_EQ(actual, expected);

    // Each data file: the same lines, under the same name.
    for (const auto& e : fs::directory_iterator(fpc_dir)) {
        if (std::find(before.begin(), before.end(), e.path()) != before.end()) continue;
        std::string file = e.path().filename().string();
        fs::path ours = fs::path(quorix_dir) / file;
        ASSERT_TRUE(fs::exists(ours)) << "[" << file << "] was not written";
        EXPECT_EQ(read_file(ours.string()), read_file(e.path().string())) << file;
    }
}

std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Run, Corpus, ::testing::ValuesIn(corpus()), case_name);

// ---------------------------------------------------------------- ways out

class WaysOut : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(dir); }
    // Compiles and runs SOURCE; returns the exit code.
    int run(const std::string& source, std::string& out, const std::string& input = "") {
        write_file(dir + "/p.pas", source);
        compile_quorix(dir, "p.pas");
        return run_quorix(dir, "p.obp", input, out);
    }
    std::string dir = temp_dir();
};

// What a program writes before its end is on the console, however it ends.
TEST_F(WaysOut, NothingWrittenIsLost) {
    struct Case {
        const char* what;
        const char* body;
        int code;
        std::string tail;  // what follows the program's own text
    };
    const Case cases[] = {
        {"end of the program", "write('partial')", 0, ""},
        {"halt", "write('partial'); halt; write('never')", 0, ""},
        {"fatal file error", "write('partial'); rewrite(f, 'o.txt'); read(f, c)", 1,
         "\nProgram terminated, fatal file processing error\nFile = " + padded("o.txt") +
             " reason = reading character, not opened for input or fatal error\n"},
        {"division by zero", "write('partial'); i := 0; i := 7 div i", 217, ""},
        {"host file missing", "write('partial'); reset(f, 'missing.txt')", 217, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        int code = run(std::string("program p; var f: text; i: integer; c: char; begin ") + c.body + " end.\n", out);
        EXPECT_EQ(code, c.code) << c.what << "\n" << out;
        ASSERT_EQ(out.rfind("partial", 0), 0u) << c.what << "\n" << out;
        if (!c.tail.empty()) {
            EXPECT_EQ(out.substr(7), c.tail) << c.what;
        }
        if (c.code == 217) {
            EXPECT_GT(out.size(), 7u) << c.what << ": one line tells why";
        }
        if (c.code == 0) {
            EXPECT_EQ(out, "partial") << c.what;
        }
    }
}

TEST_F(WaysOut, EndOfADiskFileEndsAReadingLoop) {
    write_file(dir + "/three.txt", "1\n2\n3\n");
    std::string out;
    EXPECT_EQ(run("program p; var f: text; i, n: integer;\n"
                  "begin reset(f, 'three.txt'); n := 0;\n"
                  "  while not eof(f) do begin read(f, i); readln(f); n := n + i end;\n"
                  "  writeln(n:3) end.\n",
                  out),
              0);
    EXPECT_EQ(out, "  6\r\n");
}

// ---------------------------------------------------------------- terminal

// Reads from FD until TEXT has been seen; false when nothing more came for
// a long while (the guard against a run that hangs).
bool read_until(int fd, std::string& seen, const std::string& text) {
    while (seen.find(text) == std::string::npos) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) return false;
        char buf[512];
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        seen.append(buf, static_cast<size_t>(n));
    }
    return true;
}

// The tmux server of one test on a socket in DIR: killed however the test
// ends, and only then the folder removed (the socket goes with it).
struct TmuxServer {
    std::string dir;
    std::string command = "tmux -f /dev/null -S " + in_quotes(dir + "/sock");
    ~TmuxServer() {
        (void)std::system((command + " kill-server 2>/dev/null").c_str());
        fs::remove_all(dir);
    }
};

// A person at a terminal: the prompt shows before the input is typed, Enter
// ends the program's line, Ctrl-Z ends the input, and the terminal's
// settings are as before once the program has ended: after its own end,
// after standard output went away under it (a reader that stopped), and
// after Ctrl-C.
TEST(Terminal, PersonTypesAtTmux) {
    ASSERT_EQ(std::system("command -v tmux >/dev/null"), 0) << "tmux is needed for the terminal test";
    // Without a configuration of the user's, on a socket of its own.
    const TmuxServer server{temp_dir()};
    const std::string& dir = server.dir;
    write_file(dir + "/greet.pas",
               "program greet;\n"
               "var c: char; n: integer;\n"
               "begin\n"
               "  write('Name? ');\n"
               "  n := 0;\n"
               "  while not eoln do begin read(c); n := n + 1 end;\n"
               "  readln;\n"
               "  writeln('Got ', n:1, ' characters');\n"
               "  write('More? ');\n"
               "  n := 0;\n"
               "  repeat read(c); n := n + 1 until eof;\n"
               "  writeln('Read ', n:1)\n"
               "end.\n");
    write_file(dir + "/loud.pas", "program loud; begin while true do writeln('line') end.\n");
    write_file(dir + "/wait.pas", "program wait; var c: char; begin write('Wait? '); read(c) end.\n");
    for (const char* source : {"greet.pas", "loud.pas", "wait.pas"})
        ASSERT_NO_FATAL_FAILURE(compile_quorix(dir, source));
    const std::string& tmux = server.command;
    const std::string cquorixint = in_quotes(program("cquorixint"));
    // The shell's own trap keeps it going after Ctrl-C; the interpreter gets
    // the signal as it would from a shell at the prompt.
    write_file(dir + "/pane.sh", "cd " + in_quotes(dir) + "\n" +
                                     "trap true INT\n"
                                     "stty -g > before.txt\n" + tmux + " wait-for go\n" +
                                     cquorixint + " greet.obp\n" +
                                     "echo $? > code.txt\n"
                                     "stty -g > after.txt\n" +
                                     cquorixint + " loud.obp | head -c 5 > head.txt\n" +
                                     "stty -g > afterpipe.txt\n" +
                                     tmux + " wait-for -S done\n" +
                                     cquorixint + " wait.obp\n" +
                                     "stty -g > afterint.txt\n" +
                                     tmux + " wait-for -S interrupted\n" +
                                     tmux + " wait-for never\n");  // the server stays until killed
    ASSERT_EQ(::mkfifo((dir + "/pane.fifo").c_str(), 0600), 0);
    // Held open for writing by us too, so the reader never sees an end.
    int fifo = ::open((dir + "/pane.fifo").c_str(), O_RDWR);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(std::system((tmux + " new-session -d -s t -x 80 -y 24 -c " + in_quotes(dir) + " 'sh pane.sh'").c_str()), 0);
    ASSERT_EQ(std::system((tmux + " pipe-pane -t t \"cat > " + in_quotes(dir + "/pane.fifo") + "\"").c_str()), 0);
    ASSERT_EQ(std::system((tmux + " wait-for -S go").c_str()), 0);

    std::string seen;
    EXPECT_TRUE(read_until(fifo, seen, "Name? ")) << "the prompt is visible before any input\n" << seen;
    EXPECT_EQ(std::system((tmux + " send-keys -t t Bob Enter").c_str()), 0);
    // B, o, b, and the CR that ends the line, read as a blank
    EXPECT_TRUE(read_until(fifo, seen, "More? ")) << seen;
    EXPECT_NE(seen.find("Got 4 characters"), std::string::npos) << seen;
    EXPECT_EQ(std::system((tmux + " send-keys -t t ab C-z").c_str()), 0);
    EXPECT_EQ(std::system(("timeout 20 " + tmux + " wait-for done").c_str()), 0) << "the run did not end";
    EXPECT_TRUE(read_until(fifo, seen, "Read 3")) << seen;
    EXPECT_TRUE(read_until(fifo, seen, "Wait? ")) << seen;
    EXPECT_EQ(std::system((tmux + " send-keys -t t C-c").c_str()), 0);
    EXPECT_EQ(std::system(("timeout 20 " + tmux + " wait-for interrupted").c_str()), 0) << "Ctrl-C did not end the run";
    ::close(fifo);

    EXPECT_EQ(read_file(dir + "/code.txt"), "0\n");
    const std::string before = read_file(dir + "/before.txt");
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(read_file(dir + "/after.txt"), before) << "terminal settings restored";
    EXPECT_EQ(read_file(dir + "/head.txt"), "line\r");
    EXPECT_EQ(read_file(dir + "/afterpipe.txt"), before) << "restored when standard output went away";
    EXPECT_EQ(read_file(dir + "/afterint.txt"), before) << "restored after Ctrl-C";
}

}  // namespace
