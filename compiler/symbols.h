// The symbol table: scopes, lookup, bounds and the standard names.
#pragma once
#include <cstdint>

#include "compiler/state.h"

namespace quorix::compiler {

void ENTERID(IDENTPTR FCP);
void SEARCHSECTION(IDENTPTR FCP, IDENTPTR& FCP1);
void SEARCHID(SETOFIDS FIDCLS, IDENTPTR& FCP);
void GETBOUNDS(STRUCTPTR FSP, int32_t& FMIN, int32_t& FMAX);
void STDNAMES();
void ENTERSTDTYPES();
void ENTERSTNAMES();
void ENTERUNDECL();

}  // namespace quorix::compiler
