// The interactive debugger that the run loop opens between two instructions,
// and the subsystem's hexadecimal reader and writer.  DEBUGGER and
// WRITEHEXBYTE are declared with the machine.
#pragma once
#include <array>
#include <cstdint>

#include "interpreter/machine.h"

namespace quorix::interpreter {

using HexText = std::array<uint8_t, ALPHALENGTH>;

// Where the next line of the procedure-table listing starts counting; never
// reset, so a second listing goes on from the first.
extern int16_t TOFFSET;

// True once the run has met an unknown opcode or an instruction that is not
// implemented: however it then ends, it ends as a failure.
bool run_faulted();

// The B command's sub-dialogue.
void BREAKCOMMAND();
// One answer line of standard input, as a signed 16-bit hexadecimal value.
int16_t READHEX();
// The value of the first LENGTH - 1 characters of TEXT: blanks skipped,
// then hexadecimal digits up to the first other character.
int16_t PARSEHEX(const HexText& text, int32_t length);

}  // namespace quorix::interpreter
