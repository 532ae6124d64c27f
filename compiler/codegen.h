// The code generators: attributes to stack code, shortest form first.
#pragma once
#include <cstdint>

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

}  // namespace quorix::compiler
