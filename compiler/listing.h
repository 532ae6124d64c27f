// Source lines, the paged listing, the error report and error recovery.
#pragma once
#include <cstdint>
#include <string>

#include "compiler/state.h"

namespace quorix::compiler {

void BEGINLINE();
void ENDLINE();
void ENDLINELIST();
void ERROR(int32_t FERRNR);
void FILLERRORMESSAGES();
void INTEST(SYMBOL SYM, int32_t ERRORNR);
void TEST1(SETOFSYS FSYS, int32_t ERRORNR);
void TEST2(SETOFSYS FSYS, int32_t ERRORNR, SETOFSYS S2);
void SKIP(SETOFSYS FSYS);

// Pascal's write(value:width): right-aligned, never cut.
std::string right_aligned(int32_t value, size_t width);

}  // namespace quorix::compiler
