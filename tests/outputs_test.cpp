// Every console step under a full disk and under a signal: the step that
// fails says only its I/O error, and every earlier output of it stays as it
// was, byte for byte, with no other file left beside it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/testsupport.h"

namespace {

using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::standin_interpreter;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;
using Folder = std::map<std::string, std::string>;  // name: content, a link as "-> target"

const std::string SOURCE =
    "program two;\nvar a, b: integer;\nbegin\n  a := 7;\n  b := a * 3;\n  writeln(a, b)\nend.\n";
const std::string LINK_ARGS = "prog.bin 3000 interp.bin 2000 out.bin 9FFF";

int run_in(const std::string& dir, const std::string& tool, const std::string& args, std::string& out,
           const std::string& input = "") {
    return run_command("cd '" + dir + "' && '" + program(tool) + "' " + args, input, out);
}

// SOURCE compiled, loaded, disassembled and linked in DIR.
void make_chain(const std::string& dir, const std::string& source) {
    write_file(dir + "/prog.pas", source);
    write_file(dir + "/interp.bin", standin_interpreter());
    std::string out;
    ASSERT_EQ(run_in(dir, "cquorix8j6", "prog.pas", out), 0) << out;
    ASSERT_EQ(run_in(dir, "cquorixloader", "prog.obp", out), 0) << out;
    ASSERT_EQ(run_in(dir, "cquorixdis", "prog.obp", out), 0) << out;
    ASSERT_EQ(run_in(dir, "cquorixlinker", LINK_ARGS, out), 0) << out;
}

Folder folder(const std::string& dir) {
    Folder all;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        all[name] = e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string() : read_file(e.path().string());
    }
    return all;
}

void restore(const std::string& dir, const Folder& files) {
    fs::remove_all(dir);
    fs::create_directory(dir);
    for (const auto& [name, content] : files) write_file(dir + "/" + name, content);
}

struct Step {
    const char* tool;
    std::string args;
    std::vector<std::string> inputs, outputs;
    std::string before;  // what the console shows before the I/O error line
};

const Step STEPS[] = {
    {"cquorix8j6", "prog.pas", {"prog.pas"}, {"prog.obp", "prog.lst", "prog.err"}, "Quorix compiler V8j6\n"},
    {"cquorixloader", "prog.obp", {"prog.obp"}, {"prog.bin", "prog.proc", "prog.errl"}, ""},
    {"cquorixdis", "prog.obp", {"prog.obp"}, {"prog.asm", "prog.dlst", "prog.errd"}, "Disassembler for Quorix 8J6\n"},
    {"cquorixlinker", LINK_ARGS, {"prog.bin", "prog.proc"}, {"out.bin", "out.pap"},
     "Quorix linker V8J6\nLinker for: prog.bin 3000 interp.bin 2000 out.bin out.pap\n"},
};

// The chain's inputs, and every output of every step as an earlier run
// left it: a text that no step writes, except where it is the step's input.
Folder earlier(const Folder& chain, const Step& step) {
    Folder start = chain;
    for (const Step& other : STEPS)
        for (const std::string& output : other.outputs) start[output] = "earlier " + output + "\n";
    for (const std::string& input : step.inputs) start[input] = chain.at(input);
    return start;
}

class Outputs : public ::testing::Test {
protected:
    void SetUp() override {
        make_chain(made, SOURCE);
        chain = folder(made);
    }
    void TearDown() override {
        for (const std::string* d : {&dir, &made}) fs::remove_all(*d);
    }
    std::string dir = temp_dir(), made = temp_dir();
    Folder chain;
};

TEST_F(Outputs, FullDiskForEveryOutputOfEveryStep) {
    for (const Step& step : STEPS) {
        for (const std::string& full : step.outputs) {
            Folder start = earlier(chain, step);
            restore(dir, start);
            fs::remove(dir + "/" + full);
            fs::create_symlink("/dev/full", dir + "/" + full);
            start[full] = "-> /dev/full";
            std::string out;
            EXPECT_EQ(run_in(dir, step.tool, step.args, out), 217) << step.tool << " " << full;
            EXPECT_EQ(out, step.before + "I/O error on " + full + ": No space left on device\n")
                << step.tool << " " << full;
            EXPECT_EQ(folder(dir), start) << step.tool << " " << full;
        }
    }
}

// A console program started in DIR with pipes for its standard input and
// output, ended by the test.
class Child {
public:
    Child(const std::string& dir, const std::string& tool, const std::vector<std::string>& args) {
        int in[2], out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        std::string path = program(tool);
        std::vector<char*> argv{path.data()};
        std::vector<std::string> copies = args;
        for (std::string& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            if (::chdir(dir.c_str()) != 0) ::_exit(127);
            // As from a terminal, whatever the test runner ignores.
            ::signal(SIGINT, SIG_DFL);
            ::signal(SIGTERM, SIG_DFL);
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) end(SIGKILL);
        ::close(in_);
        ::close(out_);
    }
    void write(const std::string& text) { EXPECT_EQ(::write(in_, text.data(), text.size()), ssize_t(text.size())); }
    // Reads the console until it ends with TAIL; false after 20 s without it.
    bool shows(const std::string& tail) {
        for (int waited = 0; waited < 200 && !quorix::testing::ends_with(shown, tail); ++waited) {
            pollfd p{out_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            char block[256];
            ssize_t n = ::read(out_, block, sizeof block);
            if (n <= 0) return false;
            shown.append(block, size_t(n));
        }
        return quorix::testing::ends_with(shown, tail);
    }
    // Sends SIG and answers the signal that ended the program, or 0.
    int end(int sig) {
        ::kill(pid_, sig);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    std::string shown;

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
};

// The compiler blocks while it creates its error file, a pipe that no one
// reads, after the object file and the listing; the signal ends it there.
TEST_F(Outputs, SignalDuringTheCompilationLeavesTheEarlierOutputs) {
    for (int sig : {SIGINT, SIGTERM}) {
        Folder start = earlier(chain, STEPS[0]);
        start.erase("prog.err");
        restore(dir, start);
        size_t entries = start.size() + 1;
        ASSERT_EQ(::mkfifo((dir + "/prog.err").c_str(), 0644), 0);
        Child compiler(dir, "cquorix8j6", {"prog.pas"});
        // Until the two outputs before the error file are being written.
        auto count = [&] { return size_t(std::distance(fs::directory_iterator(dir), fs::directory_iterator())); };
        for (int waited = 0; waited < 200 && count() < entries + 2; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(compiler.end(sig), sig);
        fs::remove(dir + "/prog.err");
        EXPECT_EQ(folder(dir), start) << strsignal(sig);
    }
}

// Asked for everything, the linker has touched nothing before the last
// answer, so Ctrl-C at the last question leaves the last link's files.
TEST_F(Outputs, InterruptAtTheLinkersLastQuestionLeavesTheEarlierOutputs) {
    Folder start = earlier(chain, STEPS[3]);
    restore(dir, start);
    Child linker(dir, "cquorixlinker", {});
    linker.write("prog.bin\n\ninterp.bin\n\nout.bin\n");
    EXPECT_TRUE(linker.shows("Upper memory address (9FFF) > ")) << linker.shown;
    EXPECT_EQ(linker.end(SIGINT), SIGINT);
    EXPECT_EQ(folder(dir), start);
}

}  // namespace
