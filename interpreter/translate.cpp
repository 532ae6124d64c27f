// The translator of straight runs and the loop that runs them (translate.h).
#include "interpreter/translate.h"

#include <algorithm>

namespace quorix::interpreter::translate {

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

Counts COUNTS;

const char* step_name(int32_t kind) {
    static const char* const NAMES[STEPKINDS] = {
#define QUORIX_PLAIN_NAME(name, kind, change, ends, action) #name,
        QUORIX_PLAIN_STEPS(QUORIX_PLAIN_NAME)
#undef QUORIX_PLAIN_NAME
#define QUORIX_FOLD_NAME(op, s, t, after) #op " " #s " " #t " " #after,
        QUORIX_FOLDS(QUORIX_FOLD_NAME)
#undef QUORIX_FOLD_NAME
#define QUORIX_ELEMENT_NAME(index, adjust, scaled, fetch) "ELEMENT " #index " " #adjust " " #scaled " " #fetch,
        QUORIX_ELEMENTS(QUORIX_ELEMENT_NAME)
#undef QUORIX_ELEMENT_NAME
#define QUORIX_STORE_NAME(t, cells) "STORE " #t " " #cells,
        QUORIX_STORES(QUORIX_STORE_NAME)
#undef QUORIX_STORE_NAME
#define QUORIX_MOVE_NAME(t) "MOVE " #t,
        QUORIX_MOVES(QUORIX_MOVE_NAME)
#undef QUORIX_MOVE_NAME
        "FORWORD",
        "PUSHVAR",
        "POPVAR",
        "PUSH2",
        "CALL1",
        "CALL2",
        "RUNEND",
    };
    return NAMES[kind];
}

const char* fallback_name(int32_t kind) {
    static const char* const NAMES[FALLBACKS] = {
#define QUORIX_FALLBACK_NAME(name) #name,
        QUORIX_FALLBACKS(QUORIX_FALLBACK_NAME)
#undef QUORIX_FALLBACK_NAME
    };
    return NAMES[kind];
}

namespace {

#ifdef QUORIX_TRACE_DISPATCH
#define QUORIX_COUNT(field, k) ++COUNTS.field[k]
#else
#define QUORIX_COUNT(field, k) (void)0
#endif
#define QUORIX_COLD_PATH __attribute__((noinline, cold))

// A run's cells and instructions, at most: it ends before one that would
// go beyond.
constexpr int32_t MOSTCELLS = 256, MOSTINSTRUCTIONS = 96;

enum class Ends : uint8_t { GOES, STORES, BRANCHES, JUMPS, LOOPS };

// The translated runs by their first address; a dropped run is kept until
// no step of it can be running.
struct Runs {
    std::vector<std::unique_ptr<Run>> at;
    std::vector<std::unique_ptr<Run>> retired;
    uint64_t drops = 0;
    bool active = false;
};
Runs RUNS;

// ---- what the table tells of each plain step ---------------------------

struct PlainRow {
    int32_t kind;
    Ends ends;
};
constexpr PlainRow PLAINROWS[] = {
#define QUORIX_PLAIN_ROW(name, kind, change, ends, action) {kind, Ends::ends},
    QUORIX_PLAIN_STEPS(QUORIX_PLAIN_ROW)
#undef QUORIX_PLAIN_ROW
};
constexpr int32_t FIRSTFOLD = static_cast<int32_t>(std::size(PLAINROWS));
static_assert(FIRSTFOLD == FOLD_ADI_SLOT_CONSTANT_NONE, "every plain step comes before the folded ones");

// The plain step of each kind that decode_at tells, or -1.
struct StepOf {
    int32_t of[KINDS];
    constexpr StepOf() : of() {
        for (int32_t& k : of) k = -1;
        for (int32_t i = 0; i < FIRSTFOLD; ++i)
            if (PLAINROWS[i].kind != NOKIND) of[PLAINROWS[i].kind] = i;
        of[outer(sc::LDCIS)] = PLAIN_LDCIS;
        of[sc::FOR] = FORWORD;
        of[own(sc::LOD2)] = PUSHVAR;
        of[own(sc::STR2)] = POPVAR;
    }
};
constexpr StepOf STEPOF;

int32_t sp_change(int32_t step, int32_t X0) {
    switch (step) {
#define QUORIX_PLAIN_SP(name, kind, change, ends, action) \
    case PLAIN_##name:                                \
        return (change);
        QUORIX_PLAIN_STEPS(QUORIX_PLAIN_SP)
#undef QUORIX_PLAIN_SP
    case PUSHVAR:
        return -2;
    case POPVAR:
        return 2;
    default:
        return 0;
    }
}

struct FoldRow {
    int32_t op;
    From s, t;
    After after;
};
constexpr FoldRow FOLDROWS[] = {
#define QUORIX_FOLD_ROW(op, s, t, after) {sc::op, From::s, From::t, After::after},
    QUORIX_FOLDS(QUORIX_FOLD_ROW)
#undef QUORIX_FOLD_ROW
};

// The folded step for these, or -1.
int32_t fold_kind(int32_t op, From s, From t, After after) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(FOLDROWS)); ++i) {
        const FoldRow& f = FOLDROWS[i];
        if (f.op == op && f.s == s && f.t == t && f.after == after) return FIRSTFOLD + i;
    }
    return -1;
}
constexpr const FoldRow& fold_row(int32_t kind) { return FOLDROWS[kind - FIRSTFOLD]; }
constexpr bool folded(int32_t kind) {
    return kind >= FIRSTFOLD && kind < FIRSTFOLD + static_cast<int32_t>(std::size(FOLDROWS));
}

// The plain operator of a plain step, or -1.
int32_t operator_of(int32_t step) {
    if (step < 0 || step >= FIRSTFOLD || PLAINROWS[step].kind < 0 || PLAINROWS[step].kind >= OWNFRAME) return -1;
    int32_t op = PLAINROWS[step].kind;
    for (const FoldRow& f : FOLDROWS)
        if (f.op == op) return op;
    return -1;
}

constexpr int32_t pushes(From s, From t) { return (s == From::SLOT ? 0 : 1) + (t == From::SLOT ? 0 : 1); }

// ---- translation -----------------------------------------------------------

// The cells of the instruction at Q when they all lie below END, else 0.
int32_t cells_at(int32_t q, int32_t end) {
    int32_t op = M.STORE[static_cast<size_t>(q)];
    int32_t cells = 1;
    if (op >= 0 && op <= sc::LASTINSTRUCTION) {
        sc::Operand layout = sc::OPTABLE[static_cast<size_t>(op)].layout;
        cells = layout == sc::Operand::CASETABLE ? 1
                : layout == sc::Operand::STRING  ? 2  // the string is read as it runs
                                                 : 1 + sc::OPTABLE[static_cast<size_t>(op)].operands;
    }
    return q + cells <= end ? cells : 0;
}

// A push that a folded step can take: its source, and the cells of a
// constant.
From source_of(const Step& s, int16_t& high, int16_t& low) {
    switch (s.kind) {
    case PUSHVAR:
    case PLAIN_FAR2:
        return From::VARIABLE;
    case PLAIN_LDCIS:
        high = 0;
        low = static_cast<int16_t>(s.x[1]);
        return From::CONSTANT;
    case PLAIN_LDC:
        high = static_cast<int16_t>(s.x[0]);
        low = static_cast<int16_t>(s.x[1]);
        return From::CONSTANT;
    case PLAIN_LNC:
        high = cut16(-s.x[0]);
        low = cut16(-s.x[1]);
        return From::CONSTANT;
    default:
        return From::SLOT;
    }
}
bool pushes_variable(const Step& s) { return s.kind == PUSHVAR || s.kind == PLAIN_FAR2; }
// FAR2 pushes its variable's address before it reads the variable, which
// may lie in the cells of that push: a folded step that reads it first
// notes it (Step::far), and the run's start test keeps it above them.
uint8_t far_bit(const Step& s, uint8_t bit) { return s.kind == PLAIN_FAR2 ? bit : 0; }

// The families of folded steps, in the order of StepKind.
constexpr int32_t FIRSTELEMENT = ELEMENT_VARIABLE_NONE_UNSCALED_NONE, FIRSTSTORE = STORE_VARIABLE_1,
                  FIRSTMOVE = MOVE_VARIABLE;
struct ElementRow {
    Index index;
    Adjust adjust;
    bool scaled;
    Fetch fetch;
};
constexpr ElementRow ELEMENTROWS[] = {
#define QUORIX_ELEMENT_ROW(index, adjust, scaled, fetch) {Index::index, Adjust::adjust, scaled, Fetch::fetch},
    QUORIX_ELEMENTS(QUORIX_ELEMENT_ROW)
#undef QUORIX_ELEMENT_ROW
};
struct StoreRow {
    From t;
    int32_t cells;
};
constexpr StoreRow STOREROWS[] = {
#define QUORIX_STORE_ROW(t, cells) {From::t, cells},
    QUORIX_STORES(QUORIX_STORE_ROW)
#undef QUORIX_STORE_ROW
};
constexpr From MOVEROWS[] = {
#define QUORIX_MOVE_ROW(t) From::t,
    QUORIX_MOVES(QUORIX_MOVE_ROW)
#undef QUORIX_MOVE_ROW
};
static_assert(FIRSTELEMENT == FIRSTFOLD + static_cast<int32_t>(std::size(FOLDROWS)) &&
              FIRSTSTORE == FIRSTELEMENT + static_cast<int32_t>(std::size(ELEMENTROWS)) &&
              FIRSTMOVE == FIRSTSTORE + static_cast<int32_t>(std::size(STOREROWS)) &&
              FORWORD == FIRSTMOVE + static_cast<int32_t>(std::size(MOVEROWS)) && PUSHVAR == FORWORD + 1 &&
              POPVAR == FORWORD + 2 && PUSH2 == FORWORD + 3 &&
              CALL1 == FORWORD + 4 && CALL2 == FORWORD + 5 && RUNEND == FORWORD + 6);
constexpr bool is_element(int32_t kind) { return kind >= FIRSTELEMENT && kind < FIRSTSTORE; }
constexpr bool is_store(int32_t kind) { return kind >= FIRSTSTORE && kind < FIRSTMOVE; }
constexpr bool is_move(int32_t kind) { return kind >= FIRSTMOVE && kind < FORWORD; }
constexpr const ElementRow& element_row(int32_t kind) { return ELEMENTROWS[kind - FIRSTELEMENT]; }

int32_t element_kind(Index index, Adjust adjust, bool scaled, Fetch fetch) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(ELEMENTROWS)); ++i) {
        const ElementRow& e = ELEMENTROWS[i];
        if (e.index == index && e.adjust == adjust && e.scaled == scaled && e.fetch == fetch) return FIRSTELEMENT + i;
    }
    return -1;
}
int32_t store_kind(From t, int32_t cells) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(STOREROWS)); ++i)
        if (STOREROWS[i].t == t && STOREROWS[i].cells == cells) return FIRSTSTORE + i;
    return -1;
}
int32_t move_kind(From t) {
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(MOVEROWS)); ++i)
        if (MOVEROWS[i] == t) return FIRSTMOVE + i;
    return -1;
}

// Replaces the steps from FIRST on by F, which takes FIRST's address and
// depth.
void replace_from(std::vector<Step>& steps, size_t first, Step f, int32_t kind) {
    f.pc = steps[first].pc;
    f.depth = steps[first].depth;
    f.kind = kind;
    steps.resize(first);
    steps.push_back(f);
}

// LDA 0 w and IND2: FAR2.
bool fold_far(std::vector<Step>& steps) {
    size_t n = steps.size();
    if (n < 2 || steps[n - 1].kind != PLAIN_IND2 || steps[n - 2].kind != PLAIN_LDA_0) return false;
    replace_from(steps, n - 2, steps[n - 2], PLAIN_FAR2);
    return true;
}

// An element's address: the ADI just added, and before it perhaps the
// element size and MPI, an adjustment of the index, the index and the
// array's address.
bool fold_element(std::vector<Step>& steps) {
    size_t n = steps.size();
    if (steps[n - 1].kind != PLAIN_ADI || n < 2) return false;
    Step e;
    size_t k = n - 1;  // the first step taken
    bool scaled = false;
    Adjust adjust = Adjust::NONE;
    Index index = Index::SLOT;
    auto before = [&]() -> const Step* { return k > 0 ? &steps[k - 1] : nullptr; };
    auto binary = [&](const Step* s, From from) {
        return s && folded(s->kind) && fold_row(s->kind).t == From::CONSTANT && fold_row(s->kind).s == from &&
               fold_row(s->kind).after == After::NONE;
    };
    const Step* s = before();
    if ((binary(s, From::SLOT) || binary(s, From::VARIABLE)) && fold_row(s->kind).op == sc::MPI) {
        scaled = true;
        e.scalehigh = s->high;
        e.scalelow = s->low;
        if (fold_row(s->kind).s == From::VARIABLE) {
            // LOD2 0 i, the size and MPI: the index is that variable, if
            // the array's address comes before it.
            const Step* lda = k >= 2 ? &steps[k - 2] : nullptr;
            if (!lda || lda->kind != PLAIN_LDA_0) return false;
            e.x[1] = s->x[0];
            e.x[0] = lda->x[0];
            e.far = s->far & 1 ? 2 : 0;
            int32_t kind = element_kind(Index::VARIABLE, Adjust::NONE, true, Fetch::NONE);
            replace_from(steps, k - 2, e, kind);
            return true;
        }
        s = (--k, before());
    }
    auto adds = [](int32_t op) { return op == sc::ADI || op == sc::SBI; };
    if (s && (s->kind == PLAIN_INC || s->kind == PLAIN_DEC || s->kind == PLAIN_INC1 || s->kind == PLAIN_DEC1)) {
        adjust = Adjust::ADD;
        e.x[2] = s->kind == PLAIN_INC ? s->x[0] : s->kind == PLAIN_DEC ? -s->x[0] : s->kind == PLAIN_INC1 ? 1 : -1;
        s = (--k, before());
    } else if ((binary(s, From::SLOT) || binary(s, From::VARIABLE)) && adds(fold_row(s->kind).op)) {
        adjust = Adjust::CONSTANT;
        e.x[2] = fold_row(s->kind).op == sc::ADI ? 1 : -1;
        e.high = s->high;
        e.low = s->low;
        if (fold_row(s->kind).s == From::VARIABLE) {
            // LOD2 0 i, the constant and ADI or SBI: the index is that
            // variable, if the array's address comes before it.
            e.x[1] = s->x[0];
            e.far = s->far & 1 ? 2 : 0;
            const Step* lda = k >= 2 ? &steps[k - 2] : nullptr;
            if (!lda || lda->kind != PLAIN_LDA_0) return false;
            index = Index::VARIABLE;
            e.x[0] = lda->x[0];
            k -= 2;
            s = nullptr;
        } else {
            s = (--k, before());
        }
    }
    if (s && pushes_variable(*s) && k >= 2 && steps[k - 2].kind == PLAIN_LDA_0) {
        index = Index::VARIABLE;
        e.x[1] = s->x[0];
        e.far = far_bit(*s, 2);
        e.x[0] = steps[k - 2].x[0];
        k -= 2;
    }
    int32_t kind = element_kind(index, adjust, scaled, Fetch::NONE);
    if (kind < 0) return false;
    replace_from(steps, k, e, kind);
    return true;
}

// IND1 or IND2 after an element's address: the element's fetch.
bool fold_fetch(std::vector<Step>& steps) {
    size_t n = steps.size();
    const Step& fetch = steps[n - 1];
    if (n < 2 || (fetch.kind != PLAIN_IND1 && fetch.kind != PLAIN_IND2) || !is_element(steps[n - 2].kind)) return false;
    Step& e = steps[n - 2];
    const ElementRow& row = element_row(e.kind);
    if (row.fetch != Fetch::NONE) return false;
    e.kind = element_kind(row.index, row.adjust, row.scaled, fetch.kind == PLAIN_IND1 ? Fetch::ONE : Fetch::TWO);
    e.at = fetch.pc;
    e.atdepth = fetch.depth;
    steps.pop_back();
    return true;
}

// Sto1 or ST02 with the value pushed before it.
bool fold_store(std::vector<Step>& steps) {
    size_t n = steps.size();
    Step st = steps[n - 1];
    if (st.kind != PLAIN_STO1 && st.kind != PLAIN_ST02) return false;
    int32_t cells = st.kind == PLAIN_STO1 ? 1 : 2;
    Step f;
    f.at = st.pc;
    f.atdepth = st.depth;
    From t = n >= 2 ? source_of(steps[n - 2], f.high, f.low) : From::SLOT;
    if (t == From::SLOT) return false;
    if (t == From::VARIABLE) f.x[1] = steps[n - 2].x[0];
    f.far = far_bit(steps[n - 2], 2);
    replace_from(steps, n - 2, f, store_kind(t, cells));
    return true;
}

// An operator takes the pushes before it.
bool fold_operator(std::vector<Step>& steps) {
    size_t n = steps.size();
    int32_t op = operator_of(steps[n - 1].kind);
    if (op < 0 || n < 2) return false;
    Step f = steps[n - 1];
    From t = source_of(steps[n - 2], f.high, f.low), s = From::SLOT;
    if (t == From::SLOT) {
        // Both on the stack already: the operator alone, on known cells.
        int32_t kind = fold_kind(op, s, t, After::NONE);
        if (kind < 0) return false;
        replace_from(steps, n - 1, f, kind);
        return true;
    }
    size_t taken = 1;
    if (t == From::VARIABLE) f.x[1] = steps[n - 2].x[0];
    f.far = far_bit(steps[n - 2], 2);
    if (n >= 3 && pushes_variable(steps[n - 3])) {
        s = From::VARIABLE;
        f.x[0] = steps[n - 3].x[0];
        f.far |= far_bit(steps[n - 3], 1);
        taken = 2;
    }
    // A divisor of 0 is left to the plain handler, which fails.
    int32_t divisor = f.high * 256 + f.low;
    if (op == sc::DVI || op == sc::MOD) {
        if (t == From::CONSTANT && divisor == 0) return false;
        if (t == From::CONSTANT && divisor > 0) prepare_divisor(f.magic, f.shift, divisor);
    }
    int32_t kind = fold_kind(op, s, t, After::NONE);
    if (kind < 0 && s == From::VARIABLE) {
        s = From::SLOT;
        taken = 1;
        f.far &= 2;
        kind = fold_kind(op, s, t, After::NONE);
    }
    if (kind < 0) return false;
    replace_from(steps, n - 1 - taken, f, kind);
    return true;
}

// STR2 0 d or FJP joins the operator before it (FJP also with NOT between),
// or STR2 0 d the push before it.
bool fold_after(std::vector<Step>& steps) {
    size_t n = steps.size();
    const Step last = steps[n - 1];
    After after = last.kind == POPVAR ? After::STORE : last.kind == PLAIN_FJP ? After::JUMP : After::NONE;
    if (after == After::NONE || n < 2) return false;
    size_t at = n - 2;
    if (after == After::JUMP && steps[at].kind == PLAIN_NOT && n >= 3) {
        after = After::NOTJUMP;
        --at;
    }
    Step& before = steps[at];
    int32_t kind = -1;
    if (folded(before.kind) && fold_row(before.kind).after == After::NONE) {
        const FoldRow& row = fold_row(before.kind);
        kind = fold_kind(row.op, row.s, row.t, after);
    } else if (operator_of(before.kind) >= 0) {
        kind = fold_kind(operator_of(before.kind), From::SLOT, From::SLOT, after);  // DVI, MOD
    } else if (after == After::STORE) {
        Step f;
        From t = source_of(before, f.high, f.low);
        if (t == From::SLOT) return false;
        f.x[1] = before.x[0];
        f.x[2] = last.x[0];
        f.far = far_bit(before, 2);
        replace_from(steps, at, f, move_kind(t));
        return true;
    }
    if (kind < 0) return false;
    before.kind = kind;
    before.x[2] = last.x[0];
    steps.resize(at + 1);
    return true;
}

// The rules on steps, after the step just added; the first that applies.
void fold_last(std::vector<Step>& steps) {
    fold_far(steps) || fold_element(steps) || fold_fetch(steps) || fold_store(steps) || fold_operator(steps) ||
        fold_after(steps);
}

// Two variable pushes that the rules left side by side, once the run is
// translated (an operator after them would have taken them).
void pair_pushes(std::vector<Step>& steps) {
    size_t kept = 0;
    for (size_t i = 0; i < steps.size(); ++i) {
        steps[kept] = steps[i];
        if (i + 1 < steps.size() && steps[i].kind == PUSHVAR && steps[i + 1].kind == PUSHVAR) {
            steps[kept].kind = PUSH2;
            steps[kept].x[1] = steps[++i].x[0];
        }
        ++kept;
    }
    steps.resize(kept);
    // The run's last step is CUP1 when it ends in a call.
    size_t n = steps.size();
    if (n >= 2 && steps[n - 1].kind == PLAIN_CUP1 && (steps[n - 2].kind == PUSHVAR || steps[n - 2].kind == PUSH2)) {
        steps[n - 2].kind = steps[n - 2].kind == PUSHVAR ? CALL1 : CALL2;
        steps[n - 2].x[2] = steps[n - 1].x[0];
        steps[n - 2].at = steps[n - 1].pc;
        steps[n - 2].atdepth = steps[n - 1].depth;
        steps.pop_back();
    }
}

// Where a folded step's cells lie: O, the offset from S0 of the SP at its
// operator; the offsets of the stack cells it touches; the frame
// displacements it reads or writes.
struct Shape {
    int32_t o = 0, low = 0, high = 0;
    int32_t frame[3] = {};
    int32_t frames = 0;
};
Shape shape_of(const Step& s) {
    Shape h;
    if (folded(s.kind)) {
        const FoldRow& row = fold_row(s.kind);
        h.o = s.depth - 2 * pushes(row.s, row.t);
        h.low = h.o + 1;
        h.high = h.o + 4;
        if (row.s == From::VARIABLE) h.frame[h.frames++] = s.x[0];
        if (row.t == From::VARIABLE) h.frame[h.frames++] = s.x[1];
        if (row.after == After::STORE) h.frame[h.frames++] = s.x[2];
    } else if (is_element(s.kind)) {
        bool folds = element_row(s.kind).index == Index::VARIABLE;
        h.o = s.depth - (folds ? 4 : 0);
        h.low = h.o - 1;
        h.high = h.o + 4;
        if (folds) h.frame[h.frames++] = s.x[1];
    } else if (is_store(s.kind)) {
        From t = STOREROWS[s.kind - FIRSTSTORE].t;
        h.o = s.depth - (t == From::SLOT ? 0 : 2);
        h.low = h.o + 1;
        h.high = h.o + 4;
        if (t == From::VARIABLE) h.frame[h.frames++] = s.x[1];
    } else if (s.kind == PUSHVAR || s.kind == POPVAR) {
        h.o = s.depth;
        h.low = s.kind == PUSHVAR ? h.o - 1 : h.o + 1;
        h.high = h.low + 1;
        h.frame[h.frames++] = s.x[0];
    } else if (s.kind == CALL1) {
        h.o = s.depth;
        h.low = h.o - 1;
        h.high = h.o;
        h.frame[h.frames++] = s.x[0];
    } else if (s.kind == PUSH2 || s.kind == CALL2) {
        h.o = s.depth;
        h.low = h.o - 3;
        h.high = h.o;
        h.frame[h.frames++] = s.x[0];
        h.frame[h.frames++] = s.x[1];
    } else if (s.kind == FORWORD) {
        h.o = s.depth;
        h.low = h.o + 1;
        h.high = h.o + 8;
    } else if (is_move(s.kind)) {
        h.o = s.depth - 2;
        h.low = h.o + 1;
        h.high = h.o + 2;
        if (MOVEROWS[s.kind - FIRSTMOVE] == From::VARIABLE) h.frame[h.frames++] = s.x[1];
        h.frame[h.frames++] = s.x[2];
    }
    return h;
}
bool shaped(int32_t kind) { return kind >= FIRSTFOLD && kind < RUNEND; }

// What the start test of RUN needs of its folded steps.
void note_folds(Run& run) {
    bool any = false, far = false;
    int32_t farmax = 0;
    for (const Step& s : run.steps) {
        if (!shaped(s.kind)) continue;
        for (uint8_t bit : {1, 2}) {
            if (!(s.far & bit)) continue;
            farmax = far ? std::max(farmax, s.x[bit - 1]) : s.x[bit - 1];
            far = true;
        }
        Shape h = shape_of(s);
        run.low = std::min(run.low, h.low);
        run.high = std::max(run.high, h.high);
        for (int32_t i = 0; i < h.frames; ++i) {
            int32_t d = h.frame[i];
            run.dmin = any ? std::min(run.dmin, d) : d;
            run.dmax = any ? std::max(run.dmax, d) : d;
            any = true;
        }
    }
    run.frame = any;
    run.farneed = far ? farmax + run.high + 1 : INT32_MIN;
}

// The run from P, its cells below END.
Run* translate_run(int32_t p, int32_t end, const void* const* labels) {
    auto kept = std::make_unique<Run>();
    Run& run = *kept;
    run.start = p;
    int32_t q = p, depth = 0;
    for (int32_t n = 0; n < MOSTINSTRUCTIONS; ++n) {
        int32_t cells = cells_at(q, end);
        if (cells == 0 || q + cells - p > MOSTCELLS) break;
        int32_t kind = 0;
        int16_t x[2];
        decode_at(q, kind, x);
        int32_t step = STEPOF.of[kind];
        if (step < 0) break;
        run.steps.push_back(Step{nullptr, q, depth, step, {x[0], x[1], 0}, 0, 0});
        depth += sp_change(step, x[0]);
        run.lowest = std::min(run.lowest, depth);
        run.highest = std::max(run.highest, depth);
        q += cells;
        Ends ends = step == FORWORD ? Ends::LOOPS : step >= FIRSTFOLD ? Ends::GOES : PLAINROWS[step].ends;
        fold_last(run.steps);
        if (ends == Ends::JUMPS || ends == Ends::LOOPS) break;
    }
    run.end = q;
    pair_pushes(run.steps);
    // ENT at the start only lowers SP, which every later step takes from
    // its depth; the start test stands for its stack test.
    if (run.steps.size() > 1 && run.steps[0].kind == PLAIN_ENT) run.steps.erase(run.steps.begin());
    run.steps.push_back(Step{nullptr, q, depth, RUNEND, {0, 0, 0}, 0, 0});
    note_folds(run);
    // The start test's bounds of BASE(0); those of S0 when the floor is known.
    int32_t fmin = run.frame ? end + run.dmax : -65536, fmax = run.frame ? MAXSTORE + run.dmin - 1 : 65536;
    run.fmin = fmax < fmin ? 1 << 30 : fmin;  // no BASE(0) passes
    run.fspan = fmax < fmin ? 0 : static_cast<uint32_t>(fmax - fmin);
    run.floor = INT32_MIN;  // no floor yet
    RUNS.retired.clear();
    for (Step& s : run.steps) s.handler = labels[s.kind];
    RUNS.at[static_cast<size_t>(p)] = std::move(kept);
    return &run;
}

// ---- the folded steps -------------------------------------------------------

// The operator OP on S and T, their cells at O[3], O[4] and O[1], O[2];
// its result into S's cells.
// A word of cells C, read uncut; a 16-bit V split into C.  Most values
// are not negative: their halves are then a mask and a shift.
QUORIX_INLINE int32_t word_in(const int16_t* c) { return c[1] * 256 + c[0]; }
QUORIX_INLINE void put_in(int16_t* c, int32_t v) {
    if (__builtin_expect(v >= 0, 1)) {
        c[0] = as_cell(v & 255);
        c[1] = as_cell(v >> 8);
    } else {
        c[0] = as_cell(low_part(v));
        c[1] = as_cell(high_part(v));
    }
}

// A positive constant divisor goes by the step's multiplication.
template <int32_t OP>
QUORIX_INLINE void operate(int16_t* o, const Step& st) {
    int32_t s = o[4] * 256 + o[3], t = o[2] * 256 + o[1];
    int32_t v = 0;
    if constexpr (OP == sc::ADI) v = cut16(s + t);
    if constexpr (OP == sc::SBI) v = cut16(s - t);
    if constexpr (OP == sc::MPI) v = multiply16(s, t);
    if constexpr (OP == sc::DVI || OP == sc::MOD) {
        int32_t q = st.magic != 0 ? quotient_by(s, st.magic, st.shift) : s / t;
        v = cut16(OP == sc::DVI ? q : s - q * t);
    }
    if constexpr (OP == sc::LEQ2) v = truth(s <= t);
    if constexpr (OP == sc::LES2) v = truth(s < t);
    if constexpr (OP == sc::EQU2) v = truth(o[1] == o[3] && o[2] == o[4]);
    put_in(o + 3, v);
}

// A frame variable's two cells copied to the stack cells at TO, both read
// before either is written, as LOD2 copies them.
QUORIX_INLINE void load_into(int16_t* to, const int16_t* from) {
    int16_t low = from[0], high = from[1];
    to[0] = low;
    to[1] = high;
}

// One folded step on the stack cells from S0 (T0) and the frame at BASE,
// each cell written as its plain instructions write it, in their order.
// For a jump: whether it is taken.
template <int32_t OP, From S, From T, After A>
QUORIX_HANDLER bool fold(const Step& st, int16_t* t0, int32_t base) {
    int16_t* o = t0 + st.depth - 2 * pushes(S, T);
    if constexpr (S == From::VARIABLE) load_into(o + 3, &cell(base - st.x[0]));
    if constexpr (T == From::VARIABLE) load_into(o + 1, &cell(base - st.x[1]));
    if constexpr (T == From::CONSTANT) {
        o[1] = st.low;
        o[2] = st.high;
    }
    operate<OP>(o, st);
    if constexpr (A == After::STORE) {
        int16_t* c = &cell(base - st.x[2]);
        c[0] = o[3];
        c[1] = o[4];
    }
    if constexpr (A == After::NOTJUMP) o[3] = as_cell(truth(o[3] == 0));
    return (A == After::JUMP || A == After::NOTJUMP) && o[3] == 0;
}


// An element step on the stack cells from S0 (T0) and the frame at BASE,
// FRAME its address; false when its fetch would fail.  The array's address
// at O[3], O[4], the index at O[1], O[2], a constant at O[-1], O[0].
template <Index I, Adjust J, bool SCALED_, Fetch F>
QUORIX_HANDLER bool element(const Step& st, int16_t* t0, int32_t base) {
    int16_t* o = t0 + st.depth - (I == Index::VARIABLE ? 4 : 0);
    if constexpr (I == Index::VARIABLE) {
        put_in(o + 3, cut16(base - st.x[0]));
        load_into(o + 1, &cell(base - st.x[1]));
    }
    if constexpr (J == Adjust::ADD) put_in(o + 1, cut16(word_in(o + 1) + st.x[2]));
    if constexpr (J == Adjust::CONSTANT) {
        o[-1] = st.low;
        o[0] = st.high;
        put_in(o + 1, cut16(word_in(o + 1) + st.x[2] * word_in(o - 1)));
    }
    if constexpr (SCALED_) {
        o[-1] = st.scalelow;
        o[0] = st.scalehigh;
        put_in(o + 1, multiply16(word_in(o + 1), word_in(o - 1)));
    }
    int32_t a = cut16(word_in(o + 3) + word_in(o + 1));
    put_in(o + 3, a);
    if constexpr (F == Fetch::TWO) {
        if (QUORIX_UNLIKELY(static_cast<uint32_t>(a) > static_cast<uint32_t>(MAXSTORE - 1))) return false;
        load_into(o + 3, &cell(a));
    }
    if constexpr (F == Fetch::ONE) {
        if (QUORIX_UNLIKELY(static_cast<uint32_t>(a) > static_cast<uint32_t>(MAXSTORE))) return false;
        o[3] = cell(a);
        o[4] = 0;
    }
    return true;
}

// Sto1 or ST02 of T (folded unless SLOT) through the address below it;
// false, before it stores, when the store would fail or reach the code.
template <From T, int32_t CELLS>
QUORIX_HANDLER bool store(const Step& st, int16_t* t0, int32_t base) {
    int16_t* o = t0 + st.depth - (T == From::SLOT ? 0 : 2);
    if constexpr (T == From::VARIABLE) load_into(o + 1, &cell(base - st.x[1]));
    if constexpr (T == From::CONSTANT) {
        o[1] = st.low;
        o[2] = st.high;
    }
    int32_t a = word_in(o + 3);
    if (QUORIX_UNLIKELY(static_cast<uint32_t>(a) > static_cast<uint32_t>(MAXSTORE + 1 - CELLS) ||
                        a < M.code_guard))
        return false;
    cell(a) = o[1];
    if constexpr (CELLS == 2) cell(a + 1) = o[2];
    return true;
}

// A push of T and STR2 0 d.
template <From T>
QUORIX_HANDLER void move(const Step& st, int16_t* t0, int32_t base) {
    int16_t* o = t0 + st.depth - 2;
    if constexpr (T == From::VARIABLE) load_into(o + 1, &cell(base - st.x[1]));
    if constexpr (T == From::CONSTANT) {
        o[1] = st.low;
        o[2] = st.high;
    }
    int16_t* c = &cell(base - st.x[2]);
    c[0] = o[1];
    c[1] = o[2];
}

}  // namespace

RunsInUse::RunsInUse(int32_t end) {
    RUNS.at.clear();
    RUNS.at.resize(static_cast<size_t>(end));
    RUNS.active = true;
}
RunsInUse::~RunsInUse() { RUNS = Runs{}; }

void drop_runs(int32_t first, int32_t count) {
    if (!RUNS.active || count <= 0) return;
    int32_t end = static_cast<int32_t>(RUNS.at.size());
    int32_t from = std::max(0, first - MOSTCELLS + 1), to = std::min(end - 1, first + count - 1);
    for (int32_t p = from; p <= to; ++p) {
        std::unique_ptr<Run>& run = RUNS.at[static_cast<size_t>(p)];
        if (!run || run->end <= first) continue;
        RUNS.retired.push_back(std::move(run));
        ++RUNS.drops;
    }
}

// Why the run cannot start here: counted, and the retired runs freed, as
// no step runs now.
QUORIX_COLD_PATH void leave(const Run& run, int32_t s0, int32_t floor) {
    [[maybe_unused]] Fallback why = run.steps.size() == 1                                      ? PLAIN
                                    : s0 + run.lowest < floor || s0 + run.highest > INT16_MAX ? STACK
                                    : s0 + run.high > MAXSTORE                                 ? CELLS
                                                                                               : FRAME;
    QUORIX_COUNT(fallbacks, why);
    RUNS.retired.clear();
}

#ifdef QUORIX_TRACE_DISPATCH
#define QUORIX_TRACE_ENTRY()           \
    do {                               \
        if (M.before_entry) {          \
            M.PC = cut16(r.pc);        \
            M.SP = cut16(r.sp);        \
            M.MP = cut16(r.mp);        \
            M.MS = cut16(r.ms);        \
            if (!M.before_entry()) {   \
                M.RUNNING = false;     \
                return r;              \
            }                          \
        }                              \
    } while (0)
#else
#define QUORIX_TRACE_ENTRY() (void)0
#endif

// One indirect jump in the builds with the handlers out of line, as in
// the run loop.
#ifdef QUORIX_OUTLINE_HANDLERS
#define QUORIX_TO_STEP goto to_step
#else
#define QUORIX_TO_STEP goto* st->handler
#endif

Registers run(Registers r, int32_t floor, int32_t end) {
    static const void* const LABELS[STEPKINDS] = {
#define QUORIX_PLAIN_LABEL(name, kind, change, ends, action) &&PLAIN_##name,
        QUORIX_PLAIN_STEPS(QUORIX_PLAIN_LABEL)
#undef QUORIX_PLAIN_LABEL
#define QUORIX_FOLD_LABEL(op, s, t, after) &&FOLD_##op##_##s##_##t##_##after,
        QUORIX_FOLDS(QUORIX_FOLD_LABEL)
#undef QUORIX_FOLD_LABEL
#define QUORIX_ELEMENT_LABEL(index, adjust, scaled, fetch) &&ELEMENT_##index##_##adjust##_##scaled##_##fetch,
        QUORIX_ELEMENTS(QUORIX_ELEMENT_LABEL)
#undef QUORIX_ELEMENT_LABEL
#define QUORIX_STORE_LABEL(t, cells) &&STORE_##t##_##cells,
        QUORIX_STORES(QUORIX_STORE_LABEL)
#undef QUORIX_STORE_LABEL
#define QUORIX_MOVE_LABEL(t) &&MOVE_##t,
        QUORIX_MOVES(QUORIX_MOVE_LABEL)
#undef QUORIX_MOVE_LABEL
        &&FORWORD,
        &&PUSHVAR,
        &&POPVAR,
        &&PUSH2,
        &&CALL1,
        &&CALL2,
        &&RUNEND,
    };
    const std::unique_ptr<Run>* const table = RUNS.at.data();
    const Step* st = nullptr;
    const Step* first = nullptr;  // the running run's first step, and its address
    int32_t start = 0;
    int16_t* t0 = nullptr;
    int32_t s0 = 0, frame = 0;
    uint64_t drops = 0;

next_run:
    if (static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(end)) return r;
    QUORIX_TRACE_ENTRY();
    {
        Run* run = table[r.pc].get();
        if (QUORIX_UNLIKELY(!run)) run = translate_run(r.pc, end, LABELS);
        s0 = r.sp;
        frame = r.mp + 1;
        if (QUORIX_UNLIKELY(run->floor != floor)) run->prepare(floor);
        if (QUORIX_UNLIKELY(static_cast<uint32_t>(s0) - static_cast<uint32_t>(run->s0min) > run->s0span ||
                            static_cast<uint32_t>(frame) - static_cast<uint32_t>(run->fmin) > run->fspan ||
                            frame - s0 < run->farneed)) {
            leave(*run, s0, floor);
            return r;
        }
        // Within the store now: S0 lies between FLOOR and the store's end,
        // and so do the cells the folded steps touch.
        t0 = M.STORE.data() + s0;
        drops = RUNS.drops;
        start = run->start;
        first = run->steps.data();
        st = first;
        QUORIX_TO_STEP;
    }

#define X0 st->x[0]
#define X1 st->x[1]
#define QUORIX_ENDS_GOES \
    ++st;                \
    QUORIX_TO_STEP;
#define QUORIX_ENDS_STORES                        \
    ++st;                                         \
    if (QUORIX_UNLIKELY(RUNS.drops != drops)) {   \
        QUORIX_COUNT(fallbacks, CODE);            \
        r.pc = st->pc;                            \
        r.sp = s0 + st->depth;                    \
        goto next_run;                            \
    }                                             \
    QUORIX_TO_STEP;
#define QUORIX_ENDS_BRANCHES      \
    ++st;                         \
    if (r.pc != st->pc) goto next_run; \
    QUORIX_TO_STEP;
#define QUORIX_ENDS_JUMPS goto next_run;
// A loop's jump back to the start of its own run, SP as it was there: the
// run's start test holds as it did.
#define QUORIX_ENDS_LOOPS                                                 \
    if (r.pc == start && r.sp == s0 && RUNS.drops == drops) {             \
        QUORIX_TRACE_ENTRY();                                             \
        st = first;                                                       \
        QUORIX_TO_STEP;                                                \
    }                                                                     \
    goto next_run;
#define QUORIX_PLAIN_HANDLER(name, kind, change, ends, action) \
    PLAIN_##name:                                          \
    QUORIX_COUNT(steps, PLAIN_##name);                     \
    r.pc = st->pc;                                         \
    r.sp = s0 + st->depth;                                 \
    action;                                                \
    QUORIX_ENDS_##ends
    QUORIX_PLAIN_STEPS(QUORIX_PLAIN_HANDLER)
#undef QUORIX_PLAIN_HANDLER
#undef X0
#undef X1

#define QUORIX_FOLD_END_NONE(name, go) \
    (void)(go);                        \
    ++st;                              \
    QUORIX_TO_STEP;
#define QUORIX_FOLD_END_STORE QUORIX_FOLD_END_NONE
#define QUORIX_FOLD_END_JUMP(name, go)                                   \
    if (go) {                                                            \
        r.pc = st->x[2];                                                 \
        r.sp = s0 + st->depth - 2 * pushes(fold_row(name).s, fold_row(name).t) + 4; \
        goto next_run;                                                   \
    }                                                                    \
    ++st;                                                                \
    QUORIX_TO_STEP;
#define QUORIX_FOLD_END_NOTJUMP QUORIX_FOLD_END_JUMP
#define QUORIX_FOLD_HANDLER(op, s, t, after)                             \
    FOLD_##op##_##s##_##t##_##after:                                     \
    QUORIX_COUNT(steps, FOLD_##op##_##s##_##t##_##after);                \
    QUORIX_FOLD_END_##after(FOLD_##op##_##s##_##t##_##after,             \
                            (fold<sc::op, From::s, From::t, After::after>(*st, t0, frame)))
    QUORIX_FOLDS(QUORIX_FOLD_HANDLER)
#undef QUORIX_FOLD_HANDLER
#undef QUORIX_FOLD_END_NONE
#undef QUORIX_FOLD_END_STORE
#undef QUORIX_FOLD_END_JUMP
#undef QUORIX_FOLD_END_NOTJUMP

// A fetch or store that would fail, or reach the code: the plain cycle
// runs it, from where the plain steps before it leave the store.
#define QUORIX_OR_LEAVE(test)                   \
    if (QUORIX_UNLIKELY(!(test))) {             \
        QUORIX_COUNT(fallbacks, FAIL);          \
        r.pc = st->at;                          \
        r.sp = s0 + st->atdepth;                \
        return r;                                 \
    }                                           \
    ++st;                                       \
    QUORIX_TO_STEP;
#define QUORIX_ELEMENT_HANDLER(index, adjust, scaled, fetch)                                          \
    ELEMENT_##index##_##adjust##_##scaled##_##fetch:                                                  \
    QUORIX_COUNT(steps, ELEMENT_##index##_##adjust##_##scaled##_##fetch);                             \
    QUORIX_OR_LEAVE((element<Index::index, Adjust::adjust, scaled, Fetch::fetch>(*st, t0, frame)))
    QUORIX_ELEMENTS(QUORIX_ELEMENT_HANDLER)
#undef QUORIX_ELEMENT_HANDLER
#define QUORIX_STORE_HANDLER(t, cells)                             \
    STORE_##t##_##cells:                                           \
    QUORIX_COUNT(steps, STORE_##t##_##cells);                      \
    QUORIX_OR_LEAVE((store<From::t, cells>(*st, t0, frame)))
    QUORIX_STORES(QUORIX_STORE_HANDLER)
#undef QUORIX_STORE_HANDLER
#undef QUORIX_OR_LEAVE
#define QUORIX_MOVE_HANDLER(t)                    \
    MOVE_##t:                                     \
    QUORIX_COUNT(steps, MOVE_##t);                \
    move<From::t>(*st, t0, frame);          \
    ++st;                                         \
    QUORIX_TO_STEP;
    QUORIX_MOVES(QUORIX_MOVE_HANDLER)
#undef QUORIX_MOVE_HANDLER

// The common for step first: a started loop on a word variable, as FOR's
// own first test; the rest is FOR itself.
FORWORD: {
    QUORIX_COUNT(steps, FORWORD);
    const int16_t* words = t0 + st->depth + 1;
    int32_t mode = words[0];
    int32_t a = words[7] * 256 + words[6];
    if ((mode | sc::FORDOWNTO) == (sc::FORWORDVARIABLE | sc::FORDOWNTO) && words[1] != 0 &&
        static_cast<uint32_t>(a) <= static_cast<uint32_t>(MAXSTORE - 1) && a >= M.code_guard) {
        int32_t current = cut16(word_in(&cell(a)));
        if (current != words[3] * 256 + words[2]) {
            put_in(&cell(a), cut16(mode == sc::FORWORDVARIABLE ? current + 1 : current - 1));
            r.pc = st->x[0];
            r.sp = s0 + st->depth;
        } else {
            r.pc = st->pc + 3;
            r.sp = s0 + st->depth + 8;
        }
    } else {
        r.pc = st->pc;
        r.sp = s0 + st->depth;
        FOR(r, st->x[0]);
    }
    QUORIX_ENDS_LOOPS
}

PUSHVAR:
    QUORIX_COUNT(steps, PUSHVAR);
    load_into(t0 + st->depth - 1, &cell(frame - st->x[0]));
    ++st;
    QUORIX_TO_STEP;
POPVAR: {
    QUORIX_COUNT(steps, POPVAR);
    const int16_t* top = t0 + st->depth + 1;
    int16_t* c = &cell(frame - st->x[0]);
    c[0] = top[0];
    c[1] = top[1];
    ++st;
    QUORIX_TO_STEP;
}

PUSH2:
    QUORIX_COUNT(steps, PUSH2);
    load_into(t0 + st->depth - 1, &cell(frame - st->x[0]));
    load_into(t0 + st->depth - 3, &cell(frame - st->x[1]));
    ++st;
    QUORIX_TO_STEP;

CALL1:
    QUORIX_COUNT(steps, CALL1);
    load_into(t0 + st->depth - 1, &cell(frame - st->x[0]));
    goto call;
CALL2:
    QUORIX_COUNT(steps, CALL2);
    load_into(t0 + st->depth - 1, &cell(frame - st->x[0]));
    load_into(t0 + st->depth - 3, &cell(frame - st->x[1]));
call:
    r.pc = st->at;
    r.sp = s0 + st->atdepth;
    CUP1(r, st->x[2]);
    goto next_run;

RUNEND:
    QUORIX_COUNT(steps, RUNEND);
    r.pc = st->pc;
    r.sp = s0 + st->depth;
    goto next_run;
#ifdef QUORIX_OUTLINE_HANDLERS
to_step:
    goto* st->handler;
#endif
#undef QUORIX_TO_STEP
#undef QUORIX_ENDS_GOES
#undef QUORIX_ENDS_STORES
#undef QUORIX_ENDS_BRANCHES
#undef QUORIX_ENDS_JUMPS
#undef QUORIX_ENDS_LOOPS
#undef QUORIX_TRACE_ENTRY
}

}  // namespace quorix::interpreter::translate
