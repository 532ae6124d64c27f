// The host interpreter's virtual machine: a store of 16-bit cells that each
// hold one byte's worth, the registers, the procedure table and the flags.
// Every part of the interpreter works on the one machine M.
#pragma once
#include <array>
#include <cstdint>
#include <string>

namespace quorix::context {
class TextFile;
}

namespace quorix::interpreter {

constexpr int32_t MAXSTORE = 32000;         // highest cell address
constexpr int32_t BOOTSTRAPADDRESS = 31996; // MST0 0, CUP1 0, CSP STP
constexpr int32_t STACKTOP = 31995;
constexpr int32_t STACKRESERVE = 40;        // free cells the run keeps between stack and heap
constexpr int32_t MAXPROCENTRY = 100;       // the table holds entries 0..100
constexpr int32_t BREAKSLOTS = 8;
constexpr int16_t FREESLOT = 0x7FFF;
constexpr int32_t ALPHALENGTH = 80;

struct PROCINFO {
    int16_t PROCADDRESS = 0;
    std::array<uint8_t, ALPHALENGTH> PROCNAME{};  // a procedure record sets the first 8
};

struct Machine {
    std::array<int16_t, MAXSTORE + 1> STORE{};
    int16_t PC = 0, SP = 0, MP = 0, MS = 0, HP = 0, IR = 0, SHORTOPERAND = 0;
    int16_t CURRENTFILE = 0;  // the file of the next standard procedure, set by SFA
    std::array<PROCINFO, MAXPROCENTRY + 1> PROCBUFFER{};
    int32_t PROCCOUNT = 0;
    bool RUNNING = false, DEBUGMODE = false, BREAKACTIVE = false, LOADERROR = false;
    std::array<int16_t, BREAKSLOTS + 1> BREAKPOINTS{};  // slots 1..8; FREESLOT marks a free one
    // The opcode's address of the instruction being executed, for the
    // message of an access outside the store.
    int16_t opcode_address = 0;
    // 1 at every address (as 16 bits) that an active breakpoint slot holds,
    // so that the run loop tests one byte a cycle; rebuilt by
    // BREAKPOINTS_CHANGED.
    std::array<uint8_t, 65536> breakhere{};
    // A harness's bound on a run (the fuzz targets', their regression
    // test's and the differential tests'): while set, RUN takes the plain
    // cycle, asks it before every instruction, and a false answer ends the
    // run as the debugger's exit command does.
    bool (*before_instruction)() = nullptr;
    // The run loop keeps translated runs of the cells below CODEGUARD; every
    // write below it (by an instruction, a standard procedure or the
    // debugger) is told to CODEWRITTEN, which drops the runs that the cell
    // belongs to.  0 and nullptr while no run keeps any.
    int32_t code_guard = 0;
    void (*code_written)(int32_t first, int32_t count) = nullptr;
    // Only in the build of the run loop for the differential tests
    // (QUORIX_TRACE_DISPATCH): asked, with the registers in M, before every
    // run that the translated road enters; false ends the run as the
    // debugger's exit command does.
    bool (*before_entry)() = nullptr;
};

extern Machine M;

// The run ends by unwinding to the console program's main, so that console
// output is flushed and the terminal restored on every way out.
struct RunEnd {
    int code;
};
[[noreturn]] void stop_run(int code);
// A failure that the run-time checks catch (division by zero, an address
// outside the store): one line on the console, exit code 217.
[[noreturn]] void run_check_failure(const std::string& line);
// An access outside the store by the instruction being executed.
[[noreturn]] void store_fault(int32_t address);

// Checked cell access: every address a program computes goes through here.
inline int16_t& CELL(int32_t address) {
    if (__builtin_expect(static_cast<uint32_t>(address) > static_cast<uint32_t>(MAXSTORE), 0))
        store_fault(address);
    return M.STORE[static_cast<size_t>(address)];
}

// A write of COUNT cells from FIRST, which may lie among the loaded code.
inline void NOTESTORE(int32_t first, int32_t count) {
    if (__builtin_expect(first < M.code_guard, 0) && M.code_written) M.code_written(first, count);
}

// Words: high = v div 256, low = v mod 256, both truncated toward zero, so
// high * 256 + low = v.  In data the low cell lies at the lower address.
inline int16_t high_of(int32_t v) { return static_cast<int16_t>(v / 256); }
inline int16_t low_of(int32_t v) { return static_cast<int16_t>(v % 256); }
inline int32_t word_at(int32_t a) { return CELL(a + 1) * 256 + CELL(a); }
inline void put_word_at(int32_t a, int32_t v) {
    NOTESTORE(a, 2);
    CELL(a) = low_of(v);
    CELL(a + 1) = high_of(v);
}
// 16-bit two's complement cut of an arithmetic result.
inline int16_t cut16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The stack grows downward: the top word's low cell is at SP+1, high at SP+2.
inline void PUSH(int32_t v) {
    NOTESTORE(M.SP - 1, 2);
    CELL(M.SP) = high_of(v);
    CELL(M.SP - 1) = low_of(v);
    M.SP = static_cast<int16_t>(M.SP - 2);
}
inline int32_t POP() {
    int32_t v = word_at(M.SP + 1);
    M.SP = static_cast<int16_t>(M.SP + 2);
    return v;
}
inline int32_t TOP() { return word_at(M.SP + 1); }

// The static chain: BASE(0) is MP + 1.
int32_t BASE(int32_t levels);

// Called whenever the debugger changes a breakpoint slot or BREAKACTIVE.
void BREAKPOINTS_CHANGED();

// Parts that other files of the interpreter provide.
void NOTIMPLEMENTED();      // CAP and CUP2
void CALLSTANDARD();        // CSP, PC on its operand byte
void INITFILES();           // the seven file slots, before the first instruction
void DEBUGGER();            // returns when the user lets the program go on
void WRITEHEXBYTE(int32_t value);  // two upper-case hex digits on the console
void CLEARSTORE();
void LOAD();                // the object file, from address 0
extern context::TextFile OBJECTFILE;  // opened by OPENOBJECT, read by LOAD
void RUN();

// The start-up once OBJECTFILE is open: a cleared store with the bootstrap,
// the program loaded from address 0, the file closed.  False after a
// failed load (its lines are written).
bool LOADPROGRAM();
// The start-up after a load: the heap above the code, the bootstrap's
// registers, the file slots, and the run.
void STARTRUN();

}  // namespace quorix::interpreter
