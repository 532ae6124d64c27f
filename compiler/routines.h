// Procedure and function declarations.
#pragma once
#include <cstdint>

#include "compiler/state.h"

namespace quorix::compiler {

// FSY is PROCSY or FUNCSY, already read; FSYS the enclosing block's follow set.
void PROCDECLARATION(SYMBOL FSY, SETOFSYS FSYS);

// The highest procedure number the procedure table holds.
constexpr int32_t MAXPROC = 99;

// Error 117 for every routine of the innermost scope still declared forward
// without its body; the program's block ends with this check.
void report_unresolved_forwards();

}  // namespace quorix::compiler
