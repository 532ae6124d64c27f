// The linker: the target interpreter image, the procedure table and the
// memory image joined into the program binary and its KIM-1 paper tape.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorix::objtools {

// Why parts of these sizes at these addresses make no program that can run,
// as the one line a front-end shows before "Link error"; empty when they
// do.  A link is refused when a byte of it would lie outside the 64 KiB
// memory, when the procedure table is shorter than the loader writes it or
// the memory image is empty (what a failed load leaves), and when the
// interpreter image with its header, or the procedure table, overlaps the
// program.
std::string link_refusal(int32_t INTERPRETERSTART, int32_t LOADADDRESS, size_t interpreter, size_t table,
                         size_t image);
// The same for the inputs open in the tool context, so that a front-end can
// ask before it creates the program file and the paper tape.
std::string link_refusal();

// Works on the tool context: INTERPRETERSTART, LOADADDRESS and UPPERMEMORY
// set, INTERPRETERFILE, PROCFILE and BINFILE open for reading, PROGRAMFILE
// and PAPERTAPEFILE newly created.  Closes no file.  False, writing
// nothing, when link_refusal refuses the open inputs.
bool QUORIXLINKER();

}  // namespace quorix::objtools
