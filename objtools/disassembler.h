// The disassembler: one object file listed as stack-code mnemonics, as it
// would lie in the target memory at the load address.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorix::objtools {

// Works on the tool context: LOADADDRESS and OBJECTFILENAME set, OBJECTFILE
// open for reading, LISTFILE, ASMFILE and ERRORFILE newly created.  Closes no
// file.  False after a failed record in the object file.
bool QUORIXDISASSEMBLER();

// The console program keeps each piece of an instruction's output (address
// and opcode, operand bytes, assembler form) in a string of at most 255
// characters and drops what goes beyond; the workbench writes the pieces
// whole (limit 0, the default).
constexpr size_t SHORTSTRINGLENGTH = 255;
void set_output_cut(size_t limit);

// A value 0..255 as two upper-case hex digits; any other value as two blanks.
std::string WRITEHEX(int32_t value);

// The low 16 bits of VALUE as four upper-case hex digits (report lines).
std::string hex_word(int32_t value);

}  // namespace quorix::objtools
