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

}  // namespace quorix::compiler
