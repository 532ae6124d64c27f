// The interpreter running arbitrary object files with arbitrary console
// input.  The input is the object text, a NUL byte and the bytes of
// standard input.  Every record whose fields are complete gets its checksum
// made right first, and an end record follows the text, so that a changed
// code byte or a cut file still loads and runs (the checksum test and the
// end record's are the object loader target's).  A run is stopped
// after BOUND instructions by the target's own bound; otherwise it ends
// with one of the console program's exit codes.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"

namespace quorix::fuzz::interpreter_target {

constexpr long BOUND = 20000;

void one(const uint8_t* data, size_t size) {
    prepare();
    require_sandbox();
    std::string text = bytes_of(data, size);
    size_t nul = text.find('\0');
    // The text's own last line stays a line of its own; after a first end
    // record nothing is read.
    std::string object = seal_records(text.substr(0, nul)) + "\nP9\n";
    std::string input = nul == std::string::npos ? std::string() : text.substr(nul + 1);
    ProgramRun run = run_program(object, input, false, BOUND);
    expect(run.code == 0 || run.code == 1 || run.code == 217, "a run ends with exit code 0, 1 or 217");
}

}  // namespace quorix::fuzz::interpreter_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::interpreter_target::one)
