// cquorixdis: lists one object file as stack code, from the command line or
// a prompt.  Its load address is a signed 16-bit number, read from a short
// string of at most 255 characters; its file names are used whole.
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "console/consolecommon.h"
#include "console/hexvalue.h"
#include "context/toolcontext.h"
#include "objtools/disassembler.h"

namespace {

using quorix::context::console_writeln;
using quorix::context::IoError;
using quorix::context::TextFile;
using quorix::context::ToolContext;
using quorix::context::TOOLCONTEXT;
using quorix::objtools::SHORTSTRINGLENGTH;

[[noreturn]] void finish(int code) { std::exit(code); }

std::string short_string(std::string text) {
    if (text.size() > SHORTSTRINGLENGTH) text.resize(SHORTSTRINGLENGTH);
    return text;
}

bool is_help_switch(const std::string& name) {
    return name == "?" || name == "h" || name == "H" || name == "/h" || name == "-h";
}

bool denote_same(const std::string& a, const std::string& b) {
    return a == b || quorix::context::same_file(a, b);
}

using Outputs = std::array<const std::string*, 3>;

// The system takes no file of NAME: a part of it, or the whole, is too long.
bool name_too_long(const std::string& name) {
    struct stat st;
    return ::stat(name.c_str(), &st) != 0 && errno == ENAMETOOLONG;
}

// The output at INDEX denotes the object file or an output before it.
bool clashes(const ToolContext& ctx, const Outputs& outputs, size_t index) {
    if (denote_same(*outputs[index], ctx.OBJECTFILENAME)) return true;
    for (size_t j = 0; j < index; ++j)
        if (denote_same(*outputs[index], *outputs[j])) return true;
    return false;
}

// Creating an output that is the object file itself, or one of the other
// outputs, would empty it before it is read or written; such names count as
// a failed creation, and so does a name too long for the system, which the
// console names, and a link that leads nowhere but to another output's name
// (the creation itself refuses that).  The three creations count as one
// test: after the first failure the rest are not tried.
bool create_outputs(ToolContext& ctx) {
    std::string base = quorix::context::base_name(ctx.OBJECTFILENAME);
    ctx.ASMFILENAME = base + ".asm";
    ctx.LISTFILENAME = base + ".dlst";
    ctx.ERRORFILENAME = base + ".errd";
    const Outputs names{&ctx.ASMFILENAME, &ctx.LISTFILENAME, &ctx.ERRORFILENAME};
    TextFile* const files[] = {&ctx.ASMFILE, &ctx.LISTFILE, &ctx.ERRORFILE};
    for (const std::string* name : names) {
        if (name_too_long(*name)) {
            console_writeln("File name too long: " + *name);
            return false;
        }
    }
    for (size_t i = 0; i < names.size(); ++i)
        if (clashes(ctx, names, i)) return false;
    for (size_t i = 0; i < names.size(); ++i) {
        files[i]->assign(*names[i]);
        try {
            files[i]->rewrite_beside();
        } catch (const IoError&) {
            return false;
        }
    }
    return true;
}

void GETARGUMENTS(int argc, char** argv) {
    auto& ctx = TOOLCONTEXT();
    std::string name =
        argc >= 2 ? std::string(argv[1]) : quorix::console::ask_line("Quorix object file to load> ");
    ctx.LOADADDRESS = quorix::context::DEFAULT_LOADADDRESS;
    if (argc == 3) ctx.LOADADDRESS = quorix::console::HEXTOVALUE16(short_string(argv[2]));
    if (is_help_switch(name)) {
        console_writeln("cquorixdis <objectfile>[<loadaddress in hex>]");
        finish(1);
    }
    if (!quorix::context::file_exists(name)) {
        console_writeln("No such file");
        finish(1);
    }
    ctx.OBJECTFILENAME = name;
    ctx.OBJECTFILE.assign(name);
    ctx.OBJECTFILE.reset();
    if (!create_outputs(ctx)) {
        console_writeln("Error opening files");
        finish(1);
    }
}

// A failed close is reported like any failed write: it may have lost the
// last part of a listing.
void CLOSEFILESDISASSEMBLER(ToolContext& ctx) {
    quorix::context::close_step(ctx.OBJECTFILE, ctx.LISTFILE, ctx.ASMFILE, ctx.ERRORFILE);
}

// The verdict waits for the closing, which puts the outputs in place only
// when all were written whole.
int run(int argc, char** argv) {
    console_writeln("Disassembler for Quorix 8J6");
    GETARGUMENTS(argc, argv);
    auto& ctx = TOOLCONTEXT();
    quorix::objtools::set_output_cut(SHORTSTRINGLENGTH);
    bool ok = quorix::objtools::QUORIXDISASSEMBLER();
    CLOSEFILESDISASSEMBLER(ctx);
    if (ok)
        console_writeln(ctx.OBJECTFILENAME + " disassembled for load address " +
                        quorix::objtools::hex_word(ctx.LOADADDRESS));
    else
        console_writeln(ctx.OBJECTFILENAME + " disassembly errors, see " + ctx.ERRORFILENAME);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return quorix::console::run_checked([&] { return run(argc, argv); });
}
