// What the console programs share besides HEXTOVALUE: the prompt's answer,
// the test that an output would replace an input, closing a step's files,
// and the one way an I/O error ends a program.
#pragma once
#include <exception>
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

// Closes every file given, in order, even when an earlier close fails, so
// that no output loses what it still held; the first failure is rethrown.
template <typename... Files>
void close_files(Files&... files) {
    std::exception_ptr first;
    auto close_one = [&first](auto& file) {
        try {
            file.close();
        } catch (const context::IoError&) {
            if (!first) first = std::current_exception();
        }
    };
    (close_one(files), ...);
    if (first) std::rethrow_exception(first);
}

// Runs a console program's body.  An IoError that escapes it is shown as
// the one line "I/O error on FILE: REASON" and ends it with exit code 217.
int run_checked(const std::function<int()>& body);

}  // namespace quorix::console
