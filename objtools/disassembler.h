// The disassembler: one object file listed as stack-code mnemonics, as it
// would lie in the target memory at the load address.
#pragma once

namespace quorix::objtools {

// Works on the tool context: LOADADDRESS and OBJECTFILENAME set, OBJECTFILE
// open for reading, LISTFILE, ASMFILE and ERRORFILE newly created.  Closes no
// file.  False after a failed record in the object file.
bool QUORIXDISASSEMBLER();

}  // namespace quorix::objtools
