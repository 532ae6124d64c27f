// Type denoters: simple types, pointers, sets, arrays and records.
#pragma once
#include "compiler/state.h"

namespace quorix::compiler {

void TYP(SETOFSYS FSYS, STRUCTPTR& FSP, ADDRRANGE& FSIZE);
void SIMPLETYPE(SETOFSYS FSYS, STRUCTPTR& FSP, ADDRRANGE& FSIZE);

}  // namespace quorix::compiler
