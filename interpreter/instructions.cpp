// The run-time failures of the instruction handlers.  Each names what was
// wrong and the address of the instruction's opcode, then ends the run with
// exit code 217.
#include <string>

#include "interpreter/console.h"
#include "interpreter/instructions.h"

namespace quorix::interpreter {

namespace {
[[noreturn]] void fail_at(const std::string& what, int32_t at) {
    console_text(what + " at ");
    write_address(at);
    console_line();
    stop_run(217);
}
}  // namespace

// The message names the range's first cell outside the store.
void outside_store(int32_t first, int32_t at) {
    int32_t bad = first < 0 || first > MAXSTORE ? first : MAXSTORE + 1;
    M.opcode_address = static_cast<int16_t>(at);
    store_fault(bad);
}

void outside_proctable(int32_t number, int32_t at) {
    fail_at("Procedure number " + std::to_string(number) + " out of range", at);
}

void division_by_zero(int32_t at) { fail_at("Division by zero", at); }

}  // namespace quorix::interpreter
