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
// store as it comes.  A few common pairs of instructions whose cells fit in
// one entry's four are decoded into one entry and run with one dispatch.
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

// One decoded instruction: its handler, its operands, and the cells from
// its address on that it was decoded from (every operand lies in them).
struct Decoded {
    const void* handler;
    uint64_t cells;
    int16_t x[3];  // the third only for a pair's second instruction
};
constexpr int32_t DECODEDCELLS = 4;
constexpr int32_t MOSTOPERANDS = 8;  // operand bytes of any instruction, at most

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

// What decode_at tells of an instruction: a plain opcode 0..255 (197 and up
// are no instruction), or a level group for the running procedure's frame
// or an outer one, or a negative cell whose group is no group.
constexpr int32_t OWNFRAME = 256, OUTERFRAME = OWNFRAME + sc::LEVELGROUPS,
                  NOGROUP = OUTERFRAME + sc::LEVELGROUPS, KINDS = NOGROUP + 1;

// The instruction at P (in the store): its KIND and its operands X; answers
// the number of cells it was decoded from.  An operand beyond the store's
// end ends the run.
int32_t decode_at(int32_t p, int32_t& kind, int16_t x[2]) {
    int32_t op = M.STORE[static_cast<size_t>(p)];
    int32_t operands = 0;
    x[0] = x[1] = 0;
    if (op >= 0 && op < sc::FIRSTPLAIN) {
        int32_t f = op % 16;
        kind = (f == 0 ? OWNFRAME : OUTERFRAME) + op / 16;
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

}  // namespace

// GCC's global common-subexpression pass hoists values across the
// threaded jumps and leaves the registers in memory; its own manual advises
// against it for computed gotos.
#if defined(__GNUC__) && !defined(__clang__)
#define QUORIX_THREADED __attribute__((optimize("no-gcse")))
#else
#define QUORIX_THREADED
#endif

QUORIX_THREADED void RUN() {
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
    std::vector<Decoded> decoded(static_cast<size_t>(decoded_end), Decoded{&&UNDECODED, 0, {0, 0, 0}});
    Decoded* const entries = decoded.data();

    auto decode = [&](int32_t p, Decoded& d) {
        int32_t kind = 0;
        decode_at(p, kind, d.x);
        d.handler = HANDLERS[kind];
    };
    // A loaded entry at P whose instruction is followed, within its four
    // cells, by one it is often paired with runs both with one dispatch.
    // Each pair: its first and second handler, the fused one, and which of
    // the second's operands goes into which of the entry's (-1: none).
    // (Label addresses here: a lambda cannot name the loop's labels.)
    struct Pair {
        const void* first;
        const void* second;
        const void* fused;
        int32_t from, to;
    };
    const Pair PAIRS[] = {
        {&&LOD2_0, &&LOD2_0, &&LOD2_LOD2, 0, 1}, {&&LOD2_0, &&LDCIS, &&LOD2_LDCIS, 1, 1},
        {&&LEQ2, &&FJP, &&LEQ2_FJP, 0, 0},       {&&LES2, &&FJP, &&LES2_FJP, 0, 0},
        {&&LDCIS, &&ADI, &&LDCIS_ADI, -1, 0},    {&&LDCIS, &&SBI, &&LDCIS_SBI, -1, 0},
        {&&LDCIS, &&STO1, &&LDCIS_STO1, -1, 0},  {&&ADI, &&STR2_0, &&ADI_STR2, 0, 0},
        {&&DEC, &&ADI, &&DEC_ADI, -1, 0},        {&&SBI, &&CUP1, &&SBI_CUP1, 0, 0},
        {&&MSTN, &&LOD2_0, &&MSTN_LOD2, 0, 2},   {&&MSTN_0, &&LOD2_0, &&MSTN0_LOD2, 0, 2},
    };
    auto fuse = [&](int32_t p, Decoded& d) {
        // Far enough below the store's end that decoding the second cannot
        // fault: a run may never reach it.
        if (p + DECODEDCELLS + MOSTOPERANDS > MAXSTORE) return;
        int32_t length = 0, kind = 0;
        int16_t x[2];
        for (const Pair& pair : PAIRS) {
            if (pair.first != d.handler) continue;
            if (length == 0) {
                int32_t ignored = 0;
                int16_t own[2];
                length = decode_at(p, ignored, own);
                if (length + decode_at(p + length, kind, x) > DECODEDCELLS) return;
            }
            if (pair.second != HANDLERS[kind]) continue;
            d.handler = pair.fused;
            if (pair.from >= 0) d.x[pair.to] = x[pair.from];
            return;
        }
    };

    // FASTEND: the decoded entries may be used below it (0: not at all,
    // while the loop must stop or test before each instruction).
    int32_t fastend = 0;
    // The lowest SP that passes the stack test: HP + STACKRESERVE.
    int32_t stack_floor = 0;
    const Decoded* e = nullptr;
    Decoded single{};
    // The decoded road also needs a stack that passes its test: there the
    // instructions that never lower SP skip it.
    // A heap released below the loaded code would let the stack reach the
    // entries' cells, which the paired entries must not see change.
    // A macro, not a lambda: a capture of R by reference would keep the
    // registers in memory for the whole loop.
#define settle()                                                                            \
    do {                                                                                    \
        bool slow = !M.RUNNING || M.DEBUGMODE || M.BREAKACTIVE || M.before_instruction ||   \
                    r.sp - r.hp < STACKRESERVE || r.hp < decoded_end;                       \
        fastend = slow ? 0 : decoded_end;                                                   \
        stack_floor = r.hp + STACKRESERVE;                                                  \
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
#define DISPATCH                                                                       \
    do {                                                                               \
        if (static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(fastend)) goto cycle; \
        e = &entries[r.pc];                                                            \
        if (QUORIX_UNLIKELY(e->cells != cells_at(r.pc))) goto UNDECODED;               \
        goto* e->handler;                                                              \
    } while (0)
#define NEXT                                                            \
    do {                                                                \
        if (QUORIX_UNLIKELY(r.sp < stack_floor)) goto overflow;         \
        DISPATCH;                                                       \
    } while (0)
// A handler that goes on with the next instruction; a jump sets PC itself.
// The _UP forms are for instructions that never lower SP and leave HP: on
// the decoded road the stack passed its test before them, and passes it
// still; on the long road the test is made in the cycle.
#define HANDLE(name, length, action) \
    name:                            \
    action;                          \
    r.pc += (length);                \
    NEXT;
#define HANDLE_UP(name, length, action) \
    name:                               \
    action;                             \
    r.pc += (length);                   \
    DISPATCH;
#define JUMP(name, action) \
    name:                  \
    action;                \
    NEXT;
#define JUMP_UP(name, action) \
    name:                     \
    action;                   \
    DISPATCH;
#define X0 e->x[0]
#define X1 e->x[1]
#define X2 e->x[2]

    // There is no stack test before the first instruction.
    goto first;

// One cycle the long way: the stack test of the instruction before, the test
// of RUNNING, the debugger and the breakpoints, then the instruction decoded
// from the store.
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
    need<1>(r, r.pc);
    decode(r.pc, single);
    e = &single;
    goto* e->handler;

// The first time at an address of the loaded code, or its cells changed.
UNDECODED: {
    Decoded& d = entries[r.pc];
    d.cells = cells_at(r.pc);
    decode(r.pc, d);
    fuse(r.pc, d);
    e = &d;
    goto* e->handler;
}

// The pairs.  The entry's test of its four cells covers the second
// instruction too, and no first half can change them: on this road SP stays
// at or above HP + STACKRESERVE, every entry's cells lie below
// HP + DECODEDCELLS, and a first half writes only the few cells just above
// the SP it leaves; one that lowers SP is followed by the stack test, as
// NEXT would make it, before the second half runs.
#define PAIR_BODY(first_length, first, test, second) \
    first;                                           \
    r.pc += (first_length);                          \
    test;                                            \
    second;
#define STACKTEST if (QUORIX_UNLIKELY(r.sp < stack_floor)) goto overflow
#define PAIR(name, first_length, first, second_length, second) \
    name:                                                      \
    PAIR_BODY(first_length, first, STACKTEST, second)          \
    r.pc += (second_length);                                   \
    NEXT;
#define PAIR_UP(name, first_length, first, second_length, second) \
    name:                                                         \
    PAIR_BODY(first_length, first, (void)0, second)               \
    r.pc += (second_length);                                      \
    NEXT;
#define PAIR_JUMP(name, first_length, first, second)    \
    name:                                               \
    PAIR_BODY(first_length, first, (void)0, second)     \
    NEXT;
    PAIR(LOD2_LOD2, 2, LOD2(r, r.mp + 1, X0), 2, LOD2(r, r.mp + 1, X1))
    PAIR(LOD2_LDCIS, 2, LOD2(r, r.mp + 1, X0), 1, LDCIS(r, X1))
    PAIR_JUMP(LEQ2_FJP, 1, LEQ2(r), FJP(r, X0))
    PAIR_JUMP(LES2_FJP, 1, LES2(r), FJP(r, X0))
    PAIR(LDCIS_ADI, 1, LDCIS(r, X1), 1, ADI(r))
    PAIR(LDCIS_SBI, 1, LDCIS(r, X1), 1, SBI(r))
    PAIR(LDCIS_STO1, 1, LDCIS(r, X1), 1, STO1(r))
    PAIR_UP(ADI_STR2, 1, ADI(r), 2, STR2(r, r.mp + 1, X0))
    PAIR_UP(DEC_ADI, 3, add_to_top(r, -X0), 1, ADI(r))
    PAIR_JUMP(SBI_CUP1, 1, SBI(r), CUP1(r, X0))
    PAIR(MSTN_LOD2, 2, MSTN(r, base(r, X1), X0), 2, LOD2(r, r.mp + 1, X2))
    PAIR(MSTN0_LOD2, 2, MSTN(r, r.mp + 1, X0), 2, LOD2(r, r.mp + 1, X2))
#undef PAIR
#undef PAIR_UP
#undef PAIR_BODY
#undef STACKTEST
#undef PAIR_JUMP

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
    HANDLE_UP(STR1_0, 2, STR1(r, r.mp + 1, X0))
    HANDLE_UP(STR1, 2, STR1(r, base(r, X1), X0))
    HANDLE_UP(STR2_0, 2, STR2(r, r.mp + 1, X0))
    HANDLE_UP(STR2, 2, STR2(r, base(r, X1), X0))
    HANDLE_UP(NOGROUP, 1, (void)0)
    HANDLE_UP(LEQ2, 1, LEQ2(r))
    JUMP_UP(FOR, FOR(r, X0))
    HANDLE_UP(LEQM, 3, compare_cells(r, X0, sc::LEQM))
    HANDLE_UP(LES2, 1, LES2(r))
    HANDLE_UP(LEQ8, 1, LEQ8(r))
    HANDLE_UP(LESM, 3, compare_cells(r, X0, sc::LESM))
    HANDLE_UP(EQU2, 1, EQU2(r))
    HANDLE_UP(GEQ8, 1, GEQ8(r))
    HANDLE_UP(EQUM, 3, compare_cells(r, X0, sc::EQUM))
    HANDLE_UP(EQU8, 1, EQU8(r))
    HANDLE_UP(IND1, 1, IND1(r))
    HANDLE_UP(IND2, 1, IND2(r))
    HANDLE(IND8, 1, IND8(r))
    HANDLE_UP(STO1, 1, STO1(r))
    HANDLE_UP(ST02, 1, ST02(r))
    HANDLE_UP(STO8, 1, STO8(r))
    HANDLE(LDC, 3, LDC(r, X0, X1))
    JUMP(RETP, RETP(r))
    HANDLE_UP(ADI, 1, ADI(r))
    HANDLE_UP(AND, 1, AND(r))
    HANDLE_UP(DIF, 1, combine_sets(r, SetOp::DIFFERENCE))
    HANDLE_UP(DVI, 1, DVI(r))
    HANDLE_UP(INN, 1, INN(r))
    HANDLE_UP(INT, 1, combine_sets(r, SetOp::INTERSECTION))
    HANDLE_UP(IOR, 1, IOR(r))
    HANDLE_UP(MOD, 1, MOD(r))
    HANDLE_UP(MPI, 1, MPI(r))
    HANDLE_UP(NGI, 1, NGI(r))
    HANDLE_UP(NOT, 1, NOT(r))
    HANDLE_UP(SBI, 1, SBI(r))
    HANDLE(SGS, 1, SGS(r))
    HANDLE_UP(UNI, 1, combine_sets(r, SetOp::UNION))
    HANDLE(LNC, 3, LNC(r, X0, X1))
    JUMP_UP(FJP, FJP(r, X0))
    JUMP_UP(UJP, r.pc = X0)
    HANDLE_UP(DEC, 3, add_to_top(r, -X0))
    HANDLE_UP(INC, 3, add_to_top(r, X0))
    HANDLE(ENT, 3, ENT(r, X0))
    JUMP_UP(CAS, CAS(r))
    HANDLE_UP(MOV, 3, MOV(r, X0, 0))
    HANDLE_UP(DEC1, 1, add_to_top(r, -1))
    HANDLE_UP(INC1, 1, add_to_top(r, 1))
    HANDLE(LDCS, 9, LDCS(r))
    JUMP(LCA, LCA(r, X0))
    HANDLE(FIX21, 1, FIX21(r))
    HANDLE(LNS, 1, LNS(r))
    HANDLE_UP(SFA, 1, SFA(r))
    HANDLE(GFA, 1, GFA(r))
    HANDLE_UP(MVB, 5, need<4>(r, r.pc + 1); MOV(r, code_word(r.pc + 1), code_word(r.pc + 3)))
    JUMP_UP(CUP1, CUP1(r, X0))
    // CALLSTANDARD takes PC on its operand and moves it on itself.
    CSP:
    give();
    M.PC = cut16(r.pc + 1);
    CALLSTANDARD();
    take();
    NEXT;
    // NOTIMPLEMENTED takes PC on the first operand byte; the handler then
    // moves it past the operand.
#define NOTDONE(name, length)    \
    name:                        \
    give();                      \
    M.PC = cut16(r.pc + 1);      \
    NOTIMPLEMENTED();            \
    take();                      \
    r.pc += (length) - 1;        \
    NEXT;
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
#undef DISPATCH
#undef NEXT
#undef HANDLE
#undef HANDLE_UP
#undef JUMP
#undef JUMP_UP
#undef X0
#undef X1
#undef X2
}

}  // namespace quorix::interpreter
