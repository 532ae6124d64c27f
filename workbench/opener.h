// Starting another program apart from the workbench: the desktop's opener
// of the help file.
#pragma once
#include <string>
#include <vector>

namespace quorix::workbench {

// Starts ARGUMENTS[0], looked up on the PATH, with ARGUMENTS as its whole
// argument vector: no shell, so no character of a file name means anything.
// It runs as a grandchild that nobody waits for.  True once it has started;
// false when it could not be (not found, not executable, no process free).
bool start_detached(const std::vector<std::string>& arguments);

}  // namespace quorix::workbench
