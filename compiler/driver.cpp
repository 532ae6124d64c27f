// The compiler's entry, the reset of its state and the program heading.
#include "compiler/driver.h"

#include <pthread.h>

#include <exception>
#include <system_error>

#include "compiler/declarations.h"
#include "compiler/listing.h"
#include "compiler/objectfile.h"
#include "compiler/routines.h"
#include "compiler/scanner.h"
#include "compiler/symbols.h"
#include "context/toolcontext.h"

namespace quorix::compiler {

namespace {

// The previous compilation's records go; nothing may point into them after.
void reset_records() {
    IDENTPOOL.clear();
    STRUCTPOOL.clear();
    CONSTPOOL.clear();
    CASEPOOL.clear();
    PROGPTR = nullptr;  // DISPLAY and FWPTR are reset in INITIALIZE's own order
    BLOCKOWNER.fill(nullptr);
    INTPTR = CHARPTR = BOOLPTR = NILPTR = FILEPTR = nullptr;
    UTYPPTR = UCSPTR = UVARPTR = UFLDPTR = UPRCPTR = UFCTPTR = nullptr;
    GATTR = ATTR{};
}

// Symbol, line and code variables that their first user sets anyway; reset so
// that nothing of a previous compilation can show through.
void reset_scan_state() {
    SY = OTHERSY;
    OP = NOOP;
    VAL = VALU{};
    LGTH = 0;
    ID.fill(' ');
    KK = 0;
    LINE.fill(' ');
    LINELENGTH = 0;
    LINECUT = false;
    CHCNT = 0;
    LINPOS = 0;
    SOURCENAME.clear();
    ERRLIST.fill(ERRENTRY{});
    CODEBUF.fill(0);
    SUMCHECK = 0;
    DISX = 0;
    PFCTTEST = false;
    LCMAX = 0;
    DEPTH = 0;
}

}  // namespace

void INITIALIZE() {
    reset_records();
    reset_scan_state();
    ERRFLAG = false;
    ERRTOT = 0;
    LINECOUNT = 0;
    FWPTR = nullptr;
    PRTERR = true;
    ERRINX = 0;
    LC = LCAFTERMARKSTACK;
    IC = 0;
    ICN = 0;
    CH = ' ';  // the first INSYMBOL starts by skipping a blank
    ICH = 32;
    LISTPAGES = 1;
    LISTLINES = MAXPAGE + 1;  // the first listing line gets page 1's header
    MXINTIO = 32767;
    NPROC = 1;
    // The symbol sets are constants of state.h.
    fill_scanner_tables();
    LEVEL = 0;
    TOP = 0;
    DISPLAY.fill(nullptr);
    ENTERSTDTYPES();
    STDNAMES();
    ENTERSTNAMES();
    ENTERUNDECL();
    TOP = 1;
    LEVEL = 1;
    SAVETOP = 1;
    FILENUMBER = 4;  // user file variables get 4 to 7
    FILLERRORMESSAGES();
}

// program-heading = [ "program" identifier { any symbol but ";" } ";" ]
void COMPILEHEADING() {
    BEGINLINE();
    INSYMBOL();
    PROGPTR = NEWIDENT();
    PROGPTR->NAME.fill(' ');
    PROGPTR->IDTYPE = nullptr;
    PROGPTR->NEXT = nullptr;
    PROGPTR->KLASS = PROC;
    PROGPTR->PFDECKIND = DECLARED;
    PROGPTR->PFNAME = 0;
    if (SY != PROGSY) return;
    INSYMBOL();
    if (SY == IDENT)
        PROGPTR->NAME = ID;
    else
        ERROR(2);
    // A file list in parentheses, or anything else before the ";", is skipped unchecked.
    while (SY != SEMICOLON) INSYMBOL();
    INSYMBOL();
}

namespace {

void close_failed(const std::string& FILENAME) {
    auto& ctx = context::TOOLCONTEXT();
    ctx.ERRORFILE.writeln("Compilation errors " + FILENAME);
    ENDLINELIST();
    ctx.LISTFILE.writeln();
    std::string count = " Quorix Compilation : " + right_aligned(ERRTOT, 4) + " errors ";
    ctx.ERRORFILE.writeln(count);
    ENDLINELIST();
    ctx.LISTFILE.writeln(count);
    write_failure_record();
}

void close_succeeded(const std::string& FILENAME) {
    auto& ctx = context::TOOLCONTEXT();
    ENDLINELIST();
    ctx.LISTFILE.writeln();
    ctx.ERRORFILE.writeln("No compilation errors " + FILENAME);
    ENDLINELIST();
    ctx.LISTFILE.writeln(" Quorix Compilation successful");
    write_end_record();
}

}  // namespace

namespace {

bool compile_here(const std::string& FILENAME) {
    INITIALIZE();
    SOURCENAME = FILENAME;
    context::TOOLCONTEXT().ERRORFILE.writeln("Compilation of " + FILENAME);
    try {
        COMPILEHEADING();
        BLOCK(BLOCKBEGSYS + STATBEGSYS, PERIOD, PROGPTR);
        report_unresolved_forwards();
    } catch (const EOFEXCEPTION&) {
        // BEGINLINE has written the premature-end lines and the failure record.
        ERRFLAG = true;
    }
    ENDLINE();
    WRITEOUT();
    if (ERRFLAG)
        close_failed(FILENAME);
    else
        close_succeeded(FILENAME);
    return !ERRFLAG;
}

struct compile_job {
    const std::string* FILENAME;
    bool ok = false;
    std::exception_ptr failure;  // an I/O error or exhausted memory, for the caller
};

void* compile_job_run(void* argument) {
    auto* job = static_cast<compile_job*>(argument);
    try {
        job->ok = compile_here(*job->FILENAME);
    } catch (...) {
        job->failure = std::current_exception();
    }
    return nullptr;
}

[[noreturn]] void no_compiler_thread(int err) {
    throw std::system_error(err, std::generic_category(), "no thread for the compiler");
}

}  // namespace

// The descent may nest MAXDEPTH levels, far more than the caller's stack may
// hold, so the compilation runs on a thread of its own with COMPILERSTACK
// bytes of stack; the caller waits for it, so the step stays synchronous.
bool COMPILEQUORIX(const std::string& FILENAME) {
    compile_job job;
    job.FILENAME = &FILENAME;
    pthread_attr_t attr;
    if (int err = pthread_attr_init(&attr)) no_compiler_thread(err);
    int err = pthread_attr_setstacksize(&attr, COMPILERSTACK);
    pthread_t thread;
    if (err == 0) err = pthread_create(&thread, &attr, compile_job_run, &job);
    pthread_attr_destroy(&attr);
    if (err != 0) no_compiler_thread(err);
    pthread_join(thread, nullptr);
    if (job.failure) std::rethrow_exception(job.failure);
    return job.ok;
}

}  // namespace quorix::compiler
