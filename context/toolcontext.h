// The state a front-end shares with a tool: the open files of one step,
// their names and the three target addresses.  One instance per process.
#pragma once
#include <cstdint>
#include <string>

#include "context/files.h"

namespace quorix::context {

constexpr int32_t DEFAULT_LOADADDRESS = 0x3000;
constexpr int32_t DEFAULT_INTERPRETERSTART = 0x2000;
constexpr int32_t DEFAULT_UPPERMEMORY = 0x9FFF;

struct ToolContext {
    TextFile SOURCEFILE, OBJECTFILE, LISTFILE, ERRORFILE, ASMFILE, PAPERTAPEFILE;
    ByteFile INTERPRETERFILE, PROGRAMFILE, BINFILE, PROCFILE;
    std::string SOURCEFILENAME, OBJECTFILENAME, LISTFILENAME, ERRORFILENAME, BINFILENAME,
        ASMFILENAME, PROCFILENAME, PAPERTAPEFILENAME, INTERPRETERFILENAME, PROGRAMFILENAME;
    int32_t LOADADDRESS = DEFAULT_LOADADDRESS;
    int32_t INTERPRETERSTART = DEFAULT_INTERPRETERSTART;
    int32_t UPPERMEMORY = DEFAULT_UPPERMEMORY;
};

ToolContext& TOOLCONTEXT();

// Everything before the first "." of the whole name, directory included; a
// name without any "." is its own base name.
std::string base_name(const std::string& name);

// The compile step's files: derives the names from SOURCEFILENAME, opens the
// source and creates the object file, listing and error file beside their
// names.  Returns false, touching nothing, when an output name denotes the
// source file itself.  Closing commits the outputs when all were written.
bool open_compile_files(ToolContext& ctx);
void close_compile_files(ToolContext& ctx);

}  // namespace quorix::context
