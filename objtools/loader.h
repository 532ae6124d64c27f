// The loader: one object file into the memory image (".bin") and the
// procedure table (".proc") for the linker, with its report in ".errl".
#pragma once

namespace quorix::objtools {

// Works on the tool context: LOADADDRESS set, OBJECTFILE open for reading,
// BINFILE, PROCFILE and ERRORFILE newly created.  Closes no file.  True when
// the memory image and the procedure table were written.
bool QUORIXBINLOADER();

}  // namespace quorix::objtools
