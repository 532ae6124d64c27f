// Procedure and function declarations.
#pragma once
#include "compiler/state.h"

namespace quorix::compiler {

// FSY is PROCSY or FUNCSY, already read; FSYS the enclosing block's follow set.
void PROCDECLARATION(SYMBOL FSY, SETOFSYS FSYS);

}  // namespace quorix::compiler
