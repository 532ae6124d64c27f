// The interpreter's object loader on arbitrary object-file text, with debug
// mode on and off by turns.  A load either succeeds, leaving the load
// pointer inside the store below its reserve for the stack, and writes
// nothing but (in debug mode) its one "Program ... Loaded " line, or fails
// with the check error line naming a line of the file, or the line of the
// missing end record.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"
#include "interpreter/machine.h"

namespace quorix::fuzz::objload_target {

void one(const uint8_t* data, size_t size) {
    prepare();
    std::string text = bytes_of(data, size);
    bool debugmode = size % 2 == 1;
    InterpreterLoad load = run_interpreter_load(text, debugmode);
    if (load.loaded) {
        expect(load.pc >= 0 && load.pc <= interpreter::MAXSTORE - interpreter::STACKRESERVE,
               "a load leaves the load pointer below the stack's reserve");
        std::vector<std::string> lines = lines_of(load.console);
        if (debugmode)
            expect(lines.size() == 1 && starts_with(lines[0], "Program ") && lines[0].size() == 24 &&
                       lines[0].compare(16, 8, " Loaded ") == 0,
                   "a load in debug mode writes its one program line");
        else
            expect(load.console.empty(), "a load without debug mode writes nothing");
    } else {
        expect(refusal_names_its_cause(load.console, text, true),
               "a failed load names the record at fault or the missing end record");
    }
}

}  // namespace quorix::fuzz::objload_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::objload_target::one)
