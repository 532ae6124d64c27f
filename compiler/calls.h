// Calls of declared routines and the standard procedures and functions.
#pragma once
#include <cstdint>

#include "compiler/state.h"

namespace quorix::compiler {

void CALL(SETOFSYS FSYS, IDENTPTR FCP);
void VARIABLE(SETOFSYS FSYS);
void CHECKFILEADDRESS(int32_t& FILEADDR);

}  // namespace quorix::compiler
