// The linker: the target interpreter image, the procedure table and the
// memory image joined into the program binary and its KIM-1 paper tape.
#pragma once

namespace quorix::objtools {

// Works on the tool context: INTERPRETERSTART, LOADADDRESS and UPPERMEMORY
// set, INTERPRETERFILE, PROCFILE and BINFILE open for reading, PROGRAMFILE
// and PAPERTAPEFILE newly created.  Closes no file.  False when the parts
// cannot be placed in the 64 KiB memory.
bool QUORIXLINKER();

}  // namespace quorix::objtools
