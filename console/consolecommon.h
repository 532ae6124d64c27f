// What the console programs share besides HEXTOVALUE: the prompt's answer,
// the test that an output would replace an input, and the one way an I/O
// error ends a program.
#pragma once
#include <functional>
#include <string>

#include "context/files.h"

namespace quorix::console {

// Writes PROMPT without a line end and answers one whole line of standard
// input; a CR before its LF is no part of it.  End of input answers "".
std::string ask_line(const std::string& prompt);

// True when creating OUTPUT would empty INPUT: the same name, two names of
// one existing file, or two spellings of one path.
bool would_replace(const std::string& output, const std::string& input);

// Runs a console program's body.  An IoError that escapes it is shown as
// the one line "I/O error on FILE: REASON" and ends it with exit code 217.
int run_checked(const std::function<int()>& body);

}  // namespace quorix::console
