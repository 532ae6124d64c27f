// For tests of the interpreter's standard procedures, file layer and
// debugger inside the test program: the interpreter's console on files, and
// a machine as the start-up leaves it, working in a fresh folder.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "compiler/stackcode.h"
#include "context/files.h"
#include "interpreter/console.h"
#include "interpreter/filelayer.h"
#include "interpreter/machine.h"
#include "tests/testsupport.h"

namespace quorix::testing {

// Standard input comes from INPUT, standard output goes to a file; both are
// put back by the destructor.
class ConsoleCapture {
public:
    explicit ConsoleCapture(const std::string& input = "") : dir_(temp_dir()) {
        interpreter::console_flush();  // what an enclosing capture has pending stays there
        write_file(dir_ + "/in", input);
        saved_in_ = ::dup(0);
        saved_out_ = ::dup(1);
        int in = ::open((dir_ + "/in").c_str(), O_RDONLY);
        int out = ::open((dir_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::close(in);
        ::close(out);
        interpreter::console_forget_input();
    }
    ~ConsoleCapture() {
        interpreter::console_flush();
        ::dup2(saved_in_, 0);
        ::dup2(saved_out_, 1);
        ::close(saved_in_);
        ::close(saved_out_);
        interpreter::console_forget_input();
        std::filesystem::remove_all(dir_);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    // Everything written to the console so far.
    std::string output() {
        interpreter::console_flush();
        return read_file(dir_ + "/out");
    }

private:
    std::string dir_;
    int saved_in_ = -1, saved_out_ = -1;
};

// A machine as the start-up leaves it before the first instruction, the code
// taken to end at CODEEND, and the seven file slots fresh.  The test works in
// a folder of its own, so that the 20-character host names stay short.
class MachineFixture {
public:
    explicit MachineFixture(int16_t codeend = 1000) : dir_(temp_dir()), home_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir_);
        using namespace interpreter;
        CLEARSTORE();
        M.PC = BOOTSTRAPADDRESS;
        M.SP = STACKTOP;
        M.MP = STACKTOP;
        M.MS = 0;
        M.HP = codeend;
        M.RUNNING = true;
        M.DEBUGMODE = false;
        M.BREAKACTIVE = false;
        INITFILES();
    }
    ~MachineFixture() {
        interpreter::INITFILES();  // closes what the test left open
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }
    MachineFixture(const MachineFixture&) = delete;
    MachineFixture& operator=(const MachineFixture&) = delete;

    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    std::filesystem::path home_;
};

// The start-up of cquorixint from its load on, under a console capture:
// the object file OBP loaded from address 0 into a fresh machine, the heap
// above the code, the bootstrap's registers and the file slots.  False
// after a failed load.
inline bool start_program(const std::string& obp) {
    using namespace interpreter;
    std::string dir = temp_dir();
    write_file(dir + "/p.obp", obp);
    M = Machine{};
    M.RUNNING = true;
    CLEARSTORE();
    M.PC = 0;
    OBJECTFILE.assign(dir + "/p.obp");
    OBJECTFILE.reset();
    LOAD();
    OBJECTFILE.close();
    std::filesystem::remove_all(dir);
    M.HP = M.PC;
    M.PC = BOOTSTRAPADDRESS;
    M.SP = STACKTOP;
    M.MP = STACKTOP;
    INITFILES();
    return !M.LOADERROR;
}

// The exit code with which ACTION ends the run, or -1 when it returns.
inline int run_end_code(const std::function<void()>& action) {
    try {
        action();
    } catch (const interpreter::RunEnd& end) {
        return end.code;
    }
    return -1;
}

}  // namespace quorix::testing
