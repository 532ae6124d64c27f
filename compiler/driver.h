// The compiler's entry: one call compiles the open SOURCEFILE of the tool
// context into its OBJECTFILE, LISTFILE and ERRORFILE.
#pragma once
#include <stdexcept>
#include <string>

namespace quorix::compiler {

// Raised only by BEGINLINE at a premature end of the source.
class EOFEXCEPTION : public std::runtime_error {
public:
    EOFEXCEPTION() : std::runtime_error("end of file") {}
};

bool COMPILEQUORIX(const std::string& FILENAME);
void INITIALIZE();
void COMPILEHEADING();

}  // namespace quorix::compiler
