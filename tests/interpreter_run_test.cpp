// cquorixint from its command line: the object file's name, debug mode, the
// run loop's own messages and the exit codes.  Object files are written by
// hand with the tests' record writer, or compiled from a few lines.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "compiler/stackcode.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::stackcode;
using quorix::testing::code_records;
using quorix::testing::compile_source;
using quorix::testing::procedure_record;
using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

class Cquorixint : public ::testing::Test {
protected:
    void SetUp() override { dir_ = temp_dir(); }
    void TearDown() override { fs::remove_all(dir_); }

    std::string object(const std::string& text, const std::string& name = "p.obp") {
        std::string path = dir_ + "/" + name;
        write_file(path, text);
        return path;
    }
    std::string compiled(const std::string& source) {
        auto result = compile_source(source);
        EXPECT_TRUE(result.ok) << result.err;
        return object(result.obp);
    }
    int run(const std::string& arguments, const std::string& input = "") {
        return run_command(program("cquorixint") + " " + arguments, input, output_);
    }

    std::string dir_, output_;
};

const std::string ONLYRETURNS = "program only; begin end.";

TEST_F(Cquorixint, AProgramThatOnlyReturnsWritesNothing) {
    EXPECT_EQ(run(compiled(ONLYRETURNS)), 0);
    EXPECT_EQ(output_, "");
}

TEST_F(Cquorixint, WithoutArgumentsTheNameIsAskedFor) {
    std::string path = compiled(ONLYRETURNS);
    EXPECT_EQ(run("", dir_ + "/none.obp\n"), 1);
    EXPECT_EQ(output_, "Object filename = No such file\n");
    // Debug mode stays off: no "Program ... Loaded " line.
    EXPECT_EQ(run("", path + "\n"), 0);
    EXPECT_EQ(output_, "Object filename = ");
    EXPECT_EQ(run("", ""), 1) << "no answer at all";
    EXPECT_EQ(output_, "Object filename = No such file\n");
}

// The object file's name is used whole, given or typed: a path of more than
// 288 characters through five folders.
TEST_F(Cquorixint, ALongObjectPathIsUsedWhole) {
    std::string folder = dir_;
    for (char letter : std::string("abcde")) folder += "/" + std::string(55, letter);
    fs::create_directories(folder);
    auto result = compile_source("program w; begin write('x') end.");
    ASSERT_TRUE(result.ok) << result.err;
    const std::string path = folder + "/p.obp";
    write_file(path, result.obp);
    EXPECT_EQ(run(path), 0);
    EXPECT_EQ(output_, "x");
    EXPECT_EQ(run("", path + "\n"), 0);
    EXPECT_EQ(output_, "Object filename = x");
}

TEST_F(Cquorixint, AMissingObjectFile) {
    EXPECT_EQ(run(dir_ + "/none.obp"), 1);
    EXPECT_EQ(output_, "No such file\n");
}

TEST_F(Cquorixint, OnlyTheExactDebugSwitchesDebugModeOn) {
    std::string path = compiled(ONLYRETURNS);
    for (const char* other : {"Debug", "DEBUG", "debug2", "-debug"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(run(path + " " + other), 0);
        EXPECT_EQ(output_, "");
    }
    EXPECT_EQ(run(path + " debug extra", "g\n"), 0);
    EXPECT_EQ(output_.rfind("Program only     Loaded \n", 0), 0u) << output_;
}

std::string stop(const std::string& pc) { return "\nPC    = " + pc + "\nQ-Debug > "; }

// An unknown opcode and an instruction that is not implemented open the
// debugger and the run may go on; however it then ends, it ends as a
// failure.  Procedure 0 starts at address 0.
TEST_F(Cquorixint, ARunThatMetAFaultIsAFailure) {
    struct Case {
        const char* what;
        std::vector<int> code;
        std::string arguments, input;
        int exitcode;
        std::string output;
    };
    std::vector<int> wild(0x102, 0);  // UJP $0100; at $0100 the byte 200 and RETP
    wild[0] = UJP;
    wild[1] = 0x01;
    wild[0x100] = 200;
    wild[0x101] = RETP;
    const std::string unknown = "Unknown opcode at 0100\n" + stop("0101");
    const std::string cup2 = "\nNot implemented instruction BF at 0000\n";
    const std::string cap = "\nNot implemented instruction BB at 0000\n";
    const std::string loaded = "Program wild     Loaded \n";
    const Case cases[] = {
        {"unknown opcode, then on to the end", wild, "", "g\n", 1, unknown},
        {"unknown opcode, then X", wild, "", "x\n", 1, unknown},
        {"CUP2, then the input ends", {CUP2, 1, RETP}, "", "", 1, cup2 + stop("0002")},
        {"CAP, then on to the end", {CAP, 0, 0, RETP}, "", "g\n", 1, cap + stop("0003")},
        // X before the CAP: it still runs, and the run ends with it
        {"stepped onto CAP, then X", {CAP, 0, 0, RETP}, " debug", "n\nn\nx\n", 1,
         loaded + stop("7CFC") + stop("7CFD") + stop("0000") + cap},
        // a run-time check keeps its own code
        {"unknown opcode, then a division by zero", {200, LDCIS + 5, LDCIS + 0, DVI, RETP}, "", "g\n", 217,
         "Unknown opcode at 0000\n" + stop("0001") + "Division by zero at 0003\n"},
        {"no fault", {LDCIS + 5, LDCIS + 1, DVI, RETP}, " debug", "g\n", 0, loaded + stop("7CFC")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = object(procedure_record(0, "wild") + code_records(c.code) + "P9\n");
        EXPECT_EQ(run(path + c.arguments, c.input), c.exitcode);
        EXPECT_EQ(output_, c.output);
    }
}

// readln(a); readln(b); writeln(a + b) with its input from a pipe: every
// usual line end ends a line, the debugger's answers included.
TEST_F(Cquorixint, PipedInputEndsItsLinesAtLfCrLfAndCr) {
    std::string path = compiled("program rd; var a, b: integer; begin readln(a); readln(b); writeln(a + b) end.");
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(end == std::string("\n") ? "LF" : end == std::string("\r") ? "CR" : "CR LF");
        const std::string line_end = end;
        EXPECT_EQ(run(path, "3" + line_end + "4" + line_end), 0);
        EXPECT_EQ(output_, "     7\r\n");
        EXPECT_EQ(run(path + " debug", "g" + line_end + "3" + line_end + "4" + line_end), 0);
        EXPECT_EQ(output_, "Program rd       Loaded \n" + stop("7CFC") + "     7\r\n");
    }
}

// Code that ends at HP: the bootstrap's MST0 leaves SP at 31989.
TEST_F(Cquorixint, StackOverflowIsAFailure) {
    struct Case {
        size_t hp;
        std::string output;
    };
    const std::vector<Case> cases = {
        {31950, "\nStack overflow at 7CFD\n"},
        {31960, "\nStack overflow at 7CFD\n"},
        // 31989 - 31949 = 40 cells are free; the program's first LDCIS
        // leaves 38.
        {31949, "\nStack overflow at 0001\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hp);
        std::vector<int> code(c.hp, LDCIS + 0);
        EXPECT_EQ(run(object(procedure_record(0, "full") + code_records(code) + "P9\n")), 1);
        EXPECT_EQ(output_, c.output);
    }
}

TEST_F(Cquorixint, AFailedLoadEndsBeforeAnyInstruction) {
    EXPECT_EQ(run(object(procedure_record(0, "p") + "P1010000\n")), 1);
    EXPECT_EQ(output_, "Checksum error in P1 record \nLoading ended due to checkerror in record : 2\n");
}

// ENT 0; LDCIS 5; LDCIS 0; DVI at 0005.
TEST_F(Cquorixint, DivisionByZeroIsARunTimeCheck) {
    std::string path =
        object(procedure_record(0, "div") + code_records({ENT, 0, 0, LDCIS + 5, LDCIS + 0, DVI, RETP}) + "P9\n");
    EXPECT_EQ(run(path), 217);
    EXPECT_EQ(output_, "Division by zero at 0005\n");
}

// LDC $7D00 (32000) and IND2: the word's high cell would be 32001.
TEST_F(Cquorixint, AnAddressOutsideTheStoreIsARunTimeCheck) {
    std::string path = object(procedure_record(0, "wild") + code_records({LDC, 0x7D, 0x00, IND2, RETP}) + "P9\n");
    EXPECT_EQ(run(path), 217);
    EXPECT_EQ(output_, "Store address 32001 out of range at 0003\n");
}

TEST_F(Cquorixint, AnObjectFileThatCannotBeReadIsAnIoError) {
    EXPECT_EQ(run(dir_), 217);
    EXPECT_EQ(output_.rfind("I/O error on " + dir_ + ": ", 0), 0u) << output_;
}

// Output written before the run ends reaches the console on every way out.
TEST_F(Cquorixint, OutputBeforeAFailureIsKept) {
    std::string path = compiled("program w; var z: integer; begin write('x'); z := 0; z := 1 div z end.");
    EXPECT_EQ(run(path), 217);
    EXPECT_EQ(output_.rfind("xDivision by zero at ", 0), 0u) << output_;
}

// Runs cquorixint with ARGUMENT, standard input not a terminal, standard
// output a pipe whose reader has gone and standard error into ERRORS;
// answers the exit code, or -1 when a signal ended it.
int run_into_closed_pipe(const std::string& argument, const std::string& errors) {
    int ends[2];
    if (::pipe(ends) != 0) return -2;
    ::close(ends[0]);
    const std::string path = program("cquorixint");
    pid_t child = ::fork();
    if (child < 0) return -2;
    if (child == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // as a shell would start it
        int in = ::open("/dev/null", O_RDONLY);
        int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(in, 0);
        ::dup2(ends[1], 1);
        ::dup2(err, 2);
        ::execl(path.c_str(), path.c_str(), argument.c_str(), static_cast<char*>(nullptr));
        ::_exit(120);
    }
    ::close(ends[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The "No such file" line, or a running program's output, cannot be
// written: a failed console operation.
TEST_F(Cquorixint, OutputToAPipeWithoutReaderIsAnIoError) {
    const std::string errors = dir_ + "/errors.txt";
    for (const std::string& argument :
         {dir_ + "/none.obp", compiled("program w; begin write('x'); writeln end.")}) {
        SCOPED_TRACE(argument);
        EXPECT_EQ(run_into_closed_pipe(argument, errors), 217);
        std::string report = read_file(errors);
        EXPECT_EQ(report.rfind("I/O error on standard output: ", 0), 0u) << report;
        EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1) << report;
    }
}

}  // namespace
