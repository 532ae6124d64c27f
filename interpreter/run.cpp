// The run loop: debugger and breakpoint test, fetch, dispatch, stack test.
//
// The registers live in locals while it runs; they go back to M before
// every call that looks at M and are taken up again after it.
//
// Two roads.  The plain cycle decodes each instruction from the store as it
// comes and runs its handler (instructions.h); it is the reference, and it
// alone runs while debug mode, a breakpoint or a harness's hook asks for
// the test before each instruction, and for code outside the loaded code
// (the bootstrap, a jump into the heap).  Otherwise the loaded code (the
// cells below HP when the run starts) runs on the translated road
// (translate.h), as far as its runs go; the plain cycle takes over before
// each instruction that a run leaves to it.  A program may change its code,
// and so may the debugger: every write below the end of the loaded code
// drops the translated runs whose cells it touches (NOTESTORE), and they
// are translated again when they are next reached.
#include <algorithm>
#include <string>

#include "compiler/stackcode.h"
#include "interpreter/console.h"
#include "interpreter/instructions.h"
#include "interpreter/machine.h"
#include "interpreter/translate.h"

namespace quorix::interpreter {

namespace {

namespace sc = stackcode;

#define QUORIX_COLD __attribute__((noinline, cold))

// While RUN keeps translated runs, writes below the end of the loaded code
// reach translate::drop_runs; also when the run ends by unwinding.
struct CodeWatched {
    explicit CodeWatched(int32_t end) {
        M.code_guard = end;
        M.code_written = translate::drop_runs;
    }
    ~CodeWatched() {
        M.code_guard = 0;
        M.code_written = nullptr;
    }
    CodeWatched(const CodeWatched&) = delete;
    CodeWatched& operator=(const CodeWatched&) = delete;
};

QUORIX_INLINE void take_registers(Registers& r) {
    r.pc = M.PC;
    r.sp = M.SP;
    r.mp = M.MP;
    r.ms = M.MS;
    r.hp = M.HP;
}

QUORIX_INLINE void give_registers(const Registers& r) {
    M.PC = cut16(r.pc);
    M.SP = cut16(r.sp);
    M.MP = cut16(r.mp);
    M.MS = cut16(r.ms);
    // No instruction of the loop moves HP: it changes only in calls out,
    // which take the registers up again after them.
}

// For a call out of an instruction at AT: its opcode in IR and
// SHORTOPERAND, its address for the message of a store fault.
void give_instruction(int32_t at) {
    M.opcode_address = cut16(at);
    if (static_cast<uint32_t>(at) > static_cast<uint32_t>(MAXSTORE)) return;
    int32_t opcode = M.STORE[static_cast<size_t>(at)];
    if (opcode < sc::FIRSTPLAIN) {
        M.IR = static_cast<int16_t>(opcode / 16);
        M.SHORTOPERAND = static_cast<int16_t>(opcode % 16);
    } else {
        M.IR = static_cast<int16_t>(opcode);
    }
}

void open_debugger() {
    DEBUGGER();
    BREAKPOINTS_CHANGED();  // the debugger may have changed any slot
}

// Before an instruction, with the registers in M: the debugger in debug
// mode, then the breakpoint slots.
QUORIX_COLD void attention() {
    if (M.before_instruction && !M.before_instruction()) {
        M.RUNNING = false;
        return;
    }
    if (M.DEBUGMODE) open_debugger();
    if (!M.BREAKACTIVE) return;
    for (int32_t slot = 1; slot <= BREAKSLOTS; ++slot) {
        if (M.BREAKPOINTS[static_cast<size_t>(slot)] != M.PC) continue;
        console_line(std::string("Breakpoint ") + (slot < 10 ? " " : "") + std::to_string(slot));
        M.DEBUGMODE = true;
        open_debugger();
        return;
    }
}

QUORIX_COLD void unknown_opcode(int32_t at) {
    console_text("Unknown opcode at ");
    write_address(at);
    console_line();
    M.DEBUGMODE = true;
}

// A failure: the caller must not read it as a normal end.
[[noreturn]] QUORIX_COLD void stack_overflow(int32_t pc) {
    console_line();
    console_text("Stack overflow at ");
    write_address(pc);
    console_line();
    stop_run(1);
}

using translate::decode_at;
using translate::KINDS;
using translate::NOGROUP;
using translate::OUTERFRAME;
using translate::OWNFRAME;

}  // namespace

// GCC's global common-subexpression pass hoists values across the computed
// jump of the plain cycle and leaves the registers in memory; its own
// manual advises against it for computed gotos.
#if defined(__GNUC__) && !defined(__clang__)
#define QUORIX_PLAINCYCLE __attribute__((optimize("no-gcse")))
#else
#define QUORIX_PLAINCYCLE
#endif

QUORIX_PLAINCYCLE void RUN() {
    for (int32_t slot = 1; slot <= BREAKSLOTS; ++slot) M.BREAKPOINTS[static_cast<size_t>(slot)] = FREESLOT;
    M.BREAKACTIVE = false;
    BREAKPOINTS_CHANGED();

    // The handler of every kind that decode_at tells.
    const void* HANDLERS[KINDS];
    for (const void*& entry : HANDLERS) entry = &&UNKNOWN;
#define QUORIX_PLAIN_LABEL(name, code, text, operands, layout) HANDLERS[code] = &&name;
    QUORIX_PLAIN_OPS(QUORIX_PLAIN_LABEL)
#undef QUORIX_PLAIN_LABEL
    const void* const ownframe[sc::LEVELGROUPS] = {&&LDCIS, &&LDAS_0, &&LDA_0,  &&MST0_0, &&MSTN_0,
                                                   &&LOD1_0, &&LOD2_0, &&STR1_0, &&STR2_0};
    const void* const outerframe[sc::LEVELGROUPS] = {&&LDCIS, &&LDAS, &&LDA,  &&MST0, &&MSTN,
                                                     &&LOD1,  &&LOD2, &&STR1, &&STR2};
    for (int32_t g = 0; g < sc::LEVELGROUPS; ++g) {
        HANDLERS[OWNFRAME + g] = ownframe[g];
        HANDLERS[OUTERFRAME + g] = outerframe[g];
    }
    HANDLERS[NOGROUP] = &&NOGROUP;

    Registers r;
    take_registers(r);
    // The loaded code, as far as the bootstrap, which the plain cycle runs.
    const int32_t code_end = std::clamp<int32_t>(r.hp, 0, BOOTSTRAPADDRESS);
    CodeWatched watched(code_end);
    translate::RunsInUse runs(code_end);
    // Set while the heap lies below the end of the loaded code: the stack
    // may then reach the code's cells without telling, and every run is
    // translated again before the translated road is taken once more.
    bool runs_doubtful = false;
    // The translated road may be taken below it (0: not at all, while the
    // loop must stop or test before each instruction).
    int32_t translated_end = 0;
    // The lowest SP that passes the stack test: HP + STACKRESERVE.
    int32_t stack_floor = 0;
    // The instruction the plain cycle runs: its operands as decode_at
    // tells them.
    int32_t kind = 0;
    int16_t x[2] = {0, 0};
    // A heap released below the loaded code keeps the translated road shut:
    // a run's start test keeps its cells above the code only while the
    // stack floor lies above it.  So does a stack that fails its test, as it
    // may before the first instruction, which has none: the road is entered
    // only with an SP that passed it, so that an SP below the floor after
    // the road is one that a translated instruction left.  A macro, not a
    // lambda: a capture of R by reference would keep the registers in
    // memory for the whole loop.
#define settle()                                                                                 \
    do {                                                                                         \
        bool slow = !M.RUNNING || M.DEBUGMODE || M.BREAKACTIVE || M.before_instruction ||        \
                    r.sp - r.hp < STACKRESERVE || r.hp < code_end;                               \
        if (r.hp < code_end) runs_doubtful = true;                                               \
        if (!slow && runs_doubtful) {                                                            \
            translate::drop_runs(0, code_end);                                                   \
            runs_doubtful = false;                                                               \
        }                                                                                        \
        translated_end = slow ? 0 : code_end;                                                    \
        stack_floor = r.hp + STACKRESERVE;                                                       \
    } while (0)
    settle();
// Around a call that looks at M or may change it.
#define give()                    \
    do {                          \
        give_registers(r);        \
        give_instruction(r.pc);   \
    } while (0)
#define take()             \
    do {                   \
        take_registers(r); \
        settle();          \
    } while (0)
// A handler that goes on with the next instruction; a jump sets PC itself.
#define HANDLE(name, length, action) \
    name:                            \
    action;                          \
    r.pc += (length);                \
    goto cycle;
#define JUMP(name, action) \
    name:                  \
    action;                \
    goto cycle;
#define X0 x[0]
#define X1 x[1]

    // There is no stack test before the first instruction.
    goto first;

// One cycle: the stack test of the instruction before, the test of
// RUNNING, the debugger and the breakpoints, then the translated road where
// it may be taken, else the instruction decoded from the store.
cycle:
    if (QUORIX_UNLIKELY(r.sp < stack_floor)) goto overflow;
first:
    if (!M.RUNNING) goto finish;
    if (QUORIX_UNLIKELY(M.DEBUGMODE || M.before_instruction ||
                        M.breakhere[static_cast<uint16_t>(r.pc)])) {
        give_registers(r);
        attention();
        take();
    }
    if (static_cast<uint32_t>(r.pc) < static_cast<uint32_t>(translated_end)) {
        r = translate::run(r, stack_floor, translated_end);
        if (!M.RUNNING) goto finish;
        if (QUORIX_UNLIKELY(r.sp < stack_floor)) goto overflow;
    }
    need<1>(r, r.pc);
    decode_at(r.pc, kind, x);
    goto* HANDLERS[kind];

    HANDLE(LDCIS, 1, LDCIS(r, X1))
    HANDLE(LDAS_0, 2, LDAS(r, r.mp + 1, X0))
    HANDLE(LDAS, 2, LDAS(r, base(r, X1), X0))
    HANDLE(LDA_0, 3, LDA(r, r.mp + 1, X0))
    HANDLE(LDA, 3, LDA(r, base(r, X1), X0))
    HANDLE(MST0_0, 1, MST0(r, r.mp + 1))
    HANDLE(MST0, 1, MST0(r, base(r, X1)))
    HANDLE(MSTN_0, 2, MSTN(r, r.mp + 1, X0))
    HANDLE(MSTN, 2, MSTN(r, base(r, X1), X0))
    HANDLE(LOD1_0, 2, LOD1(r, r.mp + 1, X0))
    HANDLE(LOD1, 2, LOD1(r, base(r, X1), X0))
    HANDLE(LOD2_0, 2, LOD2(r, r.mp + 1, X0))
    HANDLE(LOD2, 2, LOD2(r, base(r, X1), X0))
    HANDLE(STR1_0, 2, STR1(r, r.mp + 1, X0))
    HANDLE(STR1, 2, STR1(r, base(r, X1), X0))
    HANDLE(STR2_0, 2, STR2(r, r.mp + 1, X0))
    HANDLE(STR2, 2, STR2(r, base(r, X1), X0))
    HANDLE(NOGROUP, 1, (void)0)
    HANDLE(LEQ2, 1, LEQ2(r))
    JUMP(FOR, FOR(r, X0))
    HANDLE(LEQM, 3, compare_cells(r, X0, sc::LEQM))
    HANDLE(LES2, 1, LES2(r))
    HANDLE(LEQ8, 1, LEQ8(r))
    HANDLE(LESM, 3, compare_cells(r, X0, sc::LESM))
    HANDLE(EQU2, 1, EQU2(r))
    HANDLE(GEQ8, 1, GEQ8(r))
    HANDLE(EQUM, 3, compare_cells(r, X0, sc::EQUM))
    HANDLE(EQU8, 1, EQU8(r))
    HANDLE(IND1, 1, IND1(r))
    HANDLE(IND2, 1, IND2(r))
    HANDLE(IND8, 1, IND8(r))
    HANDLE(STO1, 1, STO1(r))
    HANDLE(ST02, 1, ST02(r))
    HANDLE(STO8, 1, STO8(r))
    HANDLE(LDC, 3, LDC(r, X0, X1))
    JUMP(RETP, RETP(r))
    HANDLE(ADI, 1, ADI(r))
    HANDLE(AND, 1, AND(r))
    HANDLE(DIF, 1, combine_sets(r, SetOp::DIFFERENCE))
    HANDLE(DVI, 1, DVI(r))
    HANDLE(INN, 1, INN(r))
    HANDLE(INT, 1, combine_sets(r, SetOp::INTERSECTION))
    HANDLE(IOR, 1, IOR(r))
    HANDLE(MOD, 1, MOD(r))
    HANDLE(MPI, 1, MPI(r))
    HANDLE(NGI, 1, NGI(r))
    HANDLE(NOT, 1, NOT(r))
    HANDLE(SBI, 1, SBI(r))
    HANDLE(SGS, 1, SGS(r))
    HANDLE(UNI, 1, combine_sets(r, SetOp::UNION))
    HANDLE(LNC, 3, LNC(r, X0, X1))
    JUMP(FJP, FJP(r, X0))
    JUMP(UJP, r.pc = X0)
    HANDLE(DEC, 3, add_to_top(r, -X0))
    HANDLE(INC, 3, add_to_top(r, X0))
    HANDLE(ENT, 3, ENT(r, X0))
    JUMP(CAS, CAS(r))
    HANDLE(MOV, 3, MOV(r, X0, 0))
    HANDLE(DEC1, 1, add_to_top(r, -1))
    HANDLE(INC1, 1, add_to_top(r, 1))
    HANDLE(LDCS, 9, LDCS(r))
    JUMP(LCA, LCA(r, X0))
    HANDLE(FIX21, 1, FIX21(r))
    HANDLE(LNS, 1, LNS(r))
    HANDLE(SFA, 1, SFA(r))
    HANDLE(GFA, 1, GFA(r))
    HANDLE(MVB, 5, need<4>(r, r.pc + 1); MOV(r, code_word(r.pc + 1), code_word(r.pc + 3)))
    JUMP(CUP1, CUP1(r, X0))
    // CALLSTANDARD takes PC on its operand and moves it on itself.
    CSP:
    give();
    M.PC = cut16(r.pc + 1);
    CALLSTANDARD();
    take();
    goto cycle;
    // NOTIMPLEMENTED takes PC on the first operand byte; the handler then
    // moves it past the operand.
#define NOTDONE(name, length)    \
    name:                        \
    give();                      \
    M.PC = cut16(r.pc + 1);      \
    NOTIMPLEMENTED();            \
    take();                      \
    r.pc += (length) - 1;        \
    goto cycle;
    NOTDONE(CAP, 3)
    NOTDONE(CUP2, 2)
#undef NOTDONE
    HANDLE(UNKNOWN, 1, give(); unknown_opcode(r.pc); take())


overflow:
    give_registers(r);
    stack_overflow(M.PC);

finish:
    give_registers(r);
#undef give
#undef take
#undef settle
#undef HANDLE
#undef JUMP
#undef X0
#undef X1
}

}  // namespace quorix::interpreter
