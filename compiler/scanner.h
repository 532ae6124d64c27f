// The scanner: characters of the current line to symbols.
#pragma once
#include <cstdint>

#include "compiler/state.h"

namespace quorix::compiler {

void INSYMBOL();
void NEXTCHAR();
int32_t STRINGSIZE(CONSTPTR LVP);
void fill_scanner_tables();  // RW, FRW, RSY, ROP, SSY, SOP

}  // namespace quorix::compiler
