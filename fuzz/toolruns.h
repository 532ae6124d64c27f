// One run of a tool entry on the tool context, with its files in the fuzz
// process's folder (the working folder), and the promise that every reader
// of object files judges a compiled file alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/hookedrun.h"

namespace quorix::fuzz {

// The load address an object text asks for: a first line "@" followed by
// address text, read as the console loader reads its argument; $3000
// without one.  Such a line is no record, so every reader skips it.
int32_t load_address_of(const std::string& object_text);

struct Compilation {
    bool ok = false;
    std::string obp, lst, err;
};
// A whole compilation of SOURCE, written as f.pas.
Compilation compile(const std::string& source);
// The object text of SOURCE, which must compile cleanly.
std::string compiled(const std::string& source);

struct LoaderRun {
    bool ok = false;
    std::string bin, proc, errl;
};
LoaderRun run_loader(const std::string& object_text, int32_t loadaddress);

struct DisassemblerRun {
    bool ok = false;
    std::string lst, asmtext, errd;
};
// PIECE_LIMIT 0 as the workbench writes, 255 as the console program does.
DisassemblerRun run_disassembler(const std::string& object_text, int32_t loadaddress,
                                 size_t output_cut);

struct InterpreterLoad {
    bool loaded = false;     // no check error
    int32_t pc = 0;          // the first free address after the code
    std::string console;     // what the reader wrote
};
// The interpreter's start-up up to its load: a fresh machine, the store
// cleared and the bootstrap in place, then LOAD from address 0.
InterpreterLoad run_interpreter_load(const std::string& object_text, bool debugmode);

// A run of a whole program as the interpreter's console program makes it:
// loaded, started at the bootstrap with CONSOLE_INPUT on standard input,
// and stopped by the fuzz target's own bound once BOUND instructions have
// run (as the debugger's exit command stops it).
struct ProgramRun {
    bool loaded = false;
    bool bounded = false;  // the bound ended it
    int code = 0;          // the exit code the console program ends with
};
ProgramRun run_program(const std::string& object_text, const std::string& console_input,
                       bool debugmode, long bound);

// The same run with the harness's own hooks on the machine instead
// (tests/hookedrun.h).  The console's output comes back in OUTPUT; the
// machine stays as the run left it.  OUTPUTNAME is the file of the
// process's folder that holds the output while the run goes on.
extern const char* const OUTPUTNAME;
using testing::RunHooks;
ProgramRun run_hooked(const std::string& object_text, const std::string& console_input, RunHooks hooks,
                      std::string& output);

// OBJECT_TEXT with the checksum of every record that has all its fields
// made right, so that a changed code byte still loads.
std::string seal_records(const std::string& object_text);

// The numbers in the lines "Loading ended due to checkerror in record : N".
std::vector<long> checkerror_records(const std::string& report);
// Lines of a text as a reader counts them at most: every LF (and, where a
// lone CR ends a line, every CR) ends one, and a last line may have no end.
size_t most_lines(const std::string& text, bool lone_cr_ends);
// A refused reading of OBJECT_TEXT says why in REPORT: one line of the
// file named as the record at fault, or else the file's end reached before
// its end record.
bool refusal_names_its_cause(const std::string& report, const std::string& object_text,
                             bool lone_cr_ends);

// OBJECT_TEXT came from a compilation that answered CLEAN.  A clean one
// loads without a checksum error in the loader, the disassembler and the
// interpreter; a failed one is refused by all three.
void readers_agree(const std::string& object_text, bool clean);

}  // namespace quorix::fuzz
