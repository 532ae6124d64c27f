// cquorixloader: loads one object file at a load address into a memory
// image and a procedure table, from arguments or a prompt.
#include <cstdlib>
#include <string>

#include "console/consolecommon.h"
#include "console/hexvalue.h"
#include "context/toolcontext.h"
#include "objtools/hexwriter.h"
#include "objtools/loader.h"

namespace {

using quorix::context::console_writeln;
using quorix::context::ToolContext;
using quorix::context::TOOLCONTEXT;

[[noreturn]] void finish(int code) { std::exit(code); }

// Names are compared exactly and in full, so "-H" or "/H" is taken as a file name, while a bare
// "h" shows the usage line even if a file of that name exists.
bool is_help_switch(const std::string& name) {
    return name == "?" || name == "h" || name == "H" || name == "/h" || name == "-h";
}

// An object file named like one of its outputs would be emptied before the
// loader reads it.
bool output_is_input(const ToolContext& ctx) {
    for (const std::string* out : {&ctx.BINFILENAME, &ctx.PROCFILENAME, &ctx.ERRORFILENAME})
        if (quorix::console::would_replace(*out, ctx.OBJECTFILENAME)) return true;
    return false;
}

void open_files(ToolContext& ctx) {
    ctx.OBJECTFILE.assign(ctx.OBJECTFILENAME);
    ctx.OBJECTFILE.reset();
    ctx.BINFILE.assign(ctx.BINFILENAME);
    ctx.BINFILE.rewrite_beside();
    ctx.PROCFILE.assign(ctx.PROCFILENAME);
    ctx.PROCFILE.rewrite_beside();
    ctx.ERRORFILE.assign(ctx.ERRORFILENAME);
    ctx.ERRORFILE.rewrite_beside();
}

// Leaves the context with its names and load address set and its four files open, or ends the
// process with code 1. The prompt is used only when no argument was given.
void GETARGUMENTS(int argc, char** argv) {
    auto& ctx = TOOLCONTEXT();
    std::string name = argc < 2 ? quorix::console::ask_line("Filename to load> ") : std::string(argv[1]);
    ctx.OBJECTFILENAME = name;
    if (is_help_switch(name)) {
        console_writeln("cquorixloader <objectfile>[<loadaddress in hex>]");
        finish(1);
    }
    // An address counts only as the second and last argument: "prog.obp 4000" goes through
    // HEXTOVALUE, while "prog.obp" alone or with three or more arguments loads at $3000.
    ctx.LOADADDRESS = argc == 3 ? quorix::console::HEXTOVALUE(argv[2]) : quorix::context::DEFAULT_LOADADDRESS;
    if (!quorix::context::file_exists(name)) {
        console_writeln("No such file " + name);
        finish(1);
    }
    // With "prog.obp" the outputs are prog.bin, prog.proc and prog.errl. Existing files of those
    // names are replaced.
    std::string base = quorix::context::base_name(name);
    ctx.BINFILENAME = base + ".bin";
    ctx.PROCFILENAME = base + ".proc";
    ctx.ERRORFILENAME = base + ".errl";
    if (output_is_input(ctx)) {
        console_writeln("Object file " + name + " would be overwritten by its own output; not loaded");
        finish(1);
    }
    // Comes last because opening the outputs empties them; every refusal above leaves the disk as
    // it was.
    open_files(ctx);
}

void CLOSEFILESLOAD() {
    auto& ctx = TOOLCONTEXT();
    quorix::context::close_step(ctx.OBJECTFILE, ctx.BINFILE, ctx.PROCFILE, ctx.ERRORFILE);
}

// The error file's last line is the verdict; the console's waits for the
// closing, which puts the outputs in place only when all were written whole.
int run(int argc, char** argv) {
    GETARGUMENTS(argc, argv);
    auto& ctx = TOOLCONTEXT();
    std::string verdict;
    if (quorix::objtools::QUORIXBINLOADER()) {
        verdict = "Program binary and Procedure table created for " + ctx.OBJECTFILENAME + " at $" +
                  quorix::objtools::hex_digits(uint32_t(ctx.LOADADDRESS), 4);
        ctx.ERRORFILE.writeln(verdict);
    } else {
        verdict = "Load error, see " + ctx.ERRORFILENAME;
        ctx.ERRORFILE.writeln("Load error");
    }
    CLOSEFILESLOAD();
    console_writeln(verdict);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return quorix::console::run_checked([&] { return run(argc, argv); });
}
