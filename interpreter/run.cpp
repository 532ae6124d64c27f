// The run loop: debugger and breakpoint test, fetch, dispatch, stack test.
//
// The registers live in locals while it runs; they go back to M before
// every call that looks at M and are taken up again after it.
//
// Speed: the loaded code (the cells below HP when the run starts) is
// decoded once per address into an entry that holds its handler, its
// operands and the four cells it was decoded from, and the loop is
// threaded: every handler ends by jumping straight to the next entry's
// handler, once the entry's cells are seen to be unchanged (a program may
// change its code, and so may the debugger).  That road is taken only while
// neither debug mode nor a breakpoint asks for the test before each
// instruction; otherwise, and for code elsewhere in the store (the
// bootstrap, a jump into the heap), each instruction is decoded from the
// store as it comes.
#include <cstring>
#include <vector>

#include "compiler/stackcode.h"
#include "interpreter/console.h"
#include "interpreter/instructions.h"
#include "interpreter/machine.h"

namespace quorix::interpreter {

namespace {

namespace sc = stackcode;

#define QUORIX_COLD __attribute__((noinline, cold))

// One decoded entry: its handler, its operands, and the cells from its
// address on that it was decoded from (every operand lies in them).  An
// entry holds one instruction, or two that follow one another in those
// cells (a pair), the second's operands in x[2] and x[3].
struct Decoded {
    const void* handler;
    uint64_t cells;
    int16_t x[4];
};
constexpr int32_t DECODEDCELLS = 4;

// The four cells from address P (P + 3 in the store).
QUORIX_INLINE uint64_t cells_at(int32_t p) {
    uint64_t v;
    std::memcpy(&v, &M.STORE[static_cast<size_t>(p)], sizeof v);
    return v;
}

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
    M.HP = cut16(r.hp);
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

// What decode_at tells of an instruction: a plain opcode 0..255 (197 and up
// are no instruction), or a level group for the running procedure's frame
// or an outer one, or a negative cell whose group is no group.
constexpr int32_t OWNFRAME = 256, OUTERFRAME = OWNFRAME + sc::LEVELGROUPS,
                  NOGROUP = OUTERFRAME + sc::LEVELGROUPS, KINDS = NOGROUP + 1;

// The instruction at P (in the store): its KIND and its operands X[0] and
// X[1]; answers the number of cells it was decoded from.  An operand beyond
// the store's end ends the run.
int32_t decode_at(int32_t p, int32_t& kind, int16_t* x) {
    int32_t op = M.STORE[static_cast<size_t>(p)];
    int32_t operands = 0;
    x[0] = x[1] = 0;
    if (op >= 0 && op < sc::FIRSTPLAIN) {
        int32_t f = op % 16;
        kind = (f == 0 || op < 16 ? OWNFRAME : OUTERFRAME) + op / 16;  // LDCIS has one
        x[1] = static_cast<int16_t>(f);
        operands = sc::OPTABLE[static_cast<size_t>(op)].operands;
    } else if (op < 0) {
        // -15..-1 is group 0 with a negative short operand; below that the
        // group lies outside 0..8 and does nothing.
        kind = op > -16 ? OWNFRAME : NOGROUP;
        x[1] = static_cast<int16_t>(op);
    } else if (op <= sc::LASTINSTRUCTION) {
        // The set of LDCS, the case table and MVB's two words are read when
        // the instruction runs.
        kind = op;
        sc::Operand layout = sc::OPTABLE[static_cast<size_t>(op)].layout;
        operands = layout == sc::Operand::SET || layout == sc::Operand::CASETABLE ||
                           layout == sc::Operand::WORDPAIR
                       ? 0
                   : layout == sc::Operand::STRING ? 1
                                                   : sc::OPTABLE[static_cast<size_t>(op)].operands;
    } else {
        kind = sc::LASTINSTRUCTION + 1;  // no instruction
    }
    if (p + operands > MAXSTORE) outside_store(MAXSTORE + 1, p);
    const int16_t* c = &M.STORE[static_cast<size_t>(p) + 1];
    if (operands == 1) {
        x[0] = c[0];
    } else if (op == sc::LDC || op == sc::LNC) {
        x[0] = c[0];  // the cells as they are
        x[1] = c[1];
    } else if (operands == 2) {
        x[0] = cut16(c[0] * 256 + c[1]);
    }
    return 1 + operands;
}

// The steps of the run loop, one an instruction: its length (0: the step
// sets PC itself), whether it may lower SP (DOWN) or never does (UP), and
// what it does with its operands A0 and A1.  An _0 step is a level
// instruction on the running procedure's own frame.  CSP, CAP, CUP2 and the
// cells that are no instruction have handlers of their own.
#define QUORIX_STEP_LDCIS 1, DOWN, (LDCIS(r, A1))
#define QUORIX_STEP_LDAS_0 2, DOWN, (LDAS(r, r.mp + 1, A0))
#define QUORIX_STEP_LDAS 2, DOWN, (LDAS(r, base(r, A1), A0))
#define QUORIX_STEP_LDA_0 3, DOWN, (LDA(r, r.mp + 1, A0))
#define QUORIX_STEP_LDA 3, DOWN, (LDA(r, base(r, A1), A0))
#define QUORIX_STEP_MST0_0 1, DOWN, (MST0(r, r.mp + 1))
#define QUORIX_STEP_MST0 1, DOWN, (MST0(r, base(r, A1)))
#define QUORIX_STEP_MSTN_0 2, DOWN, (MSTN(r, r.mp + 1, A0))
#define QUORIX_STEP_MSTN 2, DOWN, (MSTN(r, base(r, A1), A0))
#define QUORIX_STEP_LOD1_0 2, DOWN, (LOD1(r, r.mp + 1, A0))
#define QUORIX_STEP_LOD1 2, DOWN, (LOD1(r, base(r, A1), A0))
#define QUORIX_STEP_LOD2_0 2, DOWN, (LOD2(r, r.mp + 1, A0))
#define QUORIX_STEP_LOD2 2, DOWN, (LOD2(r, base(r, A1), A0))
#define QUORIX_STEP_STR1_0 2, UP, (STR1(r, r.mp + 1, A0))
#define QUORIX_STEP_STR1 2, UP, (STR1(r, base(r, A1), A0))
#define QUORIX_STEP_STR2_0 2, UP, (STR2(r, r.mp + 1, A0))
#define QUORIX_STEP_STR2 2, UP, (STR2(r, base(r, A1), A0))
#define QUORIX_STEP_NOGROUP 1, UP, ((void)0)
#define QUORIX_STEP_LEQ2 1, UP, (LEQ2(r))
#define QUORIX_STEP_FOR 0, UP, (FOR(r, A0))
#define QUORIX_STEP_LEQM 3, UP, (compare_cells(r, A0, sc::LEQM))
#define QUORIX_STEP_LES2 1, UP, (LES2(r))
#define QUORIX_STEP_LEQ8 1, UP, (LEQ8(r))
#define QUORIX_STEP_LESM 3, UP, (compare_cells(r, A0, sc::LESM))
#define QUORIX_STEP_EQU2 1, UP, (EQU2(r))
#define QUORIX_STEP_GEQ8 1, UP, (GEQ8(r))
#define QUORIX_STEP_EQUM 3, UP, (compare_cells(r, A0, sc::EQUM))
#define QUORIX_STEP_EQU8 1, UP, (EQU8(r))
#define QUORIX_STEP_IND1 1, UP, (IND1(r))
#define QUORIX_STEP_IND2 1, UP, (IND2(r))
#define QUORIX_STEP_IND8 1, DOWN, (IND8(r))
#define QUORIX_STEP_STO1 1, UP, (STO1(r))
#define QUORIX_STEP_ST02 1, UP, (ST02(r))
#define QUORIX_STEP_STO8 1, UP, (STO8(r))
#define QUORIX_STEP_LDC 3, DOWN, (LDC(r, A0, A1))
#define QUORIX_STEP_RETP 0, DOWN, (RETP(r))
#define QUORIX_STEP_ADI 1, UP, (ADI(r))
#define QUORIX_STEP_AND 1, UP, (AND(r))
#define QUORIX_STEP_DIF 1, UP, (combine_sets(r, SetOp::DIFFERENCE))
#define QUORIX_STEP_DVI 1, UP, (DVI(r))
#define QUORIX_STEP_INN 1, UP, (INN(r))
#define QUORIX_STEP_INT 1, UP, (combine_sets(r, SetOp::INTERSECTION))
#define QUORIX_STEP_IOR 1, UP, (IOR(r))
#define QUORIX_STEP_MOD 1, UP, (MOD(r))
#define QUORIX_STEP_MPI 1, UP, (MPI(r))
#define QUORIX_STEP_NGI 1, UP, (NGI(r))
#define QUORIX_STEP_NOT 1, UP, (NOT(r))
#define QUORIX_STEP_SBI 1, UP, (SBI(r))
#define QUORIX_STEP_SGS 1, DOWN, (SGS(r))
#define QUORIX_STEP_UNI 1, UP, (combine_sets(r, SetOp::UNION))
#define QUORIX_STEP_LNC 3, DOWN, (LNC(r, A0, A1))
#define QUORIX_STEP_FJP 0, UP, (FJP(r, A0))
#define QUORIX_STEP_UJP 0, UP, (r.pc = A0)
#define QUORIX_STEP_DEC 3, UP, (add_to_top(r, -A0))
#define QUORIX_STEP_INC 3, UP, (add_to_top(r, A0))
#define QUORIX_STEP_ENT 3, DOWN, (ENT(r, A0))
#define QUORIX_STEP_CAS 0, UP, (CAS(r))
#define QUORIX_STEP_MOV 3, UP, (MOV(r, A0, 0))
#define QUORIX_STEP_DEC1 1, UP, (add_to_top(r, -1))
#define QUORIX_STEP_INC1 1, UP, (add_to_top(r, 1))
#define QUORIX_STEP_LDCS 9, DOWN, (LDCS(r))
#define QUORIX_STEP_LCA 0, DOWN, (LCA(r, A0))
#define QUORIX_STEP_FIX21 1, DOWN, (FIX21(r))
#define QUORIX_STEP_LNS 1, DOWN, (LNS(r))
#define QUORIX_STEP_SFA 1, UP, (SFA(r))
#define QUORIX_STEP_GFA 1, DOWN, (GFA(r))
#define QUORIX_STEP_MVB 5, UP, (need<4>(r, r.pc + 1); MOV(r, code_word(r.pc + 1), code_word(r.pc + 3)))
#define QUORIX_STEP_CUP1 0, UP, (CUP1(r, A0))

#define QUORIX_STEPS(S)                                                                       \
    S(LDCIS) S(LDAS_0) S(LDAS) S(LDA_0) S(LDA) S(MST0_0) S(MST0) S(MSTN_0) S(MSTN) S(LOD1_0)  \
    S(LOD1) S(LOD2_0) S(LOD2) S(STR1_0) S(STR1) S(STR2_0) S(STR2) S(NOGROUP) S(LEQ2) S(FOR)  \
    S(LEQM) S(LES2) S(LEQ8) S(LESM) S(EQU2) S(GEQ8) S(EQUM) S(EQU8) S(IND1) S(IND2) S(IND8)  \
    S(STO1) S(ST02) S(STO8) S(LDC) S(RETP) S(ADI) S(AND) S(DIF) S(DVI) S(INN) S(INT) S(IOR)  \
    S(MOD) S(MPI) S(NGI) S(NOT) S(SBI) S(SGS) S(UNI) S(LNC) S(FJP) S(UJP) S(DEC) S(INC)      \
    S(ENT) S(CAS) S(MOV) S(DEC1) S(INC1) S(LDCS) S(LCA) S(FIX21) S(LNS) S(SFA) S(GFA) S(MVB) \
    S(CUP1)

// The pairs that one entry runs: neighbours common in compiled code.  The
// first step never sets PC, and both lie in the four cells an entry is
// checked by.
#define QUORIX_PAIRS(P)                                                                         \
    P(LOD2_0, LDCIS) P(LOD2_0, LOD2_0) P(LOD2_0, ADI) P(LOD2_0, SBI) P(LOD2_0, MPI)             \
    P(LOD2_0, LEQ2) P(LOD2_0, LES2) P(LOD2_0, EQU2) P(LOD2_0, STR2_0) P(LDA_0, IND1)            \
    P(LDA_0, IND2) P(LDCIS, ADI) P(LDCIS, SBI) P(LDCIS, LES2) P(LDCIS, LEQ2) P(LDCIS, EQU2)     \
    P(LDCIS, STO1) P(LDCIS, SFA) P(LDCIS, LDCIS) P(LDCIS, STR2_0) P(LDC, LEQ2) P(LDC, LES2)     \
    P(LDC, MOD) P(LDC, DVI) P(DEC, ADI) P(ADI, STR2_0) P(ADI, LDCIS) P(ADI, LOD2_0)            \
    P(SBI, STR2_0) P(SBI, CUP1) P(MPI, ADI) P(MOD, STR2_0) P(LEQ2, FJP) P(LES2, FJP)            \
    P(EQU2, FJP) P(IND1, FJP) P(INN, FJP) P(MSTN, LOD2_0) P(MSTN_0, LOD2_0) P(STR2_0, LOD2_0)

// The kind decode_at tells for each step that begins or ends a pair.
constexpr int32_t KIND_LDCIS = OWNFRAME + 0, KIND_LDA_0 = OWNFRAME + 2, KIND_MSTN_0 = OWNFRAME + 4,
                  KIND_MSTN = OUTERFRAME + 4, KIND_LOD2_0 = OWNFRAME + 6, KIND_STR2_0 = OWNFRAME + 8,
                  KIND_LEQ2 = sc::LEQ2, KIND_LES2 = sc::LES2, KIND_EQU2 = sc::EQU2, KIND_IND1 = sc::IND1,
                  KIND_IND2 = sc::IND2, KIND_STO1 = sc::STO1, KIND_LDC = sc::LDC, KIND_ADI = sc::ADI,
                  KIND_DVI = sc::DVI, KIND_INN = sc::INN, KIND_MOD = sc::MOD, KIND_MPI = sc::MPI,
                  KIND_SBI = sc::SBI, KIND_FJP = sc::FJP, KIND_DEC = sc::DEC, KIND_SFA = sc::SFA,
                  KIND_CUP1 = sc::CUP1;

}  // namespace

void RUN() {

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
    // Entries for the loaded code; each one's cells must lie in the store.
    constexpr int32_t LASTENTRY = MAXSTORE + 1 - DECODEDCELLS;
    const int32_t decoded_end = r.hp < 0 ? 0 : r.hp > LASTENTRY ? LASTENTRY : r.hp;
    std::vector<Decoded> decoded(static_cast<size_t>(decoded_end), Decoded{&&UNDECODED, 0, {0, 0, 0, 0}});
    Decoded* const entries = decoded.data();

    // The pairs of instructions that one entry runs.
    struct Pair {
        int32_t first, second;
        const void* handler;
    };
    const Pair PAIRS[] = {
#define QUORIX_PAIR_ROW(a, b) {KIND_##a, KIND_##b, &&a##_##b},
        QUORIX_PAIRS(QUORIX_PAIR_ROW)
#undef QUORIX_PAIR_ROW
    };

    auto decode = [&](int32_t p, Decoded& d) {
        int32_t kind = 0;
        decode_at(p, kind, d.x);
        d.handler = HANDLERS[kind];
    };
    // Into the entry at P: one instruction, or a pair.
    auto decode_entry = [&](int32_t p, Decoded& d) {
        int32_t first = 0, second = 0;
        int32_t cells = decode_at(p, first, d.x);
        d.handler = HANDLERS[first];
        d.cells = cells_at(p);
        if (cells >= DECODEDCELLS) return;
        int32_t both = cells + decode_at(p + cells, second, d.x + 2);
        if (both > DECODEDCELLS) return;
        for (const Pair& pair : PAIRS)
            if (pair.first == first && pair.second == second) d.handler = pair.handler;
    };

    // FASTEND: the decoded entries may be used below it (0: not at all,
    // while the loop must stop or test before each instruction).
    int32_t fastend = 0;
    const Decoded* e = nullptr;
    const int16_t* operand = nullptr;  // the operands of the step that runs
    Decoded single{};
    // The decoded road also needs a stack that passes its test: there the
    // instructions that never lower SP skip it.
    auto settle = [&] {
        bool slow = !M.RUNNING || M.DEBUGMODE || M.BREAKACTIVE || M.before_instruction ||
                    r.sp - r.hp < STACKRESERVE;
        fastend = slow ? 0 : decoded_end;
    };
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
#define DISPATCH                                                                       \
    do {                                                                               \
        if (static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(fastend)) goto cycle; \
        e = &entries[r.pc];                                                            \
        if (QUORIX_UNLIKELY(e->cells != cells_at(r.pc))) goto UNDECODED;               \
        goto* e->handler;                                                              \
    } while (0)
#define NEXT                                                            \
    do {                                                                \
        if (QUORIX_UNLIKELY(r.sp - r.hp < STACKRESERVE)) goto overflow; \
        DISPATCH;                                                       \
    } while (0)
// After a step: DOWN may have lowered SP, so the stack test follows; UP
// never does and leaves HP, so on the decoded road, where the stack passed
// its test before, it passes still (the long road tests in the cycle).
#define QUORIX_END_DOWN NEXT
#define QUORIX_END_UP DISPATCH
#define QUORIX_BETWEEN_DOWN \
    if (QUORIX_UNLIKELY(r.sp - r.hp < STACKRESERVE)) goto overflow;
#define QUORIX_BETWEEN_UP
#define QUORIX_EXPAND(...) __VA_ARGS__
// One step alone.
#define QUORIX_SINGLE(name) QUORIX_SINGLE_(name, QUORIX_STEP_##name)
#define QUORIX_SINGLE_(...) QUORIX_SINGLE__(__VA_ARGS__)
#define QUORIX_SINGLE__(name, length, sp, body) \
    name:                                       \
    operand = e->x;                             \
    QUORIX_EXPAND body;                         \
    r.pc += (length);                           \
    QUORIX_END_##sp;
// Two steps of one entry.  Between them the stack test, when the first may
// have lowered SP, and a look at the entry's cells: when the first step
// changed them, the second is decoded again.
#define QUORIX_PAIRED(a, b) QUORIX_PAIRED_(a##_##b, QUORIX_STEP_##a, QUORIX_STEP_##b)
#define QUORIX_PAIRED_(...) QUORIX_PAIRED__(__VA_ARGS__)
#define QUORIX_PAIRED__(name, length1, sp1, body1, length2, sp2, body2)    \
    name:                                                                   \
    operand = e->x;                                                         \
    QUORIX_EXPAND body1;                                                    \
    r.pc += (length1);                                                      \
    QUORIX_BETWEEN_##sp1                                                    \
    if (QUORIX_UNLIKELY(e->cells != cells_at(r.pc - (length1)))) DISPATCH; \
    operand = e->x + 2;                                                     \
    QUORIX_EXPAND body2;                                                    \
    r.pc += (length2);                                                      \
    QUORIX_END_##sp2;
#define A0 operand[0]
#define A1 operand[1]

    // There is no stack test before the first instruction.
    goto first;

// One cycle the long way: the stack test of the instruction before, the test
// of RUNNING, the debugger and the breakpoints, then the instruction decoded
// from the store.
cycle:
    if (QUORIX_UNLIKELY(r.sp - r.hp < STACKRESERVE)) goto overflow;
first:
    if (!M.RUNNING) goto finish;
    if (QUORIX_UNLIKELY(M.DEBUGMODE || M.before_instruction ||
                        M.breakhere[static_cast<uint16_t>(r.pc)])) {
        give_registers(r);
        attention();
        take();
    }
    need<1>(r, r.pc);
    decode(r.pc, single);
    e = &single;
    goto* e->handler;

// The first time at an address of the loaded code, or its cells changed.
UNDECODED:
    decode_entry(r.pc, entries[r.pc]);
    e = &entries[r.pc];
    goto* e->handler;

    QUORIX_STEPS(QUORIX_SINGLE)
    QUORIX_PAIRS(QUORIX_PAIRED)

    // CALLSTANDARD takes PC on its operand and moves it on itself.
CSP:
    give();
    M.PC = cut16(r.pc + 1);
    CALLSTANDARD();
    take();
    NEXT;
    // NOTIMPLEMENTED takes PC on the first operand byte; the handler then
    // moves it past the operand.
#define QUORIX_NOTDONE(name, length) \
    name:                            \
    give();                          \
    M.PC = cut16(r.pc + 1);          \
    NOTIMPLEMENTED();                \
    take();                          \
    r.pc += (length) - 1;            \
    NEXT;
    QUORIX_NOTDONE(CAP, 3)
    QUORIX_NOTDONE(CUP2, 2)
UNKNOWN:
    give();
    unknown_opcode(r.pc);
    take();
    r.pc += 1;
    NEXT;

overflow:
    give_registers(r);
    stack_overflow(M.PC);

finish:
    give_registers(r);
#undef give
#undef take
#undef DISPATCH
#undef NEXT
#undef A0
#undef A1
}

}  // namespace quorix::interpreter
