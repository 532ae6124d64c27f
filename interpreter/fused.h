// The fused forms of the run loop: one decoded entry for a whole sequence
// of instructions that the compiler emits in fixed shapes (a variable or a
// constant and an operator, an assignment, a comparison and its jump, an
// array element, the mark, argument and call of a function).  Only run.cpp
// includes this header.
//
// Each form first makes every test that one of its instructions could fail
// (a cell outside the store, a division by zero, the stack test after each
// instruction) and changes nothing when one fails: the run loop then runs
// the sequence one plain instruction at a time, which fails at the right
// instruction with the right message.  (A statement, at the end of this
// file, may have written cells of its slots when a test fails.)  A
// variable is only read where no cell of the stack written earlier in the
// sequence can lie (above the SP that the sequence starts from), so values
// are read before they are written and kept in registers.  Then every cell
// is written exactly as the plain instructions write it ("write-through"),
// so that the store after the sequence is the plain one; only the
// intermediate states are skipped, and the debugger never sees them, since
// a run that can stop between instructions never takes the decoded road.
//
// A fused form never writes among the loaded code: its writes lie on the
// stack or above its SP, and the decoded road runs only while the stack
// lies above the heap and the heap above the code.
#pragma once
#include <cstdint>

#include "interpreter/instructions.h"

namespace quorix::interpreter::fused {

// A word that an instruction pushes: a frame variable (LOD2 0 d, or LDA 0 w
// and IND2, both the word at MP + 1 - d) or a constant (LDCIS, LDC, LNC: its
// cells as the instruction writes them).
enum class Kind { VARIABLE, CONSTANT };
struct Source {
    int16_t d = 0;  // VARIABLE: the displacement
    int16_t lo = 0, hi = 0;  // CONSTANT: the two cells
    bool variable = false;
};
// An array index or an element's value: A, or A, B and OP (0 ADI, 1 SBI,
// 2 MPI); OP -1: A alone.
struct Part {
    Source a, b;
    int32_t op = -1;
};

// A statement of several operators (x := e, or a[i] := e): each
// instruction of it is a step on a numbered slot of the stack (slot k: the
// cells S0 - 2k + 1, low, and S0 - 2k + 2), its depth known at decode
// time; a pushed word is folded into the operator after it.  CODE is
// PUSH * 32 + OP, plus QUIET (16) for an operator whose result a later
// step writes over: it keeps the value only.  PUSH: 0 none, 1 the frame
// variable at displacement D, 2 the constant of cells LO and HI (value D),
// 3 the address of the frame cell at displacement D (LDA), 4 and 5 as 1
// and 2 where a later step writes the slot again (its value only), 6 an
// array element (below).  OP on the slot SLOT (and SLOT - 1 below it): 0
// none, 1..5 ADI SBI MPI DVI MOD, 6 and 7 DVI and MOD by a positive
// constant (MULTIPLIER, SHIFT), 8 add the constant ADD (INC, DEC), 9 IND2,
// 10 IND1.
//
// An element (PUSH 6) is the compiler's whole address of an array element
// in one step: LDA 0 D, the frame variable at INDEX, perhaps ADI or SBI of
// the constant LO HI (OFFSET), then INC or DEC (ADD: the sum of both), perhaps
// the element size SCALE (cells SCALELO, SCALEHI) and MPI, ADI; CODE % 32
// then tells whether it is scaled (% 6 is 3 and up), what fetches the
// element (% 3: 0 none, 1 IND1, 2 IND2), and whether a later step writes
// over the index (6) and the slot above it (12).  Slot SLOT takes the
// address or the element, SLOT + 1 the index, SLOT + 2 the constants.
enum StepOp : int8_t { NOOP, OPADI, OPSBI, OPMPI, OPDVI, OPMOD, DVIC, MODC, ADD, FETCH2, FETCH1 };
constexpr int32_t ELEMENT = 6, PUSHCODES = 32, QUIET = 16;
constexpr int32_t push_of(int32_t code) { return code / PUSHCODES; }
constexpr int32_t op_of(int32_t code) { return code % QUIET; }
struct StatementStep {
    const void* handler = nullptr;  // the run loop's, for CODE
    uint8_t code = 0;
    int8_t slot = 0;
    int16_t lo = 0, hi = 0;
    int32_t d = 0, add = 0;
    uint64_t multiplier = 0;
    int32_t shift = 0;
    // An element's.
    int32_t index = 0, scale = 0;
    int16_t scalelo = 0, scalehi = 0;
    bool adjusted = false, offset = false;
    int16_t at = 0;  // -2 * SLOT: slot SLOT's cells from slot 0's
};
constexpr int32_t STATEMENTSTEPS = 24;
struct Statement {
    StatementStep steps[STATEMENTSTEPS + 1];  // the last one's handler ends it
    int32_t count = 0, depth = 0;
    int32_t dmin = 0, dmax = 0;  // of its variables and its target
};

// Form::fortarget of a form that the RETP after it ends: no for's operand,
// which is a 16-bit number.
constexpr int32_t RETURNS = 1 << 16;

// The arguments of one fused call, at most.
constexpr int32_t CALLARGUMENTS = 3;
// Beyond every frame displacement, so that BASE - it lies below the store.
constexpr int32_t NODISPLACEMENT = 1 << 20;

// What one fused entry needs besides its handler.
struct Form {
    Source a, b;
    int32_t target = 0;  // STR2 displacement, far (LDA) target or array base displacement
    Part index, value;   // an array element's
    int32_t adjust = 0;  // the array index's INC or DEC
    bool adjusted = false;
    Source scale;        // the element size, when it is not 1
    bool scaled = false;
    int32_t jump = 0;    // FJP target
    int32_t pre = -1;    // ADI, SBI or MPI (0, 1, 2) before the form, or -1
    bool stored = false; // STR2 0 target after it (an element's: STR2 0 storeto)
    int32_t post = -1;   // ADI, SBI or MPI after an element's IND2, or -1
    int32_t storeto = 0;
    bool indirect = false;  // ST02 after that
    Source lead;         // a variable pushed before two sources and an operator
    bool led = false;
    int32_t cells = 0;   // the cells of the sequence
    // Where PC goes after it: past it, or where the UJP after it leads.  A
    // for at FORAT (FORTARGET its operand, else -1) is run by the loop
    // when PC comes to it: the one after the form, or where a test's FJP
    // leads; or the RETP after it (FORTARGET RETURNS).
    int32_t next = 0, fortarget = -1, forat = -1;
    // MST0/MSTN and CUP1; the procedure's entry address, taken from the
    // procedure table when the form is decoded: the table does not change
    // while the program runs.
    int32_t marklevels = 0, resultcells = 0, proc = 0, entry = 0;
    Part arguments[CALLARGUMENTS];  // of a call with more than one
    int32_t argumentcount = 0;
    // The displacements of a call's variables: none leaves DMIN above DMAX.
    int32_t dmin = NODISPLACEMENT, dmax = -NODISPLACEMENT;
    uint64_t magic = 0;  // a constant divisor c > 0: floor(n / c) = n * magic >> shift
    int32_t shift = 0;
    // A statement's steps, kept apart from the entries (one per address).
    const Statement* statement = nullptr;
};

using interpreter::prepare_divisor;
inline void prepare_divisor(Form& f, int32_t c) { prepare_divisor(f.magic, f.shift, c); }

struct Word {
    int32_t lo, hi;
    int32_t value() const { return hi * 256 + lo; }
};
QUORIX_INLINE Word cells_of(int32_t v) {
    // Most values are not negative: their halves are then a mask and a shift.
    if (__builtin_expect(v >= 0, 1)) return {v & 255, v >> 8};
    return {low_part(v), high_part(v)};
}
// Through pointers, so that the second cell's offset goes into its load or
// store.
QUORIX_INLINE void put_at(int16_t* p, Word w) {
    p[0] = as_cell(w.lo);
    p[1] = as_cell(w.hi);
}
QUORIX_INLINE void put(int32_t a, Word w) { put_at(&cell(a), w); }
QUORIX_INLINE Word get(int32_t a) {
    const int16_t* c = &cell(a);
    return {c[0], c[1]};
}

// The stack test after each instruction of a sequence whose SP goes down
// to S0 - DEPTH, and the cells up to S0 + ABOVE that it reads, in the store.
template <int32_t ABOVE>
QUORIX_INLINE bool room(int32_t s0, int32_t depth, int32_t floor) {
    static_assert(ABOVE >= 2);
    return s0 - depth >= floor && s0 <= MAXSTORE - ABOVE;
}
// N cells from A lie above S0 (off the sequence's stack) and in the store.
// Two comparisons of A, which take fewer instructions than one of A - S0
// against the room above S0.
template <int32_t N>
QUORIX_INLINE bool above(int32_t a, int32_t s0) {
    return a > s0 && a <= MAXSTORE + 1 - N;
}

// The frame variables at displacements DMIN to DMAX from BASE all lie
// above S0 and in the store: one test for all, as above<2> for each.
QUORIX_INLINE bool frame_above(int32_t base, int32_t dmin, int32_t dmax, int32_t s0) {
    return base - dmax > s0 && base - dmin <= MAXSTORE - 1;
}
QUORIX_INLINE bool frame_above(int32_t base, const Form& f, int32_t s0) { return frame_above(base, f.dmin, f.dmax, s0); }
// A source of a form whose frame test has passed.
template <Kind K>
QUORIX_INLINE Word fetch(int32_t base, const Source& s) {
    if constexpr (K == Kind::CONSTANT) return {s.lo, s.hi};
    return get(base - s.d);
}

template <Kind K>
QUORIX_INLINE bool read(const Registers& r, const Source& s, int32_t s0, Word& w) {
    if constexpr (K == Kind::CONSTANT) {
        w = {s.lo, s.hi};
        return true;
    } else {
        int32_t a = r.mp + 1 - s.d;
        if (!above<2>(a, s0)) return false;
        w = get(a);
        return true;
    }
}

enum class Op { ADI, SBI, MPI, DVI, MOD };
// S div T or S mod T for a positive constant T: the multiply-shift of
// prepare_divisor.
template <Op O>
QUORIX_INLINE int32_t by_constant(int32_t s, int32_t t, uint64_t magic, int32_t shift) {
    int32_t q = quotient_by(s, magic, shift);
    return cut16(O == Op::DVI ? q : s - q * t);
}
// S op T on the uncut values, cut to 16 bits; false for a division by 0.
template <Op O, Kind KT>
QUORIX_INLINE bool apply(const Form& f, int32_t s, int32_t t, int32_t& result) {
    if constexpr (O == Op::ADI) {
        result = cut16(s + t);
    } else if constexpr (O == Op::SBI) {
        result = cut16(s - t);
    } else if constexpr (O == Op::MPI) {
        result = multiply16(s, t);
    } else if constexpr (KT == Kind::CONSTANT) {
        result = by_constant<O>(s, t, f.magic, f.shift);
    } else {
        if (t == 0) return false;
        result = cut16(O == Op::DVI ? s / t : s % t);
    }
    return true;
}

// The comparisons, and each followed by NOT.
enum class Cmp { LEQ, LES, EQU, GTR, GEQ, NEQ };
template <Cmp C>
QUORIX_INLINE int32_t compare(Word s, Word t) {
    if constexpr (C == Cmp::LEQ) return s.value() <= t.value();
    if constexpr (C == Cmp::LES) return s.value() < t.value();
    if constexpr (C == Cmp::EQU) return s.lo == t.lo && s.hi == t.hi;
    if constexpr (C == Cmp::GTR) return !(s.value() <= t.value());
    if constexpr (C == Cmp::GEQ) return !(s.value() < t.value());
    if constexpr (C == Cmp::NEQ) return !(s.lo == t.lo && s.hi == t.hi);
}

// ---- the shapes; each answers false, having changed nothing, when the
// plain instructions must run instead.  S0 is SP at the sequence's start.

// LOD2 / LDA IND2: push a variable.
QUORIX_HANDLER bool push1(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp;
    Word a;
    if (!room<2>(s0, 2, floor) || !read<Kind::VARIABLE>(r, f.a, s0, a)) return false;
    put(s0 - 1, a);
    r.sp = s0 - 2;
    r.pc = f.next;
    return true;
}

// a, b, op: push a op b.
// B is the second word as pushed, RESULT the first word's cells afterwards.
template <Op O, Kind KA, Kind KB>
QUORIX_INLINE bool binary(const Registers& r, const Form& f, int32_t s0, int32_t floor, int32_t depth, Word& b,
                          Word& result) {
    Word a;
    int32_t v;
    if (!room<2>(s0, depth, floor) || !read<KA>(r, f.a, s0, a) || !read<KB>(r, f.b, s0, b) ||
        !apply<O, KB>(f, a.value(), b.value(), v))
        return false;
    result = cells_of(v);
    return true;
}
template <Op O, Kind KA, Kind KB>
QUORIX_HANDLER bool push2(Registers& r, const Form& f, int32_t floor) {
    // Perhaps a variable pushed first (Form::led): the rest lies below it.
    int32_t s0 = r.sp, s1 = f.led ? s0 - 2 : s0;
    Word lead, b, v;
    if (!binary<O, KA, KB>(r, f, s0, floor, s0 - s1 + 4, b, v) ||
        (f.led && !read<Kind::VARIABLE>(r, f.lead, s0, lead)))
        return false;
    if (f.led) put(s0 - 1, lead);
    put(s1 - 3, b);
    put(s1 - 1, v);
    r.sp = s1 - 2;
    r.pc = f.next;
    return true;
}

// ADI, SBI or MPI (OP 0, 1, 2) on the uncut values, cut to 16 bits.
QUORIX_INLINE int32_t simple(int32_t op, int32_t s, int32_t t) {
    return op == 0 ? cut16(s + t)
           : op == 1 ? cut16(s - t)
                     : multiply16(s, t);
}

// T op b: the word on top with a pushed variable or constant; perhaps
// first ADI, SBI or MPI of the two words on top (Form::pre), perhaps last
// STR2 0 d (Form::stored) or ST02 through the address below (indirect).
template <Op O, Kind KB>
QUORIX_HANDLER bool ontop(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp, top = s0 + 1;
    if (!room<8>(s0, 2, floor)) return false;
    Word t = get(top);
    if (f.pre >= 0) {
        t = cells_of(simple(f.pre, get(s0 + 3).value(), t.value()));
        top = s0 + 3;
    }
    // The variables are read after the cells up to TOP + 1 are written.
    Word b;
    int32_t v, to = f.indirect ? get(top + 2).value() : r.mp + 1 - f.target;
    if (!read<KB>(r, f.b, top + 1, b) || !apply<O, KB>(f, t.value(), b.value(), v) ||
        ((f.stored || f.indirect) && !above<2>(to, top + 3)))
        return false;
    put(top - 2, b);
    put(top, cells_of(v));
    if (f.stored || f.indirect) put(to, get(top));
    r.sp = top - 1 + (f.indirect ? 4 : f.stored ? 2 : 0);
    r.pc = f.next;
    return true;
}

// ADI, SBI or MPI (Form::pre) of the two words on top, then STR2 0 d, as
// a function's result of two calls is stored: SP only rises.
QUORIX_HANDLER bool store_result(Registers& r, const Form& f, int32_t) {
    int32_t s0 = r.sp, to = r.mp + 1 - f.target;
    if (s0 > MAXSTORE - 4 || !above<2>(to, s0 + 4)) return false;
    Word v = cells_of(simple(f.pre, get(s0 + 3).value(), get(s0 + 1).value()));
    put(s0 + 3, v);
    put(to, v);
    r.sp = s0 + 4;
    r.pc = f.next;
    return true;
}

// Assignments: a (or a, b, op), then STR2 0 d, or LDA 0 w (or LDAS 0 d)
// first and ST02 last.
template <Kind KA>
QUORIX_HANDLER bool assign1(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp, to = r.mp + 1 - f.target;
    Word a;
    if (!room<2>(s0, 2, floor) || !read<KA>(r, f.a, s0, a) || !above<2>(to, s0)) return false;
    put(s0 - 1, a);
    put(to, a);
    r.pc = f.next;
    return true;
}
template <Op O, Kind KA, Kind KB>
QUORIX_HANDLER bool assign2(Registers& r, const Form& f, int32_t floor) {
    static_assert(KA == Kind::VARIABLE);
    int32_t s0 = r.sp, base = r.mp + 1, v;
    if (!room<2>(s0, 4, floor) || !frame_above(base, f, s0)) return false;
    Word b = fetch<KB>(base, f.b);
    if (!apply<O, KB>(f, fetch<KA>(base, f.a).value(), b.value(), v)) return false;
    Word result = cells_of(v);
    put(s0 - 3, b);
    put(s0 - 1, result);
    put(base - f.target, result);
    r.pc = f.next;
    return true;
}
template <Kind KA>
QUORIX_HANDLER bool farassign1(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp, to = cut16(r.mp + 1 - f.target);
    Word a;
    if (!room<2>(s0, 4, floor) || !read<KA>(r, f.a, s0, a) || !above<2>(to, s0)) return false;
    put(s0 - 1, cells_of(to));
    put(s0 - 3, a);
    put(to, a);
    r.pc = f.next;
    return true;
}
template <Op O, Kind KA, Kind KB>
QUORIX_HANDLER bool farassign2(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp, to = cut16(r.mp + 1 - f.target);
    Word b, v;
    if (!binary<O, KA, KB>(r, f, s0, floor, 6, b, v) || !above<2>(to, s0))
        return false;
    put(s0 - 1, cells_of(to));
    put(s0 - 5, b);
    put(s0 - 3, v);
    put(to, v);
    r.pc = f.next;
    return true;
}

// FJP after a comparison: jump when the Boolean's low cell is 0.
QUORIX_INLINE void branch(Registers& r, const Form& f, int32_t truth) {
    r.pc = truth == 0 ? f.jump : f.next;
}
// a, b, comparison, FJP.
template <Cmp C, Kind KA, Kind KB>
QUORIX_HANDLER bool test2(Registers& r, const Form& f, int32_t floor) {
    static_assert(KA == Kind::VARIABLE);
    int32_t s0 = r.sp, base = r.mp + 1;
    Word a, b;
    // One variable is tested more cheaply on its own.
    if constexpr (KB == Kind::VARIABLE) {
        if (!room<2>(s0, 4, floor) || !frame_above(base, f, s0)) return false;
        a = fetch<KA>(base, f.a);
        b = fetch<KB>(base, f.b);
    } else {
        if (!room<2>(s0, 4, floor) || !read<KA>(r, f.a, s0, a)) return false;
        b = fetch<KB>(base, f.b);
    }
    int32_t truth = compare<C>(a, b);
    put(s0 - 3, b);
    put(s0 - 1, {truth, 0});
    branch(r, f, truth);
    return true;
}
// T, b, comparison, FJP.
template <Cmp C, Kind KB>
QUORIX_HANDLER bool test1(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp;
    Word b;
    if (!room<2>(s0, 2, floor) || !read<KB>(r, f.b, s0, b)) return false;
    int32_t truth = compare<C>(get(s0 + 1), b);
    put(s0 - 1, b);
    put(s0 + 1, {truth, 0});
    r.sp = s0 + 2;
    branch(r, f, truth);
    return true;
}

// An array element's address: LDA 0 w or LDAS 0 d (the array), the index
// (a source, or two and ADI, SBI or MPI), INC or DEC of the lower bound (none for 0),
// the element size as a constant and MPI (none for size 1), ADI.  Its
// sources and operators are told at run time (Source::variable, Part::op).
// Every cell the plain instructions leave on the stack is written with its
// last value: the address (or what replaced it) at S0 - 1, the index at
// S0 - 3, the word pushed last above it at S0 - 5.
// CONSTANTS: constants come more often (the values that the plain
// element forms store, as flags := true).
template <bool CONSTANTS = false>
QUORIX_INLINE bool read_any(const Registers& r, const Source& s, int32_t s0, Word& w) {
    if (__builtin_expect(!s.variable, CONSTANTS)) {
        w = {s.lo, s.hi};
        return true;
    }
    return read<Kind::VARIABLE>(r, s, s0, w);
}
// A source, or two and an operator: its word and the word pushed second.
QUORIX_INLINE bool read_part(const Registers& r, const Part& p, int32_t s0, Word& v, Word& second) {
    if (!read_any(r, p.a, s0, v)) return false;
    if (p.op < 0) return true;
    if (!read_any(r, p.b, s0, second)) return false;
    v = cells_of(simple(p.op, v.value(), second.value()));
    return true;
}
struct Element {
    int32_t address;
    Word index, pushed;  // PUSHED: at S0 - 5, if any
};
// PLAIN: the index is one variable and the element size 1, and the value
// one source, as in most loops over arrays of Booleans and characters; the
// general forms tell the rest at run time.
template <bool PLAIN>
QUORIX_INLINE bool element(const Registers& r, const Form& f, int32_t s0, int32_t floor, Element& e) {
    Word i, second{};
    if constexpr (PLAIN) {
        if (!room<2>(s0, 6, floor) || !read<Kind::VARIABLE>(r, f.index.a, s0, i)) return false;
    } else {
        if (!room<2>(s0, 6, floor) || !read_part(r, f.index, s0, i, second)) return false;
    }
    // The index's cells as its last instruction leaves them.
    int32_t v = i.value();
    // Most arrays do not start at 0.
    if (__builtin_expect(f.adjusted, 1)) v = cut16(v + f.adjust);
    if (!PLAIN && f.scaled) {
        second = {f.scale.lo, f.scale.hi};
        v = simple(2, v, second.value());
    }
    if (f.adjusted || (!PLAIN && f.scaled)) i = cells_of(v);
    e = {cut16(cut16(r.mp + 1 - f.target) + v), i, second};
    return true;
}
QUORIX_INLINE bool pushes_three(const Form& f) { return f.index.op >= 0 || f.scaled; }
QUORIX_INLINE void element_cells(bool three, int32_t s0, const Element& e, Word top) {
    if (three) put(s0 - 5, e.pushed);
    put(s0 - 3, e.index);
    put(s0 - 1, top);
}
QUORIX_HANDLER bool address(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp;
    Element e;
    if (!element<false>(r, f, s0, floor, e)) return false;
    element_cells(pushes_three(f), s0, e, cells_of(e.address));
    r.sp = s0 - 2;
    r.pc = f.next;
    return true;
}
// ... IND2 and ADI, SBI or MPI (Form::post) with the word below, perhaps
// stored by STR2 0 d (Form::stored, storeto) or by ST02 through the
// address below it (Form::indirect).
QUORIX_INLINE bool combine(Registers& r, const Form& f, int32_t s0, const Element& e, Word v) {
    if (s0 > MAXSTORE - 6) return false;
    Word result = cells_of(simple(f.post, get(s0 + 1).value(), v.value()));
    int32_t to = f.indirect ? get(s0 + 3).value() : r.mp + 1 - f.storeto;
    if ((f.stored || f.indirect) && !above<2>(to, s0 + 4)) return false;
    element_cells(pushes_three(f), s0, e, v);
    put(s0 + 1, result);
    if (f.stored || f.indirect) put(to, result);
    r.sp = s0 + (f.indirect ? 4 : f.stored ? 2 : 0);
    r.pc = f.next;
    return true;
}
// ... IND1 or IND2, and for IND1 perhaps FJP.
template <bool WORD, bool TEST, bool PLAIN>
QUORIX_HANDLER bool load(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp;
    Element e;
    if (!element<PLAIN>(r, f, s0, floor, e) || !above<(WORD ? 2 : 1)>(e.address, s0)) return false;
    Word v = WORD ? get(e.address) : Word{cell(e.address), 0};
    if constexpr (WORD) {
        if (f.post >= 0) return combine(r, f, s0, e, v);
    }
    element_cells(!PLAIN && pushes_three(f), s0, e, v);
    if constexpr (TEST) {
        branch(r, f, v.lo);
    } else {
        r.sp = s0 - 2;
        r.pc = f.next;
    }
    return true;
}
// ... the value (a source, or two and an operator), and Sto1 or ST02.
template <bool WORD, bool PLAIN>
QUORIX_HANDLER bool store(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp;
    Element e;
    Word v, second;
    if (!element<PLAIN>(r, f, s0, floor, e) ||
        !(PLAIN ? read_any<true>(r, f.value.a, s0, v) : read_part(r, f.value, s0, v, second)) ||
        !above<(WORD ? 2 : 1)>(e.address, s0))
        return false;
    if (!PLAIN && f.value.op >= 0) e.pushed = second;
    element_cells(!PLAIN && (pushes_three(f) || f.value.op >= 0), s0, {e.address, v, e.pushed},
                  cells_of(e.address));
    cell(e.address) = as_cell(v.lo);
    if constexpr (WORD) cell(e.address + 1) = as_cell(v.hi);
    r.pc = f.next;
    return true;
}

// MST0 l or MSTN l n, the argument (a, or a, b, op) and CUP1 p: the mark,
// the argument below it, and the call.
QUORIX_INLINE bool frame_base(const Registers& r, int32_t levels, int32_t& b) {
    int32_t a = r.mp;
    for (; levels > 0; --levels) {
        if (static_cast<uint32_t>(a - 1) > static_cast<uint32_t>(MAXSTORE - 1)) return false;
        const int16_t* link = &cell(a);
        a = link[-1] + link[0] * 256;
    }
    b = a + 1;
    return true;
}
// The mark whose top cell is MARK (address MS) and the jump into
// procedure f.proc, its ARGUMENTS words already below the mark.
QUORIX_INLINE void enter(Registers& r, const Form& f, int16_t* mark, int32_t ms, int32_t b, int32_t arguments) {
    put_at(mark - 1, cells_of(cut16(b - 1)));
    put_at(mark - 3, cells_of(r.mp));
    // PC lies in the decoded code: the return address is not negative.
    int32_t back = r.pc + f.cells;
    put_at(mark - 5, {back & 255, back >> 8});
    r.ms = ms;
    r.mp = ms;
    r.sp = ms - stackcode::MARKSIZE - 2 * arguments;
    r.pc = f.entry;
}
template <Kind KA>
QUORIX_HANDLER bool call1(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp, ms = cut16(s0 - f.resultcells), b;
    Word a;
    if (!frame_base(r, f.marklevels, b) || !room<2>(s0, f.resultcells + 8, floor) || !read<KA>(r, f.a, s0, a))
        return false;
    int16_t* mark = &cell(ms);
    put_at(mark - 7, a);
    enter(r, f, mark, ms, b, 1);
    return true;
}
template <Op O, Kind KA, Kind KB>
QUORIX_HANDLER bool call2(Registers& r, const Form& f, int32_t floor) {
    int32_t s0 = r.sp, ms = cut16(s0 - f.resultcells), b;
    Word bw, v;
    if (!frame_base(r, f.marklevels, b) || !binary<O, KA, KB>(r, f, s0, floor, f.resultcells + 10, bw, v))
        return false;
    int16_t* mark = &cell(ms);
    put_at(mark - 9, bw);
    put_at(mark - 7, v);
    enter(r, f, mark, ms, b, 1);
    return true;
}
// The same with N arguments (two or more), each a source, or two and ADI,
// SBI or MPI.  Argument k lies at MS - 7 - 2k; the second word of one with
// an operator lay below it, where the next argument goes, so only the last
// one's stays.  The room test takes that word as if every call had it, and
// the frame's variables are all tested at once from their displacements.
QUORIX_INLINE Word argument(const Source& s, int32_t base) {
    return __builtin_expect(s.variable, 1) ? get(base - s.d) : Word{s.lo, s.hi};
}
template <int32_t N>
QUORIX_HANDLER bool calln(Registers& r, const Form& f, int32_t floor) {
    static_assert(N >= 2 && N <= CALLARGUMENTS);
    int32_t s0 = r.sp, ms = cut16(s0 - f.resultcells), base = r.mp + 1, b;
    if (!frame_base(r, f.marklevels, b) || !room<2>(s0, f.resultcells + stackcode::MARKSIZE + 2 * N + 2, floor) ||
        !frame_above(base, f, s0))
        return false;
    Word values[N], second{};
#pragma GCC unroll 3
    for (int32_t k = 0; k < N; ++k) {
        const Part& p = f.arguments[k];
        values[k] = argument(p.a, base);
        if (p.op >= 0) {
            second = argument(p.b, base);
            values[k] = cells_of(simple(p.op, values[k].value(), second.value()));
        }
    }
    int16_t* mark = &cell(ms);
    if (f.arguments[N - 1].op >= 0) put_at(mark - 7 - 2 * N, second);
#pragma GCC unroll 3
    for (int32_t k = 0; k < N; ++k) put_at(mark - 7 - 2 * k, values[k]);
    enter(r, f, mark, ms, b, N);
    return true;
}

// A statement: its variables and its target are read and written where no
// slot lies (above S0) and in the store, the frame's all tested at once
// from their displacements.  Each step writes the cells of the slots that
// its instructions write, in their order (but for a push whose slot a later
// step writes again); the values stay in locals (TOP for the slot on top,
// BELOW[k] for slot k under it).  A test that fails (a division by zero,
// an element's address outside the store or among the slots) leaves the
// target unwritten, and the run loop runs the statement's instructions on
// the plain cycle, from its first to its end: they write the same cells
// before the one that failed, read no cell that a step wrote ahead of them
// (a step never reads a cell at or below S0), and leave every cell as the
// plain run leaves it.
// Slot K's cells, low first; those of the slots above it come below them.
QUORIX_INLINE int16_t* slot_cells(int32_t s0, int32_t k) { return &cell(s0 + 1 - 2 * k); }
// The same from slot 0's, through the step's AT (-2 * SLOT).
QUORIX_INLINE int16_t* slot_cells(int16_t* cells, const StatementStep& st) { return cells + st.at; }
// S op T for the operators 1..7.
template <int32_t OP>
QUORIX_INLINE bool binary_step(const StatementStep& st, int32_t s, int32_t t, int32_t& v) {
    if constexpr (OP == OPADI) v = cut16(s + t);
    if constexpr (OP == OPSBI) v = cut16(s - t);
    if constexpr (OP == OPMPI) v = multiply16(s, t);
    if constexpr (OP == OPDVI || OP == OPMOD) {
        if (t == 0) return false;
        v = cut16(OP == OPDVI ? s / t : s % t);
    }
    if constexpr (OP == DVIC) v = by_constant<Op::DVI>(s, t, st.multiplier, st.shift);
    if constexpr (OP == MODC) v = by_constant<Op::MOD>(s, t, st.multiplier, st.shift);
    return true;
}
// The element of an ELEMENT step; FETCH: 0 none, 1 IND1, 2 IND2.  INDEX
// and THIRD: whether the index's slot and the one above it are written
// (not when a later step writes over them).
template <bool SCALED, int32_t FETCH, bool INDEX, bool THIRD>
QUORIX_INLINE bool element_step(const StatementStep& st, int32_t base, int32_t s0, int16_t* cells, int32_t* below,
                                int32_t& top) {
    int16_t* c = slot_cells(cells, st);
    const int16_t* index = &cell(base - st.index);
    int16_t lo = index[0], hi = index[1];
    int32_t v = hi * 256 + lo;
    if (SCALED || st.adjusted) {
        if (THIRD && !SCALED && st.offset) {
            c[-4] = st.lo;
            c[-3] = st.hi;
        }
        v = cut16(v + st.add);
        if constexpr (SCALED) {
            if constexpr (THIRD) {
                c[-4] = st.scalelo;
                c[-3] = st.scalehi;
            }
            v = multiply16(v, st.scale);
        }
        if constexpr (INDEX) put_at(c - 2, cells_of(v));
    } else if constexpr (INDEX) {
        c[-2] = lo;
        c[-1] = hi;
    }
    int32_t address = cut16(cut16(base - st.d) + v);
    below[st.slot - 1] = top;
    if constexpr (FETCH == 0) {
        put_at(c, cells_of(address));
        top = address;
    } else {
        if (!above<FETCH>(address, s0)) return false;
        const int16_t* element = &cell(address);
        int16_t elo = element[0], ehi = FETCH == 2 ? element[1] : 0;
        c[0] = elo;
        c[1] = ehi;
        top = ehi * 256 + elo;
    }
    return true;
}
// One step; TOP holds the value of the slot on top.
template <int32_t PUSH, int32_t CODE>
QUORIX_HANDLER bool step(const StatementStep& st, int32_t base, int32_t s0, int16_t* cells, int32_t* below,
                        int32_t& top) {
    if constexpr (PUSH == ELEMENT) {
        return element_step<(CODE % 6 >= 3), CODE % 3, (CODE / 6) % 2 == 0, CODE / 12 == 0>(st, base, s0, cells,
                                                                                             below, top);
    } else {
        constexpr int32_t OP = op_of(CODE);
        constexpr bool WRITE = CODE < QUIET, BINARY = OP >= OPADI && OP <= MODC;
        int32_t k = st.slot;
        int16_t* c = slot_cells(cells, st);
        if constexpr (PUSH != 0) {
            int32_t t = 0;
            if constexpr (PUSH == 1) {
                const int16_t* v = &cell(base - st.d);
                int16_t lo = v[0], hi = v[1];
                c[0] = lo;
                c[1] = hi;
                t = hi * 256 + lo;
            } else if constexpr (PUSH == 2) {
                c[0] = st.lo;
                c[1] = st.hi;
                t = st.d;
            } else if constexpr (PUSH == 3) {
                t = cut16(base - st.d);
                put_at(c, cells_of(t));
            } else if constexpr (PUSH == 4) {
                const int16_t* v = &cell(base - st.d);
                t = v[1] * 256 + v[0];
            } else {
                t = st.d;
            }
            if constexpr (BINARY) {
                if (!binary_step<OP>(st, top, t, top)) return false;
                if constexpr (WRITE) put_at(c + 2, cells_of(top));
                return true;
            }
            below[k - 1] = top;
            top = t;
        } else if constexpr (BINARY) {
            if (!binary_step<OP>(st, below[k - 1], top, top)) return false;
            if constexpr (WRITE) put_at(c + 2, cells_of(top));
            return true;
        }
        if constexpr (OP == ADD) {
            top = cut16(top + st.add);
            if constexpr (WRITE) put_at(c, cells_of(top));
        }
        if constexpr (OP == FETCH2 || OP == FETCH1) {
            if (!above<(OP == FETCH2 ? 2 : 1)>(top, s0)) return false;
            const int16_t* fetched = &cell(top);
            int16_t lo = fetched[0], hi = OP == FETCH2 ? fetched[1] : 0;
            c[0] = lo;
            c[1] = hi;
            top = hi * 256 + lo;
        }
        return true;
    }
}

// Before the steps: the stack test and the frame's cells.
QUORIX_HANDLER bool statement_room(const Statement& p, int32_t s0, int32_t base, int32_t floor) {
    return room<2>(s0, 2 * p.depth, floor) && frame_above(base, p.dmin, p.dmax, s0);
}
// After them: END tells how the statement ends, STR2 0 target (0), or ST02
// (1) or STO1 (2) through the address in slot 1.
template <int32_t END>
QUORIX_HANDLER bool statement_end(Registers& r, const Form& f, int32_t s0, int32_t base, const int32_t* below) {
    const int16_t* from = slot_cells(s0, END == 0 ? 1 : 2);
    int32_t to = END == 0 ? base - f.target : below[1];
    if (END != 0 && !above<(END == 1 ? 2 : 1)>(to, s0)) return false;
    int16_t* target = &cell(to);
    target[0] = from[0];
    if (END != 2) target[1] = from[1];
    r.pc = f.next;
    return true;
}

}  // namespace quorix::interpreter::fused
