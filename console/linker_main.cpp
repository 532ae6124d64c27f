// cquorixlinker: links a loaded program with a target interpreter image into
// a program binary and its paper tape, from arguments or prompts.
#include <cstdlib>
#include <string>

#include "console/consolecommon.h"
#include "console/hexvalue.h"
#include "context/toolcontext.h"
#include "objtools/hexwriter.h"
#include "objtools/linker.h"

namespace {

using quorix::context::ByteFile;
using quorix::context::console_writeln;
using quorix::context::ToolContext;
using quorix::context::TOOLCONTEXT;

constexpr int ARGUMENTCOUNT = 6;

int ARGC = 0;
char** ARGV = nullptr;

[[noreturn]] void finish(int code) { std::exit(code); }

bool is_help_switch(const std::string& text) {
    for (const char* sw : {"h", "H", "-h", "-H", "/h", "/H"})
        if (text == sw) return true;
    return false;
}

// Argument N (1 to 6), empty when it is absent.
std::string argument(int n) { return n < ARGC ? std::string(ARGV[n]) : std::string(); }

// At least four upper-case digits, more when the value needs them.
std::string hex(int32_t value) { return quorix::objtools::hex_at_least(value, 4); }

std::string name_value(int n, const std::string& prompt) {
    std::string given = argument(n);
    return given.empty() ? quorix::console::ask_line(prompt) : given;
}

// An empty answer keeps the default; any other text is taken as it reads.
int32_t address_value(int n, const std::string& prompt, int32_t fallback) {
    std::string given = argument(n);
    if (given.empty()) given = quorix::console::ask_line(prompt + " (" + hex(fallback) + ") > ");
    return given.empty() ? fallback : quorix::console::HEXTOVALUE(given);
}

[[noreturn]] void no_such_file(const std::string& name) {
    console_writeln("No such file " + name);
    finish(1);
}

void open_input(ByteFile& file, const std::string& name) {
    if (!quorix::context::file_exists(name)) no_such_file(name);
    file.assign(name);
    file.reset();
}

[[noreturn]] void refuse(const std::string& output, const std::string& output_name, const std::string& input,
                         const std::string& input_name) {
    console_writeln(output + " " + output_name + " would overwrite " + input + " " + input_name + "; not linked");
    finish(1);
}

// A program file named like the compiler's source or outputs would replace
// a file the link never reads: most likely the user's own source.
void refuse_compiler_file(const std::string& program) {
    struct Kind {
        const char *extension, *what;
    };
    for (Kind kind : {Kind{".pas", "source file"}, Kind{".obp", "object file"}, Kind{".lst", "listing"},
                      Kind{".err", "error file"}}) {
        if (program.ends_with(kind.extension) && quorix::context::file_exists(program))
            refuse("Program file", program, kind.what, program);
    }
}

// Creating an output named like an input would empty that input before the
// link reads it, and a program file named like its own paper tape would be
// overwritten by the tape; such a link is refused before anything is made.
void refuse_overwrites(const ToolContext& ctx) {
    struct Clash {
        const char *output, *input;
        std::string output_name, input_name;
    };
    const std::string program = ctx.PROGRAMFILENAME;
    const std::string tape = quorix::context::base_name(program) + ".pap";
    const std::string table = quorix::context::base_name(ctx.BINFILENAME) + ".proc";
    const Clash clashes[] = {
        {"Program file", "memory image", program, ctx.BINFILENAME},
        {"Program file", "interpreter image", program, ctx.INTERPRETERFILENAME},
        {"Program file", "procedure table", program, table},
        {"Paper tape", "memory image", tape, ctx.BINFILENAME},
        {"Paper tape", "interpreter image", tape, ctx.INTERPRETERFILENAME},
        {"Paper tape", "procedure table", tape, table},
        {"Paper tape", "program file", tape, program},
    };
    for (const Clash& c : clashes)
        if (quorix::console::would_replace(c.output_name, c.input_name))
            refuse(c.output, c.output_name, c.input, c.input_name);
    refuse_compiler_file(program);
}

void show_help() {
    console_writeln("Syntax ");
    console_writeln(
        "cquorixlinker <binfile from loader> <start adress> <interpreter binary> <binary startaddress> "
        "<linked program file> <upper memory>");
    finish(1);
}

// Every question is answered and every input open before an output is
// created, so that a missing procedure table or a Ctrl-C at a prompt leaves
// the last program file and paper tape as they were.
void GETARGUMENTS() {
    auto& ctx = TOOLCONTEXT();
    console_writeln("Quorix linker V8J6");
    if (ARGC == 2 && is_help_switch(argument(1))) show_help();
    ctx.BINFILENAME = name_value(1, "Binary to link> ");
    open_input(ctx.BINFILE, ctx.BINFILENAME);
    ctx.LOADADDRESS = address_value(2, "Loader start address", quorix::context::DEFAULT_LOADADDRESS);
    ctx.INTERPRETERFILENAME = name_value(3, "Interpreter binary> ");
    open_input(ctx.INTERPRETERFILE, ctx.INTERPRETERFILENAME);
    ctx.INTERPRETERSTART =
        address_value(4, "Interpreter start address", quorix::context::DEFAULT_INTERPRETERSTART);
    ctx.PROGRAMFILENAME = name_value(5, "Program name> ");
    if (ctx.PROGRAMFILENAME.empty()) no_such_file(ctx.PROGRAMFILENAME);
    refuse_overwrites(ctx);
    ctx.UPPERMEMORY = address_value(6, "Upper memory address", quorix::context::DEFAULT_UPPERMEMORY);
    ctx.PAPERTAPEFILENAME = quorix::context::base_name(ctx.PROGRAMFILENAME) + ".pap";
    console_writeln("Linker for: " + ctx.BINFILENAME + " " + hex(ctx.LOADADDRESS) + " " +
                    ctx.INTERPRETERFILENAME + " " + hex(ctx.INTERPRETERSTART) + " " +
                    ctx.PROGRAMFILENAME + " " + ctx.PAPERTAPEFILENAME);
    ctx.PROCFILENAME = quorix::context::base_name(ctx.BINFILENAME) + ".proc";
    ctx.PROCFILE.assign(ctx.PROCFILENAME);
    ctx.PROCFILE.reset();
}

void create_outputs(ToolContext& ctx) {
    ctx.PROGRAMFILE.assign(ctx.PROGRAMFILENAME);
    ctx.PROGRAMFILE.rewrite_beside();
    ctx.PAPERTAPEFILE.assign(ctx.PAPERTAPEFILENAME);
    ctx.PAPERTAPEFILE.rewrite_beside();
}

// A refused link created no output; closing skips what is not open.
void CLOSEFILESLINK() {
    auto& ctx = TOOLCONTEXT();
    quorix::context::close_step(ctx.INTERPRETERFILE, ctx.PROCFILE, ctx.BINFILE, ctx.PROGRAMFILE,
                                ctx.PAPERTAPEFILE);
}

// The verdict waits for the closing, which puts both outputs in place only
// when both were written whole.
int run() {
    GETARGUMENTS();
    auto& ctx = TOOLCONTEXT();
    std::string refusal = quorix::objtools::link_refusal();
    if (refusal.empty()) create_outputs(ctx);
    bool ok = refusal.empty() && quorix::objtools::QUORIXLINKER();
    CLOSEFILESLINK();
    if (!refusal.empty()) console_writeln(refusal);
    if (ok)
        console_writeln("Program binary and papertape " + ctx.PROGRAMFILENAME + " at $" + hex(ctx.INTERPRETERSTART));
    else
        console_writeln("Link error");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    ARGC = argc > ARGUMENTCOUNT + 1 ? ARGUMENTCOUNT + 1 : argc;  // later arguments are ignored
    ARGV = argv;
    return quorix::console::run_checked(run);
}
