// The linker: the target interpreter image, the procedure table and the
// memory image joined into the program binary and its KIM-1 paper tape.
#pragma once
#include <cstddef>
#include <cstdint>

namespace quorix::objtools {

// True when every byte the link would place lies in the 64 KiB memory: the
// interpreter image, the procedure table and the memory image of these
// sizes at their addresses, and the interpreter header.  QUORIXLINKER
// refuses exactly the links this refuses, so a front-end can ask before it
// creates the program file and the paper tape.
bool link_fits(int32_t INTERPRETERSTART, int32_t LOADADDRESS, size_t interpreter, size_t table,
               size_t image);

// Works on the tool context: INTERPRETERSTART, LOADADDRESS and UPPERMEMORY
// set, INTERPRETERFILE, PROCFILE and BINFILE open for reading, PROGRAMFILE
// and PAPERTAPEFILE newly created.  Closes no file.  False, writing
// nothing, when link_fits refuses the open inputs.
bool QUORIXLINKER();

}  // namespace quorix::objtools
