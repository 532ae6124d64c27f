// Stand-in until the standard procedures land: only STP.
#include "compiler/stackcode.h"
#include "interpreter/machine.h"

namespace quorix::interpreter {
void CALLSTANDARD() {
    if (CELL(M.PC) == stackcode::SP_STP) M.RUNNING = false;
    M.PC = static_cast<int16_t>(M.PC + 1);
}
}  // namespace quorix::interpreter
