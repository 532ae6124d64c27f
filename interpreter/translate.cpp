// The translator of straight runs and the loop that runs them (translate.h).
#include "interpreter/translate.h"

#include <algorithm>
#include <memory>
#include <vector>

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
#define QUORIX_BINARY_NAME(op, s, t, store) #op " " #s " " #t " store " #store,
        QUORIX_BINARIES(QUORIX_BINARY_NAME)
#undef QUORIX_BINARY_NAME
#define QUORIX_COMPARE_NAME(op, s, t, store) #op " " #s " " #t " FJP",
        QUORIX_COMPARES(QUORIX_COMPARE_NAME)
#undef QUORIX_COMPARE_NAME
#define QUORIX_EQUAL_NAME(s, t) "EQU2 " #s " " #t,
        QUORIX_CELL_OPERANDS(QUORIX_EQUAL_NAME)
#undef QUORIX_EQUAL_NAME
#define QUORIX_EQUALJUMP_NAME(s, t) "EQU2 " #s " " #t " FJP",
        QUORIX_CELL_OPERANDS(QUORIX_EQUALJUMP_NAME)
#undef QUORIX_EQUALJUMP_NAME
#define QUORIX_BOOLEAN_NAME(op, s, t) #op " " #s " " #t,
        QUORIX_BOOLEANS(QUORIX_BOOLEAN_NAME)
#undef QUORIX_BOOLEAN_NAME
#define QUORIX_TEST_NAME(s) "FJP " #s,
        QUORIX_TESTS(QUORIX_TEST_NAME)
#undef QUORIX_TEST_NAME
#define QUORIX_LOAD_NAME(a, cells) "IND" #cells " " #a,
        QUORIX_LOADS(QUORIX_LOAD_NAME)
#undef QUORIX_LOAD_NAME
#define QUORIX_PUT_NAME(a, cells, v) "STO" #cells " " #a " " #v,
        QUORIX_PUTS(QUORIX_PUT_NAME)
#undef QUORIX_PUT_NAME
#define QUORIX_SUM_NAME(a, store) "SUM " #a " store " #store,
        QUORIX_SUMS(QUORIX_SUM_NAME)
#undef QUORIX_SUM_NAME
#define QUORIX_SET_NAME(cells, v) "STR" #cells " " #v,
        QUORIX_SETS(QUORIX_SET_NAME)
#undef QUORIX_SET_NAME
        "FETCH 1", "FETCH 2", "PICK", "FOR again", "UJP again", "round again", "MARK", "CALL", "RETURN", "FLUSH", "GOTO", "RUNEND",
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
// go beyond.  Its SP stays within REACH cells of S0, and it uses at most
// MOSTBASES frame bases (its own and outer ones).
constexpr int32_t MOSTCELLS = 1024, MOSTINSTRUCTIONS = 256, REACH = 400, MOSTBASES = 4;
constexpr int32_t MOSTSLOTS = 1024;
// A frame's links lie at its base's displacements 1 and 2: a store there is
// left to the plain handler, as an outer base may be reached through them.
constexpr int32_t LINKCELLS = 2;

enum class Ends : uint8_t { GOES, STORES, JUMPS, LOOPS };

// ---- packed cells -------------------------------------------------------------
//
// Two cells of a word, the low one in the low half, as they lie in the
// store.
QUORIX_INLINE uint32_t pack(int32_t high, int32_t low) {
    return (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16) | static_cast<uint16_t>(low);
}
QUORIX_INLINE int16_t low_cell(uint32_t p) { return static_cast<int16_t>(p & 0xFFFF); }
QUORIX_INLINE int16_t high_cell(uint32_t p) { return static_cast<int16_t>(p >> 16); }
QUORIX_INLINE int32_t join(uint32_t p) { return high_cell(p) * 256 + low_cell(p); }
QUORIX_INLINE uint32_t cells_from(const int16_t* c) { return pack(c[1], c[0]); }
QUORIX_INLINE void put_cells(int16_t* c, uint32_t p) {
    c[0] = low_cell(p);
    c[1] = high_cell(p);
}
// A computed word's cells, its halves.  Most values are not negative.
QUORIX_INLINE uint32_t halves(int32_t v) {
    if (__builtin_expect(v >= 0, 1)) return pack(v >> 8, v & 255);
    return pack(high_part(v), low_part(v));
}

// ---- what the translator knows of each stack cell ---------------------------

// A value the translator holds for a word on the stack.  STORE: its cells
// are in the store.  CONST: cells known.  VAR: a frame variable (base K,
// displacement D, one or two cells), not read yet.  SUM: K + CB * base KB
// + the terms, cut to 16 bits, not computed yet.  SLOT: computed into slot
// SLOT, a word (its cells are its halves) or a pair of cells as loaded.
enum class Kind : uint8_t { STORE, CONST, VAR, SUM, SLOT };
struct Term {
    bool var = false;  // a frame word (base k, displacement d), else slot a
    int32_t a = 0, k = 0;
    int32_t m = 0;
    bool operator==(const Term& o) const { return var == o.var && a == o.a && (!var || k == o.k); }
};
struct Value {
    Kind kind = Kind::STORE;
    bool truth = false;  // a word 0 or 1, its high cell 0
    bool pair = false;   // SLOT: cells as loaded
    int16_t high = 0, low = 0;
    int32_t k = 0, d = 0, cells = 2;
    int32_t K = 0, kb = 0, cb = 0, terms = 0;
    Term t[2];
    int32_t slot = 0;
    int32_t producer = -1;  // SLOT: the step that computes it
    bool constant() const { return kind == Kind::CONST || (kind == Kind::SUM && terms == 0 && cb == 0); }
    // A constant's cells.
    uint32_t constant_cells() const { return kind == Kind::CONST ? pack(high, low) : halves(cut16(K)); }
    bool reads_variables() const {
        return kind == Kind::VAR || (kind == Kind::SUM && ((terms > 0 && t[0].var) || (terms > 1 && t[1].var)));
    }
};

// The cells written back into the store, by kind, each kind's entries
// together: words of two cells from a slot's word or pair, constants, frame
// addresses (K + CB * base KB), frame words, sums of one slot's or frame
// word's multiple (K + M * it), and values computed in full as they are
// written (whole, or one half: HALF 0 low, 1 high).
struct Flush {
    enum Is : uint8_t { WORD, PAIR, CONSTANT, ADDRESS, VARIABLE, SLOTSUM, VARIABLESUM, KINDS };
    struct Entry {
        int32_t offset;
        int32_t a = 0, b = 0, c = 0;
        uint32_t cells = 0;
    };
    struct Lazy {
        int32_t offset;
        Value v;
        int32_t half;  // -1: both cells
    };
    std::vector<Entry> entries;   // by kind
    uint16_t ends[KINDS] = {};    // each kind's end in ENTRIES
    uint32_t kinds = 0;           // bit K: some of kind K; bit KINDS: lazies
    std::vector<Lazy> lazies;
};

// Where a run is left before it ends: the registers there and the cells to
// write.
struct Exit {
    int32_t pc = 0, depth = 0, flush = 0;
    Fallback why = FAIL;
    // A jump to the FOR (1) or UJP (2) that takes the loop back to the
    // run's start, SP as there: the loop goes round at once.
    int32_t loop = 0;
};

struct Step {
    const void* handler = nullptr;
    int32_t kind = 0, pc = 0, depth = 0;
    int16_t x0 = 0, x1 = 0;  // a plain step's operands
    int32_t r = 0;            // the result's slot
    // Operands S and T: a slot, or a frame word (base k, displacement a),
    // or a constant word C and its cells.
    int32_t sa = 0, sk = 0, ta = 0, tk = 0;
    int32_t sc = 0, tc = 0;
    uint32_t scells = 0, tcells = 0;
    // An address or a sum: K + CB * base KB + M1 * first + M2 * second.
    int32_t K = 0, kb = 0, cb = 0, m1 = 0, a1 = 0, k1 = 0, m2 = 0, a2 = 0, k2 = 0;
    int32_t store = 0;  // the own frame's displacement a value is stored to
    int32_t exit = 0, sense = 0;
    // A test's step to go on with when it jumps (0: it leaves the run);
    // JOINS: there its path meets the one it jumped over, once the cells it
    // holds (its exit's) are written.
    int32_t jump = 0;
    bool joins = false;
    // An address that is a word as it stands (no sum computed it): used
    // uncut, as the plain cycle uses it.
    bool raw = false;
    // A plain step's next instruction and its SP offset, where the run is
    // left when the step wrote what the run relies on.
    int32_t resume = 0, resumedepth = 0;
    uint64_t magic = 0;
    int32_t shift = 0;
};

struct Run {
    // What the start test reads first.  The start test of S0 for the stack
    // floor FLOOR: from S0MIN, S0SPAN on.
    int32_t floor = INT32_MIN, s0min = 0;
    uint32_t s0span = 0;
    // Its bases: 0 the own frame's, then outer levels; for each, the cells
    // its variables lie in, from base + first to base + last.
    int32_t bases = 1;
    bool used[MOSTBASES] = {false, false, false, false};
    int32_t first[MOSTBASES] = {0, 0, 0, 0}, last[MOSTBASES] = {0, 0, 0, 0};
    // The lowest and highest SP offsets after any instruction, and of the
    // stack cells it holds or reads.
    int32_t lowest = 0, highest = 0, low = 0, high = 0;
    int32_t plainhigh = INT32_MIN / 2;  // the highest stack cell a plain step may write
    std::vector<Step> steps;
    int32_t level[MOSTBASES] = {0, 0, 0, 0};
    int32_t start = 0, end = 0;
    std::vector<Flush> flushes;
    std::vector<Exit> exits;
    bool plain = false;  // the first instruction is for the plain cycle
    // The common kinds of bases, for a quicker start test: the own frame's
    // only (OWN), or also the frame one level up, whose variables the run
    // does not use (UP) or does (UPUSED); else any.
    enum class Bases : uint8_t { OWN, UP, UPUSED, ANY } kinds = Bases::ANY;
    void prepare(int32_t stack_floor) {
        floor = stack_floor;
        s0min = std::max(stack_floor - lowest, -low);
        int32_t s0max = std::min(INT16_MAX - highest, MAXSTORE - high);
        s0span = s0max < s0min ? 0 : static_cast<uint32_t>(s0max - s0min);
        if (s0max < s0min || plain) s0min = 1 << 30;  // no S0 passes
    }
};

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
constexpr int32_t PLAINSTEPS = static_cast<int32_t>(std::size(PLAINROWS));

// The plain step of each kind that decode_at tells, or -1.
struct StepOf {
    int32_t of[KINDS];
    constexpr StepOf() : of() {
        for (int32_t& k : of) k = -1;
        for (int32_t i = 0; i < PLAINSTEPS; ++i) of[PLAINROWS[i].kind] = i;
    }
};
constexpr StepOf STEPOF;

int32_t sp_change(int32_t step, [[maybe_unused]] int32_t X0) {
    switch (step) {
#define QUORIX_PLAIN_SP(name, kind, change, ends, action) \
    case PLAIN_##name:                                \
        return (change);
        QUORIX_PLAIN_STEPS(QUORIX_PLAIN_SP)
#undef QUORIX_PLAIN_SP
    default:
        return 0;
    }
}

// The step kinds of the families, by their operands.
struct WordRow {
    int32_t op;
    W s, t;
    bool store;
};
constexpr WordRow BINARYROWS[] = {
#define QUORIX_BINARY_ROW(op, s, t, store) {sc::op, W::s, W::t, store},
    QUORIX_BINARIES(QUORIX_BINARY_ROW)
#undef QUORIX_BINARY_ROW
};
constexpr WordRow COMPAREROWS[] = {
#define QUORIX_COMPARE_ROW(op, s, t, store) {sc::op, W::s, W::t, store},
    QUORIX_COMPARES(QUORIX_COMPARE_ROW)
#undef QUORIX_COMPARE_ROW
};
constexpr int32_t FIRSTBINARY = PLAINSTEPS, FIRSTCOMPARE = FIRSTBINARY + static_cast<int32_t>(std::size(BINARYROWS));
static_assert(FIRSTBINARY == BINARY_ADI_SLOT_SLOT_false && FIRSTCOMPARE == COMPARE_LEQ2_SLOT_SLOT &&
              FIRSTCOMPARE + static_cast<int32_t>(std::size(COMPAREROWS)) == EQUAL_WORD_WORD);
template <size_t N>
int32_t find_row(const WordRow (&rows)[N], int32_t first, WordRow w) {
    for (size_t i = 0; i < N; ++i)
        if (rows[i].op == w.op && rows[i].s == w.s && rows[i].t == w.t && rows[i].store == w.store)
            return first + static_cast<int32_t>(i);
    return -1;
}
int32_t binary_kind(int32_t op, W s, W t, bool store) { return find_row(BINARYROWS, FIRSTBINARY, {op, s, t, store}); }
bool is_binary(int32_t kind) { return kind >= FIRSTBINARY && kind < FIRSTCOMPARE; }
const WordRow& binary_row(int32_t kind) { return BINARYROWS[kind - FIRSTBINARY]; }
constexpr int32_t cell_index(C s, C t) { return static_cast<int32_t>(s) * 4 + static_cast<int32_t>(t); }
int32_t equal_kind(C s, C t, bool jump) { return (jump ? EQUALJUMP_WORD_WORD : EQUAL_WORD_WORD) + cell_index(s, t); }
static_assert(EQUAL_CONST_VAR == EQUAL_WORD_WORD + 14 && EQUALJUMP_WORD_WORD == EQUAL_WORD_WORD + 15 &&
              EQUALJUMP_CONST_VAR + 1 == BOOLEAN_AND_WORD_WORD);
int32_t boolean_kind(int32_t op, bool spair, bool tpair) {
    if (op == sc::NOT) return spair ? BOOLEAN_NOT_PAIR_PAIR : BOOLEAN_NOT_WORD_WORD;
    return (op == sc::AND ? BOOLEAN_AND_WORD_WORD : BOOLEAN_IOR_WORD_WORD) + (spair ? 2 : 0) + (tpair ? 1 : 0);
}
static_assert(BOOLEAN_IOR_WORD_WORD == BOOLEAN_AND_WORD_WORD + 4 && BOOLEAN_AND_PAIR_PAIR == BOOLEAN_AND_WORD_WORD + 3);
constexpr int32_t ADDRESSES = 6;
static_assert(LOAD_NONE_2 == LOAD_NONE_1 + ADDRESSES && PUT_NONE_1_PAIR == PUT_NONE_1_WORD + ADDRESSES &&
              PUT_NONE_2_WORD == PUT_NONE_1_WORD + 3 * ADDRESSES && SUM_NONE_true == SUM_NONE_false + ADDRESSES &&
              SET_2_WORD == SET_1_WORD + 4 && FETCH_1 == SET_2_CONST + 1 && RUNEND + 1 == STEPKINDS);

// The cells of a word a flush writes: one offset per word.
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

// The translation of one run: the values on the stack, and the steps.
class Translator {
public:
    Translator(Run& run, int32_t end) : run_(run), end_(end) {}
    // Translates the run from P on.
    void translate(int32_t p);

private:
    // SP lies within REACH of S0 before each instruction; within one, an
    // MSTN takes it up to 255 + MARKSIZE further down, and a test looks up
    // to 8 cells above it.
    static constexpr int32_t BIAS = REACH + 255 + sc::MARKSIZE + 8, SPAN = 2 * BIAS + 1;
    struct Held {
        int32_t value = -1;  // the index into values_, -1: the store's
        int32_t half = 0;
    };
    Run& run_;
    int32_t end_;
    int32_t depth_ = 0, pc_ = 0, slots_ = 0;
    // No step so far has written or read the stack cells in the store.
    bool settled_ = true;
    std::vector<Value> values_;
    Held held_[SPAN];
    std::vector<int32_t> dirty_;  // the offsets held
    // The far end of the cells translated, and the instructions left.
    int32_t reach_ = 0, budget_ = 2 * MOSTINSTRUCTIONS;
    // A jump forward whose target is translated too, as a path of the run
    // from the translator's state at the jump: STEP jumps to it.
    struct Side {
        int32_t target, step, depth;
        bool settled;
        std::vector<Value> values;
        std::vector<int32_t> dirty;
        std::vector<Held> held;
    };
    std::vector<Side> sides_;
    // A jump forward over code of its own path, which the path may reach
    // with the same SP: there both meet, with no cells held.
    struct Join {
        int32_t target, step, depth, path;
    };
    std::vector<Join> joins_;
    int32_t paths_ = 0;
    void meet(int32_t q);
    int32_t path(int32_t p);
    void side(int32_t target, int32_t step);

    Held& at(int32_t offset) { return held_[offset + BIAS]; }
    void touch(int32_t offset) {
        run_.low = std::min(run_.low, offset);
        run_.high = std::max(run_.high, offset);
    }
    int32_t base_of(int32_t level);
    void note_cells(int32_t k, int32_t d, int32_t cells);
    int32_t add(const Value& v) {
        values_.push_back(v);
        return static_cast<int32_t>(values_.size()) - 1;
    }
    Step& emit(int32_t kind) {
        Step s;
        s.kind = kind;
        s.pc = pc_;
        s.depth = depth_;
        run_.steps.push_back(s);
        return run_.steps.back();
    }
    int32_t last_step() const { return static_cast<int32_t>(run_.steps.size()) - 1; }
    int32_t new_slot() { return slots_++; }
    // The stack.
    void push(int32_t value);
    int32_t top(int32_t below = 0);
    void pop(int32_t words = 1) { depth_ += 2 * words; }
    // Values into slots, and operands of steps.
    void compute(int32_t value);
    void compute_variables(int32_t k, int32_t first, int32_t last, bool every, int32_t except = -1);
    W word_operand(int32_t value, int32_t& a, int32_t& k, int32_t& c);
    C cell_operand(int32_t value, int32_t& a, int32_t& k, uint32_t& cells);
    bool as_sum(int32_t value, Value& sum);
    bool add_sums(Value& s, const Value& t, int32_t sign);
    bool scale_sum(Value& s, int32_t factor);
    A address_operand(Value sum, Step& st);
    int32_t result(Step& st, bool pair, bool truth);
    // Writes back, and leaves.
    int32_t snapshot();
    int32_t exit_here(Fallback why, int32_t pc, int32_t depth);
    void flush_all();
    void forget();
    // The instructions.
    bool binary(int32_t op);
    void divide(int32_t op);
    void compare(int32_t op);
    void equal();
    bool boolean(int32_t op);
    void known(int32_t words, int32_t v, bool truth);
    void operate(Step st, int32_t words, bool pair, bool truth);
    void jump_if_false(int32_t target);
    void fetch(int32_t cells);
    bool store_indirect(int32_t cells);
    bool store_frame(int32_t k, int32_t d, int32_t cells);
    void plain(int32_t step, int16_t x0, int16_t x1);
    void loop(int32_t kind, int16_t target);
    void mark(int32_t k, int32_t reserved);
};

// MST0 and MSTN: RESERVED cells for a result, then the static link (base K
// less 1) and the dynamic link (MP) as words; the return address's cells
// are left as they are.
void Translator::mark(int32_t k, int32_t reserved) {
    depth_ -= reserved;
    Step& st = emit(MARK);
    st.sa = depth_;
    for (int32_t kb : {k, 0}) {
        Value v;
        v.kind = Kind::SUM;
        v.K = -1;
        v.kb = kb;
        v.cb = 1;
        push(add(v));
    }
    depth_ -= sc::MARKSIZE - 4;
}

void Translator::push(int32_t value) {
    at(depth_ - 1) = {value, 0};
    at(depth_) = {value, 1};
    dirty_.push_back(depth_ - 1);
    dirty_.push_back(depth_);
    touch(depth_ - 1);
    touch(depth_);
    depth_ -= 2;
}

// The word BELOW words under the top, as one value: a word the run did not
// write is picked from the store.
int32_t Translator::top(int32_t below) {
    int32_t o = depth_ + 1 + 2 * below;
    Held low = at(o), high = at(o + 1);
    if (low.value >= 0 && low.value == high.value && low.half == 0 && high.half == 1) return low.value;
    if (low.value >= 0 || high.value >= 0) flush_all();
    settled_ = false;
    touch(o);
    touch(o + 1);
    Step& st = emit(PICK);
    st.sa = o;
    Value v;
    v.kind = Kind::SLOT;
    v.pair = true;
    v.slot = st.r = new_slot();
    v.producer = last_step();
    int32_t value = add(v);
    at(o) = {value, 0};
    at(o + 1) = {value, 1};
    dirty_.push_back(o);
    dirty_.push_back(o + 1);
    return value;
}

// The base index of an outer LEVEL (0: the own frame).
int32_t Translator::base_of(int32_t level) {
    if (level == 0) return 0;
    for (int32_t k = 1; k < run_.bases; ++k)
        if (run_.level[k] == level) return k;
    if (run_.bases == MOSTBASES) return -1;
    run_.level[run_.bases] = level;
    return run_.bases++;
}
void Translator::note_cells(int32_t k, int32_t d, int32_t cells) {
    int32_t first = -d, last = -d + cells - 1;
    if (!run_.used[k]) {
        run_.first[k] = first;
        run_.last[k] = last;
        run_.used[k] = true;
    }
    run_.first[k] = std::min(run_.first[k], first);
    run_.last[k] = std::max(run_.last[k], last);
}

// The slot a step's result goes to, as a value.
int32_t Translator::result(Step& st, bool pair, bool truth) {
    Value v;
    v.kind = Kind::SLOT;
    v.pair = pair;
    v.truth = truth;
    v.slot = st.r = new_slot();
    v.producer = static_cast<int32_t>(&st - run_.steps.data());
    return add(v);
}

// A value computed into a slot by a step of its own, in its place.  Never
// a constant: every operand takes those as they are.
void Translator::compute(int32_t value) {
    Value v = values_[static_cast<size_t>(value)];
    if (v.kind == Kind::SLOT || v.kind == Kind::STORE || v.kind == Kind::CONST) return;
    Value s;
    s.kind = Kind::SLOT;
    s.truth = v.truth;
    if (v.kind == Kind::VAR) {
        Step& st = emit(v.cells == 1 ? FETCH_1 : FETCH_2);
        st.sa = v.d;
        st.sk = v.k;
        s.pair = true;
        s.slot = st.r = new_slot();
    } else {
        Step& st = emit(SUM_NONE_false);
        A a = address_operand(v, st);
        st.kind = SUM_NONE_false + static_cast<int32_t>(a);
        s.slot = st.r = new_slot();
    }
    s.producer = last_step();
    values_[static_cast<size_t>(value)] = s;
}

// Before a store into the frame of base K, cells FIRST to LAST from it (or
// through an address: EVERY; with K -1, those of outer frames only), the
// values held that would read them are computed.
void Translator::compute_variables(int32_t k, int32_t first, int32_t last, bool every, int32_t except) {
    auto meets = [&](bool var, int32_t vk, int32_t d, int32_t cells) {
        if (every) return var && (k >= 0 || vk != 0);
        return var && vk == k && -d <= last && -d + cells - 1 >= first;
    };
    for (int32_t o : dirty_) {
        int32_t i = at(o).value;
        if (i < 0 || i == except) continue;
        const Value& v = values_[static_cast<size_t>(i)];
        bool reads = v.kind == Kind::VAR ? meets(true, v.k, v.d, v.cells)
                     : v.kind == Kind::SUM
                         ? (v.terms > 0 && meets(v.t[0].var, v.t[0].k, v.t[0].a, 2)) ||
                               (v.terms > 1 && meets(v.t[1].var, v.t[1].k, v.t[1].a, 2))
                         : false;
        if (reads) compute(i);
    }
}

W Translator::word_operand(int32_t value, int32_t& a, int32_t& k, int32_t& c) {
    Value& v = values_[static_cast<size_t>(value)];
    if (v.constant()) {
        c = v.kind == Kind::CONST ? join(pack(v.high, v.low)) : cut16(v.K);
        return W::CONST;
    }
    if (v.kind == Kind::VAR && v.cells == 2) {
        a = v.d;
        k = v.k;
        return W::VAR;
    }
    compute(value);
    a = values_[static_cast<size_t>(value)].slot;
    return W::SLOT;
}

C Translator::cell_operand(int32_t value, int32_t& a, int32_t& k, uint32_t& cells) {
    Value& v = values_[static_cast<size_t>(value)];
    if (v.constant()) {
        cells = v.constant_cells();
        return C::CONST;
    }
    if (v.kind == Kind::VAR && v.cells == 2) {
        a = v.d;
        k = v.k;
        return C::VAR;
    }
    compute(value);
    const Value& s = values_[static_cast<size_t>(value)];
    a = s.slot;
    return s.pair ? C::PAIR : C::WORD;
}

// A value as a sum: K + CB * base KB + terms.  A one-cell variable is a
// slot's term once computed.
bool Translator::as_sum(int32_t value, Value& sum) {
    Value& v = values_[static_cast<size_t>(value)];
    sum = Value{};
    sum.kind = Kind::SUM;
    if (v.kind == Kind::SUM) {
        sum = v;
        sum.truth = false;
        return true;
    }
    if (v.kind == Kind::CONST) {
        sum.K = join(pack(v.high, v.low));
        return true;
    }
    if (v.kind == Kind::VAR && v.cells == 2) {
        sum.terms = 1;
        sum.t[0] = Term{true, v.d, v.k, 1};
        return true;
    }
    compute(value);
    sum.terms = 1;
    sum.t[0] = Term{false, values_[static_cast<size_t>(value)].slot, 0, 1};
    return true;
}
bool Translator::add_sums(Value& s, const Value& t, int32_t sign) {
    s.K = cut16(s.K + sign * t.K);
    if (t.cb != 0) {
        if (s.cb != 0 && s.kb != t.kb) return false;
        s.kb = t.kb;
        s.cb = cut16(s.cb + sign * t.cb);
    }
    for (int32_t i = 0; i < t.terms; ++i) {
        Term n = t.t[i];
        n.m = cut16(sign * n.m);
        int32_t j = 0;
        while (j < s.terms && !(s.t[j] == n)) ++j;
        if (j < s.terms) {
            s.t[j].m = cut16(s.t[j].m + n.m);
        } else {
            if (s.terms == 2) return false;
            s.t[s.terms++] = n;
        }
    }
    // Terms that cancel go; slots come first.
    int32_t kept = 0;
    for (int32_t i = 0; i < s.terms; ++i)
        if (s.t[i].m != 0) s.t[kept++] = s.t[i];
    s.terms = kept;
    if (s.terms == 2 && s.t[0].var && !s.t[1].var) std::swap(s.t[0], s.t[1]);
    return true;
}
bool Translator::scale_sum(Value& s, int32_t factor) {
    s.K = cut16(static_cast<int32_t>(static_cast<uint32_t>(s.K) * static_cast<uint32_t>(factor)));
    s.cb = cut16(static_cast<int32_t>(static_cast<uint32_t>(s.cb) * static_cast<uint32_t>(factor)));
    int32_t kept = 0;
    for (int32_t i = 0; i < s.terms; ++i) {
        s.t[i].m = cut16(static_cast<int32_t>(static_cast<uint32_t>(s.t[i].m) * static_cast<uint32_t>(factor)));
        if (s.t[i].m != 0) s.t[kept++] = s.t[i];
    }
    s.terms = kept;
    if (s.cb == 0) s.kb = 0;
    return true;
}

// A sum's fields in a step, and which terms it has.
A Translator::address_operand(Value v, Step& st) {
    st.K = v.K;
    st.kb = v.kb;
    st.cb = v.cb;
    if (v.terms > 0) {
        st.m1 = v.t[0].m;
        st.a1 = v.t[0].a;
        st.k1 = v.t[0].k;
    }
    if (v.terms > 1) {
        st.m2 = v.t[1].m;
        st.a2 = v.t[1].a;
        st.k2 = v.t[1].k;
    }
    if (v.terms == 0) return A::NONE;
    if (v.terms == 1) return v.t[0].var ? A::V : A::S;
    return v.t[0].var ? A::VV : v.t[1].var ? A::SV : A::SS;
}

// The cells held now, as the plain cycle has them: what a flush writes.
int32_t Translator::snapshot() {
    Flush f;
    std::vector<Flush::Entry> by[Flush::KINDS];
    std::vector<int32_t> offsets = dirty_;
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    for (size_t i = 0; i < offsets.size(); ++i) {
        int32_t o = offsets[i];
        Held h = at(o);
        if (h.value < 0) continue;
        const Value& v = values_[static_cast<size_t>(h.value)];
        bool whole = h.half == 0 && i + 1 < offsets.size() && offsets[i + 1] == o + 1 &&
                     at(o + 1).value == h.value && at(o + 1).half == 1;
        if (!whole) {
            f.lazies.push_back({o, v, h.half});
            continue;
        }
        ++i;
        Flush::Entry e{o};
        if (v.kind == Kind::SLOT) {
            e.a = v.slot;
            by[v.pair ? Flush::PAIR : Flush::WORD].push_back(e);
        } else if (v.constant()) {
            e.cells = v.constant_cells();
            by[Flush::CONSTANT].push_back(e);
        } else if (v.kind == Kind::SUM && v.terms == 0) {
            e.a = v.K;
            e.b = v.kb;
            e.c = v.cb;
            by[Flush::ADDRESS].push_back(e);
        } else if (v.kind == Kind::VAR && v.cells == 2) {
            e.a = v.d;
            e.b = v.k;
            by[Flush::VARIABLE].push_back(e);
        } else if (v.kind == Kind::SUM && v.terms == 1 && v.cb == 0) {
            e.a = v.t[0].a;
            e.b = v.t[0].k;
            e.c = v.K;
            e.cells = static_cast<uint32_t>(v.t[0].m);
            by[v.t[0].var ? Flush::VARIABLESUM : Flush::SLOTSUM].push_back(e);
        } else {
            f.lazies.push_back({o, v, -1});
        }
    }
    for (int32_t k = 0; k < Flush::KINDS; ++k) {
        f.entries.insert(f.entries.end(), by[k].begin(), by[k].end());
        f.ends[k] = static_cast<uint16_t>(f.entries.size());
        if (!by[k].empty()) f.kinds |= 1u << k;
    }
    if (!f.lazies.empty()) f.kinds |= 1u << Flush::KINDS;
    run_.flushes.push_back(std::move(f));
    return static_cast<int32_t>(run_.flushes.size()) - 1;
}

int32_t Translator::exit_here(Fallback why, int32_t pc, int32_t depth) {
    Exit e;
    e.why = why;
    e.pc = pc;
    e.depth = depth;
    e.flush = snapshot();
    run_.exits.push_back(e);
    return static_cast<int32_t>(run_.exits.size()) - 1;
}

// Every cell held written into the store, by one step; then the store has
// them all.
void Translator::flush_all() {
    bool any = false;
    for (int32_t o : dirty_) any = any || at(o).value >= 0;
    if (any) {
        emit(FLUSH).exit = snapshot();
        settled_ = false;
    }
    forget();
}
void Translator::forget() {
    for (int32_t o : dirty_) at(o) = Held{};
    dirty_.clear();
}

// ADI, SBI and MPI as sums where they can be.
bool Translator::binary(int32_t op) {
    Value s, t;
    int32_t sv = top(1), tv = top(0);
    if (!as_sum(sv, s) || !as_sum(tv, t)) return false;
    bool ok = false;
    if (op == sc::ADI || op == sc::SBI) {
        ok = add_sums(s, t, op == sc::ADI ? 1 : -1);
    } else if (t.terms == 0 && t.cb == 0) {
        ok = scale_sum(s, t.K);
    } else if (s.terms == 0 && s.cb == 0) {
        ok = scale_sum(t, s.K);
        s = t;
    }
    if (!ok) return false;
    pop(2);
    push(add(s));
    return true;
}

// ADI, SBI and MPI that no sum takes, DVI and MOD.  A divisor that may be
// 0 leaves the run before the instruction when it is.
void Translator::divide(int32_t op) {
    int32_t sv = top(1), tv = top(0);
    Step st;
    W t = word_operand(tv, st.ta, st.tk, st.tc);
    W s = word_operand(sv, st.sa, st.sk, st.sc);
    if ((op == sc::DVI || op == sc::MOD) && t == W::CONST) {
        if (st.tc == 0) return plain(op == sc::DVI ? PLAIN_DVI : PLAIN_MOD, 0, 0);
        if (st.tc > 0) prepare_divisor(st.magic, st.shift, st.tc);
    }
    if ((op == sc::DVI || op == sc::MOD) && t != W::CONST) st.exit = exit_here(FAIL, pc_, depth_);
    if (s == W::CONST && t == W::CONST) {
        // Both known: the word is known.
        int32_t v = op == sc::ADI   ? cut16(st.sc + st.tc)
                    : op == sc::SBI ? cut16(st.sc - st.tc)
                    : op == sc::MPI ? multiply16(st.sc, st.tc)
                    : op == sc::DVI ? cut16(st.sc / st.tc)
                                    : cut16(st.sc % st.tc);
        return known(2, v, false);
    }
    st.kind = binary_kind(op, s, t, false);
    if (st.kind < 0) {
        // Operands that only a sum takes as they are: variables read first.
        if (s == W::VAR) s = word_operand((compute(sv), sv), st.sa, st.sk, st.sc);
        if (t == W::VAR) t = word_operand((compute(tv), tv), st.ta, st.tk, st.tc);
        st.kind = binary_kind(op, s, t, false);
    }
    operate(st, 2, false, false);
}

// LEQ2 and LES2.
void Translator::compare(int32_t op) {
    int32_t sv = top(1), tv = top(0);
    Step st;
    W t = word_operand(tv, st.ta, st.tk, st.tc);
    W s = word_operand(sv, st.sa, st.sk, st.sc);
    if (s == W::CONST && t == W::CONST) return known(2, truth(op == sc::LEQ2 ? st.sc <= st.tc : st.sc < st.tc), true);
    st.kind = binary_kind(op, s, t, false);
    operate(st, 2, false, true);
}

void Translator::equal() {
    int32_t sv = top(1), tv = top(0);
    Step st;
    C t = cell_operand(tv, st.ta, st.tk, st.tcells);
    C s = cell_operand(sv, st.sa, st.sk, st.scells);
    if (s == C::CONST && t == C::CONST) return known(2, truth(st.scells == st.tcells), true);
    st.kind = equal_kind(s, t, false);
    operate(st, 2, false, true);
}

// AND, IOR and NOT on slots; NOT of a truth is 1 minus it.  False: left to
// the plain handler (a constant operand).
bool Translator::boolean(int32_t op) {
    int32_t words = op == sc::NOT ? 1 : 2;
    int32_t sv = top(words - 1), tv = top(0);
    const Value& s0 = values_[static_cast<size_t>(sv)];
    if (op == sc::NOT && s0.truth && !s0.constant()) {
        Value sum;
        as_sum(sv, sum);
        Value one;
        one.kind = Kind::SUM;
        one.K = 1;
        add_sums(one, sum, -1);
        one.truth = true;
        pop(1);
        push(add(one));
        return true;
    }
    if (values_[static_cast<size_t>(sv)].constant() || values_[static_cast<size_t>(tv)].constant()) return false;
    compute(tv);
    compute(sv);
    const Value& s = values_[static_cast<size_t>(sv)];
    const Value& t = values_[static_cast<size_t>(tv)];
    Step st;
    st.kind = boolean_kind(op, s.pair, t.pair);
    st.sa = s.slot;
    st.ta = t.slot;
    operate(st, words, true, s.truth && (op == sc::NOT || t.truth));
    return true;
}

// The WORDS words on top, both known: the known word V instead.
void Translator::known(int32_t words, int32_t v, bool truth) {
    Value k;
    k.kind = Kind::SUM;
    k.truth = truth;
    k.K = v;
    pop(words);
    push(add(k));
}

// The operator's step ST at this instruction: its result, a PAIR of cells
// or a word, a TRUTH or not, takes the place of the WORDS words on top.
void Translator::operate(Step st, int32_t words, bool pair, bool truth) {
    st.pc = pc_;
    st.depth = depth_;
    run_.steps.push_back(st);
    int32_t v = result(run_.steps.back(), pair, truth);
    pop(words);
    push(v);
}

// FJP: on a comparison just made, its step jumps; on a constant, known.
void Translator::jump_if_false(int32_t target) {
    int32_t cv = top(0);
    Value c = values_[static_cast<size_t>(cv)];
    pop(1);
    if (c.constant()) {
        if (low_cell(c.constant_cells()) != 0) return;
        Step& st = emit(GOTO);
        st.exit = exit_here(JUMP, target, depth_);
        forget();
        return;
    }
    int32_t sense = 0;
    // NOT of a truth x: jump when x is 1.
    if (c.kind == Kind::SUM && c.truth && c.terms == 1 && !c.t[0].var && c.K == 1 && c.t[0].m == cut16(-1) &&
        c.cb == 0) {
        sense = 1;
        for (const Value& v : values_)
            if (v.kind == Kind::SLOT && v.slot == c.t[0].a) c = v;
    } else {
        compute(cv);
        c = values_[static_cast<size_t>(cv)];
    }
    int32_t e = exit_here(JUMP, target, depth_);
    if (depth_ == 0 && static_cast<uint32_t>(target) < static_cast<uint32_t>(end_) && cells_at(target, end_) > 0) {
        int32_t kind = 0;
        int16_t x[2];
        decode_at(target, kind, x);
        bool words_free = true;
        for (int32_t o = 1; o <= 8 && kind == sc::FOR; ++o) {
            words_free = words_free && at(o).value < 0;
            touch(o);
        }
        if ((kind == sc::FOR || kind == sc::UJP) && x[0] == run_.start && words_free)
            run_.exits[static_cast<size_t>(e)].loop = kind == sc::FOR ? 1 : 2;
    }
    // A jump back to the run's own start (repeat ... until).
    if (depth_ == 0 && target == run_.start) run_.exits[static_cast<size_t>(e)].loop = 2;
    if (c.producer == last_step() && c.producer >= 0) {
        Step& p = run_.steps.back();
        if (is_binary(p.kind) && !binary_row(p.kind).store) {
            int32_t kind = find_row(COMPAREROWS, FIRSTCOMPARE, binary_row(p.kind));
            if (kind >= 0) {
                p.kind = kind;
                p.exit = e;
                p.sense = sense;
                if (!run_.exits[static_cast<size_t>(e)].loop) side(target, last_step());
                return;
            }
        }
        if (p.kind >= EQUAL_WORD_WORD && p.kind < EQUALJUMP_WORD_WORD) {
            p.kind += EQUALJUMP_WORD_WORD - EQUAL_WORD_WORD;
            p.exit = e;
            p.sense = sense;
            if (!run_.exits[static_cast<size_t>(e)].loop) side(target, last_step());
            return;
        }
    }
    Step& st = emit(c.pair ? TEST_PAIR : TEST_WORD);
    st.sa = c.slot;
    st.exit = e;
    st.sense = sense;
    if (!run_.exits[static_cast<size_t>(e)].loop) side(target, last_step());
}

// IND1 and IND2: of a frame address, a variable; else a load through the
// address, which leaves the run when it would fail.
void Translator::fetch(int32_t cells) {
    Value a;
    int32_t av = top(0);
    bool raw = values_[static_cast<size_t>(av)].kind != Kind::SUM;
    as_sum(av, a);
    if (a.terms == 0 && a.cb == 1) {
        Value v;
        v.kind = Kind::VAR;
        v.k = a.kb;
        v.d = cut16(-a.K);
        v.cells = cells;
        note_cells(v.k, v.d, cells);
        pop(1);
        push(add(v));
        return;
    }
    int32_t e = exit_here(FAIL, pc_, depth_);
    Step& st = emit(LOAD_NONE_1);
    A shape = address_operand(a, st);
    st.kind = (cells == 1 ? LOAD_NONE_1 : LOAD_NONE_2) + static_cast<int32_t>(shape);
    st.exit = e;
    st.raw = raw;
    int32_t v = result(st, true, false);
    pop(1);
    push(v);
}

// STO1 and ST02.  False: left to the plain handler.
bool Translator::store_indirect(int32_t cells) {
    int32_t vv = top(0), av = top(1);
    bool raw = values_[static_cast<size_t>(av)].kind != Kind::SUM;
    // A variable as the address is read first: the store may change it.
    if (raw && values_[static_cast<size_t>(av)].kind == Kind::VAR) compute(av);
    Value a;
    as_sum(av, a);
    if (a.terms == 0 && a.cb == 1 && a.kb == 0 && store_frame(0, cut16(-a.K), cells)) {
        pop(1);  // the address; store_frame popped the value
        return true;
    }
    // The value's operand first: computing it reads before the store.
    Step st;
    C v = cell_operand(vv, st.ta, st.tk, st.tcells);
    if (v == C::VAR) {
        compute(vv);
        v = cell_operand(vv, st.ta, st.tk, st.tcells);
    }
    // The variables of outer frames held are read now: the store may reach
    // any of them.  The own frame's are not: a store into its cells that
    // the run reads leaves the run before it.
    compute_variables(-1, 0, 0, true, av);
    as_sum(av, a);
    st.exit = exit_here(FAIL, pc_, depth_);
    st.raw = raw;
    A shape = address_operand(a, st);
    int32_t row = v == C::WORD ? 0 : v == C::PAIR ? 1 : 2;
    st.kind = PUT_NONE_1_WORD + (cells == 2 ? 3 * ADDRESSES : 0) + row * ADDRESSES + static_cast<int32_t>(shape);
    st.pc = pc_;
    st.depth = depth_;
    run_.steps.push_back(st);
    // A sum for the address is in a slot now, where it stays on the stack.
    run_.steps.back().r = new_slot();
    if (!raw) {
        Value s;
        s.kind = Kind::SLOT;
        s.slot = run_.steps.back().r;
        s.producer = last_step();
        values_[static_cast<size_t>(av)] = s;
    }
    pop(2);
    return true;
}

// STR1 0 d, STR2 0 d (and STO1, ST02 to a frame address): the top word into
// the frame.  False when the cells meet the frame's links.
bool Translator::store_frame(int32_t k, int32_t d, int32_t cells) {
    if (k != 0 || (-d + cells - 1 >= -LINKCELLS && -d <= -1)) return false;
    int32_t vv = top(0);
    compute_variables(0, -d, -d + cells - 1, false);
    note_cells(0, d, cells);
    if (cells == 2 && values_[static_cast<size_t>(vv)].kind == Kind::SUM && !values_[static_cast<size_t>(vv)].constant())
        compute(vv);
    const Value& v = values_[static_cast<size_t>(vv)];
    // A sum or an operator just computed stores its own result.
    if (cells == 2 && v.kind == Kind::SLOT && !v.pair && v.producer == last_step() && v.producer >= 0) {
        Step& p = run_.steps.back();
        bool sum = p.kind >= SUM_NONE_false && p.kind < SUM_NONE_true;
        bool op = is_binary(p.kind) && !binary_row(p.kind).store;
        if (sum || op) {
            if (op) {
                WordRow w = binary_row(p.kind);
                w.store = true;
                p.kind = binary_kind(w.op, w.s, w.t, true);
            } else {
                p.kind += ADDRESSES;
            }
            p.store = d;
            pop(1);
            return true;
        }
    }
    Step st;
    C c = cell_operand(vv, st.ta, st.tk, st.tcells);
    st.kind = (cells == 1 ? SET_1_WORD : SET_2_WORD) + static_cast<int32_t>(c);
    st.store = d;
    st.pc = pc_;
    st.depth = depth_;
    run_.steps.push_back(st);
    pop(1);
    return true;
}

// An instruction by its plain handler, on the store as the plain cycle has
// it there.
void Translator::plain(int32_t step, int16_t x0, int16_t x1) {
    flush_all();
    settled_ = false;
    // The stack cells above SP the handler writes (a set operator up to two
    // sets' worth): the links an outer base is reached by lie above them.
    // Those that store elsewhere leave the run after them.
    int32_t above = 0;
    switch (step) {
    case PLAIN_UNI: case PLAIN_INT: case PLAIN_DIF: case PLAIN_LEQ8: case PLAIN_GEQ8: case PLAIN_EQU8: above = 16; break;
    case PLAIN_INN: above = 10; break;
    case PLAIN_LEQM: case PLAIN_LESM: case PLAIN_EQUM: case PLAIN_AND: case PLAIN_IOR: case PLAIN_DVI: case PLAIN_MOD:
        above = 4;
        break;
    case PLAIN_IND8: case PLAIN_SGS: case PLAIN_NGI: above = 2; break;
    case PLAIN_FIX21: case PLAIN_NOT: above = 1; break;
    default: break;
    }
    if (above > 0) run_.plainhigh = std::max(run_.plainhigh, depth_ + above);
    Step& st = emit(step);
    st.x0 = x0;
    st.x1 = x1;
    depth_ += sp_change(step, x0);
}

// FOR or UJP at the run's end.  Back to the run's start, a round may leave
// the stack cells of the one before in its slots: the next round writes
// them all again.  That needs cells whose values are slots, constants or
// frame addresses (a variable or a sum would be read too late), and a run
// that never reads its stack cells from the store.
void Translator::loop(int32_t kind, int16_t target) {
    // Where the run has flushed or read its stack cells, each round writes
    // them (SENSE 1).
    bool rounds = target == run_.start && depth_ == 0;
    bool written = !settled_;
    if (kind == sc::FOR) {
        for (int32_t o = depth_ + 1; o <= depth_ + 8; ++o) {
            rounds = rounds && at(o).value < 0;
            touch(o);
        }
    }
    if (!rounds) return plain(kind == sc::FOR ? PLAIN_FOR : PLAIN_UJP, target, 0);
    for (int32_t o : dirty_) {
        int32_t i = at(o).value;
        if (i < 0 || written) continue;
        const Value& v = values_[static_cast<size_t>(i)];
        if (v.kind == Kind::VAR || (v.kind == Kind::SUM && v.terms > 0)) compute(i);
    }
    int32_t final = snapshot();
    Step& st = emit(kind == sc::FOR ? LOOPFOR : LOOPJUMP);
    st.x0 = target;
    st.exit = final;
    st.sense = written ? 1 : 0;
    forget();
}

void Translator::translate(int32_t p) {
    run_.start = p;
    reach_ = p;
    run_.plain = path(p) == p;
    while (!sides_.empty()) {
        Side sd = std::move(sides_.back());
        sides_.pop_back();
        depth_ = sd.depth;
        settled_ = sd.settled;
        values_ = std::move(sd.values);
        dirty_ = std::move(sd.dirty);
        std::copy(sd.held.begin(), sd.held.end(), held_);
        run_.steps[static_cast<size_t>(sd.step)].jump = static_cast<int32_t>(run_.steps.size());
        path(sd.target);
    }
    run_.end = reach_;
    if (!run_.used[0]) {
        run_.first[0] = 1;  // no cells: a store through an address never meets them
        run_.last[0] = 0;
    }
    bool up = run_.bases == 2 && run_.level[1] == 1;
    run_.kinds = run_.bases == 1 ? Run::Bases::OWN
                 : up            ? (run_.used[1] ? Run::Bases::UPUSED : Run::Bases::UP)
                                 : Run::Bases::ANY;
}

// The taken side of the jump of STEP to TARGET, translated later.
void Translator::side(int32_t target, int32_t step) {
    if (target <= pc_ || target >= end_ || target - run_.start >= MOSTCELLS) return;
    joins_.push_back({target, step, depth_, paths_});
    if (sides_.size() >= 8 || budget_ < MOSTINSTRUCTIONS / 4) return;
    sides_.push_back({target, step, depth_, settled_, values_, dirty_, std::vector<Held>(held_, held_ + SPAN)});
}

// At Q: the jumps of this path to Q with its SP meet it here, and their
// sides are not needed.
void Translator::meet(int32_t q) {
    bool any = false;
    for (const Join& j : joins_) any = any || (j.target == q && j.path == paths_ && j.depth == depth_);
    if (!any) return;
    flush_all();
    int32_t here = static_cast<int32_t>(run_.steps.size());
    for (const Join& j : joins_) {
        if (j.target != q || j.path != paths_ || j.depth != depth_) continue;
        Step& st = run_.steps[static_cast<size_t>(j.step)];
        st.jump = here;
        st.joins = true;
        sides_.erase(std::remove_if(sides_.begin(), sides_.end(), [&](const Side& sd) { return sd.step == j.step; }),
                     sides_.end());
    }
}

// One path of the run from P on; answers where it stopped.
int32_t Translator::path(int32_t p) {
    int32_t q = p;
    bool ended = false;
    ++paths_;
    for (; budget_ > 0 && !ended; --budget_) {
        int32_t cells = cells_at(q, end_);
        if (cells == 0 || q + cells - p > MOSTCELLS || slots_ + 16 > MOSTSLOTS) break;
        int32_t kind = 0;
        int16_t x[2];
        decode_at(q, kind, x);
        pc_ = q;
        meet(q);
        int32_t before = depth_;
        size_t steps = run_.steps.size();
        bool taken = true;
        int32_t follow = -1;
        int32_t group = kind >= OUTERFRAME && kind < NOGROUP ? kind - OUTERFRAME
                        : kind >= OWNFRAME && kind < OUTERFRAME ? kind - OWNFRAME
                                                                : -1;
        int32_t level = kind >= OUTERFRAME && kind < NOGROUP ? x[1] : 0;
        bool based = group == sc::group_of(sc::LDA) || group == sc::group_of(sc::LDAS) || group == sc::group_of(sc::LOD1) ||
                     group == sc::group_of(sc::MST0) || group == sc::group_of(sc::MSTN) ||
                     group == sc::group_of(sc::LOD2);
        int32_t k = based ? base_of(level) : 0;
        int32_t step = STEPOF.of[kind];
        auto constant = [&](int32_t high, int32_t low) {
            Value v;
            v.kind = Kind::CONST;
            v.high = static_cast<int16_t>(high);
            v.low = static_cast<int16_t>(low);
            push(add(v));
        };
        auto frame_address = [&](int32_t w) {
            Value v;
            v.kind = Kind::SUM;
            v.K = cut16(-w);
            v.kb = k;
            v.cb = 1;
            push(add(v));
        };
        auto variable = [&](int32_t d, int32_t c) {
            Value v;
            v.kind = Kind::VAR;
            v.k = k;
            v.d = d;
            v.cells = c;
            note_cells(k, d, c);
            push(add(v));
        };
        if (k < 0) {
            taken = false;  // too many bases: the run ends before it
        } else if (group == sc::group_of(sc::LDCIS)) {
            constant(0, x[1]);
        } else if (group == sc::group_of(sc::LDA) || group == sc::group_of(sc::LDAS)) {
            frame_address(x[0]);
        } else if (group == sc::group_of(sc::MST0) || group == sc::group_of(sc::MSTN)) {
            mark(k, group == sc::group_of(sc::MSTN) ? x[0] : 0);
        } else if (group == sc::group_of(sc::LOD1)) {
            variable(x[0], 1);
        } else if (group == sc::group_of(sc::LOD2)) {
            variable(x[0], 2);
        } else if ((group == sc::group_of(sc::STR1) || group == sc::group_of(sc::STR2)) && level == 0) {
            int32_t c = group == sc::group_of(sc::STR1) ? 1 : 2;
            if (!store_frame(0, x[0], c)) plain(c == 1 ? PLAIN_STR1_0 : PLAIN_STR2_0, x[0], x[1]);
        } else if (group >= 0) {
            plain(step, x[0], x[1]);
        } else {
            switch (kind) {
            case sc::LDC: constant(x[0], x[1]); break;
            case sc::LNC: constant(cut16(-x[0]), cut16(-x[1])); break;
            case sc::NGI: {
                // Of a constant: both cells negated, known.
                int32_t v = top(0);
                if (!values_[static_cast<size_t>(v)].constant()) {
                    plain(PLAIN_NGI, x[0], x[1]);
                    break;
                }
                uint32_t c = values_[static_cast<size_t>(v)].constant_cells();
                pop(1);
                constant(cut16(-high_cell(c)), cut16(-low_cell(c)));
                break;
            }
            case sc::ADI:
            case sc::SBI:
            case sc::MPI:
                if (!binary(kind)) divide(kind);
                break;
            case sc::DVI:
            case sc::MOD: divide(kind); break;
            case sc::INC:
            case sc::DEC:
            case sc::INC1:
            case sc::DEC1: {
                Value s;
                as_sum(top(0), s);
                s.K = cut16(s.K + (kind == sc::INC ? x[0] : kind == sc::DEC ? -x[0] : kind == sc::INC1 ? 1 : -1));
                pop(1);
                push(add(s));
                break;
            }
            case sc::LEQ2:
            case sc::LES2: compare(kind); break;
            case sc::EQU2: equal(); break;
            case sc::AND:
            case sc::IOR:
            case sc::NOT:
                if (!boolean(kind)) plain(kind == sc::AND ? PLAIN_AND : kind == sc::IOR ? PLAIN_IOR : PLAIN_NOT, 0, 0);
                break;
            case sc::FJP: jump_if_false(x[0]); break;
            case sc::IND1: fetch(1); break;
            case sc::IND2: fetch(2); break;
            case sc::STO1: store_indirect(1); break;
            case sc::ST02: store_indirect(2); break;
            case sc::UJP:
                // A jump forward within reach: the run goes on there.
                if (x[0] > q && x[0] < end_ && x[0] - p < MOSTCELLS) {
                    follow = x[0];
                    break;
                }
                loop(kind, x[0]);
                break;
            case sc::FOR: loop(kind, x[0]); break;
            case sc::CUP1:
            case sc::RETP: {
                int32_t final = snapshot();
                Step& st = emit(kind == sc::CUP1 ? CALL : RETURN);
                st.x0 = x[0];
                st.exit = final;
                forget();
                break;
            }
            case sc::ENT:
                if (x[0] < 0 || depth_ - x[0] < -REACH) taken = false;
                else depth_ -= x[0];
                break;
            default:
                if (step < 0) {
                    taken = false;
                } else {
                    plain(step, x[0], x[1]);
                }
            }
        }
        if (!taken) {
            // Nothing of it was translated: the run ends before it.
            run_.steps.resize(steps);
            depth_ = before;
            break;
        }
        run_.lowest = std::min(run_.lowest, depth_);
        run_.highest = std::max(run_.highest, depth_);
        q += cells;
        reach_ = std::max(reach_, q);
        if (follow >= 0) q = follow;
        if (run_.steps.size() > steps && run_.steps.back().kind < PLAINSTEPS) {
            run_.steps.back().resume = q;
            run_.steps.back().resumedepth = depth_;
        }
        if (depth_ < -REACH || depth_ > REACH) {
            ended = true;
        }
        bool stepped = run_.steps.size() > steps;
        if (stepped && run_.steps.back().kind < PLAINSTEPS) {
            Ends ends = PLAINROWS[run_.steps.back().kind].ends;
            if (ends == Ends::JUMPS || ends == Ends::LOOPS) return q;
        }
        if (stepped &&
            (run_.steps.back().kind == GOTO || run_.steps.back().kind == LOOPFOR || run_.steps.back().kind == LOOPJUMP ||
             run_.steps.back().kind == CALL || run_.steps.back().kind == RETURN))
            return q;
    }
    flush_all();
    Step& e = emit(RUNEND);
    e.pc = q;
    return q;
}

// ---- the steps ---------------------------------------------------------------

// What a run's steps work on: the slots, the frame bases, and the stack
// cells from S0 (T0).
struct Frame {
    int32_t w[MOSTSLOTS];
    uint32_t p[MOSTSLOTS];
    int32_t base[MOSTBASES];
};

template <W M>
QUORIX_INLINE int32_t word_in(const Frame& f, int32_t a, int32_t k, int32_t c) {
    if constexpr (M == W::SLOT) return f.w[a];
    if constexpr (M == W::VAR) return join(cells_from(&cell(f.base[k] - a)));
    if constexpr (M == W::CONST) return c;
}
template <C M>
QUORIX_INLINE uint32_t cells_in(const Frame& f, int32_t a, int32_t k, uint32_t c) {
    if constexpr (M == C::WORD) return halves(f.w[a]);
    if constexpr (M == C::PAIR) return f.p[a];
    if constexpr (M == C::VAR) return cells_from(&cell(f.base[k] - a));
    if constexpr (M == C::CONST) return c;
}

// A sum: K + CB * base KB + its terms, cut to 16 bits.
template <A S>
QUORIX_HANDLER int32_t sum_of(const Step& st, const Frame& f) {
    if constexpr (S == A::NONE || S == A::S || S == A::V) {
        if (QUORIX_UNLIKELY(st.raw)) {
            if constexpr (S == A::NONE) return st.K;
            if constexpr (S == A::S) return f.w[st.a1];
            if constexpr (S == A::V) return word_in<W::VAR>(f, st.a1, st.k1, 0);
        }
    }
    uint32_t v = static_cast<uint32_t>(st.K) + static_cast<uint32_t>(st.cb) * static_cast<uint32_t>(f.base[st.kb]);
    if constexpr (S == A::S || S == A::SS || S == A::SV)
        v += static_cast<uint32_t>(st.m1) * static_cast<uint32_t>(f.w[st.a1]);
    if constexpr (S == A::V || S == A::VV)
        v += static_cast<uint32_t>(st.m1) * static_cast<uint32_t>(word_in<W::VAR>(f, st.a1, st.k1, 0));
    if constexpr (S == A::SS) v += static_cast<uint32_t>(st.m2) * static_cast<uint32_t>(f.w[st.a2]);
    if constexpr (S == A::SV || S == A::VV)
        v += static_cast<uint32_t>(st.m2) * static_cast<uint32_t>(word_in<W::VAR>(f, st.a2, st.k2, 0));
    return cut16(static_cast<int32_t>(v));
}

template <int32_t OP, W S, W T>
QUORIX_HANDLER int32_t binary_of(const Step& st, const Frame& f) {
    int32_t s = word_in<S>(f, st.sa, st.sk, st.sc), t = word_in<T>(f, st.ta, st.tk, st.tc);
    if constexpr (OP == sc::ADI) return cut16(s + t);
    if constexpr (OP == sc::SBI) return cut16(s - t);
    if constexpr (OP == sc::MPI) return multiply16(s, t);
    if constexpr (OP == sc::DVI || OP == sc::MOD) {
        int32_t q = T == W::CONST && st.magic != 0 ? quotient_by(s, st.magic, st.shift) : s / t;
        return cut16(OP == sc::DVI ? q : s - q * t);
    }
    if constexpr (OP == sc::LEQ2) return truth(s <= t);
    if constexpr (OP == sc::LES2) return truth(s < t);
}

// The lowest and highest cell of the store a run may not load from or
// store to through an address: its stack cells, and the links it walked.
struct Guard {
    int32_t slotlow, slothigh, chainlow, chainhigh;
    // The links walked beyond the own frame's.
    int32_t outerlow, outerhigh;
    // The own frame's cells the run reads or writes.
    int32_t varlow, varhigh;
    QUORIX_INLINE bool meets(int32_t a, int32_t cells) const {
        return (a + cells - 1 >= slotlow && a <= slothigh) || (a + cells - 1 >= chainlow && a <= chainhigh);
    }
};

template <A S, int32_t CELLS>
QUORIX_HANDLER bool load(const Step& st, Frame& f, const Guard& g) {
    int32_t a = sum_of<S>(st, f);
    if (QUORIX_UNLIKELY(static_cast<uint32_t>(a) > static_cast<uint32_t>(MAXSTORE + 1 - CELLS) ||
                        (a + CELLS - 1 >= g.slotlow && a <= g.slothigh)))
        return false;
    if constexpr (CELLS == 2) {
        uint32_t c = cells_from(&cell(a));
        f.p[st.r] = c;
        f.w[st.r] = join(c);
    } else {
        int32_t c = cell(a);
        f.p[st.r] = pack(0, c);
        f.w[st.r] = c;
    }
    return true;
}

template <A S, int32_t CELLS, C V>
QUORIX_HANDLER bool put(const Step& st, Frame& f, const Guard& g) {
    int32_t a = sum_of<S>(st, f);
    if (QUORIX_UNLIKELY(static_cast<uint32_t>(a) > static_cast<uint32_t>(MAXSTORE + 1 - CELLS) ||
                        a < M.code_guard || g.meets(a, CELLS) || (a + CELLS - 1 >= g.varlow && a <= g.varhigh)))
        return false;
    uint32_t v = cells_in<V>(f, st.ta, st.tk, st.tcells);
    int16_t* c = &cell(a);
    c[0] = low_cell(v);
    if constexpr (CELLS == 2) c[1] = high_cell(v);
    f.w[st.r] = a;
    return true;
}

template <int32_t CELLS, C V>
QUORIX_HANDLER void set(const Step& st, Frame& f) {
    uint32_t v = cells_in<V>(f, st.ta, st.tk, st.tcells);
    int16_t* c = &cell(f.base[0] - st.store);
    c[0] = low_cell(v);
    if constexpr (CELLS == 2) c[1] = high_cell(v);
}

// A value of a flush that is computed as it is written.
QUORIX_COLD_PATH uint32_t lazy_cells(const Value& v, const Frame& f) {
    if (v.kind == Kind::VAR) {
        const int16_t* c = &cell(f.base[v.k] - v.d);
        return v.cells == 2 ? cells_from(c) : pack(0, c[0]);
    }
    if (v.kind == Kind::SLOT) return v.pair ? f.p[v.slot] : halves(f.w[v.slot]);
    if (v.kind == Kind::CONST || v.constant()) return v.constant_cells();
    uint32_t s = static_cast<uint32_t>(v.K) + static_cast<uint32_t>(v.cb) * static_cast<uint32_t>(f.base[v.kb]);
    for (int32_t i = 0; i < v.terms; ++i) {
        const Term& t = v.t[i];
        int32_t x = t.var ? join(cells_from(&cell(f.base[t.k] - t.a))) : f.w[t.a];
        s += static_cast<uint32_t>(t.m) * static_cast<uint32_t>(x);
    }
    return halves(cut16(static_cast<int32_t>(s)));
}

QUORIX_INLINE int32_t cut_sum(int32_t k, int32_t m, int32_t x) {
    return cut16(static_cast<int32_t>(static_cast<uint32_t>(k) + static_cast<uint32_t>(m) * static_cast<uint32_t>(x)));
}
QUORIX_HANDLER void write_back(const Flush& fl, const Frame& f, int16_t* t0) {
    const Flush::Entry* e = fl.entries.data();
    uint32_t kinds = fl.kinds;
    size_t i = 0;
    if (kinds & (1u << Flush::WORD))
        for (; i < fl.ends[Flush::WORD]; ++i) put_cells(t0 + e[i].offset, halves(f.w[e[i].a]));
    if (kinds & (1u << Flush::PAIR))
        for (i = fl.ends[Flush::WORD]; i < fl.ends[Flush::PAIR]; ++i) put_cells(t0 + e[i].offset, f.p[e[i].a]);
    if (kinds & (1u << Flush::CONSTANT))
        for (i = fl.ends[Flush::PAIR]; i < fl.ends[Flush::CONSTANT]; ++i) put_cells(t0 + e[i].offset, e[i].cells);
    if (QUORIX_UNLIKELY(kinds >> Flush::ADDRESS)) {
        for (i = fl.ends[Flush::CONSTANT]; i < fl.ends[Flush::ADDRESS]; ++i)
            put_cells(t0 + e[i].offset, halves(cut_sum(e[i].a, e[i].c, f.base[e[i].b])));
        for (; i < fl.ends[Flush::VARIABLE]; ++i)
            put_cells(t0 + e[i].offset, cells_from(&cell(f.base[e[i].b] - e[i].a)));
        for (; i < fl.ends[Flush::SLOTSUM]; ++i)
            put_cells(t0 + e[i].offset, halves(cut_sum(e[i].c, static_cast<int32_t>(e[i].cells), f.w[e[i].a])));
        for (; i < fl.ends[Flush::VARIABLESUM]; ++i)
            put_cells(t0 + e[i].offset, halves(cut_sum(e[i].c, static_cast<int32_t>(e[i].cells),
                                                       join(cells_from(&cell(f.base[e[i].b] - e[i].a))))));
        for (const Flush::Lazy& l : fl.lazies) {
            uint32_t v = lazy_cells(l.v, f);
            if (l.half < 0)
                put_cells(t0 + l.offset, v);
            else
                t0[l.offset] = l.half == 0 ? low_cell(v) : high_cell(v);
        }
    }
}

// The bases of the run's levels: false when a link lies outside the
// store.  CHAIN: the lowest and highest cell of the links walked.
QUORIX_HANDLER bool walk(const Run& run, Frame& f, int32_t mp, Guard& g) {
    f.base[0] = mp + 1;
    g.outerlow = INT32_MAX;
    g.outerhigh = INT32_MIN;
    if (run.kinds == Run::Bases::OWN) {
        g.chainlow = INT32_MAX;
        g.chainhigh = INT32_MIN;
        return true;
    }
    if (run.kinds != Run::Bases::ANY) {
        // One level up: the own frame's static link.
        if (static_cast<uint32_t>(mp - 1) > static_cast<uint32_t>(MAXSTORE - 1)) return false;
        g.chainlow = mp - 1;
        g.chainhigh = mp;
        f.base[1] = cell(mp - 1) + cell(mp) * 256 + 1;
        return true;
    }
    g.chainlow = INT32_MAX;
    g.chainhigh = INT32_MIN;
    for (int32_t k = 1; k < run.bases; ++k) {
        int32_t a = mp;
        for (int32_t l = run.level[k]; l > 0; --l) {
            if (static_cast<uint32_t>(a - 1) > static_cast<uint32_t>(MAXSTORE - 1)) return false;
            g.chainlow = std::min(g.chainlow, a - 1);
            g.chainhigh = std::max(g.chainhigh, a);
            if (a != mp) {
                g.outerlow = std::min(g.outerlow, a - 1);
                g.outerhigh = std::max(g.outerhigh, a);
            }
            a = cell(a - 1) + cell(a) * 256;
        }
        f.base[k] = a + 1;
    }
    return true;
}

// The frames' cells the run reads and writes: in the store, above the code
// and the stack cells, apart from each other and from the links walked
// (own-frame stores never reach a link: they keep off its displacements).
QUORIX_HANDLER bool frames_fit(const Run& run, const Frame& f, int32_t above, int32_t s0top, const Guard& g) {
    int32_t floor = std::max(above, s0top + 1);
    bool own = !run.used[0] || (f.base[0] + run.first[0] >= floor && f.base[0] + run.last[0] <= MAXSTORE);
    if (run.kinds == Run::Bases::OWN) return own;
    // The links walked lie above the run's stack cells, which a mark or a
    // push would otherwise change under the bases.
    if (g.chainlow <= s0top || g.chainlow <= s0top - run.high + run.plainhigh) return false;
    // One level up, the links walked are the own frame's, which its own
    // variables may read.
    if (run.kinds == Run::Bases::UP) return own;
    if (run.kinds == Run::Bases::UPUSED) {
        int32_t first = f.base[1] + run.first[1], last = f.base[1] + run.last[1];
        return own && first >= floor && last <= MAXSTORE && (last < g.chainlow || first > g.chainhigh) &&
               (!run.used[0] || last < f.base[0] + run.first[0] || first > f.base[0] + run.last[0]);
    }
    for (int32_t k = 0; k < run.bases; ++k) {
        if (!run.used[k]) continue;
        int32_t first = f.base[k] + run.first[k], last = f.base[k] + run.last[k];
        if (first < floor || last > MAXSTORE) return false;
        // The own frame's links may be read: its stores keep off them.
        if (k == 0 ? last >= g.outerlow && first <= g.outerhigh : last >= g.chainlow && first <= g.chainhigh)
            return false;
        for (int32_t j = 0; j < k; ++j) {
            if (!run.used[j]) continue;
            if (last >= f.base[j] + run.first[j] && first <= f.base[j] + run.last[j]) return false;
        }
    }
    return g.chainlow == INT32_MAX || g.chainlow >= f.base[0] - LINKCELLS;
}

// FOR round again, on its four words at WORDS: a started loop on a word
// variable that no step of the run holds, stored as FOR itself stores it.
// False: FOR itself decides.
QUORIX_INLINE bool for_round(const int16_t* words, const Guard& g) {
    int32_t mode = words[0];
    if ((mode | sc::FORDOWNTO) != (sc::FORWORDVARIABLE | sc::FORDOWNTO) || words[1] == 0) return false;
    int32_t a = words[7] * 256 + words[6];
    if (static_cast<uint32_t>(a) > static_cast<uint32_t>(MAXSTORE - 1) || a < M.code_guard || g.meets(a, 2))
        return false;
    int32_t current = cut16(join(cells_from(&cell(a))));
    if (current == words[3] * 256 + words[2]) return false;
    put_cells(&cell(a), halves(cut16(mode == sc::FORWORDVARIABLE ? current + 1 : current - 1)));
    return true;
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

namespace {

Run* translate_run(int32_t p, int32_t end, const void* const* labels) {
    auto kept = std::make_unique<Run>();
    Run& run = *kept;
    Translator(run, end).translate(p);
    RUNS.retired.clear();
    for (Step& s : run.steps) s.handler = labels[s.kind];
    RUNS.at[static_cast<size_t>(p)] = std::move(kept);
    return &run;
}

// Why the run cannot start here: counted, and the retired runs freed, as
// no step runs now.
QUORIX_COLD_PATH void leave(const Run& run, int32_t s0, int32_t floor, Fallback why) {
    if (why == STACK)
        why = run.plain ? PLAIN
              : s0 + run.lowest < floor || s0 + run.highest > INT16_MAX ? STACK
                                                                        : CELLS;
    QUORIX_COUNT(fallbacks, why);
    (void)why;
    RUNS.retired.clear();
}

}  // namespace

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

// A loop goes round again within the run, unless the run is watched at
// every entry.
#ifdef QUORIX_TRACE_DISPATCH
#define QUORIX_AGAIN_ALLOWED (!M.before_entry)
#else
#define QUORIX_AGAIN_ALLOWED true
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
#define QUORIX_BINARY_LABEL(op, s, t, store) &&BINARY_##op##_##s##_##t##_##store,
        QUORIX_BINARIES(QUORIX_BINARY_LABEL)
#undef QUORIX_BINARY_LABEL
#define QUORIX_COMPARE_LABEL(op, s, t, store) &&COMPARE_##op##_##s##_##t,
        QUORIX_COMPARES(QUORIX_COMPARE_LABEL)
#undef QUORIX_COMPARE_LABEL
#define QUORIX_EQUAL_LABEL(s, t) &&EQUAL_##s##_##t,
        QUORIX_CELL_OPERANDS(QUORIX_EQUAL_LABEL)
#undef QUORIX_EQUAL_LABEL
#define QUORIX_EQUALJUMP_LABEL(s, t) &&EQUALJUMP_##s##_##t,
        QUORIX_CELL_OPERANDS(QUORIX_EQUALJUMP_LABEL)
#undef QUORIX_EQUALJUMP_LABEL
#define QUORIX_BOOLEAN_LABEL(op, s, t) &&BOOLEAN_##op##_##s##_##t,
        QUORIX_BOOLEANS(QUORIX_BOOLEAN_LABEL)
#undef QUORIX_BOOLEAN_LABEL
#define QUORIX_TEST_LABEL(s) &&TEST_##s,
        QUORIX_TESTS(QUORIX_TEST_LABEL)
#undef QUORIX_TEST_LABEL
#define QUORIX_LOAD_LABEL(a, cells) &&LOAD_##a##_##cells,
        QUORIX_LOADS(QUORIX_LOAD_LABEL)
#undef QUORIX_LOAD_LABEL
#define QUORIX_PUT_LABEL(a, cells, v) &&PUT_##a##_##cells##_##v,
        QUORIX_PUTS(QUORIX_PUT_LABEL)
#undef QUORIX_PUT_LABEL
#define QUORIX_SUM_LABEL(a, store) &&SUM_##a##_##store,
        QUORIX_SUMS(QUORIX_SUM_LABEL)
#undef QUORIX_SUM_LABEL
#define QUORIX_SET_LABEL(cells, v) &&SET_##cells##_##v,
        QUORIX_SETS(QUORIX_SET_LABEL)
#undef QUORIX_SET_LABEL
        &&FETCH_1, &&FETCH_2, &&PICK, &&LOOPFOR, &&LOOPJUMP, &&RUNEND, &&MARK, &&CALL, &&RETURN, &&FLUSH, &&GOTO, &&RUNEND,
    };
    const std::unique_ptr<Run>* const table = RUNS.at.data();
    const Step* st = nullptr;
    Run* running = nullptr;
    int16_t* t0 = nullptr;
    int32_t s0 = 0;
    uint64_t drops = 0;
    Frame f;
    Guard g{};
    // A loop's rounds went on without writing the run's stack cells: they
    // are those of the flush PENDING.
    const Flush* pending = nullptr;
    int32_t leaving = 0;  // the exit being taken

// Into the run at PC.  Each way from one run to the next has its own copy
// of the common case (a run translated before, whose start test passes),
// so that each has its own jump to the run's first step.
#define QUORIX_INTO_RUN                                                                                   \
    do {                                                                                                  \
        pending = nullptr;                                                                                \
        /* The stack test of the instruction before: the plain cycle fails it. */                      \
        if (QUORIX_UNLIKELY(static_cast<uint32_t>(r.pc) >= static_cast<uint32_t>(end) || r.sp < floor)) \
            return r;                                                                                     \
        QUORIX_TRACE_ENTRY();                                                                             \
        running = table[r.pc].get();                                                                      \
        s0 = r.sp;                                                                                        \
        if (QUORIX_UNLIKELY(!running || running->floor != floor ||                                       \
                            static_cast<uint32_t>(s0) - static_cast<uint32_t>(running->s0min) > running->s0span || \
                            !walk(*running, f, r.mp, g) || !frames_fit(*running, f, end, s0 + running->high, g))) \
            goto into_slowly;                                                                             \
        t0 = M.STORE.data() + s0;                                                                         \
        g.slotlow = s0 + running->low;                                                                    \
        g.varlow = f.base[0] + running->first[0];                                                         \
        g.varhigh = f.base[0] + running->last[0];                                                         \
        g.slothigh = s0 + running->high;                                                                  \
        drops = RUNS.drops;                                                                               \
        st = running->steps.data();                                                                       \
        QUORIX_TO_STEP;                                                                                   \
    } while (0)
#ifdef QUORIX_OUTLINE_HANDLERS
#define QUORIX_NEXT_RUN goto next_run
#else
#define QUORIX_NEXT_RUN QUORIX_INTO_RUN
#endif

next_run:
    QUORIX_INTO_RUN;
// The run is still to be translated, or its start test to be prepared or
// failed.
into_slowly: {
    Run* run = running;
    if (!run) run = translate_run(r.pc, end, LABELS);
    if (run->floor != floor) run->prepare(floor);
    if (static_cast<uint32_t>(s0) - static_cast<uint32_t>(run->s0min) > run->s0span) {
        leave(*run, s0, floor, STACK);
        return r;
    }
    if (!walk(*run, f, r.mp, g)) {
        leave(*run, s0, floor, CHAIN);
        return r;
    }
    if (!frames_fit(*run, f, end, s0 + run->high, g)) {
        leave(*run, s0, floor, FRAME);
        return r;
    }
    // Within the store now: S0 lies between FLOOR and the store's end,
    // and so do the cells the steps touch.
    t0 = M.STORE.data() + s0;
    g.slotlow = s0 + run->low;
    g.varlow = f.base[0] + run->first[0];
    g.varhigh = f.base[0] + run->last[0];
    g.slothigh = s0 + run->high;
    drops = RUNS.drops;
    running = run;
    st = run->steps.data();
    QUORIX_TO_STEP;
}

// Leaves the run by its exit E: the cells it holds written.
#define QUORIX_LEAVE(e) \
    do {                \
        leaving = (e);  \
        goto leave_run; \
    } while (0)

// A test's jump: on along its taken side, or out of the run.
#define QUORIX_JUMP                                          \
    do {                                                     \
        if (st->jump != 0) {                                 \
            if (QUORIX_UNLIKELY(st->joins)) goto join_path;  \
            st = running->steps.data() + st->jump;           \
            QUORIX_TO_STEP;                                  \
        }                                                    \
        QUORIX_LEAVE(st->exit);                              \
    } while (0)

#define X0 st->x0
#define X1 st->x1
#define QUORIX_ENDS_GOES \
    ++st;                \
    QUORIX_TO_STEP;
// A plain step that stored may have written among the code or a link the
// run's bases were reached by: the run is left after it.
#define QUORIX_ENDS_STORES                                                   \
    if (QUORIX_UNLIKELY(RUNS.drops != drops || running->bases > 1)) {        \
        QUORIX_COUNT(fallbacks, CODE);                                       \
        r.pc = st->resume;                                                   \
        r.sp = s0 + st->resumedepth;                                         \
        goto next_run;                                                       \
    }                                                                        \
    ++st;                                                                    \
    QUORIX_TO_STEP;
#define QUORIX_ENDS_JUMPS QUORIX_NEXT_RUN;
#define QUORIX_ENDS_LOOPS QUORIX_NEXT_RUN;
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

#define QUORIX_NEXT \
    ++st;           \
    QUORIX_TO_STEP;

#define QUORIX_BINARY_HANDLER(op, s, t, kept)                                                     \
    BINARY_##op##_##s##_##t##_##kept : {                                                           \
        QUORIX_COUNT(steps, BINARY_##op##_##s##_##t##_##kept);                                    \
        if constexpr ((sc::op == sc::DVI || sc::op == sc::MOD) && W::t != W::CONST)                  \
            if (QUORIX_UNLIKELY(word_in<W::t>(f, st->ta, st->tk, st->tc) == 0)) QUORIX_LEAVE(st->exit); \
        int32_t v = binary_of<sc::op, W::s, W::t>(*st, f);                                         \
        f.w[st->r] = v;                                                                            \
        if constexpr (kept) put_cells(&cell(f.base[0] - st->store), halves(v));                   \
        QUORIX_NEXT                                                                                \
    }
    QUORIX_BINARIES(QUORIX_BINARY_HANDLER)
#undef QUORIX_BINARY_HANDLER

#define QUORIX_COMPARE_HANDLER(op, s, t, store)                  \
    COMPARE_##op##_##s##_##t : {                                 \
        QUORIX_COUNT(steps, COMPARE_##op##_##s##_##t);           \
        int32_t v = binary_of<sc::op, W::s, W::t>(*st, f);       \
        f.w[st->r] = v;                                          \
        if (v == st->sense) QUORIX_JUMP;                         \
        QUORIX_NEXT                                              \
    }
    QUORIX_COMPARES(QUORIX_COMPARE_HANDLER)
#undef QUORIX_COMPARE_HANDLER

#define QUORIX_EQUAL_HANDLER(s, t)                                                                   \
    EQUAL_##s##_##t : {                                                                               \
        QUORIX_COUNT(steps, EQUAL_##s##_##t);                                                        \
        f.w[st->r] = truth(cells_in<C::s>(f, st->sa, st->sk, st->scells) ==                           \
                           cells_in<C::t>(f, st->ta, st->tk, st->tcells));                            \
        QUORIX_NEXT                                                                                  \
    }                                                                                                \
    EQUALJUMP_##s##_##t : {                                                                           \
        QUORIX_COUNT(steps, EQUALJUMP_##s##_##t);                                                    \
        int32_t v = truth(cells_in<C::s>(f, st->sa, st->sk, st->scells) ==                            \
                          cells_in<C::t>(f, st->ta, st->tk, st->tcells));                             \
        f.w[st->r] = v;                                                                              \
        if (v == st->sense) QUORIX_JUMP;                                                             \
        QUORIX_NEXT                                                                                  \
    }
    QUORIX_CELL_OPERANDS(QUORIX_EQUAL_HANDLER)
#undef QUORIX_EQUAL_HANDLER

// Only a low cell of 1 is true; the result keeps S's high cell.
#define QUORIX_BOOLEAN_HANDLER(op, s, t)                                                    \
    BOOLEAN_##op##_##s##_##t : {                                                            \
        QUORIX_COUNT(steps, BOOLEAN_##op##_##s##_##t);                                      \
        uint32_t a = cells_in<C::s>(f, st->sa, 0, 0), b = cells_in<C::t>(f, st->ta, 0, 0);   \
        int32_t v = sc::op == sc::AND   ? truth(low_cell(a) == 1 && low_cell(b) == 1)         \
                    : sc::op == sc::IOR ? truth(low_cell(a) == 1 || low_cell(b) == 1)         \
                                        : truth(low_cell(a) == 0);                           \
        f.p[st->r] = pack(high_cell(a), v);                                                 \
        f.w[st->r] = high_cell(a) * 256 + v;                                                \
        QUORIX_NEXT                                                                         \
    }
    QUORIX_BOOLEANS(QUORIX_BOOLEAN_HANDLER)
#undef QUORIX_BOOLEAN_HANDLER

// False is a low cell of 0.
#define QUORIX_TEST_HANDLER(s)                                                \
    TEST_##s : {                                                              \
        QUORIX_COUNT(steps, TEST_##s);                                        \
        int32_t v = low_cell(cells_in<C::s>(f, st->sa, 0, 0)) != 0;           \
        if (v == st->sense) QUORIX_JUMP;                                      \
        QUORIX_NEXT                                                           \
    }
    QUORIX_TESTS(QUORIX_TEST_HANDLER)
#undef QUORIX_TEST_HANDLER

#define QUORIX_LOAD_HANDLER(a, cells)                                        \
    LOAD_##a##_##cells:                                                      \
    QUORIX_COUNT(steps, LOAD_##a##_##cells);                                 \
    if (QUORIX_UNLIKELY(!(load<A::a, cells>(*st, f, g)))) QUORIX_LEAVE(st->exit); \
    QUORIX_NEXT
    QUORIX_LOADS(QUORIX_LOAD_HANDLER)
#undef QUORIX_LOAD_HANDLER

#define QUORIX_PUT_HANDLER(a, cells, v)                                              \
    PUT_##a##_##cells##_##v:                                                         \
    QUORIX_COUNT(steps, PUT_##a##_##cells##_##v);                                    \
    if (QUORIX_UNLIKELY(!(put<A::a, cells, C::v>(*st, f, g)))) QUORIX_LEAVE(st->exit); \
    QUORIX_NEXT
    QUORIX_PUTS(QUORIX_PUT_HANDLER)
#undef QUORIX_PUT_HANDLER

#define QUORIX_SUM_HANDLER(a, kept)                                                     \
    SUM_##a##_##kept : {                                                                \
        QUORIX_COUNT(steps, SUM_##a##_##kept);                                          \
        int32_t v = sum_of<A::a>(*st, f);                                                \
        f.w[st->r] = v;                                                                  \
        if constexpr (kept) put_cells(&cell(f.base[0] - st->store), halves(v));         \
        QUORIX_NEXT                                                                      \
    }
    QUORIX_SUMS(QUORIX_SUM_HANDLER)
#undef QUORIX_SUM_HANDLER

#define QUORIX_SET_HANDLER(cells, v)           \
    SET_##cells##_##v:                         \
    QUORIX_COUNT(steps, SET_##cells##_##v);    \
    set<cells, C::v>(*st, f);                  \
    QUORIX_NEXT
    QUORIX_SETS(QUORIX_SET_HANDLER)
#undef QUORIX_SET_HANDLER

FETCH_1 : {
    QUORIX_COUNT(steps, FETCH_1);
    int32_t c = cell(f.base[st->sk] - st->sa);
    f.p[st->r] = pack(0, c);
    f.w[st->r] = c;
    QUORIX_NEXT
}
FETCH_2 : {
    QUORIX_COUNT(steps, FETCH_2);
    uint32_t c = cells_from(&cell(f.base[st->sk] - st->sa));
    f.p[st->r] = c;
    f.w[st->r] = join(c);
    QUORIX_NEXT
}
PICK : {
    QUORIX_COUNT(steps, PICK);
    uint32_t c = cells_from(t0 + st->sa);
    f.p[st->r] = c;
    f.w[st->r] = join(c);
    QUORIX_NEXT
}
// Round again: a started loop on a word variable, stored as FOR itself
// stores it, but where no step of the run reads it.
LOOPFOR:
    QUORIX_COUNT(steps, LOOPFOR);
    if (QUORIX_AGAIN_ALLOWED && for_round(t0 + st->depth + 1, g)) {
        QUORIX_COUNT(steps, AGAIN);
        pending = &running->flushes[static_cast<size_t>(st->exit)];
        if (st->sense) {
            write_back(*pending, f, t0);
            pending = nullptr;
        }
        st = running->steps.data();
        QUORIX_TO_STEP;
    }
    if (pending) write_back(*pending, f, t0);
    write_back(running->flushes[static_cast<size_t>(st->exit)], f, t0);
    r.pc = st->pc;
    r.sp = s0 + st->depth;
    FOR(r, st->x0);
    QUORIX_NEXT_RUN;
LOOPJUMP:
    QUORIX_COUNT(steps, LOOPJUMP);
    if (QUORIX_AGAIN_ALLOWED) {
        QUORIX_COUNT(steps, AGAIN);
        pending = &running->flushes[static_cast<size_t>(st->exit)];
        if (st->sense) {
            write_back(*pending, f, t0);
            pending = nullptr;
        }
        st = running->steps.data();
        QUORIX_TO_STEP;
    }
    write_back(running->flushes[static_cast<size_t>(st->exit)], f, t0);
    r.pc = st->x0;
    r.sp = s0 + st->depth;
    QUORIX_NEXT_RUN;
MARK:
    QUORIX_COUNT(steps, MARK);
    r.ms = s0 + st->sa;
    QUORIX_NEXT
CALL:
    QUORIX_COUNT(steps, CALL);
    write_back(running->flushes[static_cast<size_t>(st->exit)], f, t0);
    r.pc = st->pc;
    r.sp = s0 + st->depth;
    CUP1(r, st->x0);
    QUORIX_NEXT_RUN;
RETURN:
    QUORIX_COUNT(steps, RETURN);
    write_back(running->flushes[static_cast<size_t>(st->exit)], f, t0);
    r.pc = st->pc;
    r.sp = s0 + st->depth;
    RETP(r);
    QUORIX_NEXT_RUN;
FLUSH:
    QUORIX_COUNT(steps, FLUSH);
    write_back(running->flushes[static_cast<size_t>(st->exit)], f, t0);
    QUORIX_NEXT
GOTO:
    QUORIX_COUNT(steps, GOTO);
    QUORIX_LEAVE(st->exit);
RUNEND:
    QUORIX_COUNT(steps, RUNEND);
    r.pc = st->pc;
    r.sp = s0 + st->depth;
    QUORIX_NEXT_RUN;
// A test's jump to where its path meets the one it jumped over: the cells
// it holds written.
join_path:
    if (pending) write_back(*pending, f, t0);
    pending = nullptr;
    write_back(running->flushes[static_cast<size_t>(running->exits[static_cast<size_t>(st->exit)].flush)], f, t0);
    st = running->steps.data() + st->jump;
    QUORIX_TO_STEP;
// Leaves the run by its exit LEAVING: the cells it holds written.
leave_run: {
    const Exit& x = running->exits[static_cast<size_t>(leaving)];
    if (pending) write_back(*pending, f, t0);
    pending = nullptr;
    write_back(running->flushes[static_cast<size_t>(x.flush)], f, t0);
    QUORIX_COUNT(fallbacks, x.why);
    r.pc = x.pc;
    r.sp = s0 + x.depth;
    if (x.loop != 0 && QUORIX_AGAIN_ALLOWED && (x.loop == 2 || for_round(t0 + 1, g))) {
        QUORIX_COUNT(steps, AGAIN);
        st = running->steps.data();
        QUORIX_TO_STEP;
    }
    if (x.why == JUMP) QUORIX_NEXT_RUN;
    return r;
}
#ifdef QUORIX_OUTLINE_HANDLERS
to_step:
    goto* st->handler;
#endif
#undef QUORIX_NEXT
#undef QUORIX_NEXT_RUN
#undef QUORIX_INTO_RUN
#undef QUORIX_JUMP
#undef QUORIX_LEAVE
#undef QUORIX_TO_STEP
#undef QUORIX_ENDS_GOES
#undef QUORIX_ENDS_STORES
#undef QUORIX_ENDS_JUMPS
#undef QUORIX_ENDS_LOOPS
#undef QUORIX_TRACE_ENTRY
}

}  // namespace quorix::interpreter::translate
