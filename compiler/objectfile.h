// The code buffer and the records of the object file.
#pragma once
#include <cstdint>

#include "compiler/state.h"

namespace quorix::compiler {

void BYTEGEN(int32_t BYTE);
void ADDRGEN(int32_t ADDR);
void GENUJPENT(int32_t FOP, int32_t WORD);
void PLANTADDRESS(int32_t LOCATION, int32_t VALUE);
void WRITEOUT();
// The program-relative address of the next byte to be emitted.
inline int32_t code_address() { return int32_t(IC) + ICN; }
void HEXOUT(int32_t WORD);
void write_procedure_record(int32_t number, const ALPHA& name);
void write_failure_record();  // "P1010000"
void write_end_record();      // "P9"

}  // namespace quorix::compiler
