// The code generators: attributes to stack code, shortest form first.
#pragma once
#include <cstdint>

#include "compiler/stackcode.h"
#include "compiler/state.h"

namespace quorix::compiler {

void LDAGEN(int32_t LEVEL, int32_t DPLMT);
void LODGEN(int32_t LEVEL, ATTR& FATTR);
void CONDGEN(int32_t FOP, ATTR& FATTR);
void LDCIGEN(int32_t VALUE);
void LOADSETCONSTANT(SETVALUE SETCONST);
void CSPGEN(int32_t STPR);
void INCGEN(int32_t INC);
void LOADGEN();
void STOREGEN(ATTR& FATTR);
void LOADADDRESSGEN();
void FALSEJUMPGEN(int32_t FADDR);
void CALLUSERPROCGEN(int32_t FP1, int32_t FP2);

// CONDGEN turns the opcode of a word comparison into the one for the
// operands: + 2 for a byte-block compare (LEQM, LESM, EQUM), + 3 for a set
// compare.  The two set inclusions have no word form, so their base opcodes
// lie 3 below LEQ8 and GEQ8.
constexpr int32_t block_compare = stackcode::EQUM - stackcode::EQU2;
constexpr int32_t set_compare = stackcode::EQU8 - stackcode::EQU2;
constexpr int32_t set_included_in = stackcode::LEQ8 - set_compare;
constexpr int32_t set_includes = stackcode::GEQ8 - set_compare;
static_assert(stackcode::LEQM - stackcode::LEQ2 == block_compare &&
              stackcode::LESM - stackcode::LES2 == block_compare);

}  // namespace quorix::compiler
