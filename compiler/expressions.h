// Expressions, terms, factors and set constructors.
#pragma once
#include "compiler/state.h"

namespace quorix::compiler {

void EXPRESSION(SETOFSYS FSYS);
void SIMPLEEXPRESSION(SETOFSYS FSYS);
void TERM(SETOFSYS FSYS);
void FACTOR(SETOFSYS FSYS);

}  // namespace quorix::compiler
