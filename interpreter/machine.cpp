// The one machine, the ways a run ends, and the machine operations that the
// other parts of the interpreter share.
#include "interpreter/machine.h"

#include "compiler/stackcode.h"
#include "context/files.h"
#include "interpreter/console.h"
#include "interpreter/instructions.h"

namespace quorix::interpreter {

Machine M;

void stop_run(int code) { throw RunEnd{code}; }

void run_check_failure(const std::string& line) {
    console_line(line);
    stop_run(217);
}

// High byte first: 31996 prints as 7CFC, from 124 (7C) and remainder 252 (FC).
void write_address(int32_t address) {
    WRITEHEXBYTE(address / 256);
    WRITEHEXBYTE(address % 256);
}

void store_fault(int32_t address) {
    console_text("Store address " + std::to_string(address) + " out of range at ");
    // Not M.PC, which RUN has already moved onto the operand when it calls out.
    write_address(M.opcode_address);
    console_line();
    stop_run(217);
}

int32_t BASE(int32_t levels) {
    int32_t a = M.MP;
    // The cells at MP and MP - 1 hold the static link, itself the outer frame's MP, so each step
    // can be repeated.
    for (; levels > 0; --levels) a = CELL(a - 1) + CELL(a) * 256;
    return a + 1;
}

void BREAKPOINTS_CHANGED() {
    M.breakhere.fill(0);
    if (!M.BREAKACTIVE) return;
    // A free slot marks 32767, above MAXSTORE, where no instruction can lie.
    for (int32_t slot = 1; slot <= BREAKSLOTS; ++slot)
        M.breakhere[static_cast<uint16_t>(M.BREAKPOINTS[static_cast<size_t>(slot)])] = 1;
}

// Cell 0 is left alone: it is 0 when the program starts.
void CLEARSTORE() {
    for (int32_t a = 1; a <= MAXSTORE; ++a) M.STORE[static_cast<size_t>(a)] = 0;
    for (size_t i = 0; i < stackcode::BOOTSTRAP.size(); ++i)
        M.STORE[BOOTSTRAPADDRESS + i] = stackcode::BOOTSTRAP[i];
}

bool LOADPROGRAM() {
    M.RUNNING = true;
    M.PROCCOUNT = 0;
    // Must precede LOAD, which writes the code into this same store.
    CLEARSTORE();
    M.PC = 0;
    M.LOADERROR = false;
    LOAD();
    OBJECTFILE.close();
    return !M.LOADERROR;
}

void STARTRUN() {
    // Taken before PC is overwritten: LOAD left PC at the end of the code.
    M.HP = M.PC;
    M.PC = BOOTSTRAPADDRESS;
    M.SP = STACKTOP;
    M.MP = STACKTOP;
    INITFILES();
    RUN();
}

void NOTIMPLEMENTED() {
    int32_t at = M.PC - 1;
    console_line();
    console_text("Not implemented instruction ");
    WRITEHEXBYTE(CELL(at));
    console_text(" at ");
    write_address(at);
    console_line();
    // RUN then leaves its decoded entries and opens the debugger before the next instruction.
    M.DEBUGMODE = true;
}

}  // namespace quorix::interpreter
