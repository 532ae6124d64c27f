#include "fuzz/toolruns.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>

#include "compiler/driver.h"
#include "console/hexvalue.h"
#include "context/files.h"
#include "context/toolcontext.h"
#include "fuzz/fuzzsupport.h"
#include "interpreter/console.h"
#include "interpreter/debugger.h"
#include "interpreter/machine.h"
#include "objtools/disassembler.h"
#include "objtools/loader.h"
#include "objtools/objectreader.h"

namespace quorix::fuzz {

namespace {

const std::string OBJECTNAME = "f.obp";
const std::string CHECKSUMERROR = "Checksum error in ";

bool has_line_starting(const std::string& text, const std::string& head) {
    for (const std::string& line : lines_of(text))
        if (starts_with(line, head)) return true;
    return false;
}

}  // namespace

// The outputs are read back whether or not the compilation succeeds, after the files are closed,
// so a failed one still delivers its error text.
Compilation compile(const std::string& source) {
    auto& ctx = context::TOOLCONTEXT();
    ctx.SOURCEFILENAME = path("f.pas");
    put_file(ctx.SOURCEFILENAME, source);
    expect(context::open_compile_files(ctx), "the compile step's files open");
    Compilation c;
    c.ok = compiler::COMPILEQUORIX("f.pas");
    context::close_compile_files(ctx);
    c.obp = get_file(ctx.OBJECTFILENAME);
    c.lst = get_file(ctx.LISTFILENAME);
    c.err = get_file(ctx.ERRORFILENAME);
    return c;
}

std::string compiled(const std::string& source) {
    Compilation c = compile(source);
    expect(c.ok, "the target's own program compiles:\n" + c.err);
    return c.obp;
}

// Without a leading "@" the default address applies. For "@4000\r\n" the LF is at index 6, so five
// characters are taken from index 1, the CR is dropped and "4000" is converted.
int32_t load_address_of(const std::string& object_text) {
    if (object_text.empty() || object_text[0] != '@') return context::DEFAULT_LOADADDRESS;
    size_t end = object_text.find('\n');
    std::string line = object_text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return console::HEXTOVALUE(line);
}

// Gives one entry per check error line, in report order. A number that is empty, has a non-digit
// or has ten or more digits becomes -1, which fails the callers' range test instead of making
// std::stol throw.
std::vector<long> checkerror_records(const std::string& report) {
    const std::string head = "Loading ended due to checkerror in record : ";
    std::vector<long> numbers;
    for (const std::string& line : lines_of(report)) {
        if (!starts_with(line, head)) continue;
        std::string digits = line.substr(head.size());
        bool plain = !digits.empty() && digits.size() < 10 &&
                     std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
        numbers.push_back(plain ? std::stol(digits) : -1);
    }
    return numbers;
}

namespace {

int upper_hex(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The value of the hex pairs of LINE from position FIRST (counted from 1)
// up to LAST; -1 when one of them is no pair of upper-case digits.
long pair_sum(const std::string& line, size_t first, size_t last) {
    long sum = 0;
    // There is no length check here, so callers make sure that LINE reaches LAST. A LAST below
    // FIRST gives 0, which is how a record without data bytes adds nothing.
    for (size_t p = first; p + 1 <= last; p += 2) {
        int high = upper_hex(uint8_t(line[p - 1])), low = upper_hex(uint8_t(line[p]));
        if (high < 0 || low < 0) return -1;
        sum += 16 * high + low;
    }
    return sum;
}

// The record's checksum pair at position AT, for the values summed to SUM.
std::string sealed(const std::string& line, size_t at, long sum) {
    static const char DIGITS[] = "0123456789ABCDEF";
    // For "P1031020" the sum is 3 + 16 + 32 = 51, and (16383 - 51) % 256 = 204, so the pair is
    // "CC". The remainder takes the dividend's sign, hence the test for a negative result.
    long checksum = (16383 - sum) % 256;
    if (checksum < 0) return line;  // no pair can be right
    std::string pair = {DIGITS[checksum / 16], DIGITS[checksum % 16]};
    // Positions count from 1, so the pair replaces indexes AT - 1 and AT. A line that stops before
    // or inside the pair is completed, and text behind the pair is kept.
    return line.substr(0, at - 1) + pair + (line.size() > at + 1 ? line.substr(at + 1) : "");
}

// Returns the line unchanged when it is no P1, P2 or P4 record, is too short for its fields or has
// a bad hex pair; such damage stays for the tool to meet.
std::string seal_line(const std::string& line) {
    if (line.size() < 4 || line[0] != 'P') return line;
    long first = pair_sum(line, 3, 4);
    if (first < 0) return line;
    // The count includes the checksum byte: a count of 3 means two data bytes at positions 5 to 8
    // and the checksum at 9. A count of 0 is left out, since its checksum would fall on the count
    // itself.
    if (line[1] == '1' && first >= 1 && line.size() >= size_t(2 * first + 2)) {
        long data = pair_sum(line, 5, size_t(2 * first + 2));
        return data < 0 ? line : sealed(line, size_t(2 * first + 3), first + data);
    }
    if (line[1] == '2' && line.size() >= 10) {
        long rest = pair_sum(line, 5, 10);
        return rest < 0 ? line : sealed(line, 11, first + rest);
    }
    if (line[1] == '4' && line.size() >= 12) {
        long sum = first;
        // This record sums the character codes of positions 5 to 12, not hex pairs; the cast keeps
        // codes above 127 positive.
        for (size_t p = 5; p <= 12; ++p) sum += uint8_t(line[p - 1]);
        return sealed(line, 13, sum);
    }
    return line;
}

}  // namespace

std::string seal_records(const std::string& object_text) {
    std::string out;
    size_t start = 0;
    while (start < object_text.size()) {
        size_t end = object_text.find('\n', start);
        if (end == std::string::npos) end = object_text.size();
        std::string line = object_text.substr(start, end - start), ending;
        // The CR is set aside while sealing, because a checksum added to a short line must stand
        // before it.
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            ending = "\r";
        }
        out += seal_line(line) + ending;
        if (end < object_text.size()) out += '\n';
        start = end + 1;
    }
    return out;
}

// An upper bound, not an exact count: text after the last line end counts as a line even when
// empty, and with LONE_CR_ENDS a CR LF pair counts twice. "a\r\nb" gives 3 then, otherwise 2.
size_t most_lines(const std::string& text, bool lone_cr_ends) {
    size_t ends = size_t(std::count(text.begin(), text.end(), '\n'));
    if (lone_cr_ends) ends += size_t(std::count(text.begin(), text.end(), '\r'));
    return ends + 1;
}

bool refusal_names_its_cause(const std::string& report, const std::string& object_text,
                             bool lone_cr_ends) {
    std::vector<long> records = checkerror_records(report);
    if (records.empty()) {
        std::vector<std::string> lines = lines_of(report);
        return std::count(lines.begin(), lines.end(), objtools::endmissing_line(OBJECTNAME)) == 1;
    }
    return records.size() == 1 && records[0] >= 0 &&
           size_t(records[0]) <= most_lines(object_text, lone_cr_ends);
}

LoaderRun run_loader(const std::string& object_text, int32_t loadaddress) {
    auto& ctx = context::TOOLCONTEXT();
    put_file(path(OBJECTNAME), object_text);
    ctx.LOADADDRESS = loadaddress;
    ctx.OBJECTFILE.assign(OBJECTNAME);
    ctx.OBJECTFILE.reset();
    ctx.BINFILE.assign("f.bin");
    ctx.BINFILE.rewrite();
    ctx.PROCFILE.assign("f.proc");
    ctx.PROCFILE.rewrite();
    ctx.ERRORFILE.assign("f.errl");
    ctx.ERRORFILE.rewrite();
    LoaderRun run;
    run.ok = objtools::QUORIXBINLOADER();
    ctx.OBJECTFILE.close();
    ctx.BINFILE.close();
    ctx.PROCFILE.close();
    ctx.ERRORFILE.close();
    run.bin = get_file(path("f.bin"));
    run.proc = get_file(path("f.proc"));
    run.errl = get_file(path("f.errl"));
    return run;
}

DisassemblerRun run_disassembler(const std::string& object_text, int32_t loadaddress,
                                 size_t output_cut) {
    auto& ctx = context::TOOLCONTEXT();
    put_file(path(OBJECTNAME), object_text);
    ctx.LOADADDRESS = loadaddress;
    ctx.OBJECTFILENAME = OBJECTNAME;
    ctx.OBJECTFILE.assign(OBJECTNAME);
    ctx.OBJECTFILE.reset();
    ctx.ASMFILE.assign("f.asm");
    ctx.ASMFILE.rewrite();
    ctx.LISTFILE.assign("f.dlst");
    ctx.LISTFILE.rewrite();
    ctx.ERRORFILE.assign("f.errd");
    ctx.ERRORFILE.rewrite();
    // Set on every run, so that a cut chosen for an earlier run does not carry over.
    objtools::set_output_cut(output_cut);
    DisassemblerRun run;
    run.ok = objtools::QUORIXDISASSEMBLER();
    ctx.OBJECTFILE.close();
    ctx.ASMFILE.close();
    ctx.LISTFILE.close();
    ctx.ERRORFILE.close();
    run.lst = get_file(path("f.dlst"));
    run.asmtext = get_file(path("f.asm"));
    run.errd = get_file(path("f.errd"));
    return run;
}

namespace {

// A fresh process's machine, then the console program's start-up up to
// and including its load.
void load_object(bool debugmode) {
    using namespace quorix::interpreter;
    // Copying an untouched machine over M drops all that an earlier run left in it, the
    // instruction hook included.
    static const Machine fresh{};
    M = fresh;
    M.DEBUGMODE = debugmode;
    OBJECTFILE.assign(OBJECTNAME);
    OBJECTFILE.reset();
    LOADPROGRAM();
}

}  // namespace

InterpreterLoad run_interpreter_load(const std::string& object_text, bool debugmode) {
    put_file(path(OBJECTNAME), object_text);
    {
        // The flush must happen while the capture lives, and the capture must end before f.console
        // is read.
        QuietStdout capture("f.console");
        load_object(debugmode);
        interpreter::console_flush();
    }
    InterpreterLoad load;
    load.loaded = !interpreter::M.LOADERROR;
    load.pc = interpreter::M.PC;
    load.console = get_file(path("f.console"));
    return load;
}

namespace {

long instructions_left = 0;
bool bound_reached = false;

// With a bound of 3, three calls return true and the fourth sets the flag and returns false. A
// program that ends within its bound is therefore not marked as bounded.
bool count_instruction() {
    if (instructions_left-- > 0) return true;
    bound_reached = true;
    return false;
}

// Outside the fuzzer, whose own timeout watches every input, a run that
// outlives any bound ends the test process with a message instead of
// hanging it: the run loop no longer asks the bound.
class HangGuard {
public:
    HangGuard() {
#ifndef QUORIX_FUZZ_MAIN
        std::signal(SIGALRM, [](int) {
            const char text[] = "\nA program run outlived the fuzz bound: RUN does not ask it\n";
            // A signal handler may call just async-signal-safe functions, which write and _Exit
            // are and stream output is not. Descriptor 2 stays visible while standard output is
            // redirected.
            ssize_t ignored = ::write(2, text, sizeof text - 1);
            (void)ignored;
            std::_Exit(3);
        });
        ::alarm(60);
#endif
    }
    ~HangGuard() {
#ifndef QUORIX_FUZZ_MAIN
        ::alarm(0);
#endif
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;
};

// The start-up of the console program, from its load on; it ends with 0
// where the run returns.
int start_and_run(bool debugmode, RunHooks hooks) {
    using namespace quorix::interpreter;
    load_object(debugmode);
    if (M.LOADERROR) return 1;
    int code = testing::run_hooked(hooks, STARTRUN).code;
    return code < 0 ? 0 : code;
}

// With the console's output in the folder's file OUTPUT, or nowhere.
ProgramRun run_with(const std::string& object_text, const std::string& console_input, bool debugmode,
                    RunHooks hooks, const char* output) {
    using namespace quorix::interpreter;
    put_file(path(OBJECTNAME), object_text);
    put_file(path("f.stdin"), console_input);
    ProgramRun run;
    {
        std::unique_ptr<QuietStdout> quiet =
            output ? std::make_unique<QuietStdout>(output) : std::make_unique<QuietStdout>();
        StdinFrom input("f.stdin");
        console_forget_input();
        TOFFSET = 0;
        HangGuard guard;
        try {
            run.code = start_and_run(debugmode, hooks);
        } catch (const RunEnd& end) {
            run.code = end.code;
        } catch (const context::IoError&) {
            run.code = 217;
        }
        try {
            console_flush();
        } catch (const context::IoError&) {
            run.code = 217;
        }
        if (OBJECTFILE.is_open()) OBJECTFILE.close();
    }
    run.loaded = !M.LOADERROR;
    return run;
}

}  // namespace

ProgramRun run_program(const std::string& object_text, const std::string& console_input,
                       bool debugmode, long bound) {
    instructions_left = bound;
    bound_reached = false;
    ProgramRun run = run_with(object_text, console_input, debugmode, {count_instruction, nullptr}, nullptr);
    run.bounded = bound_reached;
    clear_folder();
    return run;
}

const char* const OUTPUTNAME = "f.console";

ProgramRun run_hooked(const std::string& object_text, const std::string& console_input, RunHooks hooks,
                      std::string& output) {
    ProgramRun run = run_with(object_text, console_input, false, hooks, OUTPUTNAME);
    output = get_file(path(OUTPUTNAME));
    clear_folder();
    return run;
}

// For a clean compilation just the absence of a checksum error line is required, so a load that
// fails for another reason passes. For a failed one, all three readers must refuse the file.
void readers_agree(const std::string& object_text, bool clean) {
    const char* loads = "an object file of a clean compilation loads without a checksum error in ";
    const char* refused = "an object file of a failed compilation is refused by ";
    LoaderRun loader = run_loader(object_text, context::DEFAULT_LOADADDRESS);
    if (clean)
        expect(!has_line_starting(loader.errl, CHECKSUMERROR), std::string(loads) + "the loader");
    else
        expect(!loader.ok, std::string(refused) + "the loader");
    DisassemblerRun dis = run_disassembler(object_text, context::DEFAULT_LOADADDRESS, 0);
    if (clean)
        expect(!has_line_starting(dis.errd, CHECKSUMERROR), std::string(loads) + "the disassembler");
    else
        expect(!dis.ok, std::string(refused) + "the disassembler");
    InterpreterLoad interp = run_interpreter_load(object_text, false);
    if (clean)
        expect(!has_line_starting(interp.console, CHECKSUMERROR), std::string(loads) + "the interpreter");
    else
        expect(!interp.loaded, std::string(refused) + "the interpreter");
}

}  // namespace quorix::fuzz
