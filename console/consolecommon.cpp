/*
 * Prompt input, a path comparison and the outermost error handler for console programs, each
 * usable alone and keeping no state between calls.
 */
#include "console/consolecommon.h"

#include <filesystem>
#include <iostream>
#include <system_error>

namespace quorix::console {

std::string ask_line(const std::string& prompt) {
    context::console_write(prompt);
    std::string answer;
    std::getline(std::cin, answer);
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return answer;
}

bool would_replace(const std::string& output, const std::string& input) {
    if (output == input || context::same_file(output, input)) return true;
    if (output.empty() || input.empty()) return false;
    std::error_code eo, ei;
    // Unlike canonical, this accepts a path whose last parts do not exist yet, as with an output
    // still to be created. If tmp exists, "tmp/../a.pap" and "./a.pap" compare equal.
    auto po = std::filesystem::weakly_canonical(output, eo);
    auto pi = std::filesystem::weakly_canonical(input, ei);
    // A path that cannot be resolved counts as different.
    return !eo && !ei && po == pi;
}

// Other exception types pass through to the caller.
int run_checked(const std::function<int()>& body) {
    try {
        return body();
    } catch (const context::IoError& e) {
        std::string line = "I/O error on " + e.file() + ": " + e.reason();
        try {
            context::console_writeln(line);
        } catch (const context::IoError&) {
            std::cerr << line << std::endl;  // standard output itself failed
        }
        return 217;
    }
}

}  // namespace quorix::console
