// Variable access: names, indices, fields and dereferences.
#pragma once
#include "compiler/state.h"

namespace quorix::compiler {

void SELECTOR(SETOFSYS FSYS, IDENTPTR FCP);

}  // namespace quorix::compiler
