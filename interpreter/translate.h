// The translated road of the run loop.  The loaded code is translated one
// run at a time, from the address where the run loop first arrives up to a
// jump back, a call, a return, or an instruction that only the plain cycle
// runs, into threaded steps on numbered slots.  A jump forward is followed;
// a test's jump forward is a second path of the run, translated from the
// state at the test, or meets the code it jumped over where that path
// reaches its target.
//
// Within a run the stack depth before each instruction is known when it is
// translated, so each stack cell the run touches has a fixed offset from
// S0, the SP at the run's start, and one test when the run starts stands
// for the stack test after each of its instructions.  The translator keeps,
// for each of those cells, what the plain cycle would have written there
// last: a constant, a frame variable not yet read, an address or index sum
// not yet computed (a linear sum of frame bases, variables and slots), or a
// slot that a step computes.  A pushed value is thus an operand of the step
// that pops it, and the sums of addresses, indices and element sizes become
// one term of the load or store that uses them.
//
// The stack cells are written into the store only where someone can see
// them: before an instruction that only the plain handler runs, when the
// run leaves early (a jump out, a fetch, store or division that would
// fail), at a call, a return and the run's end, each cell once, with the
// value the plain cycle leaves there.  A loop that goes back to its run's
// start goes round at once, and where no step reads the stack cells back
// it writes them only when it ends or the run is left.  Only run.cpp and
// the tests include this header.
#pragma once
#include <cstdint>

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
// Operands.  A word operand (W) is read as the plain cycle reads a word
// (high * 256 + low, uncut): from a SLOT, from a frame VARiable's two cells,
// or a CONSTant.  A cell operand (C), whose two cells are used as they are:
// a slot holding a computed WORD (its cells are the word's halves), a slot
// holding a PAIR of cells as loaded, a frame VARiable or a CONSTant.  An
// address (A) is a constant plus a multiple of a frame base plus up to two
// terms, each a multiple of a Slot or a frame Variable: NONE, S, V, SS, SV
// or VV.
enum class W : uint8_t { SLOT, VAR, CONST };
enum class C : uint8_t { WORD, PAIR, VAR, CONST };
enum class A : uint8_t { NONE, S, V, SS, SV, VV };

// Each plain step is one instruction run by its plain handler, after the
// stack cells the run holds are written.  Columns: the step, the kind of
// instruction it replaces, the change of SP (of X0, the first operand,
// where it depends on one), how it ends (GOES: on with the next step;
// STORES: the same, but it may write among the code or a frame's links, and
// then the run is left after it; JUMPS and LOOPS: it sets PC and SP itself
// and ends the run), and its action on the registers R, with PC and SP the
// instruction's.
#define QUORIX_PLAIN_STEPS(X)                                                                          \
    X(STR1_0, own(sc::STR1), 2, STORES, STR1(r, r.mp + 1, X0))                                         \
    X(STR1, outer(sc::STR1), 2, STORES, STR1(r, base(r, X1), X0))                                      \
    X(STR2_0, own(sc::STR2), 2, STORES, STR2(r, r.mp + 1, X0))                                         \
    X(STR2, outer(sc::STR2), 2, STORES, STR2(r, base(r, X1), X0))                                      \
    X(NOGROUP, NOGROUP, 0, GOES, (void)0)                                                              \
    X(LEQM, sc::LEQM, 2, GOES, compare_cells(r, X0, sc::LEQM))                                         \
    X(LEQ8, sc::LEQ8, 14, GOES, LEQ8(r))                                                               \
    X(LESM, sc::LESM, 2, GOES, compare_cells(r, X0, sc::LESM))                                         \
    X(GEQ8, sc::GEQ8, 14, GOES, GEQ8(r))                                                               \
    X(EQUM, sc::EQUM, 2, GOES, compare_cells(r, X0, sc::EQUM))                                         \
    X(EQU8, sc::EQU8, 14, GOES, EQU8(r))                                                               \
    X(IND8, sc::IND8, -6, GOES, IND8(r))                                                               \
    X(STO8, sc::STO8, 10, STORES, STO8(r))                                                             \
    X(AND, sc::AND, 2, GOES, AND(r))                                                                   \
    X(IOR, sc::IOR, 2, GOES, IOR(r))                                                                   \
    X(NOT, sc::NOT, 0, GOES, NOT(r))                                                                   \
    X(DIF, sc::DIF, 8, GOES, combine_sets(r, SetOp::DIFFERENCE))                                       \
    X(DVI, sc::DVI, 2, GOES, DVI(r))                                                                   \
    X(INN, sc::INN, 8, GOES, INN(r))                                                               \
    X(INT, sc::INT, 8, GOES, combine_sets(r, SetOp::INTERSECTION))                                     \
    X(MOD, sc::MOD, 2, GOES, MOD(r))                                                                   \
    X(NGI, sc::NGI, 0, GOES, NGI(r))                                                                   \
    X(SGS, sc::SGS, -6, GOES, SGS(r))                                                                  \
    X(UNI, sc::UNI, 8, GOES, combine_sets(r, SetOp::UNION))                                            \
    X(UJP, sc::UJP, 0, LOOPS, r.pc = X0)                                                               \
    X(CAS, sc::CAS, 2, JUMPS, CAS(r))                                                                  \
    X(MOV, sc::MOV, 4, STORES, MOV(r, X0, 0))                                                          \
    X(LDCS, sc::LDCS, -8, GOES, LDCS(r))                                                               \
    X(LCA, sc::LCA, -2, JUMPS, LCA(r, X0))                                                              \
    X(FIX21, sc::FIX21, -1, GOES, FIX21(r))                                                            \
    X(LNS, sc::LNS, -8, GOES, LNS(r))                                                                  \
    X(SFA, sc::SFA, 2, GOES, SFA(r))                                                                   \
    X(GFA, sc::GFA, -2, GOES, GFA(r))                                                                  \
    X(MVB, sc::MVB, 4, STORES, need<4>(r, r.pc + 1); MOV(r, code_word(r.pc + 1), code_word(r.pc + 3))) \
    X(FOR, sc::FOR, 0, LOOPS, FOR(r, X0))
// DVI and MOD are plain steps only for a divisor of 0, AND, IOR and NOT
// only on a constant, NGI only on what is not one, STR1 0 and STR2 0 only
// on a frame's links, UJP and FOR only where they do not go back to their
// run's start with SP as there.  Every other instruction of the table has
// no plain step: the translator takes it (LDCIS, LDC, LNC, LDA, LDAS, LOD1,
// LOD2, IND1, IND2, STO1, ST02, STR1 0 and STR2 0, ADI, SBI, MPI, INC,
// DEC, INC1, DEC1, LEQ2, LES2, EQU2, AND, IOR, NOT, FJP, ENT, MST0, MSTN,
// CUP1, RETP).  CSP, CAP, CUP2 and the cells that are no instruction are
// left to the plain cycle: a run ends before them.

// The translated steps.  BINARY: a word operator on S and T into a slot,
// perhaps stored into a frame word (STORE).  COMPARE: LEQ2 or LES2 and
// the FJP after it.  EQUAL and EQUALJUMP: EQU2 on two cell operands, and
// with the FJP.  BOOLEAN: AND or IOR on two slots; NOT on one.  TEST: FJP on
// a slot.  LOAD: IND1 or IND2 through an address; PUT: STO1 or ST02 of a
// value through one; SUM: an address or index sum into a slot, perhaps
// stored (STORE); SET: STR1 0 or STR2 0 of a value.  FETCH: a frame word or
// cell into a slot; PICK: a stack cell pair the run did not write.
// ADI and SBI on constants, or on at most two terms between them, are
// sums; MPI by a constant scales a sum: those have no binary step.
#define QUORIX_SUM_OPERANDS(X, op, store) X(op, SLOT, SLOT, store) X(op, SLOT, VAR, store) X(op, VAR, SLOT, store)
#define QUORIX_PRODUCT_OPERANDS(X, op, store) QUORIX_SUM_OPERANDS(X, op, store) X(op, VAR, VAR, store)
#define QUORIX_WORD_OPERANDS(X, op, store) \
    QUORIX_PRODUCT_OPERANDS(X, op, store) X(op, SLOT, CONST, store) X(op, VAR, CONST, store) \
    X(op, CONST, SLOT, store) X(op, CONST, VAR, store)
#define QUORIX_BINARY_STORES(X, op, operands) operands(X, op, false) operands(X, op, true)
#define QUORIX_BINARIES(X)                                                                                 \
    QUORIX_BINARY_STORES(X, ADI, QUORIX_SUM_OPERANDS) QUORIX_BINARY_STORES(X, SBI, QUORIX_SUM_OPERANDS)     \
    QUORIX_BINARY_STORES(X, MPI, QUORIX_PRODUCT_OPERANDS) QUORIX_BINARY_STORES(X, DVI, QUORIX_WORD_OPERANDS) \
    QUORIX_BINARY_STORES(X, MOD, QUORIX_WORD_OPERANDS) QUORIX_BINARY_STORES(X, LEQ2, QUORIX_WORD_OPERANDS)   \
    QUORIX_BINARY_STORES(X, LES2, QUORIX_WORD_OPERANDS)
#define QUORIX_COMPARES(X) QUORIX_WORD_OPERANDS(X, LEQ2, false) QUORIX_WORD_OPERANDS(X, LES2, false)
#define QUORIX_CELL_RIGHTS(X, s) X(s, WORD) X(s, PAIR) X(s, VAR) X(s, CONST)
#define QUORIX_CELL_OPERANDS(X) \
    QUORIX_CELL_RIGHTS(X, WORD) QUORIX_CELL_RIGHTS(X, PAIR) QUORIX_CELL_RIGHTS(X, VAR) X(CONST, WORD) X(CONST, PAIR) X(CONST, VAR)
#define QUORIX_BOOLEANS(X) \
    X(AND, WORD, WORD) X(AND, WORD, PAIR) X(AND, PAIR, WORD) X(AND, PAIR, PAIR) \
    X(IOR, WORD, WORD) X(IOR, WORD, PAIR) X(IOR, PAIR, WORD) X(IOR, PAIR, PAIR) \
    X(NOT, WORD, WORD) X(NOT, PAIR, PAIR)
#define QUORIX_TESTS(X) X(WORD) X(PAIR)
#define QUORIX_ADDRESSES(X, ...) \
    X(NONE, __VA_ARGS__) X(S, __VA_ARGS__) X(V, __VA_ARGS__) X(SS, __VA_ARGS__) X(SV, __VA_ARGS__) X(VV, __VA_ARGS__)
#define QUORIX_LOAD_CELLS(X) QUORIX_ADDRESSES(X, 1) QUORIX_ADDRESSES(X, 2)
#define QUORIX_LOADS(X) QUORIX_LOAD_CELLS(X)
#define QUORIX_PUT_VALUES(X, cells) \
    QUORIX_ADDRESSES(X, cells, WORD) QUORIX_ADDRESSES(X, cells, PAIR) QUORIX_ADDRESSES(X, cells, CONST)
#define QUORIX_PUTS(X) QUORIX_PUT_VALUES(X, 1) QUORIX_PUT_VALUES(X, 2)
#define QUORIX_SUMS(X) QUORIX_ADDRESSES(X, false) QUORIX_ADDRESSES(X, true)
#define QUORIX_SETS(X) QUORIX_CELL_RIGHTS(X, 1) QUORIX_CELL_RIGHTS(X, 2)

enum StepKind : int32_t {
#define QUORIX_PLAIN_KIND(name, kind, change, ends, action) PLAIN_##name,
    QUORIX_PLAIN_STEPS(QUORIX_PLAIN_KIND)
#undef QUORIX_PLAIN_KIND
#define QUORIX_BINARY_KIND(op, s, t, store) BINARY_##op##_##s##_##t##_##store,
    QUORIX_BINARIES(QUORIX_BINARY_KIND)
#undef QUORIX_BINARY_KIND
#define QUORIX_COMPARE_KIND(op, s, t, store) COMPARE_##op##_##s##_##t,
    QUORIX_COMPARES(QUORIX_COMPARE_KIND)
#undef QUORIX_COMPARE_KIND
#define QUORIX_EQUAL_KIND(s, t) EQUAL_##s##_##t,
    QUORIX_CELL_OPERANDS(QUORIX_EQUAL_KIND)
#undef QUORIX_EQUAL_KIND
#define QUORIX_EQUALJUMP_KIND(s, t) EQUALJUMP_##s##_##t,
    QUORIX_CELL_OPERANDS(QUORIX_EQUALJUMP_KIND)
#undef QUORIX_EQUALJUMP_KIND
#define QUORIX_BOOLEAN_KIND(op, s, t) BOOLEAN_##op##_##s##_##t,
    QUORIX_BOOLEANS(QUORIX_BOOLEAN_KIND)
#undef QUORIX_BOOLEAN_KIND
#define QUORIX_TEST_KIND(s) TEST_##s,
    QUORIX_TESTS(QUORIX_TEST_KIND)
#undef QUORIX_TEST_KIND
#define QUORIX_LOAD_KIND(a, cells) LOAD_##a##_##cells,
    QUORIX_LOADS(QUORIX_LOAD_KIND)
#undef QUORIX_LOAD_KIND
#define QUORIX_PUT_KIND(a, cells, v) PUT_##a##_##cells##_##v,
    QUORIX_PUTS(QUORIX_PUT_KIND)
#undef QUORIX_PUT_KIND
#define QUORIX_SUM_KIND(a, store) SUM_##a##_##store,
    QUORIX_SUMS(QUORIX_SUM_KIND)
#undef QUORIX_SUM_KIND
#define QUORIX_SET_KIND(cells, v) SET_##cells##_##v,
    QUORIX_SETS(QUORIX_SET_KIND)
#undef QUORIX_SET_KIND
    FETCH_1,
    FETCH_2,
    PICK,
    // FOR and UJP back to their own run's start, where the run does not
    // write its stack cells each time round: only when the loop ends or
    // the run is left (AGAIN counts the rounds that went straight on).
    LOOPFOR,
    LOOPJUMP,
    AGAIN,
    // MST0 and MSTN: the mark's links are held as frame addresses; the step
    // sets MS.  CALL: CUP1, once the cells held are written.
    MARK,
    CALL,
    // RETP, once the cells held are written.
    RETURN,
    // The stack cells the run holds written into the store.
    FLUSH,
    // FJP on a constant false: the run goes on at the target.
    GOTO,
    // The end of a run that goes on with the instruction after it.
    RUNEND,
    STEPKINDS
};

// Why a run was left to the plain cycle, or left early.
#define QUORIX_FALLBACKS(X)                                                                     \
    X(PLAIN)      /* the instruction is for the plain cycle */                                  \
    X(STACK)      /* an instruction of the run would fail the stack test, or wrap SP */          \
    X(CELLS)      /* the run's stack cells would lie beyond the store */                         \
    X(FRAME)      /* its frame cells lie outside the store, among the code or the stack cells */ \
    X(CHAIN)      /* a frame base of an outer level is not reached as the run needs */          \
    X(CODE)       /* a plain step wrote among the code or a frame's links */                    \
    X(FAIL)       /* a load, store or division would fail or reach what the run holds */       \
    X(JUMP)       /* a test left the run for its jump's target */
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
