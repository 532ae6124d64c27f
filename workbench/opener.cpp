#include "workbench/opener.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quorix::workbench {

namespace {

// The grandchild tells a failed exec through a pipe that a successful exec
// closes unwritten.  Only calls that are safe after fork run here.
[[noreturn]] void exec_grandchild(char* const* argv, int report) {
    pid_t grandchild = fork();
    if (grandchild == 0) {
        execvp(argv[0], argv);
        int error = errno;
        (void)!write(report, &error, sizeof error);
        _exit(127);
    }
    _exit(grandchild < 0 ? 1 : 0);
}

}  // namespace

bool start_detached(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return false;
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        exec_grandchild(argv.data(), report[1]);
    }
    close(report[1]);
    int status = 0;
    bool forked = child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                  WEXITSTATUS(status) == 0;
    int error = 0;
    ssize_t got;
    do {
        got = read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    close(report[0]);
    return forked && got == 0;
}

}  // namespace quorix::workbench
