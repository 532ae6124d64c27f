// What every fuzz target shares: a private folder for the files of one run,
// a sandbox that keeps every write of the process inside it, the check that
// turns a broken promise into a finding, and the libFuzzer entry points.
//
// Each target is one function ONE(data, size).  Built as a fuzzer
// (QUORIX_FUZZ_MAIN), QUORIX_FUZZ_ENTRY(ONE) makes it libFuzzer's entry; the
// regression test compiles the same files without it and calls ONE itself.
#pragma once
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorix::fuzz {

// A promise of the tools that an input broke.
class Broken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fuzzing, a broken promise prints WHAT and aborts, so that libFuzzer keeps
// the input; in the regression test it throws Broken.
void expect(bool holds, const std::string& what);
void set_throw_on_broken(bool on);

// Called first by every target on every input: the first call creates the
// process's folder under /dev/shm, makes it the working folder (the programs
// that the interpreter runs open their data files there) and closes every
// other folder to writing.
void prepare();
// A file of the process's folder.
std::string path(const std::string& name);
// True when the sandbox holds (it needs the kernel's landlock).
bool sandboxed();
// Fuzzing, a target that runs arbitrary programs, which may name any file,
// ends the process unless the sandbox holds.
void require_sandbox();
// Empties the folder: the data files that a program run left go.
void clear_folder();

std::string bytes_of(const uint8_t* data, size_t size);
void put_file(const std::string& path, const std::string& bytes);
std::string get_file(const std::string& path);
// The lines of TEXT without their LF; a last line without one included.
std::vector<std::string> lines_of(const std::string& text);
bool starts_with(const std::string& text, const std::string& head);
// The low 16 bits of VALUE as four upper-case hexadecimal digits.
std::string hex4(int64_t value);

// Standard input is the file FROM of the process's folder while one lives.
class StdinFrom {
public:
    explicit StdinFrom(const std::string& from);
    ~StdinFrom();
    StdinFrom(const StdinFrom&) = delete;
    StdinFrom& operator=(const StdinFrom&) = delete;

private:
    int saved_ = -1;
};

// Standard output of the tools goes to /dev/null while one lives, or into
// the file INTO of the process's folder.
class QuietStdout {
public:
    QuietStdout();
    explicit QuietStdout(const std::string& into);
    ~QuietStdout();
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

// libFuzzer's start: paths on the command line made absolute, since the
// working folder changes, and the folders libFuzzer writes into (artifacts,
// the first corpus) left open to writing.
void start(int* argc, char*** argv);

}  // namespace quorix::fuzz

#ifdef QUORIX_FUZZ_MAIN
#define QUORIX_FUZZ_ENTRY(ONE)                                                 \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {             \
        quorix::fuzz::start(argc, argv);                                       \
        return 0;                                                              \
    }                                                                          \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {  \
        ONE(data, size);                                                       \
        return 0;                                                              \
    }
#else
#define QUORIX_FUZZ_ENTRY(ONE)
#endif
