// The translated road of the run loop.  The loaded code is translated one
// straight run of instructions at a time (from the address where the run
// loop first arrives up to a jump, a call, a return, or an instruction that
// only the plain cycle runs) into threaded steps.  Within a run the stack
// depth before each instruction is known when it is translated, so a step
// addresses its stack cells at fixed offsets from S0, the SP at the run's
// start, and one test when the run starts stands for the stack test after
// each of its instructions.
//
// Every step writes the cells its instructions write, in their order, so
// that the store between two steps is the plain cycle's.  A pushed operand
// folded into the operator that pops it (a rule on steps: QUORIX_FOLDS)
// still writes the pushed cells, which the plain cycle leaves below SP.  A
// step that can fail is the plain handler itself, run at the instruction's
// address and SP: it fails with the plain message, at the plain address,
// with the plain store.  The folded steps cannot fail once the run's start
// test has passed.  Only run.cpp and the tests include this header.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/stackcode.h"
#include "interpreter/instructions.h"

namespace quorix::interpreter::translate {

namespace sc = stackcode;

// What decode_at tells of an instruction: a plain opcode 0..255 (197 and up
// are no instruction), or a level group for the running procedure's frame
// or an outer one, or a negative cell whose group is no group.
constexpr int32_t OWNFRAME = 256, OUTERFRAME = OWNFRAME + sc::LEVELGROUPS,
                  NOGROUP = OUTERFRAME + sc::LEVELGROUPS, KINDS = NOGROUP + 1;
constexpr int32_t own(uint8_t level_opcode) { return OWNFRAME + sc::group_of(level_opcode); }
constexpr int32_t outer(uint8_t level_opcode) { return OUTERFRAME + sc::group_of(level_opcode); }

// The instruction at P (in the store): its KIND and its operands X; answers
// the number of cells it was decoded from.  An operand beyond the store's
// end ends the run.
int32_t decode_at(int32_t p, int32_t& kind, int16_t x[2]);

// ---- the steps ---------------------------------------------------------------
//
// Each plain step is one instruction run by its plain handler.  Columns:
// the step, the kind of instruction it replaces, the change of SP (of X0,
// the first operand, where it depends on one), how it ends (GOES: on with
// the next step; STORES: the same, but it may write outside the stack,
// among the code too; BRANCHES: on with the next step unless it set PC
// elsewhere; JUMPS: it sets PC and SP itself and ends the run; LOOPS: the
// same, but when it goes back to its run's start it runs it again at once),
// and its action on the registers R, with PC and SP the instruction's.
// The first row's kind stands for LDCIS in both frames' groups.  FAR2 is
// no instruction of its own: LDA 0 w and IND2 (a frame variable beyond the
// reach of LOD2's byte), each run as the plain cycle runs it.
constexpr int32_t NOKIND = -1;
#define QUORIX_PLAIN_STEPS(X)                                                                          \
    X(LDCIS, own(sc::LDCIS), -2, GOES, LDCIS(r, X1))                                                   \
    X(LDAS_0, own(sc::LDAS), -2, GOES, LDAS(r, r.mp + 1, X0))                                          \
    X(LDAS, outer(sc::LDAS), -2, GOES, LDAS(r, base(r, X1), X0))                                       \
    X(LDA_0, own(sc::LDA), -2, GOES, LDA(r, r.mp + 1, X0))                                             \
    X(LDA, outer(sc::LDA), -2, GOES, LDA(r, base(r, X1), X0))                                          \
    X(MST0_0, own(sc::MST0), -sc::MARKSIZE, GOES, MST0(r, r.mp + 1))                                   \
    X(MST0, outer(sc::MST0), -sc::MARKSIZE, GOES, MST0(r, base(r, X1)))                                \
    X(MSTN_0, own(sc::MSTN), -sc::MARKSIZE - X0, GOES, MSTN(r, r.mp + 1, X0))                          \
    X(MSTN, outer(sc::MSTN), -sc::MARKSIZE - X0, GOES, MSTN(r, base(r, X1), X0))                       \
    X(LOD1_0, own(sc::LOD1), -2, GOES, LOD1(r, r.mp + 1, X0))                                          \
    X(LOD1, outer(sc::LOD1), -2, GOES, LOD1(r, base(r, X1), X0))                                       \
    X(LOD2, outer(sc::LOD2), -2, GOES, LOD2(r, base(r, X1), X0))                                       \
    X(STR1_0, own(sc::STR1), 2, STORES, STR1(r, r.mp + 1, X0))                                         \
    X(STR1, outer(sc::STR1), 2, STORES, STR1(r, base(r, X1), X0))                                      \
    X(STR2, outer(sc::STR2), 2, STORES, STR2(r, base(r, X1), X0))                                      \
    X(NOGROUP, NOGROUP, 0, GOES, (void)0)                                                              \
    X(LEQ2, sc::LEQ2, 2, GOES, LEQ2(r))                                                                \
    X(LEQM, sc::LEQM, 2, GOES, compare_cells(r, X0, sc::LEQM))                                         \
    X(LES2, sc::LES2, 2, GOES, LES2(r))                                                                \
    X(LEQ8, sc::LEQ8, 14, GOES, LEQ8(r))                                                               \
    X(LESM, sc::LESM, 2, GOES, compare_cells(r, X0, sc::LESM))                                         \
    X(EQU2, sc::EQU2, 2, GOES, EQU2(r))                                                                \
    X(GEQ8, sc::GEQ8, 14, GOES, GEQ8(r))                                                               \
    X(EQUM, sc::EQUM, 2, GOES, compare_cells(r, X0, sc::EQUM))                                         \
    X(EQU8, sc::EQU8, 14, GOES, EQU8(r))                                                               \
    X(IND1, sc::IND1, 0, GOES, IND1(r))                                                                \
    X(IND2, sc::IND2, 0, GOES, IND2(r))                                                                \
    X(IND8, sc::IND8, -6, GOES, IND8(r))                                                               \
    X(STO1, sc::STO1, 4, STORES, STO1(r))                                                              \
    X(ST02, sc::ST02, 4, STORES, ST02(r))                                                              \
    X(STO8, sc::STO8, 10, STORES, STO8(r))                                                             \
    X(LDC, sc::LDC, -2, GOES, LDC(r, X0, X1))                                                          \
    X(RETP, sc::RETP, 0, JUMPS, RETP(r))                                                               \
    X(ADI, sc::ADI, 2, GOES, ADI(r))                                                                   \
    X(AND, sc::AND, 2, GOES, AND(r))                                                                   \
    X(DIF, sc::DIF, 8, GOES, combine_sets(r, SetOp::DIFFERENCE))                                       \
    X(DVI, sc::DVI, 2, GOES, DVI(r))                                                                   \
    X(INN, sc::INN, 8, GOES, INN(r))                                                                   \
    X(INT, sc::INT, 8, GOES, combine_sets(r, SetOp::INTERSECTION))                                     \
    X(IOR, sc::IOR, 2, GOES, IOR(r))                                                                   \
    X(MOD, sc::MOD, 2, GOES, MOD(r))                                                                   \
    X(MPI, sc::MPI, 2, GOES, MPI(r))                                                                   \
    X(NGI, sc::NGI, 0, GOES, NGI(r))                                                                   \
    X(NOT, sc::NOT, 0, GOES, NOT(r))                                                                   \
    X(SBI, sc::SBI, 2, GOES, SBI(r))                                                                   \
    X(SGS, sc::SGS, -6, GOES, SGS(r))                                                                  \
    X(UNI, sc::UNI, 8, GOES, combine_sets(r, SetOp::UNION))                                            \
    X(LNC, sc::LNC, -2, GOES, LNC(r, X0, X1))                                                          \
    X(FJP, sc::FJP, 2, BRANCHES, FJP(r, X0))                                                              \
    X(UJP, sc::UJP, 0, LOOPS, r.pc = X0)                                                               \
    X(DEC, sc::DEC, 0, GOES, add_to_top(r, -X0))                                                       \
    X(INC, sc::INC, 0, GOES, add_to_top(r, X0))                                                        \
    X(ENT, sc::ENT, -X0, GOES, ENT(r, X0))                                                             \
    X(CAS, sc::CAS, 2, JUMPS, CAS(r))                                                                  \
    X(MOV, sc::MOV, 4, STORES, MOV(r, X0, 0))                                                          \
    X(DEC1, sc::DEC1, 0, GOES, add_to_top(r, -1))                                                      \
    X(INC1, sc::INC1, 0, GOES, add_to_top(r, 1))                                                       \
    X(LDCS, sc::LDCS, -8, GOES, LDCS(r))                                                               \
    X(LCA, sc::LCA, -2, JUMPS, LCA(r, X0))                                                              \
    X(FIX21, sc::FIX21, -1, GOES, FIX21(r))                                                            \
    X(LNS, sc::LNS, -8, GOES, LNS(r))                                                                  \
    X(SFA, sc::SFA, 2, GOES, SFA(r))                                                                   \
    X(GFA, sc::GFA, -2, GOES, GFA(r))                                                                  \
    X(MVB, sc::MVB, 4, STORES, need<4>(r, r.pc + 1); MOV(r, code_word(r.pc + 1), code_word(r.pc + 3))) \
    X(CUP1, sc::CUP1, 0, JUMPS, CUP1(r, X0))                                                          \
    X(FAR2, NOKIND, -2, GOES, LDA(r, r.mp + 1, X0); r.pc += 3; IND2(r))
// FOR, LOD2 0 d and STR2 0 d have steps of their own (FORWORD, PUSHVAR,
// POPVAR, below).  CSP, CAP, CUP2 and the
// cells that are no instruction are left to the plain cycle: a run ends
// before them.

// The folded steps, built from the plain steps by the rules in
// translate.cpp (fold_last).  Their cells are the plain steps' cells,
// written in the same order.
//
// An operator with the pushes before it and the store or jump after it.
// OPERATOR: ADI SBI MPI DVI MOD LEQ2 LES2 EQU2.  S, the word below, and T,
// the top word: SLOT (already on the stack), VARIABLE (LOD2 0 d or FAR2,
// folded), CONSTANT (LDCIS, LDC, LNC, folded).  AFTER: NONE, STORE (STR2 0
// d), JUMP (FJP, after a comparison) or NOTJUMP (NOT and FJP).  DVI and MOD
// fold only a constant divisor other than 0, so that no such step fails.
enum class From : uint8_t { SLOT, VARIABLE, CONSTANT };
enum class After : uint8_t { NONE, STORE, JUMP, NOTJUMP };
#define QUORIX_FOLD_PUSHES(X, op, after)                                                        \
    X(op, SLOT, CONSTANT, after) X(op, SLOT, VARIABLE, after) X(op, VARIABLE, CONSTANT, after) \
    X(op, VARIABLE, VARIABLE, after)
#define QUORIX_FOLD_RING(X, op)                                                             \
    QUORIX_FOLD_PUSHES(X, op, NONE) X(op, SLOT, SLOT, NONE) QUORIX_FOLD_PUSHES(X, op, STORE) \
    X(op, SLOT, SLOT, STORE)
#define QUORIX_FOLD_DIVIDE(X, op)                                                             \
    X(op, SLOT, CONSTANT, NONE) X(op, VARIABLE, CONSTANT, NONE) X(op, SLOT, CONSTANT, STORE) \
    X(op, VARIABLE, CONSTANT, STORE)
#define QUORIX_FOLD_COMPARE(X, op)                                                         \
    QUORIX_FOLD_PUSHES(X, op, NONE) X(op, SLOT, SLOT, NONE) QUORIX_FOLD_PUSHES(X, op, JUMP)  \
    X(op, SLOT, SLOT, JUMP)                                                                  \
    QUORIX_FOLD_PUSHES(X, op, NOTJUMP) X(op, SLOT, SLOT, NOTJUMP)
#define QUORIX_FOLDS(X)                                                                       \
    QUORIX_FOLD_RING(X, ADI) QUORIX_FOLD_RING(X, SBI) QUORIX_FOLD_RING(X, MPI)               \
    QUORIX_FOLD_DIVIDE(X, DVI) QUORIX_FOLD_DIVIDE(X, MOD) QUORIX_FOLD_COMPARE(X, LEQ2)       \
    QUORIX_FOLD_COMPARE(X, LES2) QUORIX_FOLD_COMPARE(X, EQU2)

// An array element's address, perhaps fetched.  INDEX: VARIABLE (LDA 0 w
// and LOD2 0 i or FAR2 folded) or SLOT (the index computed on the stack, above the
// array's address).  ADJUST of the index: NONE, ADD (INC, DEC, INC1,
// DEC1) or CONSTANT (a constant pushed, then ADI or SBI).  SCALED: the
// element size pushed and MPI.  Then ADI, and FETCH: NONE, ONE (IND1) or
// TWO (IND2).  A fetch from outside the store leaves the run before it.
enum class Index : uint8_t { VARIABLE, SLOT };
enum class Adjust : uint8_t { NONE, ADD, CONSTANT };
enum class Fetch : uint8_t { NONE, ONE, TWO };
constexpr bool SCALED = true, UNSCALED = false;
#define QUORIX_ELEMENT_FETCHES(X, index, adjust, scaled) \
    X(index, adjust, scaled, NONE) X(index, adjust, scaled, ONE) X(index, adjust, scaled, TWO)
#define QUORIX_ELEMENT_SCALES(X, index, adjust) \
    QUORIX_ELEMENT_FETCHES(X, index, adjust, UNSCALED) QUORIX_ELEMENT_FETCHES(X, index, adjust, SCALED)
#define QUORIX_ELEMENTS(X)                                                                           \
    QUORIX_ELEMENT_SCALES(X, VARIABLE, NONE) QUORIX_ELEMENT_SCALES(X, VARIABLE, ADD)                \
    QUORIX_ELEMENT_SCALES(X, VARIABLE, CONSTANT) QUORIX_ELEMENT_FETCHES(X, SLOT, NONE, SCALED)      \
    QUORIX_ELEMENT_SCALES(X, SLOT, ADD) QUORIX_ELEMENT_SCALES(X, SLOT, CONSTANT)

// Sto1 (CELLS 1) and ST02 (2) with T folded.  A store outside the store or
// among the code leaves the run before it.
#define QUORIX_STORES(X) X(VARIABLE, 1) X(CONSTANT, 1) X(VARIABLE, 2) X(CONSTANT, 2)

// A push and STR2 0 d: x := y and x := c.
#define QUORIX_MOVES(X) X(VARIABLE) X(CONSTANT)

enum StepKind : int32_t {
#define QUORIX_PLAIN_KIND(name, kind, change, ends, action) PLAIN_##name,
    QUORIX_PLAIN_STEPS(QUORIX_PLAIN_KIND)
#undef QUORIX_PLAIN_KIND
#define QUORIX_FOLD_KIND(op, s, t, after) FOLD_##op##_##s##_##t##_##after,
    QUORIX_FOLDS(QUORIX_FOLD_KIND)
#undef QUORIX_FOLD_KIND
#define QUORIX_ELEMENT_KIND(index, adjust, scaled, fetch) ELEMENT_##index##_##adjust##_##scaled##_##fetch,
    QUORIX_ELEMENTS(QUORIX_ELEMENT_KIND)
#undef QUORIX_ELEMENT_KIND
#define QUORIX_STORE_KIND(t, cells) STORE_##t##_##cells,
    QUORIX_STORES(QUORIX_STORE_KIND)
#undef QUORIX_STORE_KIND
#define QUORIX_MOVE_KIND(t) MOVE_##t,
    QUORIX_MOVES(QUORIX_MOVE_KIND)
#undef QUORIX_MOVE_KIND
    // FOR, on known cells where it is a started loop on a word variable
    // whose cells lie in the store above the code; otherwise the plain
    // handler.  It LOOPS.
    FORWORD,
    // LOD2 0 d and STR2 0 d on known cells, the frame's among those of the
    // run's start test.
    PUSHVAR,
    POPVAR,
    // Two PUSHVARs that no rule took, as the arguments of a call: one step.
    PUSH2,
    // PUSHVAR or PUSH2, then CUP1 by its plain handler at its own PC and
    // SP: the pushes cannot fail, so CUP1 fails as plain, with the store
    // as plain leaves it there.  X[2]: the procedure.  It JUMPS.
    CALL1,
    CALL2,
    // The end of a run that goes on with the instruction after it.
    RUNEND,
    STEPKINDS
};

// One step.  PC and DEPTH: the address and the SP offset from S0 before its
// first instruction.  A plain step's X are its instruction's decoded
// operands.  A folded one's: S's displacement (an element's: the array's),
// T's displacement (the index's), the store's displacement, the jump's
// target or what an element's index adjustment adds (for CONSTANT: 1 ADI,
// -1 SBI); HIGH and LOW: the cells of a constant T or an element's
// adjustment, SCALEHIGH and SCALELOW those of its element size; AT and
// ATDEPTH: the address and SP offset of the instruction before which the
// run is left when a store or fetch would fail.
struct Step {
    const void* handler = nullptr;
    int32_t pc = 0, depth = 0, kind = 0;
    int32_t x[3] = {0, 0, 0};
    int16_t high = 0, low = 0, scalehigh = 0, scalelow = 0;
    int32_t at = 0, atdepth = 0;
    // A positive constant divisor's multiplication and shift; MAGIC 0: none.
    uint64_t magic = 0;
    int32_t shift = 0;
    // 1: the variable of X[0] is a FAR2's, 2: that of X[1].
    uint8_t far = 0;
};

// A translated run: its steps, the last one's handler ends it, and what its
// start test needs.
struct Run {
    int32_t start = 0, end = 0;  // its cells
    std::vector<Step> steps;
    // The lowest and highest SP offsets after any of its instructions: SP
    // stays above the floor, and no handler's cut of SP to 16 bits wraps.
    int32_t lowest = 0, highest = 0;
    int32_t low = 0, high = 0;   // the offsets of the stack cells its folded steps touch
    bool frame = false;          // its folded steps use the frame cells below
    int32_t dmin = 0, dmax = 0;  // of their displacements
    // The start test from these: S0 from S0MIN to S0MIN + S0SPAN for the
    // stack floor FLOOR, BASE(0) from FMIN to FMIN + FSPAN (no range: the run
    // is for the plain cycle).
    // And BASE(0) - S0 at least FARNEED: the FAR2 variables that folded steps
    // read lie above every stack cell they touch.
    int32_t floor = INT32_MIN, s0min = 0, fmin = 0, farneed = 0;
    uint32_t s0span = 0, fspan = 0;
    void prepare(int32_t stack_floor) {
        floor = stack_floor;
        s0min = stack_floor - lowest;
        int32_t s0max = steps.size() == 1 ? s0min - 1 : std::min(INT16_MAX - highest, MAXSTORE - high);
        s0span = s0max < s0min ? 0 : static_cast<uint32_t>(s0max - s0min);
        if (s0max < s0min) s0min = 1 << 30;  // no S0 passes
    }
};

// Why a run was left to the plain cycle, or left early.
#define QUORIX_FALLBACKS(X)                                                                     \
    X(PLAIN)      /* the instruction is for the plain cycle */                                  \
    X(STACK)      /* an instruction of the run would fail the stack test, or wrap SP */          \
    X(CELLS)      /* a folded step's stack cells would lie beyond the store */                   \
    X(FRAME)      /* a folded step's frame cells lie outside the store or among the code */     \
    X(CODE)       /* a step wrote among the code: the rest of the run may be stale */          \
    X(FAIL)       /* a folded step's fetch or store would fail or write among the code */
enum Fallback : int32_t {
#define QUORIX_FALLBACK_KIND(name) name,
    QUORIX_FALLBACKS(QUORIX_FALLBACK_KIND)
#undef QUORIX_FALLBACK_KIND
    FALLBACKS
};

// How often each step and each fall-back ran; counted only in the traced
// build of the run loop (QUORIX_TRACE_DISPATCH), for the tests.
struct Counts {
    uint64_t steps[STEPKINDS] = {};
    uint64_t fallbacks[FALLBACKS] = {};
};
extern Counts COUNTS;
const char* step_name(int32_t kind);
const char* fallback_name(int32_t kind);

// The runs of one call of RUN, for the code below END; a write among the
// code drops the runs whose cells it touches.
class RunsInUse {
public:
    explicit RunsInUse(int32_t end);
    ~RunsInUse();
    RunsInUse(const RunsInUse&) = delete;
    RunsInUse& operator=(const RunsInUse&) = delete;
};
void drop_runs(int32_t first, int32_t count);

// Runs translated runs from R's PC on, while the PC lies below END, until
// the next instruction is for the plain cycle; FLOOR is HP + STACKRESERVE.
// Answers the registers before that instruction; the SP of the last
// translated one has not been given the stack test.  By value, so that the
// run loop's registers never have their address taken.
Registers run(Registers r, int32_t floor, int32_t end);

}  // namespace quorix::interpreter::translate
