// The instruction handlers of the run loop, one per instruction.  They work
// on the registers that RUN keeps in locals and take their operands
// already decoded (run.cpp and translate.cpp decode them from the store);
// they are inline so that those registers stay in machine registers: only
// the run loop and its translated road run them.
//
// Every cell a handler touches is checked first with one unsigned
// comparison (need).  Words are read back uncut (high * 256 + low); results
// of arithmetic are cut to 16 bits before they are split into their cells.
#pragma once
#include <cstdint>

#include "compiler/stackcode.h"
#include "interpreter/machine.h"

#define QUORIX_UNLIKELY(x) __builtin_expect(!!(x), 0)
// Every handler is inlined into the run loop, so that no address of the
// loop's registers escapes and they stay in machine registers.
#define QUORIX_INLINE __attribute__((always_inline)) inline
// The handlers of whole instructions and of the translated road's folded
// steps.  In the sanitizer and fuzz builds (QUORIX_OUTLINE_HANDLERS, set by
// CMake) they stay out of line: the instrumented run loop with all of them
// inlined is one function too big for the compiler's analyses to finish in
// reasonable time.
#ifdef QUORIX_OUTLINE_HANDLERS
#define QUORIX_HANDLER __attribute__((noinline)) inline
#else
#define QUORIX_HANDLER QUORIX_INLINE
#endif

namespace quorix::interpreter {

// The registers while the loop runs.  Each holds a 16-bit value; int32_t
// only so that address arithmetic needs no casts.  While a handler runs, PC
// is the address of its opcode; the handler moves it on at its end.
struct Registers {
    int32_t pc, sp, mp, ms, hp;
};

// The run-time failures; each ends the run with one line and exit code 217.
// A range from FIRST on that does not lie in the store, for the instruction
// at AT.
[[noreturn]] void outside_store(int32_t first, int32_t at);
[[noreturn]] void outside_proctable(int32_t number, int32_t at);
[[noreturn]] void division_by_zero(int32_t at);
// An address as four hexadecimal digits on the console, high byte first.
void write_address(int32_t address);

// ---- cells and words ----------------------------------------------------

// The cells FIRST .. FIRST + N - 1 all lie in the store: one unsigned
// comparison.
template <int32_t N>
QUORIX_INLINE void need(const Registers& r, int32_t first) {
    static_assert(N >= 1 && N <= MAXSTORE + 1);
    if (QUORIX_UNLIKELY(static_cast<uint32_t>(first) > static_cast<uint32_t>(MAXSTORE + 1 - N)))
        outside_store(first, r.pc);
}
// The same for a count known only at run time; nothing when it is not
// positive.
QUORIX_INLINE void need_cells(const Registers& r, int32_t first, int32_t count) {
    if (count <= 0) return;
    if (QUORIX_UNLIKELY(count > MAXSTORE + 1 ||
                        static_cast<uint32_t>(first) > static_cast<uint32_t>(MAXSTORE + 1 - count)))
        outside_store(first, r.pc);
}

// Unchecked: only after need, so the address lies in the store and may be
// taken as unsigned.
QUORIX_INLINE int16_t& cell(int32_t a) { return M.STORE[static_cast<uint32_t>(a)]; }
// Through a pointer, so that the offset of the second cell goes into its
// load.
QUORIX_INLINE int32_t word_of(int32_t a) {
    const int16_t* c = &cell(a);
    return c[1] * 256 + c[0];
}
// High = v div 256 and low = v mod 256, both truncated toward zero.
QUORIX_INLINE int32_t high_part(int32_t v) { return (v + ((v >> 31) & 255)) >> 8; }
QUORIX_INLINE int32_t low_part(int32_t v) { return v - high_part(v) * 256; }
QUORIX_INLINE int16_t as_cell(int32_t v) { return static_cast<int16_t>(v); }
QUORIX_INLINE void set_word(int32_t a, int32_t v) {
    int16_t* c = &cell(a);
    c[0] = as_cell(low_part(v));
    c[1] = as_cell(high_part(v));
}
// The two cells at FROM copied to TO as they are: both are read before
// either is written (as LOD2 and IND2 read theirs).  Cell by cell, as
// every cell is written, so that each load finds its store in the store
// buffer.
QUORIX_INLINE void copy_pair(int32_t to, int32_t from) {
    const int16_t* f = &cell(from);
    int16_t* t = &cell(to);
    int16_t low = f[0], high = f[1];
    t[0] = low;
    t[1] = high;
}
// A code word: high byte first, used as a 16-bit number.
QUORIX_INLINE int32_t code_word(int32_t a) { return cut16(cell(a) * 256 + cell(a + 1)); }

// ---- the stack ------------------------------------------------------------

QUORIX_INLINE void push_cells(Registers& r, int32_t high, int32_t low) {
    need<2>(r, r.sp - 1);
    int16_t* c = &cell(r.sp - 1);
    c[0] = as_cell(low);
    c[1] = as_cell(high);
    r.sp -= 2;
}
QUORIX_INLINE void push(Registers& r, int32_t v) { push_cells(r, high_part(v), low_part(v)); }

// T (top) and S (the word below it), for the two-operand instructions.
struct Operands {
    int32_t s, t;
};
QUORIX_INLINE Operands operands(Registers& r) {
    need<4>(r, r.sp + 1);
    return {word_of(r.sp + 3), word_of(r.sp + 1)};
}
// S := X and pop T.
QUORIX_INLINE void replace_s(Registers& r, int32_t x) {
    set_word(r.sp + 3, x);
    r.sp += 2;
}
QUORIX_INLINE int32_t truth(bool c) { return c ? 1 : 0; }

// ---- level instructions: b is the frame base BASE(f) ----------------------

// The static chain on the loop's registers: BASE(levels).
QUORIX_INLINE int32_t base(Registers& r, int32_t levels) {
    int32_t a = r.mp;
    for (; levels > 0; --levels) {
        need<2>(r, a - 1);
        a = cell(a - 1) + cell(a) * 256;
    }
    return a + 1;
}

// F is -15..15: its high cell is 0.
QUORIX_HANDLER void LDCIS(Registers& r, int32_t f) { push_cells(r, 0, f); }
QUORIX_HANDLER void LDAS(Registers& r, int32_t b, int32_t d) { push(r, cut16(b - d)); }
QUORIX_HANDLER void LDA(Registers& r, int32_t b, int32_t w) { push(r, cut16(b - w)); }
// The static link and the dynamic link; the two cells below them wait for
// CUP1's return address.
QUORIX_HANDLER void MST0(Registers& r, int32_t b) {
    int32_t link = cut16(b - 1);
    need<4>(r, r.sp - 3);
    NOTESTORE(r.sp - 3, 4);  // MSTN may have lowered SP far
    r.ms = r.sp;
    cell(r.sp) = as_cell(high_part(link));
    cell(r.sp - 1) = as_cell(low_part(link));
    cell(r.sp - 2) = as_cell(high_part(r.mp));
    cell(r.sp - 3) = as_cell(low_part(r.mp));
    r.sp = cut16(r.sp - stackcode::MARKSIZE);
}
// The result cells lie above the mark, left as they are.  BASE is taken
// before SP moves; it does not depend on SP.
QUORIX_HANDLER void MSTN(Registers& r, int32_t b, int32_t n) {
    r.sp = cut16(r.sp - n);
    MST0(r, b);
}
QUORIX_HANDLER void LOD1(Registers& r, int32_t b, int32_t d) {
    int32_t a = b - d;
    need<1>(r, a);
    push_cells(r, 0, cell(a));
}
QUORIX_HANDLER void LOD2(Registers& r, int32_t b, int32_t d) {
    int32_t a = b - d;
    need<2>(r, a);
    need<2>(r, r.sp - 1);
    copy_pair(r.sp - 1, a);
    r.sp -= 2;
}
QUORIX_HANDLER void STR1(Registers& r, int32_t b, int32_t d) {
    int32_t a = b - d;
    need<1>(r, a);
    need<1>(r, r.sp + 1);
    NOTESTORE(a, 1);
    cell(a) = cell(r.sp + 1);
    r.sp += 2;
}
QUORIX_HANDLER void STR2(Registers& r, int32_t b, int32_t d) {
    int32_t a = b - d;
    need<2>(r, a);
    need<2>(r, r.sp + 1);
    NOTESTORE(a, 2);
    cell(a) = cell(r.sp + 1);
    cell(a + 1) = cell(r.sp + 2);
    r.sp += 2;
}

// ---- constants, addresses and stores through addresses --------------------

// LDC and LNC put the operand bytes into the cells one by one: $FF $FF
// reads back as 65535, and LNC negates each byte.
QUORIX_HANDLER void LDC(Registers& r, int32_t first, int32_t second) { push_cells(r, first, second); }
QUORIX_HANDLER void LNC(Registers& r, int32_t first, int32_t second) {
    push_cells(r, cut16(-first), cut16(-second));
}
// The set constant follows the opcode.
QUORIX_HANDLER void LDCS(Registers& r) {
    need<8>(r, r.pc + 1);
    r.sp -= 8;
    need<8>(r, r.sp + 1);
    for (int32_t i = 0; i < 8; ++i) cell(r.sp + 1 + i) = cell(r.pc + 1 + i);
}
QUORIX_HANDLER void LNS(Registers& r) {
    r.sp -= 8;
    need<8>(r, r.sp + 1);
    for (int32_t i = 1; i <= 8; ++i) cell(r.sp + i) = 0;
}
// The string's first character follows its length byte; PC goes past it.
QUORIX_HANDLER void LCA(Registers& r, int32_t length) {
    push(r, r.pc + 2);
    r.pc = cut16(r.pc + 2 + length);
}
QUORIX_HANDLER void IND1(Registers& r) {
    need<2>(r, r.sp + 1);
    int32_t a = word_of(r.sp + 1);
    need<1>(r, a);
    cell(r.sp + 1) = cell(a);
    cell(r.sp + 2) = 0;
}
QUORIX_HANDLER void IND2(Registers& r) {
    need<2>(r, r.sp + 1);
    int32_t a = word_of(r.sp + 1);
    need<2>(r, a);
    copy_pair(r.sp + 1, a);
}
QUORIX_HANDLER void IND8(Registers& r) {
    need<2>(r, r.sp + 1);
    int32_t a = word_of(r.sp + 1);
    need<8>(r, a);
    r.sp -= 6;
    need<8>(r, r.sp + 1);
    for (int32_t i = 0; i < 8; ++i) cell(r.sp + 1 + i) = cell(a + i);
}
QUORIX_HANDLER void STO1(Registers& r) {
    need<4>(r, r.sp + 1);
    int32_t a = word_of(r.sp + 3);
    need<1>(r, a);
    NOTESTORE(a, 1);
    cell(a) = cell(r.sp + 1);
    r.sp += 4;
}
QUORIX_HANDLER void ST02(Registers& r) {
    need<4>(r, r.sp + 1);
    int32_t a = word_of(r.sp + 3);
    need<2>(r, a);
    NOTESTORE(a, 2);
    cell(a) = cell(r.sp + 1);
    cell(a + 1) = cell(r.sp + 2);
    r.sp += 4;
}
QUORIX_HANDLER void STO8(Registers& r) {
    need<10>(r, r.sp + 1);
    int32_t a = word_of(r.sp + 9);
    need<8>(r, a);
    NOTESTORE(a, 8);
    for (int32_t i = 0; i < 8; ++i) cell(a + i) = cell(r.sp + 1 + i);
    r.sp += 10;
}
// MOV (BLANKS 0) and MVB: T is the source, S the destination; cell by cell
// upwards, so an overlap copies as that loop does; then the blanks.
QUORIX_HANDLER void MOV(Registers& r, int32_t n, int32_t blanks) {
    need<4>(r, r.sp + 1);
    int32_t from = word_of(r.sp + 1), to = word_of(r.sp + 3);
    need_cells(r, from, n);
    need_cells(r, to, n);
    if (n > 0) NOTESTORE(to, n);
    for (int32_t i = 0; i < n; ++i) cell(to + i) = cell(from + i);
    need_cells(r, to + n, blanks);
    if (blanks > 0) NOTESTORE(to + n, blanks);
    for (int32_t i = 0; i < blanks; ++i) cell(to + n + i) = ' ';
    r.sp += 4;
}

// ---- integer arithmetic ---------------------------------------------------

QUORIX_HANDLER void ADI(Registers& r) {
    Operands o = operands(r);
    replace_s(r, cut16(o.s + o.t));
}
QUORIX_HANDLER void SBI(Registers& r) {
    Operands o = operands(r);
    replace_s(r, cut16(o.s - o.t));
}
// The product cut to 16 bits, multiplied unsigned so that the wrap is defined.
QUORIX_INLINE int32_t multiply16(int32_t s, int32_t t) {
    return cut16(static_cast<int32_t>(static_cast<uint32_t>(s) * static_cast<uint32_t>(t)));
}
QUORIX_HANDLER void MPI(Registers& r) {
    Operands o = operands(r);
    replace_s(r, multiply16(o.s, o.t));
}
// A positive constant divisor c as a multiplication and a shift.  Every
// word read from cells lies below 2^24 in magnitude (high * 256 + low of
// two 16-bit cells), so that many bits of quotient are exact with magic =
// floor(2^(24 + l) / c) + 1, 2^l >= c.
constexpr int32_t QUOTIENTBITS = 24;
inline void prepare_divisor(uint64_t& magic, int32_t& shift, int32_t c) {
    int32_t l = 0;
    while ((int64_t{1} << l) < c) ++l;
    shift = QUOTIENTBITS + l;
    magic = (uint64_t{1} << shift) / static_cast<uint64_t>(c) + 1;
}
// S div c, truncated toward zero, for the c of MAGIC and SHIFT.
QUORIX_INLINE int32_t quotient_by(int32_t s, uint64_t magic, int32_t shift) {
    // A branch, not a select: the sign of a loop's values seldom changes.
    return s >= 0 ? static_cast<int32_t>((static_cast<uint64_t>(s) * magic) >> shift)
                  : -static_cast<int32_t>((static_cast<uint64_t>(-s) * magic) >> shift);
}
QUORIX_HANDLER void DVI(Registers& r) {
    Operands o = operands(r);
    if (QUORIX_UNLIKELY(o.t == 0)) division_by_zero(r.pc);
    replace_s(r, cut16(o.s / o.t));
}
QUORIX_HANDLER void MOD(Registers& r) {
    Operands o = operands(r);
    if (QUORIX_UNLIKELY(o.t == 0)) division_by_zero(r.pc);
    replace_s(r, cut16(o.s % o.t));
}
// Both cells negated: -32768 becomes the uncut 32768.
QUORIX_HANDLER void NGI(Registers& r) {
    need<2>(r, r.sp + 1);
    cell(r.sp + 1) = cut16(-cell(r.sp + 1));
    cell(r.sp + 2) = cut16(-cell(r.sp + 2));
}
// INC, DEC, INC1 and DEC1.
QUORIX_HANDLER void add_to_top(Registers& r, int32_t w) {
    need<2>(r, r.sp + 1);
    set_word(r.sp + 1, cut16(word_of(r.sp + 1) + w));
}
QUORIX_HANDLER void FIX21(Registers& r) {
    need<2>(r, r.sp);
    cell(r.sp) = cell(r.sp + 1);
    cell(r.sp + 1) = 0;
    r.sp -= 1;
}

// ---- Boolean operations: only a low cell of 1 is true ---------------------

QUORIX_HANDLER void AND(Registers& r) {
    need<4>(r, r.sp + 1);
    cell(r.sp + 3) = as_cell(truth(cell(r.sp + 1) == 1 && cell(r.sp + 3) == 1));
    r.sp += 2;
}
QUORIX_HANDLER void IOR(Registers& r) {
    need<4>(r, r.sp + 1);
    cell(r.sp + 3) = as_cell(truth(cell(r.sp + 1) == 1 || cell(r.sp + 3) == 1));
    r.sp += 2;
}
QUORIX_HANDLER void NOT(Registers& r) {
    need<1>(r, r.sp + 1);
    cell(r.sp + 1) = as_cell(truth(cell(r.sp + 1) == 0));
}

// ---- comparisons: the left operand is S -----------------------------------

// Signed, on the uncut values.
QUORIX_HANDLER void LEQ2(Registers& r) {
    Operands o = operands(r);
    replace_s(r, truth(o.s <= o.t));
}
QUORIX_HANDLER void LES2(Registers& r) {
    Operands o = operands(r);
    replace_s(r, truth(o.s < o.t));
}
QUORIX_HANDLER void EQU2(Registers& r) {
    need<4>(r, r.sp + 1);
    replace_s(r, truth(cell(r.sp + 1) == cell(r.sp + 3) && cell(r.sp + 2) == cell(r.sp + 4)));
}
// LEQM, LESM and EQUM: N cells at S against N cells at T, from the lowest
// address up; the first unequal pair decides.
QUORIX_HANDLER void compare_cells(Registers& r, int32_t n, uint8_t opcode) {
    need<4>(r, r.sp + 1);
    int32_t left = word_of(r.sp + 3), right = word_of(r.sp + 1);
    int32_t order = 0;
    for (int32_t i = 0; i < n && order == 0; ++i) {
        need<1>(r, left + i);
        need<1>(r, right + i);
        int32_t a = cell(left + i), b = cell(right + i);
        order = a < b ? -1 : a > b ? 1 : 0;
    }
    bool result = opcode == stackcode::LEQM ? order <= 0 : opcode == stackcode::LESM ? order < 0 : order == 0;
    replace_s(r, truth(result));
}

// The sets: top in SP+1..SP+8, the set below in SP+9..SP+16, on the low 8
// bits of each cell.  The two sets become one Boolean word.
QUORIX_INLINE void set_truth(Registers& r, bool c) {
    cell(r.sp + 15) = as_cell(truth(c));
    cell(r.sp + 16) = 0;
    r.sp += 14;
}
QUORIX_HANDLER void LEQ8(Registers& r) {
    need<16>(r, r.sp + 1);
    bool in = true;
    for (int32_t i = 1; i <= 8; ++i) in = in && (cell(r.sp + 8 + i) & ~cell(r.sp + i) & 0xFF) == 0;
    set_truth(r, in);
}
QUORIX_HANDLER void GEQ8(Registers& r) {
    need<16>(r, r.sp + 1);
    bool in = true;
    for (int32_t i = 1; i <= 8; ++i) in = in && (cell(r.sp + i) & ~cell(r.sp + 8 + i) & 0xFF) == 0;
    set_truth(r, in);
}
QUORIX_HANDLER void EQU8(Registers& r) {
    need<16>(r, r.sp + 1);
    bool equal = true;
    for (int32_t i = 1; i <= 8; ++i) equal = equal && cell(r.sp + i) == cell(r.sp + 8 + i);
    set_truth(r, equal);
}

// ---- set operations -------------------------------------------------------

enum class SetOp { UNION, INTERSECTION, DIFFERENCE };
QUORIX_HANDLER void combine_sets(Registers& r, SetOp op) {
    need<16>(r, r.sp + 1);
    for (int32_t i = 1; i <= 8; ++i) {
        int32_t below = cell(r.sp + 8 + i) & 0xFF, top = cell(r.sp + i) & 0xFF;
        int32_t result = op == SetOp::UNION ? (below | top)
                         : op == SetOp::INTERSECTION ? (below & top)
                                                     : (below & ~top & 0xFF);
        cell(r.sp + 8 + i) = as_cell(result);
    }
    r.sp += 8;
}
// An element whose byte would lie outside the set's 8 cells is in no set,
// and its singleton set is empty: the cells beside a set are never touched.
QUORIX_HANDLER void INN(Registers& r) {
    need<10>(r, r.sp + 1);
    int32_t e = cell(r.sp + 9), byte = e / 8;
    int32_t in = 0;
    if (byte >= 0 && byte <= 7)
        in = (static_cast<uint16_t>(cell(r.sp + 1 + byte)) >> (7 - e % 8)) & 1;
    cell(r.sp + 9) = as_cell(in);
    cell(r.sp + 10) = 0;
    r.sp += 8;
}
QUORIX_HANDLER void SGS(Registers& r) {
    need<1>(r, r.sp + 1);
    int32_t e = cell(r.sp + 1), byte = e / 8, bit = e % 8;
    r.sp -= 6;
    need<8>(r, r.sp + 1);
    for (int32_t i = 1; i <= 8; ++i) cell(r.sp + i) = 0;
    if (byte >= 0 && byte <= 7) cell(r.sp + 1 + byte) = as_cell(bit <= 0 ? 128 : 128 >> bit);
}

// ---- jumps ----------------------------------------------------------------

// The jumps set PC themselves.
// False is a low cell of 0, whatever the high cell holds.
QUORIX_HANDLER void FJP(Registers& r, int32_t target) {
    need<1>(r, r.sp + 1);
    bool jump = cell(r.sp + 1) == 0;
    r.sp += 2;
    r.pc = jump ? target : r.pc + 3;
}
QUORIX_INLINE void store_control(int32_t a, int32_t v, bool two_cells) {
    NOTESTORE(a, two_cells ? 2 : 1);
    if (two_cells)
        set_word(a, v);
    else
        cell(a) = as_cell(low_part(v));
}
// One step of a for loop on its four words: the mode word on top (its high
// cell the started flag), then the limit, the initial value and the
// control variable's address.  The test is for equality before each step.
// A one-cell downward loop whose variable is already below the limit, or
// would wrap, could never meet it: it ends there instead of running on.
QUORIX_HANDLER void FOR(Registers& r, int32_t target) {
    need<8>(r, r.sp + 1);
    // The common step first: a started loop on a word variable.  Through
    // pointers, so that the cells' offsets go into the loads.
    const int16_t* words = &cell(r.sp + 1);
    int32_t mode = words[0];
    if ((mode | stackcode::FORDOWNTO) == (stackcode::FORWORDVARIABLE | stackcode::FORDOWNTO) && words[1] != 0) {
        int32_t a = words[7] * 256 + words[6];
        need<2>(r, a);
        int32_t current = cut16(word_of(a));
        if (current != words[3] * 256 + words[2]) {
            store_control(a, cut16(mode == stackcode::FORWORDVARIABLE ? current + 1 : current - 1), true);
            r.pc = target;
        } else {
            r.sp += 8;
            r.pc += 3;
        }
        return;
    }
    bool two = mode % 2 != 0, down = mode / 4 == 1;
    int32_t limit = word_of(r.sp + 3), a = word_of(r.sp + 7);
    if (two)
        need<2>(r, a);
    else
        need<1>(r, a);
    if (cell(r.sp + 2) == 0) {
        cell(r.sp + 2) = 1;
        store_control(a, cut16(word_of(r.sp + 5) + (down ? 1 : -1)), two);
    }
    int32_t current = cut16(two ? cell(a) + cell(a + 1) * 256 : cell(a));
    if (current != limit) {
        int32_t next = cut16(down ? current - 1 : current + 1);
        bool never_meets = down && !two && (current < limit || low_part(next) != next);
        if (!never_meets) {
            store_control(a, next, two);
            r.pc = target;
            return;
        }
    }
    r.sp += 8;
    r.pc += 3;
}
// The selector's entry, else the else target, else the first byte after
// the table, which follows the opcode.
QUORIX_HANDLER void CAS(Registers& r) {
    int32_t table = r.pc + 1;
    need<stackcode::CASEHEADER>(r, table);
    int32_t lowest = code_word(table), highest = code_word(table + 2);
    need<2>(r, r.sp + 1);
    int32_t v = word_of(r.sp + 1);
    r.sp += 2;
    int32_t target = 0;
    if (lowest <= v && v <= highest) {
        int32_t entry = table + stackcode::CASEHEADER + 2 * (v - lowest);
        need<2>(r, entry);
        target = code_word(entry);
    }
    if (target == 0) target = code_word(table + 4);
    if (target == 0) target = table + stackcode::CASEHEADER + 2 * (highest - lowest + 1);
    r.pc = cut16(target);
}

// ---- calls and returns ----------------------------------------------------

// The return address is the address after the operand.
QUORIX_HANDLER void CUP1(Registers& r, int32_t p) {
    if (QUORIX_UNLIKELY(static_cast<uint32_t>(p) > static_cast<uint32_t>(MAXPROCENTRY)))
        outside_proctable(p, r.pc);
    r.mp = r.ms;
    need<2>(r, r.mp - 5);
    NOTESTORE(r.mp - 5, 2);
    int32_t back = r.pc + 2;
    cell(r.mp - 4) = as_cell(high_part(back));
    cell(r.mp - 5) = as_cell(low_part(back));
    r.pc = M.PROCBUFFER[static_cast<size_t>(p)].PROCADDRESS;
}
QUORIX_HANDLER void ENT(Registers& r, int32_t n) { r.sp = cut16(r.sp - n); }
QUORIX_HANDLER void RETP(Registers& r) {
    r.sp = r.mp;
    need<6>(r, r.sp - 5);
    r.mp = cut16(word_of(r.sp - 3));
    r.pc = cut16(word_of(r.sp - 5));
}

// ---- files ----------------------------------------------------------------

QUORIX_HANDLER void SFA(Registers& r) {
    need<1>(r, r.sp + 1);
    M.CURRENTFILE = cell(r.sp + 1);
    r.sp += 2;
}
QUORIX_HANDLER void GFA(Registers& r) { push_cells(r, 0, M.CURRENTFILE); }

}  // namespace quorix::interpreter
