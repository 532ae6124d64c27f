// One run of a loaded program with a harness's hooks on the machine, as the
// differential tests and the fuzz targets make it.  BEFORE_INSTRUCTION,
// asked before every instruction, takes the plain cycle and bounds it;
// BEFORE_ENTRY is asked before every run that the translated road enters
// (only by the run loop built with its dispatch hook, QUORIX_TRACE_DISPATCH),
// which stays on its road.  A header of its own, so that the fuzz targets
// compile it without the rest of the test support.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "context/files.h"
#include "interpreter/console.h"
#include "interpreter/machine.h"

namespace quorix::testing {

struct RunHooks {
    bool (*before_instruction)() = nullptr;
    bool (*before_entry)() = nullptr;
};

// Where a run ended: the exit code it ended with (-1: RUN returned, after a
// hook's false, STP or the debugger's exit command), the registers PC SP MP
// MS HP and the current file, and the whole store.
struct EndState {
    int code = -1;
    std::array<int16_t, 6> registers{};
    std::vector<int16_t> store;
};

// START (RUN, or STARTRUN) on the machine as the load left it, with HOOKS
// set for the run and cleared after it however it ends.  A failed console
// read or write ends it with 217, as it ends the console program.  The
// machine stays as the run left it; the console's output is flushed.
inline EndState run_hooked(RunHooks hooks, void (*start)()) {
    using namespace interpreter;
    M.before_instruction = hooks.before_instruction;
    M.before_entry = hooks.before_entry;
    EndState end;
    try {
        start();
    } catch (const RunEnd& e) {
        end.code = e.code;
    } catch (const context::IoError&) {
        end.code = 217;
    }
    try {
        console_flush();
    } catch (const context::IoError&) {
        end.code = 217;
    }
    M.before_instruction = nullptr;
    M.before_entry = nullptr;
    end.registers = {M.PC, M.SP, M.MP, M.MS, M.HP, M.CURRENTFILE};
    end.store.assign(M.STORE.begin(), M.STORE.end());
    return end;
}

}  // namespace quorix::testing
