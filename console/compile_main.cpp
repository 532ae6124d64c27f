// cquorix8j6: compiles one Quorix source file from the command line.
#include <cstdlib>
#include <string>

#include "compiler/driver.h"
#include "console/consolecommon.h"
#include "context/toolcontext.h"

namespace {

using quorix::context::TOOLCONTEXT;

// Set by GETARGUMENTS from the second argument; run reads it once the compile files are closed.
bool SHOWERRORS = false;

using quorix::context::console_writeln;

// std::exit runs no destructors of locals in the calling functions, so nothing there may rely on
// its destructor for cleanup.
[[noreturn]] void finish(int code) { std::exit(code); }

// The whole name must match, case included. A source file called plain "h" gets the help text
// instead of a compile, while "./h" names the same file and passes.
bool is_help_switch(const std::string& name) {
    return name == "?" || name == "h" || name == "H" || name == "/h" || name == "-h";
}

void GETARGUMENTS(int argc, char** argv) {
    std::string name = argc < 2 ? quorix::console::ask_line("Quorix source> ") : std::string(argv[1]);
    if (is_help_switch(name)) {
        console_writeln("Syntax: cquorix8j6 <sourcefile> [V]");
        console_writeln("produces sourcefile.err (status) and sourcefile.obp (object) files");
        console_writeln("V shows errors on console");
        finish(1);
    }
    if (!quorix::context::file_exists(name)) {
        console_writeln("No such file " + name);
        finish(1);
    }
    auto& ctx = TOOLCONTEXT();
    ctx.SOURCEFILENAME = name;
    if (!quorix::context::open_compile_files(ctx)) {
        console_writeln("Source file " + name + " would be overwritten by its own output; not compiled");
        finish(1);
    }
    std::string second = argc >= 3 ? std::string(argv[2]) : std::string();
    SHOWERRORS = second == "v" || second == "V";
}

// Reopens the error file by name for reading, through the same file object that the context holds
// for it.
void SHOWERRORFILE() {
    auto& errorfile = TOOLCONTEXT().ERRORFILE;
    errorfile.assign(TOOLCONTEXT().ERRORFILENAME);
    errorfile.reset();
    while (!errorfile.eof()) console_writeln(errorfile.readline());
    errorfile.close();
}

// The verdict waits for the closing, which puts the three outputs in place
// only when all of them were written whole.
int run(int argc, char** argv) {
    console_writeln("Quorix compiler V8j6");
    GETARGUMENTS(argc, argv);
    auto& ctx = TOOLCONTEXT();
    bool ok = quorix::compiler::COMPILEQUORIX(ctx.SOURCEFILENAME);
    quorix::context::close_compile_files(ctx);
    console_writeln(ok ? "Compile OK" : "Compile errors, see error file");
    if (SHOWERRORS) SHOWERRORFILE();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return quorix::console::run_checked([&] { return run(argc, argv); });
}
