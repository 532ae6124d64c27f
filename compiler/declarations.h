// Blocks and their const, type and var parts; constants and type relations.
#pragma once
#include "compiler/state.h"

namespace quorix::compiler {

void BLOCK(SETOFSYS FSYS, SYMBOL FSY, IDENTPTR FPROCP);
void CONSTDECLARATION(SETOFSYS FSYS);
void TYPEDECLARATION(SETOFSYS FSYS);
void VARDECLARATION(SETOFSYS FSYS);
void CONSTANTVALUE(SETOFSYS FSYS, STRUCTPTR& FSP, VALU& FVALU);
bool COMPTYPES(STRUCTPTR FSP1, STRUCTPTR FSP2);
bool ISSTRING(STRUCTPTR FSP);
// Scalar or subrange: the forms that index, count and select.
bool is_ordinal(STRUCTPTR FSP);

// Takes SIZE more bytes of the current frame: LC grows by SIZE, unless the
// frame would pass MAXADDR, which is error 179 and leaves LC as it was.
void advance_frame(int64_t size);

}  // namespace quorix::compiler
