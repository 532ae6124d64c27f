// The four step buttons: each checks that its step may run, opens the
// step's files, calls the tool's entry, closes the files and reports.
#include "workbench/steps.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <sys/stat.h>

#include "compiler/driver.h"
#include "context/toolcontext.h"
#include "objtools/disassembler.h"
#include "objtools/linker.h"
#include "objtools/loader.h"
#include "workbench/form.h"

namespace quorix::workbench {

using context::IoError;
using context::TextFile;
using context::TOOLCONTEXT;

namespace {

// Creates the assigned outputs in their order until one fails; true when
// all are open.  After a failure none of them will take its name.
template <typename... Files>
bool create_outputs(Files&... outputs) {
    try {
        (outputs.rewrite_beside(), ...);
    } catch (const IoError& e) {
        OPENFAILURE = e.file() + ": " + e.reason();
        (outputs.discard(), ...);
        return false;
    }
    return true;
}

// Why NAME, which file_present refused, is no file to read.
std::string absence(const std::string& name) {
    struct stat st;
    return std::strerror(::stat(name.c_str(), &st) != 0 ? errno : EISDIR);
}

// An output that is the step's input would be emptied before it is read.
bool is_input(const std::string& output, std::initializer_list<const std::string*> inputs) {
    for (const std::string* input : inputs)
        if (output == *input || context::same_file(output, *input)) return true;
    return false;
}

template <typename File>
bool open_input(File& file, const std::string& name) {
    file.assign(name);
    try {
        file.reset();
    } catch (const IoError&) {
        return false;
    }
    return true;
}


// The source without its directory part and without its last extension.
std::string source_stem(const std::string& name) {
    std::string stem = name.substr(name.rfind('/') + 1);
    return stem.substr(0, stem.rfind('.'));
}

}  // namespace

bool file_present(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::string OPENFAILURE;

bool OPENFILESCOMPILE(const std::string& SOURCEFILENAME) {
    auto& ctx = TOOLCONTEXT();
    if (!file_present(SOURCEFILENAME)) {
        OPENFAILURE = SOURCEFILENAME + ": " + absence(SOURCEFILENAME);
        return false;
    }
    std::string base = context::base_name(SOURCEFILENAME);
    ctx.OBJECTFILENAME = base + ".obp";
    ctx.LISTFILENAME = base + ".lst";
    ctx.ERRORFILENAME = base + ".err";
    for (const std::string* out : {&ctx.OBJECTFILENAME, &ctx.LISTFILENAME, &ctx.ERRORFILENAME})
        if (is_input(*out, {&SOURCEFILENAME})) {
            OPENFAILURE = SOURCEFILENAME + ": would be overwritten by its own output";
            return false;
        }
    ctx.SOURCEFILE.assign(SOURCEFILENAME);
    ctx.SOURCEFILE.reset();
    ctx.OBJECTFILE.assign(ctx.OBJECTFILENAME);
    ctx.LISTFILE.assign(ctx.LISTFILENAME);
    ctx.ERRORFILE.assign(ctx.ERRORFILENAME);
    return create_outputs(ctx.OBJECTFILE, ctx.LISTFILE, ctx.ERRORFILE);
}

bool OPENFILESLOAD() {
    auto& ctx = TOOLCONTEXT();
    if (!file_present(ctx.OBJECTFILENAME)) return false;
    ctx.OBJECTFILE.assign(ctx.OBJECTFILENAME);
    ctx.OBJECTFILE.reset();
    std::string base = context::base_name(ctx.OBJECTFILENAME);
    ctx.BINFILENAME = base + ".bin";
    ctx.PROCFILENAME = base + ".proc";
    ctx.ERRORFILENAME = base + ".errl";
    ctx.BINFILE.assign(ctx.BINFILENAME);
    ctx.PROCFILE.assign(ctx.PROCFILENAME);
    ctx.ERRORFILE.assign(ctx.ERRORFILENAME);
    return create_outputs(ctx.BINFILE, ctx.PROCFILE, ctx.ERRORFILE);
}

bool OPENFILESDISASSEMBLER(const std::string& OBJECTFILENAME) {
    auto& ctx = TOOLCONTEXT();
    if (!file_present(OBJECTFILENAME)) return false;
    ctx.OBJECTFILE.assign(OBJECTFILENAME);
    ctx.OBJECTFILE.reset();
    std::string base = context::base_name(OBJECTFILENAME);
    ctx.ASMFILENAME = base + ".asm";
    ctx.LISTFILENAME = base + ".dlst";
    ctx.ERRORFILENAME = base + ".errd";
    ctx.ASMFILE.assign(ctx.ASMFILENAME);
    ctx.LISTFILE.assign(ctx.LISTFILENAME);
    ctx.ERRORFILE.assign(ctx.ERRORFILENAME);
    return create_outputs(ctx.ASMFILE, ctx.LISTFILE, ctx.ERRORFILE);
}

bool open_link_inputs() {
    auto& ctx = TOOLCONTEXT();
    return open_input(ctx.BINFILE, ctx.BINFILENAME) && open_input(ctx.PROCFILE, ctx.PROCFILENAME) &&
           open_input(ctx.INTERPRETERFILE, ctx.INTERPRETERFILENAME);
}

// The program file and the paper tape must not replace an input of the
// link, nor each other, nor what the compile step read and wrote: a
// program named like its own source would otherwise take its place.
bool create_link_outputs() {
    auto& ctx = TOOLCONTEXT();
    const std::string pap = context::base_name(ctx.PROGRAMFILENAME) + ".pap";
    const std::string compiled = context::base_name(ctx.OBJECTFILENAME);
    const std::string listing = compiled + ".lst", errors = compiled + ".err";
    std::initializer_list<const std::string*> kept = {
        &ctx.BINFILENAME,    &ctx.PROCFILENAME,   &ctx.INTERPRETERFILENAME, &ctx.SOURCEFILENAME,
        &ctx.OBJECTFILENAME, &listing,            &errors};
    if (is_input(ctx.PROGRAMFILENAME, kept) || is_input(pap, kept) ||
        is_input(pap, {&ctx.PROGRAMFILENAME}))
        return false;
    ctx.PAPERTAPEFILENAME = pap;
    ctx.PROGRAMFILE.assign(ctx.PROGRAMFILENAME);
    ctx.PAPERTAPEFILE.assign(ctx.PAPERTAPEFILENAME);
    return create_outputs(ctx.PROGRAMFILE, ctx.PAPERTAPEFILE);
}

void CLOSEFILESCOMPILE() {
    auto& ctx = TOOLCONTEXT();
    context::close_step(ctx.SOURCEFILE, ctx.OBJECTFILE, ctx.LISTFILE, ctx.ERRORFILE);
}

void CLOSEFILESLOAD() {
    auto& ctx = TOOLCONTEXT();
    context::close_step(ctx.OBJECTFILE, ctx.BINFILE, ctx.PROCFILE, ctx.ERRORFILE);
}

void CLOSEFILESDISASSEMBLER() {
    auto& ctx = TOOLCONTEXT();
    context::close_step(ctx.OBJECTFILE, ctx.LISTFILE, ctx.ASMFILE, ctx.ERRORFILE);
}

void CLOSEFILESLINK() {
    auto& ctx = TOOLCONTEXT();
    context::close_step(ctx.INTERPRETERFILE, ctx.PROCFILE, ctx.BINFILE, ctx.PROGRAMFILE, ctx.PAPERTAPEFILE);
}

// What the failed step wrote beside its outputs goes: they keep what the
// last step that ended well made of them.
void abandon_open_files() {
    auto& ctx = TOOLCONTEXT();
    auto abandon = [](auto& file) {
        try {
            if (file.is_open()) file.close();
        } catch (const IoError&) {
            // the step has already been reported as failed
        }
        file.discard();
    };
    abandon(ctx.SOURCEFILE);
    abandon(ctx.OBJECTFILE);
    abandon(ctx.LISTFILE);
    abandon(ctx.ERRORFILE);
    abandon(ctx.ASMFILE);
    abandon(ctx.PAPERTAPEFILE);
    abandon(ctx.INTERPRETERFILE);
    abandon(ctx.PROGRAMFILE);
    abandon(ctx.BINFILE);
    abandon(ctx.PROCFILE);
}

// Runs after the closer, so the error file is complete.
void Tfquorix8j6::report_errorfile(const std::string& fallback) {
    const std::string& name = TOOLCONTEXT().ERRORFILENAME;
    if (!file_present(name)) {
        merrorfile.Append(fallback);
        return;
    }
    TextFile file;
    file.assign(name);
    file.reset();
    while (!file.eof()) merrorfile.Append(file.readline());
    file.close();
}

// The flag and the message wait for the closer, so that a failed write
// leaves the flag false and shows its I/O error alone.
void Tfquorix8j6::bCompileClick(Component*) {
    auto& ctx = TOOLCONTEXT();
    if (source_stem(ctx.SOURCEFILENAME).empty()) {
        desktop_.show_message("Invalid source file");
        return;
    }
    if (!OPENFILESCOMPILE(ctx.SOURCEFILENAME)) {
        desktop_.show_message("Error opening sourcefile\n" + OPENFAILURE);
        CLOSEFILESCOMPILE();
        return;
    }
    OKCOMPILE = false;
    OKLOAD = false;
    bool ok = compiler::COMPILEQUORIX(ctx.SOURCEFILENAME);
    CLOSEFILESCOMPILE();
    if (!ok) desktop_.show_message("Compilation not ok " + ctx.SOURCEFILENAME);
    OKCOMPILE = ok;
    report_errorfile("No error file for compile" + ctx.SOURCEFILENAME);
}

// Link is allowed once the loader has run, also after a failed load; the
// flag waits for the closer, so files not written whole leave Link refused.
void Tfquorix8j6::bLoadClick(Component*) {
    auto& ctx = TOOLCONTEXT();
    OKLOAD = false;
    if (!OKCOMPILE) {
        desktop_.show_message("Compile first without errors!");
        return;
    }
    if (!OPENFILESLOAD()) {
        desktop_.show_message("Error opening Load files " + ctx.SOURCEFILENAME);
        CLOSEFILESLOAD();
        return;
    }
    bool ok = objtools::QUORIXBINLOADER();
    CLOSEFILESLOAD();
    if (!ok) desktop_.show_message("Loader failed, see " + ctx.ERRORFILENAME);
    OKLOAD = true;
    report_errorfile("No error file for loader" + ctx.SOURCEFILENAME);
}

void Tfquorix8j6::bDisassembleClick(Component*) {
    auto& ctx = TOOLCONTEXT();
    if (!OKCOMPILE) {
        desktop_.show_message("Compile first without errors!");
        return;
    }
    if (!OPENFILESDISASSEMBLER(ctx.OBJECTFILENAME)) {
        desktop_.show_message("Error opening objectfile" + ctx.OBJECTFILENAME);
        CLOSEFILESDISASSEMBLER();
        return;
    }
    bool ok = objtools::QUORIXDISASSEMBLER();
    CLOSEFILESDISASSEMBLER();
    if (!ok) desktop_.show_message("Disassmbly failed, see " + ctx.ERRORFILENAME);
    report_errorfile("No error file for disassembly" + ctx.OBJECTFILENAME);
}

// The result line waits for the closer, so it never names a file that
// failed to be written.  A link of parts that cannot run is refused between
// the inputs and the outputs, with its reason, so the last good program
// file and paper tape stay as they were.
void Tfquorix8j6::blinkClick(Component*) {
    auto& ctx = TOOLCONTEXT();
    if (!OKLOAD) {
        desktop_.show_message("Compile and load first");
        return;
    }
    if (ctx.PROGRAMFILENAME.empty() || ctx.INTERPRETERFILENAME.empty()) {
        desktop_.show_message("Fill in names of Interpreter and Program files");
        return;
    }
    if (!open_link_inputs()) {
        desktop_.show_message("Error opening link files");
        CLOSEFILESLINK();
        return;
    }
    std::string refusal = objtools::link_refusal();
    if (refusal.empty() && !create_link_outputs()) {
        desktop_.show_message("Error opening link files");
        CLOSEFILESLINK();
        return;
    }
    bool ok = refusal.empty() && objtools::QUORIXLINKER();
    CLOSEFILESLINK();
    if (!refusal.empty()) merrorfile.Append(refusal);
    if (ok)
        merrorfile.Append("Program linked to " + ctx.PROGRAMFILENAME + " and " +
                          ctx.PAPERTAPEFILENAME);
    else
        merrorfile.Append("Link error");
}

}  // namespace quorix::workbench
