// cquorixint: runs one object file on the host.
#include <unistd.h>

#include <csignal>

#include <string>

#include "context/files.h"
#include "interpreter/console.h"
#include "interpreter/debugger.h"
#include "interpreter/machine.h"

namespace {

using namespace quorix::interpreter;

// The name from the command line, or asked for; the exact "debug" as the
// second argument switches debug mode on.
void OPENOBJECT(int argc, char** argv) {
    std::string name;
    if (argc >= 2) {
        name = argv[1];
    } else {
        console_text("Object filename = ");
        console_flush();
        console_getline(name);
    }
    if (!quorix::context::file_exists(name)) {
        console_line("No such file");
        stop_run(1);
    }
    OBJECTFILE.assign(name);
    OBJECTFILE.reset();
    M.DEBUGMODE = argc >= 3 && std::string(argv[2]) == "debug";
}

int run(int argc, char** argv) {
    OPENOBJECT(argc, argv);
    if (!LOADPROGRAM()) return 1;
    STARTRUN();
    return run_faulted() ? 1 : 0;
}

// Standard output itself has failed: the report goes to standard error.
void report_io_error(const quorix::context::IoError& e) {
    std::string line = "I/O error on " + e.file() + ": " + e.reason();
    try {
        console_line(line);
        console_flush();
    } catch (const quorix::context::IoError&) {
        line += "\n";
        ssize_t ignored = ::write(2, line.data(), line.size());
        (void)ignored;
    }
}

}  // namespace

int main(int argc, char** argv) {
    int code = 0;
    terminal_prepare();
    // A reader of our output that has gone makes the write fail, and the
    // failure ends us as every failed console operation does.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        code = run(argc, argv);
    } catch (const RunEnd& end) {
        code = end.code;
    } catch (const quorix::context::IoError& e) {
        report_io_error(e);
        code = 217;
    }
    try {
        console_flush();
    } catch (const quorix::context::IoError& e) {
        report_io_error(e);
        code = 217;
    }
    terminal_restore();
    return code;
}
