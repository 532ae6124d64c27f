// Procedure bodies and statements.
#pragma once
#include "compiler/state.h"

namespace quorix::compiler {

// Compiles the statement part of the block owned by FPROCP; entered after
// "begin" has been read.
void BODY(SETOFSYS FSYS, IDENTPTR FPROCP);

}  // namespace quorix::compiler
