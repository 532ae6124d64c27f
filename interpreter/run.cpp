// The run loop: debugger and breakpoint test, fetch, dispatch, stack test.
//
// The registers live in locals while it runs; they go back to M before
// every call that looks at M and are taken up again after it.
//
// Speed: the loaded code (the cells below HP when the run starts) is
// decoded once per address into an entry that holds its handler and its
// operands, and the loop is threaded: every handler ends by jumping
// straight to the next entry's handler.  A program may change its code, and
// so may the debugger: every write below the end of the decoded code drops
// the entries whose cells it touches (NOTESTORE), and they are decoded
// again when they are next reached.  That road is taken only while neither
// debug mode nor a breakpoint asks for the test before each instruction;
// otherwise, and for code elsewhere in the store (the bootstrap, a jump into
// the heap), each instruction is decoded from the store as it comes: the
// plain cycle.  The compiler's fixed shapes of code (fused.h) are decoded
// into one entry for the whole sequence, and a few common pairs of
// instructions within four cells into one entry for both.
#include <algorithm>
#include <bit>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "compiler/stackcode.h"
#include "interpreter/console.h"
#include "interpreter/fused.h"
#include "interpreter/instructions.h"
#include "interpreter/machine.h"
#include "interpreter/translate.h"

namespace quorix::interpreter {

namespace {

namespace sc = stackcode;

#define QUORIX_COLD __attribute__((noinline, cold))

// One decoded instruction: its handler and its operands, or a fused
// sequence's form.
struct DecodedFields {
    const void* handler;
    int16_t x[3];  // the third only for a pair's second instruction
    fused::Form f;
};
// An entry's size is a power of two, so that its address is PC shifted.
struct alignas(std::bit_ceil(sizeof(DecodedFields))) Decoded : DecodedFields {};
constexpr int32_t PAIRCELLS = 4;     // the cells of a pair, at most
constexpr int32_t MOSTOPERANDS = 8;  // operand bytes of any instruction, at most
constexpr int32_t FUSEDCELLS = 96;   // the cells of a fused sequence, at most

// The entries of the running loop, for the writes that drop them.
struct Entries {
    Decoded* first = nullptr;
    int32_t end = 0;
    const void* undecoded = nullptr;
    // The translated road may be taken below it (0: not at all), which
    // leaves the entries unused.
    int32_t translated_end = 0;
};
Entries ENTRIES;

// The entries whose cells (up to FUSEDCELLS from their address) meet the
// COUNT cells from FIRST are decoded again when next reached.
void drop_entries(int32_t first, int32_t count) {
    int32_t from = first - FUSEDCELLS + 1, to = first + count - 1;
    if (from < 0) from = 0;
    if (to >= ENTRIES.end) to = ENTRIES.end - 1;
    for (int32_t p = from; p <= to; ++p) ENTRIES.first[p].handler = ENTRIES.undecoded;
    translate::drop_runs(first, count);
}

// While RUN keeps entries, writes below their end reach drop_entries;
// also when the run ends by unwinding.
struct EntriesInUse {
    EntriesInUse(Decoded* first, int32_t end, const void* undecoded) {
        ENTRIES = {first, end, undecoded};
        M.code_guard = end;
        M.code_written = drop_entries;
    }
    ~EntriesInUse() {
        M.code_guard = 0;
        M.code_written = nullptr;
        ENTRIES = {};
    }
    EntriesInUse(const EntriesInUse&) = delete;
    EntriesInUse& operator=(const EntriesInUse&) = delete;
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

// The differential test's hook before a decoded dispatch, with the
// registers in M; false ends the run as the debugger's exit command does.
[[maybe_unused]] QUORIX_COLD bool entry_allowed(const Registers& r) {
    give_registers(r);
    if (M.before_entry()) return true;
    M.RUNNING = false;
    return false;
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

// ---- the fused shapes ------------------------------------------------------

// Every fused form, in the order of its label in RUN.  The families of two
// sources (A a variable, B a variable or constant) run over the operators
// ADI SBI MPI DVI MOD or the comparisons LEQ LES EQU GTR GEQ NEQ, each with
// B a variable (VV) then a constant (VC); those of one source with it a
// variable (V) then a constant (C).
#define QUORIX_OPS2(X, family, fn)                                                                \
    X(family##_ADI_VV, (fused::fn<Op::ADI, V, V>)) X(family##_ADI_VC, (fused::fn<Op::ADI, V, C>))               \
    X(family##_SBI_VV, (fused::fn<Op::SBI, V, V>)) X(family##_SBI_VC, (fused::fn<Op::SBI, V, C>))               \
    X(family##_MPI_VV, (fused::fn<Op::MPI, V, V>)) X(family##_MPI_VC, (fused::fn<Op::MPI, V, C>))               \
    X(family##_DVI_VV, (fused::fn<Op::DVI, V, V>)) X(family##_DVI_VC, (fused::fn<Op::DVI, V, C>))               \
    X(family##_MOD_VV, (fused::fn<Op::MOD, V, V>)) X(family##_MOD_VC, (fused::fn<Op::MOD, V, C>))
#define QUORIX_OPS1(X, family, fn)                                                                \
    X(family##_ADI_V, (fused::fn<Op::ADI, V>)) X(family##_ADI_C, (fused::fn<Op::ADI, C>))                       \
    X(family##_SBI_V, (fused::fn<Op::SBI, V>)) X(family##_SBI_C, (fused::fn<Op::SBI, C>))                       \
    X(family##_MPI_V, (fused::fn<Op::MPI, V>)) X(family##_MPI_C, (fused::fn<Op::MPI, C>))                       \
    X(family##_DVI_V, (fused::fn<Op::DVI, V>)) X(family##_DVI_C, (fused::fn<Op::DVI, C>))                       \
    X(family##_MOD_V, (fused::fn<Op::MOD, V>)) X(family##_MOD_C, (fused::fn<Op::MOD, C>))
#define QUORIX_CMPS2(X, family, fn)                                                               \
    X(family##_LEQ_VV, (fused::fn<Cmp::LEQ, V, V>)) X(family##_LEQ_VC, (fused::fn<Cmp::LEQ, V, C>))             \
    X(family##_LES_VV, (fused::fn<Cmp::LES, V, V>)) X(family##_LES_VC, (fused::fn<Cmp::LES, V, C>))             \
    X(family##_EQU_VV, (fused::fn<Cmp::EQU, V, V>)) X(family##_EQU_VC, (fused::fn<Cmp::EQU, V, C>))             \
    X(family##_GTR_VV, (fused::fn<Cmp::GTR, V, V>)) X(family##_GTR_VC, (fused::fn<Cmp::GTR, V, C>))             \
    X(family##_GEQ_VV, (fused::fn<Cmp::GEQ, V, V>)) X(family##_GEQ_VC, (fused::fn<Cmp::GEQ, V, C>))             \
    X(family##_NEQ_VV, (fused::fn<Cmp::NEQ, V, V>)) X(family##_NEQ_VC, (fused::fn<Cmp::NEQ, V, C>))
#define QUORIX_CMPS1(X, family, fn)                                                               \
    X(family##_LEQ_V, (fused::fn<Cmp::LEQ, V>)) X(family##_LEQ_C, (fused::fn<Cmp::LEQ, C>))                     \
    X(family##_LES_V, (fused::fn<Cmp::LES, V>)) X(family##_LES_C, (fused::fn<Cmp::LES, C>))                     \
    X(family##_EQU_V, (fused::fn<Cmp::EQU, V>)) X(family##_EQU_C, (fused::fn<Cmp::EQU, C>))                     \
    X(family##_GTR_V, (fused::fn<Cmp::GTR, V>)) X(family##_GTR_C, (fused::fn<Cmp::GTR, C>))                     \
    X(family##_GEQ_V, (fused::fn<Cmp::GEQ, V>)) X(family##_GEQ_C, (fused::fn<Cmp::GEQ, C>))                     \
    X(family##_NEQ_V, (fused::fn<Cmp::NEQ, V>)) X(family##_NEQ_C, (fused::fn<Cmp::NEQ, C>))
#define QUORIX_KINDS1(X, family, fn) X(family##_V, (fused::fn<V>)) X(family##_C, (fused::fn<C>))
#define QUORIX_FUSED_FORMS(X)                                                                     \
    X(PUSH1, (fused::push1))                                                                             \
    QUORIX_OPS2(X, PUSH2, push2)                                                                  \
    QUORIX_OPS1(X, ONTOP, ontop)                                                                  \
    QUORIX_KINDS1(X, ASSIGN1, assign1)                                                            \
    QUORIX_OPS2(X, ASSIGN2, assign2)                                                              \
    QUORIX_KINDS1(X, FARASSIGN1, farassign1)                                                      \
    QUORIX_OPS2(X, FARASSIGN2, farassign2)                                                        \
    QUORIX_CMPS2(X, TEST2, test2)                                                                 \
    QUORIX_CMPS1(X, TEST1, test1)                                                                 \
    X(ADDRESS, (fused::address))                                                                         \
    X(RESULT, (fused::store_result))                                                                     \
    X(LOAD1, (fused::load<false, false, false>)) X(LOAD1P, (fused::load<false, false, true>))         \
    X(LOAD2, (fused::load<true, false, false>)) X(LOAD2P, (fused::load<true, false, true>))           \
    X(LOADTEST, (fused::load<false, true, false>)) X(LOADTESTP, (fused::load<false, true, true>))     \
    X(STORE1, (fused::store<false, false>)) X(STORE1P, (fused::store<false, true>))                   \
    X(STORE2, (fused::store<true, false>)) X(STORE2P, (fused::store<true, true>))                     \
    QUORIX_KINDS1(X, CALL1, call1)                                                                \
    QUORIX_OPS2(X, CALL2, call2)                                                                  \
    X(CALLN2, (fused::calln<2>)) X(CALLN3, (fused::calln<3>))
// The statements, whose steps run in the loop itself; each with how it ends.
#define QUORIX_STATEMENT_FORMS(X) X(STATEMENT, 0) X(STATEMENT_ST02, 1) X(STATEMENT_STO1, 2)
// Every step's push and operator (fused::StatementStep).
#define QUORIX_STEP_OPS(X, push)                                                                  \
    X(push, 1) X(push, 2) X(push, 3) X(push, 4) X(push, 5) X(push, 6) X(push, 7) X(push, 8) X(push, 9) \
    X(push, 10) X(push, 17) X(push, 18) X(push, 19) X(push, 20) X(push, 21) X(push, 22) X(push, 23)      \
    X(push, 24)
#define QUORIX_STEPS(X)                                                                           \
    QUORIX_STEP_OPS(X, 0) QUORIX_STEP_OPS(X, 1) QUORIX_STEP_OPS(X, 2) QUORIX_STEP_OPS(X, 3)     \
    QUORIX_STEP_OPS(X, 4) QUORIX_STEP_OPS(X, 5) X(1, 0) X(2, 0) X(3, 0) X(4, 0) X(5, 0)          \
    X(6, 0) X(6, 1) X(6, 2) X(6, 3) X(6, 4) X(6, 5) X(6, 6) X(6, 7) X(6, 8) X(6, 9) X(6, 10) X(6, 11)   \
    X(6, 12) X(6, 13) X(6, 14) X(6, 15) X(6, 16) X(6, 17) X(6, 18) X(6, 19) X(6, 20) X(6, 21) X(6, 22)  \
    X(6, 23)

enum FormId : int32_t {
#define QUORIX_FORM_ID(name, fn) name,
    QUORIX_FUSED_FORMS(QUORIX_FORM_ID)
    QUORIX_STATEMENT_FORMS(QUORIX_FORM_ID)
#undef QUORIX_FORM_ID
    FORMS
};
constexpr int32_t NOFORM = -1;

// One instruction of a sequence being matched: what decode_at tells of it
// and the cells it takes.
struct Step {
    int32_t kind = -1;
    int16_t x[2] = {0, 0};
    int32_t cells = 0;
};
constexpr int32_t MOSTSTEPS = 24;

// The instructions from P on, as far as their cells lie below END and
// their operands are plain bytes and words; the rest stay kind -1.
void scan(int32_t p, int32_t end, Step steps[MOSTSTEPS]) {
    for (int32_t i = 0; i < MOSTSTEPS; ++i) {
        if (p >= end) return;
        int32_t op = M.STORE[static_cast<size_t>(p)];
        if (op < 0 || op > sc::LASTINSTRUCTION) return;
        sc::Operand layout = sc::OPTABLE[static_cast<size_t>(op)].layout;
        if (op >= sc::FIRSTPLAIN && (layout == sc::Operand::SET || layout == sc::Operand::CASETABLE ||
                                     layout == sc::Operand::WORDPAIR || layout == sc::Operand::STRING))
            return;
        int32_t cells = 1 + sc::OPTABLE[static_cast<size_t>(op)].operands;
        if (p + cells > end) return;
        decode_at(p, steps[i].kind, steps[i].x);
        steps[i].cells = cells;
        p += cells;
    }
}

using fused::Cmp;
using fused::Form;
using fused::Kind;
using fused::Op;
using fused::Source;

// The operators of the fused forms, in the order of Op: the first three
// (ADI SBI MPI) are the ones an index, a value or a leading operator may use.
constexpr int32_t OPERATORS[] = {sc::ADI, sc::SBI, sc::MPI, sc::DVI, sc::MOD};
constexpr int32_t ALLOPERATORS = 5, RINGOPERATORS = 3;

// Where KIND stands among the first N OPERATORS, or -1.
int32_t operator_index(int32_t kind, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (OPERATORS[i] == kind) return i;
    return -1;
}

// Reads the shapes out of the steps, from step I on; each moves I past
// what it matched, or answers false.
class Matcher {
public:
    Matcher(const Step* steps, Form& f) : steps_(steps), f_(f) {}
    int32_t at() const { return i_; }
    void rewind(int32_t i) { i_ = i; }
    int32_t kind(int32_t k = 0) const { return i_ + k < MOSTSTEPS ? steps_[i_ + k].kind : -1; }
    const Step& step(int32_t k = 0) const { return steps_[i_ + k]; }
    bool take(int32_t kind) {
        if (this->kind() != kind) return false;
        ++i_;
        return true;
    }
    // A pushed word: LOD2 0 d, LDA 0 w IND2, LDCIS, LDC, LNC.
    bool source(Source& s, Kind& k) {
        const Step& st = step();
        if (kind() == OWNFRAME + LOD2GROUP || (kind() == OWNFRAME + LDAGROUP && kind(1) == sc::IND2)) {
            s = {st.x[0], 0, 0, true};
            k = Kind::VARIABLE;
            i_ += kind() == OWNFRAME + LOD2GROUP ? 1 : 2;
            return true;
        }
        if (kind() == OWNFRAME || kind() == OUTERFRAME) {  // LDCIS: its constant is no level
            s = {0, st.x[1], 0, false};
        } else if (kind() == sc::LDC) {
            s = {0, st.x[1], st.x[0], false};
        } else if (kind() == sc::LNC) {
            s = {0, cut16(-st.x[1]), cut16(-st.x[0]), false};
        } else {
            return false;
        }
        k = Kind::CONSTANT;
        ++i_;
        return true;
    }
    // ADI SBI MPI DVI MOD; a constant divisor must be positive.
    bool op(Kind kb, const Source& b, int32_t& index) {
        index = operator_index(kind(), ALLOPERATORS);
        if (index < 0) return false;
        if (index >= static_cast<int32_t>(Op::DVI) && kb == Kind::CONSTANT) {
            int32_t c = b.hi * 256 + b.lo;
            if (c <= 0) return false;
            fused::prepare_divisor(f_, c);
        }
        ++i_;
        return true;
    }
    // A source, or two and ADI, SBI or MPI.
    bool part(fused::Part& p) {
        Kind k;
        if (!source(p.a, k)) return false;
        int32_t after = i_;
        if (source(p.b, k)) {
            p.op = operator_index(kind(), RINGOPERATORS);
            if (p.op >= 0) {
                ++i_;
                return true;
            }
        }
        p.op = -1;
        i_ = after;
        return true;
    }
    // INC or DEC of a word, or INC1 or DEC1: what it adds in ADD.
    bool adjustment(int32_t& add) {
        int32_t k = kind();
        if (k == sc::INC || k == sc::DEC) {
            add = k == sc::INC ? step().x[0] : -step().x[0];
        } else if (k == sc::INC1 || k == sc::DEC1) {
            add = k == sc::INC1 ? 1 : -1;
        } else {
            return false;
        }
        ++i_;
        return true;
    }
    // LEQ2 LES2 EQU2, perhaps NOT, and FJP.
    bool test(int32_t& index) {
        static constexpr int32_t CMPS[] = {sc::LEQ2, sc::LES2, sc::EQU2};
        for (index = 0; index < 3; ++index)
            if (kind() == CMPS[index]) break;
        if (index == 3) return false;
        int32_t negated = kind(1) == sc::NOT ? 1 : 0;
        if (kind(1 + negated) != sc::FJP) return false;
        index += 3 * negated;
        f_.jump = step(1 + negated).x[0];
        i_ += 2 + negated;
        return true;
    }

    // LDA 0 w or LDAS 0 d (not as a far variable's first half): an address
    // in the running frame.
    bool address() const {
        return (kind() == OWNFRAME + LDAGROUP || kind() == OWNFRAME + LDASGROUP) && kind(1) != sc::IND2;
    }

    static constexpr int32_t LDAGROUP = sc::group_of(sc::LDA), LDASGROUP = sc::group_of(sc::LDAS),
                             MSTNGROUP = sc::group_of(sc::MSTN),
                             MST0GROUP = sc::group_of(sc::MST0), LOD2GROUP = sc::group_of(sc::LOD2),
                             STR2GROUP = sc::group_of(sc::STR2);

private:
    const Step* steps_;
    Form& f_;
    int32_t i_ = 0;
};

// Where a family of two sources and an operator or comparison puts the one
// for INDEX with B of kind KB.
int32_t form_of(int32_t family, int32_t index, Kind kb) {
    return family + 2 * index + (kb == Kind::CONSTANT ? 1 : 0);
}
int32_t form_of(int32_t family, Kind k) { return family + (k == Kind::CONSTANT ? 1 : 0); }

// The frame cells at displacement D lie among those the form's one frame
// test covers.
void span_frame(Form& f, int32_t d) {
    f.dmin = std::min(f.dmin, d);
    f.dmax = std::max(f.dmax, d);
}
// The variable A and B, when it is one, of two sources.
void span_sources(Form& f, Kind kb) {
    span_frame(f, f.a.d);
    if (kb == Kind::VARIABLE) span_frame(f, f.b.d);
}

// MST0 l or MSTN l n, an argument and CUP1 p.
int32_t match_call(Matcher& m, Form& f) {
    int32_t group = m.kind() - (m.kind() >= OUTERFRAME ? OUTERFRAME : OWNFRAME);
    if (m.kind() < OWNFRAME || m.kind() >= NOGROUP ||
        (group != Matcher::MST0GROUP && group != Matcher::MSTNGROUP))
        return NOFORM;
    f.marklevels = m.step().x[1];
    f.resultcells = group == Matcher::MSTNGROUP ? m.step().x[0] : 0;
    m.rewind(m.at() + 1);
    int32_t start = m.at();
    Kind ka, kb;
    int32_t index;
    if (!m.source(f.a, ka)) return NOFORM;
    int32_t form = NOFORM;
    if (m.kind() == sc::CUP1) {
        form = form_of(CALL1_V, ka);
    } else if (ka == Kind::VARIABLE && m.source(f.b, kb) && m.op(kb, f.b, index) && m.kind() == sc::CUP1) {
        form = form_of(CALL2_ADI_VV, index, kb);
    } else {
        // Two arguments or more.
        m.rewind(start);
        f.a = f.b = Source{};
        while (f.argumentcount < fused::CALLARGUMENTS && m.kind() != sc::CUP1 &&
               m.part(f.arguments[f.argumentcount]))
            ++f.argumentcount;
        if (f.argumentcount < 2 || m.kind() != sc::CUP1) return NOFORM;
        for (int32_t k = 0; k < f.argumentcount; ++k)
            for (const Source* s : {&f.arguments[k].a, &f.arguments[k].b})
                if (s->variable) span_frame(f, s->d);
        form = CALLN2 + f.argumentcount - 2;
    }
    f.proc = m.step().x[0];
    // A number the program wrote into its code may be negative: CUP1 alone
    // then reports it.
    if (static_cast<uint32_t>(f.proc) > static_cast<uint32_t>(MAXPROCENTRY)) return NOFORM;
    f.entry = M.PROCBUFFER[static_cast<size_t>(f.proc)].PROCADDRESS;
    m.rewind(m.at() + 1);
    return form;
}

int32_t match_element(Matcher& m, Form& f);

// LDA 0 w or LDAS 0 d, then an assignment to that variable or an array
// element.
int32_t match_far(Matcher& m, Form& f) {
    if (!m.address()) return NOFORM;
    f.target = m.step().x[0];
    m.rewind(m.at() + 1);
    int32_t start = m.at();
    Kind ka, kb;
    int32_t index;
    if (m.source(f.a, ka)) {
        if (m.take(sc::ST02)) return form_of(FARASSIGN1_V, ka);
        if (ka == Kind::VARIABLE && m.source(f.b, kb) && m.op(kb, f.b, index) && m.take(sc::ST02))
            return form_of(FARASSIGN2_ADI_VV, index, kb);
    }
    m.rewind(start);
    int32_t form = match_element(m, f);
    // The element forms' plain twins follow them.
    bool plain = f.index.op < 0 && f.index.a.variable && !f.scaled && f.value.op < 0;
    bool twinned = form == LOAD1 || form == LOAD2 || form == LOADTEST || form == STORE1 || form == STORE2;
    return twinned && plain ? form + 1 : form;
}

// An element: the index, its lower bound, its size, ADI, and what is done
// with it.
int32_t match_element(Matcher& m, Form& f) {
    Kind kb;
    if (!m.part(f.index)) return NOFORM;
    f.adjusted = m.adjustment(f.adjust);
    int32_t scale = m.at();
    if (m.source(f.scale, kb) && kb == Kind::CONSTANT && m.take(sc::MPI)) {
        f.scaled = true;
    } else {
        m.rewind(scale);
    }
    if (!m.take(sc::ADI)) return NOFORM;
    if (m.take(sc::IND1)) {
        if (!m.take(sc::FJP)) return LOAD1;
        f.jump = m.step(-1).x[0];
        return LOADTEST;
    }
    if (m.take(sc::IND2)) {
        f.post = operator_index(m.kind(), RINGOPERATORS);
        if (f.post < 0) return LOAD2;
        m.rewind(m.at() + 1);
        if (m.kind() == OWNFRAME + Matcher::STR2GROUP) {
            f.stored = true;
            f.storeto = m.step().x[0];
            m.rewind(m.at() + 1);
        } else {
            f.indirect = m.take(sc::ST02);
        }
        return LOAD2;
    }
    int32_t element = m.at();
    if (m.part(f.value)) {
        if (m.take(sc::STO1)) return STORE1;
        if (m.take(sc::ST02)) return STORE2;
    }
    m.rewind(element);
    return ADDRESS;
}

// After an operator on the word on top: perhaps STR2 0 d or ST02.
int32_t ontop(Matcher& m, Form& f, int32_t index, Kind kb) {
    if (m.kind() == OWNFRAME + Matcher::STR2GROUP) {
        f.target = m.step().x[0];
        f.stored = true;
        m.rewind(m.at() + 1);
    } else {
        f.indirect = m.take(sc::ST02);
    }
    return form_of(ONTOP_ADI_V, index, kb);
}

// ADI, SBI or MPI, then a source and an operator.
int32_t match_after_operator(Matcher& m, Form& f) {
    f.pre = operator_index(m.kind(), RINGOPERATORS);
    if (f.pre < 0) return NOFORM;
    m.rewind(m.at() + 1);
    Kind kb;
    int32_t index;
    if (!m.source(f.b, kb) || !m.op(kb, f.b, index)) return NOFORM;
    return ontop(m, f, index, kb);
}

// ADI, SBI or MPI, then STR2 0 d.
int32_t match_result(Matcher& m, Form& f) {
    f.pre = operator_index(m.kind(), RINGOPERATORS);
    if (f.pre < 0 || m.kind(1) != OWNFRAME + Matcher::STR2GROUP) return NOFORM;
    f.target = m.step(1).x[0];
    m.rewind(m.at() + 2);
    return RESULT;
}

// A source first: an assignment, a test, an operator on the word below, or
// a second source and an operator.
int32_t match_source(Matcher& m, Form& f) {
    Kind ka, kb;
    int32_t index;
    bool far = m.kind() == OWNFRAME + Matcher::LDAGROUP;
    if (!m.source(f.a, ka)) return NOFORM;
    if (m.kind() == OWNFRAME + Matcher::STR2GROUP) {
        f.target = m.step().x[0];
        m.rewind(m.at() + 1);
        return form_of(ASSIGN1_V, ka);
    }
    f.b = f.a;
    if (m.test(index)) return form_of(TEST1_LEQ_V, index, ka);
    if (m.op(ka, f.b, index)) return ontop(m, f, index, ka);
    int32_t after = m.at();
    if (ka == Kind::VARIABLE && m.source(f.b, kb)) {
        if (m.test(index)) {
            span_sources(f, kb);
            return form_of(TEST2_LEQ_VV, index, kb);
        }
        if (m.op(kb, f.b, index)) {
            if (m.kind() != OWNFRAME + Matcher::STR2GROUP) return form_of(PUSH2_ADI_VV, index, kb);
            f.target = m.step().x[0];
            m.rewind(m.at() + 1);
            span_sources(f, kb);
            span_frame(f, f.target);
            return form_of(ASSIGN2_ADI_VV, index, kb);
        }
    }
    m.rewind(after);
    // A variable, then two sources and an operator.
    if (ka == Kind::VARIABLE) {
        Source lead = f.a;
        Kind k1;
        if (m.source(f.a, k1) && k1 == Kind::VARIABLE && m.source(f.b, kb) && m.op(kb, f.b, index)) {
            f.lead = lead;
            f.led = true;
            return form_of(PUSH2_ADI_VV, index, kb);
        }
        f.a = lead;
    }
    m.rewind(after);
    return far && ka == Kind::VARIABLE ? PUSH1 : NOFORM;
}

// The steps of the statement that match_statement matched last.
fused::Statement MATCHED;

// An array element's address as one statement step (fused::ELEMENT):
// LDA 0 w or LDAS 0 d, a frame variable, perhaps a constant and ADI or
// SBI, INC or DEC (up to four), perhaps the element size and MPI, ADI,
// perhaps IND2 or IND1.  INNER: the operators it takes.
bool match_element_step(Matcher& m, fused::StatementStep& st, int32_t& inner) {
    st.d = m.step().x[0];
    m.rewind(m.at() + 1);
    Source index, c;
    Kind k;
    if (!m.source(index, k) || k != Kind::VARIABLE) return false;
    st.index = index.d;
    int32_t at = m.at();
    if (m.source(c, k) && k == Kind::CONSTANT && (m.kind() == sc::ADI || m.kind() == sc::SBI)) {
        int32_t sign = m.kind() == sc::ADI ? 1 : -1;
        st.offset = st.adjusted = true;
        st.lo = c.lo;
        st.hi = c.hi;
        st.add = sign * (c.hi * 256 + c.lo);
        m.rewind(m.at() + 1);
        ++inner;
    } else {
        m.rewind(at);
    }
    for (int32_t n = 0, add = 0; n < 4 && m.adjustment(add); ++n) {
        st.add += add;
        st.adjusted = true;
    }
    at = m.at();
    bool scaled = m.source(c, k) && k == Kind::CONSTANT && m.take(sc::MPI);
    if (scaled) {
        st.scalelo = c.lo;
        st.scalehi = c.hi;
        st.scale = c.hi * 256 + c.lo;
        ++inner;
    } else {
        m.rewind(at);
    }
    if (!m.take(sc::ADI)) return false;
    ++inner;
    int32_t fetch = m.take(sc::IND1) ? 1 : m.take(sc::IND2) ? 2 : 0;
    st.code = static_cast<uint8_t>(fused::ELEMENT * fused::PUSHCODES + (scaled ? 3 : 0) + fetch);
    return true;
}

// Whether an element step writes the slot above its index: the constant
// added to the index, or the element size.
bool element_uses_third(const fused::StatementStep& s) { return s.code % fused::PUSHCODES % 6 >= 3 || s.offset; }

// Whether step S writes slot K's cells, or would but leaves them to a later
// step that does (a push of kind 4 or 5, a quiet operator or element).
bool writes_slot(const fused::StatementStep& s, int32_t k) {
    int32_t push = fused::push_of(s.code), op = fused::op_of(s.code);
    if (push == fused::ELEMENT) return k >= s.slot && k <= s.slot + (element_uses_third(s) ? 2 : 1);
    bool unary = op == fused::ADD || op == fused::FETCH2 || op == fused::FETCH1;
    return (push != 0 && s.slot == k) || (op != fused::NOOP && (unary ? s.slot : s.slot - 1) == k);
}

// Sources, addresses and operators with at least two operators, then STR2
// 0 d, or ST02 or STO1 through an address pushed first: an assignment that
// the smaller forms would take in pieces.
int32_t match_statement(Matcher& m, Form& f) {
    fused::Statement& p = MATCHED;
    p = fused::Statement{};
    int32_t depth = 0, operators = 0;
    bool folded = true;  // the last step has its operator, or there is none
    bool any = false;    // a displacement noted
    auto note = [&](int32_t d) {
        p.dmin = any ? std::min(p.dmin, d) : d;
        p.dmax = any ? std::max(p.dmax, d) : d;
        any = true;
    };
    // An operator on the slot on top: folded into the last step if it has
    // none.
    auto op_step = [&](int32_t op) -> fused::StatementStep* {
        if (folded) {
            if (p.count == fused::STATEMENTSTEPS) return nullptr;
            p.steps[p.count++].slot = static_cast<int8_t>(depth);
        }
        fused::StatementStep& st = p.steps[p.count - 1];
        st.code = static_cast<uint8_t>(st.code + op);
        folded = true;
        ++operators;
        return &st;
    };
    for (;;) {
        Source s;
        Kind k;
        bool address = m.address();
        if (address) {
            if (p.count == fused::STATEMENTSTEPS) return NOFORM;
            fused::StatementStep& st = p.steps[p.count];
            int32_t at = m.at(), inner = 0;
            st = fused::StatementStep{};
            if (match_element_step(m, st, inner)) {
                ++p.count;
                ++depth;
                st.slot = static_cast<int8_t>(depth);
                note(st.index);
                p.depth = std::max(p.depth, depth + (element_uses_third(st) ? 2 : 1));
                operators += inner;
                folded = true;
                continue;
            }
            st = fused::StatementStep{};
            m.rewind(at);
        }
        if (address || m.source(s, k)) {
            if (p.count == fused::STATEMENTSTEPS) return NOFORM;
            fused::StatementStep& st = p.steps[p.count++];
            ++depth;
            st.slot = static_cast<int8_t>(depth);
            if (address) {
                st.code = 3 * fused::PUSHCODES;
                st.d = m.step().x[0];
                m.rewind(m.at() + 1);
            } else if (k == Kind::VARIABLE) {
                st.code = 1 * fused::PUSHCODES;
                st.d = s.d;
                note(s.d);
            } else {
                st.code = 2 * fused::PUSHCODES;
                st.lo = s.lo;
                st.hi = s.hi;
                st.d = s.hi * 256 + s.lo;
            }
            p.depth = std::max(p.depth, depth);
            folded = false;
            continue;
        }
        int32_t kind = m.kind(), add = 0;
        if (depth >= 1 && m.adjustment(add)) {
            fused::StatementStep* st = op_step(fused::ADD);
            if (!st) return NOFORM;
            st->add = add;
            continue;
        }
        if (depth >= 1 && (kind == sc::IND2 || kind == sc::IND1)) {
            if (!op_step(kind == sc::IND2 ? fused::FETCH2 : fused::FETCH1)) return NOFORM;
            m.rewind(m.at() + 1);
            continue;
        }
        int32_t op = operator_index(kind, ALLOPERATORS);
        if (op < 0 || depth < 2) break;
        bool constant = !folded && p.steps[p.count - 1].code == 2 * fused::PUSHCODES && p.steps[p.count - 1].d > 0;
        fused::StatementStep* st = op_step(op >= static_cast<int32_t>(Op::DVI) && constant ? op + 3 : op + 1);
        if (!st) return NOFORM;
        if (op >= static_cast<int32_t>(Op::DVI) && constant) fused::prepare_divisor(st->multiplier, st->shift, st->d);
        --depth;
        m.rewind(m.at() + 1);
    }
    if (operators < 2) return NOFORM;
    int32_t form = NOFORM;
    if (depth == 1 && m.kind() == OWNFRAME + Matcher::STR2GROUP) {
        f.target = m.step().x[0];
        note(f.target);
        form = STATEMENT;
    } else if (depth == 2 && m.kind() == sc::ST02) {
        form = STATEMENT_ST02;
    } else if (depth == 2 && m.kind() == sc::STO1) {
        form = STATEMENT_STO1;
    } else {
        return NOFORM;
    }
    m.rewind(m.at() + 1);
    // A push or an operator's result whose slot a later step writes again
    // keeps only its value: the last step that writes a slot always writes
    // it.
    auto again = [&](int32_t i, int32_t k) {
        for (int32_t j = i + 1; j < p.count; ++j)
            if (writes_slot(p.steps[j], k)) return true;
        return false;
    };
    for (int32_t i = 0; i < p.count; ++i) {
        fused::StatementStep& st = p.steps[i];
        int32_t push = fused::push_of(st.code), op = fused::op_of(st.code);
        if (push == fused::ELEMENT) {
            int32_t quiet = (again(i, st.slot + 1) ? 6 : 0) +
                            (element_uses_third(st) && again(i, st.slot + 2) ? 12 : 0);
            st.code = static_cast<uint8_t>(st.code + quiet);
            continue;
        }
        bool unary = op == fused::ADD || op == fused::FETCH2 || op == fused::FETCH1;
        if ((push == 1 || push == 2) && (unary || again(i, st.slot)))
            st.code = static_cast<uint8_t>(st.code + 3 * fused::PUSHCODES);
        if (op >= fused::OPADI && op <= fused::ADD && again(i, op == fused::ADD ? st.slot : st.slot - 1))
            st.code = static_cast<uint8_t>(st.code + fused::QUIET);
    }
    return form;
}

// The forms that lead only where the form says (not a call's entry).
constexpr bool leads_within(int32_t form) { return !(form >= CALL1_V && form < STATEMENT); }

// The forms that end with FJP.
constexpr bool tests(int32_t form) {
    return (form >= TEST2_LEQ_VV && form <= TEST1_NEQ_C) || form == LOADTEST || form == LOADTESTP;
}

// The forms that end by going on with the next instruction, which may be
// a UJP or a for that they run too; the others' handlers need not look.
constexpr bool falls_through(int32_t form) { return !tests(form) && leads_within(form); }

// A form leads only into the decoded code, and so does the for that it
// runs, so that their handlers need not test where they go.
bool leads_into_entries(int32_t form, const Form& f) {
    auto inside = [](int32_t a) { return a >= 0 && a < ENTRIES.end; };
    bool runs_for = f.forat >= 0 && f.fortarget != fused::RETURNS;
    return !leads_within(form) ||
           (inside(f.next) && (!tests(form) || inside(f.jump)) &&
            (!runs_for || (inside(f.fortarget) && inside(f.forat + 1 + sc::OPTABLE[sc::FOR].operands))));
}

// The fused form of shape SHAPE at P (its cells below END), or NOFORM;
// INSTRUCTIONS: how many it takes.
int32_t match_shape(int32_t (*shape)(Matcher&, Form&), const Step steps[MOSTSTEPS], int32_t p, int32_t end, Form& f,
                    int32_t& instructions) {
    f = Form{};
    Matcher m(steps, f);
    int32_t form = shape(m, f);
    if (form == NOFORM) return NOFORM;
    instructions = m.at();
    for (int32_t i = 0; i < m.at(); ++i) f.cells += steps[i].cells;
    f.next = p + f.cells;
    int32_t span = f.cells;
    if (falls_through(form) && m.at() < MOSTSTEPS) {
        const Step& after = steps[m.at()];
        if (after.kind == sc::UJP) {
            f.next = after.x[0];
            span += after.cells;
        } else if (after.kind == sc::FOR) {
            f.fortarget = after.x[0];
            f.forat = f.next;
            span += after.cells;
        } else if (after.kind == sc::RETP && form < STATEMENT) {
            f.fortarget = fused::RETURNS;
            f.forat = f.next;
            span += after.cells;
        }
    }
    // A test that leads forward to a for not far off, as a for loop's body
    // of one if does: the for's cells are among the form's, whose entry a
    // write to them drops.
    int32_t forcells = 1 + sc::OPTABLE[sc::FOR].operands;
    if (tests(form) && f.jump > p && f.jump - p + forcells <= FUSEDCELLS && f.jump + forcells <= end &&
        M.STORE[static_cast<size_t>(f.jump)] == sc::FOR) {
        int32_t kind = 0;
        int16_t x[2];
        decode_at(f.jump, kind, x);
        f.fortarget = x[0];
        f.forat = f.jump;
        span = std::max(span, f.jump - p + forcells);
    }
    return span > FUSEDCELLS || !leads_into_entries(form, f) ? NOFORM : form;
}

// The first of the other shapes at P, or NOFORM.
int32_t match_other(const Step steps[MOSTSTEPS], int32_t p, int32_t end, Form& f, int32_t& taken) {
    for (auto shape : {match_call, match_far, match_source, match_after_operator, match_result}) {
        int32_t form = match_shape(shape, steps, p, end, f, taken);
        if (form != NOFORM) return form;
    }
    return NOFORM;
}

// The fused form of the sequence at P (its cells below END), or NOFORM.  A
// statement only where no other form takes all its instructions in one
// entry: that one is quicker.
int32_t match_form(int32_t p, int32_t end, Form& f) {
    Step steps[MOSTSTEPS];
    scan(p, end, steps);
    int32_t whole = 0, taken = 0;
    Form statement;
    int32_t form = match_shape(match_statement, steps, p, end, statement, whole);
    int32_t other = match_other(steps, p, end, f, taken);
    if (form == NOFORM || (other != NOFORM && taken >= whole)) return other;
    f = statement;
    return form;
}

}  // namespace

// GCC's global common-subexpression pass hoists values across the
// threaded jumps and leaves the registers in memory; its own manual advises
// against it for computed gotos.  Its straight-line vectorizer packs the
// cells of a fused call's mark into vector registers one by one, which
// takes more instructions than storing them.
#ifndef QUORIX_TRANSLATED_ROAD
#define QUORIX_TRANSLATED_ROAD false
#endif

#if defined(__GNUC__) && !defined(__clang__)
#define QUORIX_THREADED __attribute__((optimize("no-gcse", "no-tree-slp-vectorize")))
#else
#define QUORIX_THREADED
#endif

// In the builds with the handlers out of line, every handler's jump goes
// through one indirect jump of each kind: the compiler's analyses of a
// function with hundreds of indirect jumps to hundreds of labels take
// minutes with the sanitizers' checks in it.
#ifdef QUORIX_OUTLINE_HANDLERS
#define QUORIX_TO_ENTRY goto to_entry
#define QUORIX_TO_STEP goto to_step
#else
#define QUORIX_TO_ENTRY goto* e->handler
#define QUORIX_TO_STEP goto* st->handler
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

    using fused::Kind;
    using fused::Op;
    using fused::Cmp;
    constexpr Kind V = Kind::VARIABLE, C = Kind::CONSTANT;
    static const void* const FORMHANDLERS[FORMS] = {
#define QUORIX_FORM_LABEL(name, fn) &&name,
        QUORIX_FUSED_FORMS(QUORIX_FORM_LABEL)
        QUORIX_STATEMENT_FORMS(QUORIX_FORM_LABEL)
#undef QUORIX_FORM_LABEL
    };
    // The same after the ENT that begins a procedure, and after STR2 0 d
    // (as a function's result is stored before the next call); none for a
    // statement.
    static const void* const ENTERED[FORMS] = {
#define QUORIX_ENTERED_LABEL(name, fn) &&name##_ENT,
        QUORIX_FUSED_FORMS(QUORIX_ENTERED_LABEL)
#undef QUORIX_ENTERED_LABEL
    };
    static const void* const STORED[FORMS] = {
#define QUORIX_STORED_LABEL(name, fn) &&name##_STR2,
        QUORIX_FUSED_FORMS(QUORIX_STORED_LABEL)
#undef QUORIX_STORED_LABEL
    };

    // The statements' steps, by their codes, and their ends.
    const void* STEPHANDLERS[(fused::ELEMENT + 1) * fused::PUSHCODES] = {};
#define QUORIX_STEP_LABEL(push, op) STEPHANDLERS[push * fused::PUSHCODES + op] = &&STEP_##push##_##op;
    QUORIX_STEPS(QUORIX_STEP_LABEL)
#undef QUORIX_STEP_LABEL
    static const void* const STATEMENTENDS[] = {
#define QUORIX_END_LABEL(name, end) &&name##_END,
        QUORIX_STATEMENT_FORMS(QUORIX_END_LABEL)
#undef QUORIX_END_LABEL
    };
    // A running statement's step, S0, frame base and top slot's value, and
    // its slots.
    const fused::StatementStep* st = nullptr;
    int32_t step_s0 = 0, step_base = 0, step_top = 0;
    int16_t* step_cells = nullptr;  // slot 0's
    int32_t below[fused::STATEMENTSTEPS + 2];

    Registers r;
    take_registers(r);
    // Entries for the loaded code; each one's cells must lie in the store.
    constexpr int32_t LASTENTRY = MAXSTORE + 1 - PAIRCELLS;
    const int32_t decoded_end = r.hp < 0 ? 0 : r.hp > LASTENTRY ? LASTENTRY : r.hp;
    std::vector<Decoded> decoded(static_cast<size_t>(decoded_end), Decoded{{&&UNDECODED, {0, 0, 0}, {}}});
    Decoded* const entries = decoded.data();
    EntriesInUse in_use(entries, decoded_end, &&UNDECODED);
    // The translated road instead of the decoded entries, when switched on.
    // Read from M where it is needed, not kept in a register: the decoded
    // road's handlers need every one they can have.
    std::optional<translate::RunsInUse> runs;
    if (M.translate || QUORIX_TRANSLATED_ROAD) runs.emplace(decoded_end);
    std::vector<std::unique_ptr<fused::Statement>> statements(static_cast<size_t>(decoded_end));
    // Set while the heap lies below the end of the decoded code: the stack
    // may then reach the code's cells without telling, and every entry is
    // decoded again before the decoded road is taken once more.
    bool entries_doubtful = false;
    // Set while a statement whose steps failed runs on the plain cycle to
    // its end, where the cells its steps wrote ahead are the plain ones
    // again (-1: none).
    int32_t plain_until = -1;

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
        if (p + PAIRCELLS + MOSTOPERANDS > MAXSTORE) return;
        int32_t length = 0, kind = 0;
        int16_t x[2];
        for (const Pair& pair : PAIRS) {
            if (pair.first != d.handler) continue;
            if (length == 0) {
                int32_t ignored = 0;
                int16_t own[2];
                length = decode_at(p, ignored, own);
                // Both within four cells, and among the decoded code, whose
                // writes drop the entry.
                int32_t both = length + decode_at(p + length, kind, x);
                if (both > PAIRCELLS || p + both > decoded_end) return;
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
    int32_t entered = 0;  // SP after an ENT before a fused form
    // The decoded road also needs a stack that passes its test: there the
    // instructions that never lower SP skip it.
    // A heap released below the loaded code would let the stack reach the
    // entries' cells, which the paired entries must not see change.
    // A macro, not a lambda: a capture of R by reference would keep the
    // registers in memory for the whole loop.
#define settle()                                                                            \
    do {                                                                                    \
        bool slow = !M.RUNNING || M.DEBUGMODE || M.BREAKACTIVE || M.before_instruction ||   \
                    r.sp - r.hp < STACKRESERVE || r.hp < decoded_end || plain_until >= 0;   \
        if (r.hp < decoded_end) entries_doubtful = true;                                    \
        if (!slow && entries_doubtful) {                                                    \
            drop_entries(0, decoded_end);                                                   \
            entries_doubtful = false;                                                       \
        }                                                                                   \
        bool translating = M.translate || QUORIX_TRANSLATED_ROAD;                           \
        fastend = slow || translating ? 0 : decoded_end;                                    \
        ENTRIES.translated_end = slow || !translating ? 0 : decoded_end;                    \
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
#ifdef QUORIX_TRACE_DISPATCH
#define TRACE_ENTRY()                                            \
    do {                                                         \
        if (QUORIX_UNLIKELY(M.before_entry) && !entry_allowed(r)) \
            goto finish;                                         \
    } while (0)
#else
#define TRACE_ENTRY() (void)0
#endif
// Into the entry at PC: on the decoded road, and there only after a form
// that leads into the decoded code (leads_into_entries), which began on that
// road and stays on it.
#define DISPATCH_WITHIN        \
    do {                       \
        TRACE_ENTRY();         \
        e = &entries[r.pc];    \
        QUORIX_TO_ENTRY;      \
    } while (0)
#define DISPATCH                                                                       \
    do {                                                                               \
        if (static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(fastend)) goto cycle; \
        DISPATCH_WITHIN;                                                               \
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
    if (QUORIX_UNLIKELY(r.pc == plain_until)) {
        plain_until = -1;
        settle();
    }
first:
    if (!M.RUNNING) goto finish;
    if (QUORIX_UNLIKELY(M.DEBUGMODE || M.before_instruction ||
                        M.breakhere[static_cast<uint16_t>(r.pc)])) {
        give_registers(r);
        attention();
        take();
    }
    if (QUORIX_UNLIKELY(static_cast<uint32_t>(r.pc) < static_cast<uint32_t>(ENTRIES.translated_end))) {
        r = translate::run(r, stack_floor, ENTRIES.translated_end);
        if (!M.RUNNING) goto finish;
        if (QUORIX_UNLIKELY(r.sp < stack_floor)) goto overflow;
    }
    need<1>(r, r.pc);
    decode(r.pc, single);
    e = &single;
    QUORIX_TO_ENTRY;

// The first time at an address of the loaded code, or a write dropped its entry.
UNDECODED: {
    Decoded& d = entries[r.pc];
    int32_t form = match_form(r.pc, decoded_end, d.f);
    if (form != NOFORM) {
        d.handler = FORMHANDLERS[form];
        if (form >= STATEMENT) {
            std::unique_ptr<fused::Statement>& kept = statements[static_cast<size_t>(r.pc)];
            if (!kept) kept = std::make_unique<fused::Statement>();
            fused::Statement& p = *kept;
            p = MATCHED;
            d.f.statement = &p;
            for (int32_t i = 0; i < p.count; ++i) {
                p.steps[i].handler = STEPHANDLERS[p.steps[i].code];
                p.steps[i].at = static_cast<int16_t>(-2 * p.steps[i].slot);
            }
            p.steps[p.count].handler = STATEMENTENDS[form - STATEMENT];
        }
    } else {
        // No pair that would hide a fused form at the next instruction.
        decode(r.pc, d);
        int32_t next = r.pc + sc::OPTABLE[static_cast<uint8_t>(M.STORE[static_cast<size_t>(r.pc)])].operands + 1;
        fused::Form ignored;
        // ENT or STR2 0 d and the fused form after it, both within an
        // entry's cells.
        bool entering = d.handler == &&ENT, storing = d.handler == &&STR2_0;
        int32_t after = entering || storing ? match_form(next, std::min(decoded_end, r.pc + FUSEDCELLS), d.f) : NOFORM;
        if (after != NOFORM && after < STATEMENT)
            d.handler = (entering ? ENTERED : STORED)[after];
        else if (next >= decoded_end || match_form(next, decoded_end, ignored) == NOFORM)
            fuse(r.pc, d);
    }
    e = &d;
    QUORIX_TO_ENTRY;
}

// A fused form whose test failed: its first instruction alone, as the plain
// cycle runs it.
plain:
    decode(r.pc, single);
    e = &single;
    QUORIX_TO_ENTRY;

// No stack test after a fused form: its room test covered the SP after
// each of its instructions.  After ENT (NAME_ENT) the form runs without a
// dispatch of its own, once ENT has passed its stack test; when the form's
// test fails, its first instruction runs as after a plain ENT.  The same
// after STR2 0 d (NAME_STR2), unless its store reached the code and
// dropped the entry: the form's cells may have changed.
#define QUORIX_FORM_HANDLER(name, fn)                                    \
    name##_STR2:                                                         \
    STR2(r, r.mp + 1, X0);                                               \
    r.pc += 2;                                                           \
    if (QUORIX_UNLIKELY(e->handler == &&UNDECODED)) DISPATCH;            \
    goto name;                                                           \
    name##_ENT:                                                          \
    entered = cut16(r.sp - X0);                                          \
    if (QUORIX_UNLIKELY(entered < stack_floor)) goto plain;              \
    r.sp = entered;                                                      \
    r.pc += 3;                                                           \
    name:                                                                \
    if (QUORIX_UNLIKELY(!fn(r, e->f, stack_floor))) goto plain; \
    if (!leads_within(name)) DISPATCH; /* a call, which runs no for */ \
    if (r.pc == e->f.forat) goto form_for;                             \
    DISPATCH_WITHIN;
    QUORIX_FUSED_FORMS(QUORIX_FORM_HANDLER)
#undef QUORIX_FORM_HANDLER
// A statement: its steps, each jumping to the next one's handler, the last
// one's ending it.
#define QUORIX_STATEMENT_HANDLER(name, end) \
    name:                                   \
    goto statement;
    QUORIX_STATEMENT_FORMS(QUORIX_STATEMENT_HANDLER)
#undef QUORIX_STATEMENT_HANDLER
statement:
    step_s0 = r.sp;
    step_base = r.mp + 1;
    if (QUORIX_UNLIKELY(!fused::statement_room(*e->f.statement, step_s0, step_base, stack_floor))) goto plain;
    step_cells = &cell(step_s0 + 1);
    st = e->f.statement->steps;
    QUORIX_TO_STEP;
#define QUORIX_STEP_HANDLER(push, op)                                          \
    STEP_##push##_##op:                                                        \
    if (QUORIX_UNLIKELY(!(fused::step<push, op>(*st, step_base, step_s0, step_cells, below, step_top)))) goto unwritten; \
    ++st;                                                                      \
    QUORIX_TO_STEP;
    QUORIX_STEPS(QUORIX_STEP_HANDLER)
#undef QUORIX_STEP_HANDLER
#define QUORIX_STATEMENT_END(name, end)                                                                   \
    name##_END:                                                                                           \
    if (QUORIX_UNLIKELY(!fused::statement_end<end>(r, e->f, step_s0, step_base, below))) goto unwritten; \
    if (r.pc == e->f.forat) goto form_for;                                                                \
    DISPATCH_WITHIN;
    QUORIX_STATEMENT_FORMS(QUORIX_STATEMENT_END)
#undef QUORIX_STATEMENT_END

// A statement whose steps wrote cells before one failed: its instructions
// run on the plain cycle, as far as its end.
unwritten:
    plain_until = r.pc + e->f.cells;
    fastend = 0;
    goto plain;

// The for after a fused form, with PC on it; it only raises SP.  Or the
// RETP.
form_for:
    if (e->f.fortarget == fused::RETURNS) {
        RETP(r);
        NEXT;
    }
    FOR(r, e->f.fortarget);
    DISPATCH_WITHIN;

// The pairs.  Both halves lie below the end of the decoded code, so a write
// to any of their cells drops the entry, and no first half can make one: on
// this road SP stays at or above HP + STACKRESERVE, above the code, and a
// first half writes only the few cells just above the SP it leaves; one
// that lowers SP is followed by the stack test, as NEXT would make it,
// before the second half runs.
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

#ifdef QUORIX_OUTLINE_HANDLERS
to_entry:
    goto* e->handler;
to_step:
    goto* st->handler;
#endif

overflow:
    give_registers(r);
    stack_overflow(M.PC);

finish:
    give_registers(r);
#undef give
#undef take
#undef settle
#undef DISPATCH
#undef DISPATCH_WITHIN
#undef TRACE_ENTRY
#undef NEXT
#undef HANDLE
#undef HANDLE_UP
#undef JUMP
#undef JUMP_UP
#undef X0
#undef X1
#undef X2
#undef QUORIX_TO_ENTRY
#undef QUORIX_TO_STEP
}

}  // namespace quorix::interpreter
