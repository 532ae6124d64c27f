// The translated road of the run loop (interpreter/translate.h) against the
// plain cycle.  Each program runs both ways.  The translated run is stopped
// before every run it enters and records where it stands; the plain run,
// bounded, must pass through each of those states in order, with the same
// registers and store; at the end both have the same exit code, output and
// store (and registers, unless a run-time failure ended them).
//
// The cases are built from the step table itself: a fixture for every
// folded step, random straight runs of the instructions that the plain
// steps replace, programs of the kinds the folds are for, and the
// placements where a run must give way to the plain cycle.  The one test
// fails when a step of the table or a fall-back never ran.
//
// This test program links the build of the run loop that counts the steps
// (QUORIX_TRACE_DISPATCH).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "interpreter/translate.h"
#include "tests/console_capture.h"
#include "tests/hookedrun.h"

namespace {

using namespace quorix::interpreter;
namespace sc = quorix::stackcode;
namespace tr = quorix::interpreter::translate;
using quorix::testing::code_records;
using quorix::testing::compile_source;
using quorix::testing::ConsoleCapture;
using quorix::testing::procedure_record;
using quorix::testing::run_hooked;
using quorix::testing::RunHooks;
using quorix::testing::start_program;

// ---- running both ways -------------------------------------------------

// The cells FROM to TO weighed by their place, so that a moved cell shows.
uint64_t weigh(int32_t from, int32_t to) {
    uint64_t sum = 0;
    for (int32_t a = std::max(from, 0); a <= std::min(to, MAXSTORE); ++a)
        sum += (static_cast<uint64_t>(static_cast<uint16_t>(M.STORE[static_cast<size_t>(a)])) + 7) *
               (static_cast<uint64_t>(a) * 2 + 1);
    return sum;
}
struct Where {
    int16_t pc, sp, mp, ms, hp, file;
    uint64_t near, whole;  // whole: 0 where it is not compared
    bool operator==(const Where&) const = default;
};
Where where(bool whole) {
    return {M.PC, M.SP, M.MP, M.MS, M.HP, M.CURRENTFILE, weigh(M.SP - 20, M.SP + 20), whole ? weigh(0, MAXSTORE) : 0};
}

constexpr size_t MOSTSTOPS = 4000, WHOLEEVERY = 8, MOSTPLAIN = 400000;
struct Trace {
    std::vector<Where> stops;
    size_t found = 0, plain = 0;
    bool cut = false;
} TRACE;

bool stop_translated() {
    if (TRACE.stops.size() == MOSTSTOPS) {
        TRACE.cut = true;
        return false;
    }
    TRACE.stops.push_back(where(TRACE.stops.size() % WHOLEEVERY == 0));
    return true;
}
// The plain run ends where the translated one was cut, or after MOSTPLAIN
// instructions.
bool find_in_plain() {
    if (++TRACE.plain > MOSTPLAIN) return false;
    if (TRACE.found == TRACE.stops.size()) return !TRACE.cut;
    const Where& stop = TRACE.stops[TRACE.found];
    if (M.PC == stop.pc && where(stop.whole != 0) == stop) ++TRACE.found;
    return true;
}

struct End {
    int code;
    std::string output;
    Where at;
};
End run(const std::string& obp, bool translated, bool watched = true) {
    ConsoleCapture console;
    EXPECT_TRUE(start_program(obp));
    RunHooks hooks = !translated ? RunHooks{find_in_plain, nullptr}
                     : watched   ? RunHooks{nullptr, stop_translated}
                                 : RunHooks{};
    int code = run_hooked(hooks, RUN).code;
    End end{code, console.output(), where(true)};
    INITFILES();
    return end;
}

void both_ways(const std::string& obp) {
    std::string dir = quorix::testing::temp_dir();
    auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    TRACE = Trace{};
    End translated = run(obp, true);
    End plain = run(obp, false);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    ASSERT_LE(TRACE.plain, MOSTPLAIN) << "the plain run did not end";
    ASSERT_EQ(TRACE.found, TRACE.stops.size())
        << "the plain run never stood where the translated run stood before its run at PC "
        << TRACE.stops[TRACE.found].pc << " (stop " << TRACE.found << ")";
    if (TRACE.cut) return;
    // Unwatched, a loop goes round within its run: only the end is seen.
    End unwatched = run(obp, true, false);
    EXPECT_EQ(unwatched.code, plain.code);
    EXPECT_EQ(unwatched.output, plain.output);
    EXPECT_EQ(unwatched.at.whole, plain.at.whole) << "the unwatched run ends with a different store";
    EXPECT_EQ(translated.code, plain.code);
    EXPECT_EQ(translated.output, plain.output);
    EXPECT_EQ(translated.at.whole, plain.at.whole) << "the runs end with different stores";
    // A run-time failure leaves the registers where the loop last gave them.
    if (plain.code != 217) {
        EXPECT_TRUE(translated.at == plain.at) << "the runs end with different registers";
    }
}

std::string object(const std::vector<int>& code) {
    return procedure_record(0, "PROGRAM ") + code_records(code) + "P9\n";
}
std::string compiled(const std::string& source) {
    auto c = compile_source(source);
    EXPECT_TRUE(c.ok) << c.err;
    return c.obp;
}

// ---- code ----------------------------------------------------------------

// Level instructions of the running frame (level 0).
constexpr int LDA0 = sc::LDA, LOD10 = sc::LOD1, LOD20 = sc::LOD2, STR20 = sc::STR2, STR10 = sc::STR1;
constexpr int FRAME = 90;  // the cells ENT reserves for the main program's variables
// The words the fixtures work on: displacements in the main program's frame.
constexpr int A = 8, B = 10, C = 12, ARRAY = 60;

struct Code {
    std::vector<int> bytes;
    Code& operator<<(int b) {
        bytes.push_back(b);
        return *this;
    }
    int here() const { return static_cast<int>(bytes.size()); }
    // A forward jump's operand, filled in by land.
    int jump(int opcode) {
        bytes.insert(bytes.end(), {opcode, 0, 0});
        return here() - 2;
    }
    void land(int operand) {
        bytes[static_cast<size_t>(operand)] = here() / 256;
        bytes[static_cast<size_t>(operand) + 1] = here() % 256;
    }
};

// ENT and the variables A, B (small, for indices) and C set.
Code prologue(std::mt19937& random) {
    Code c;
    c << sc::ENT << 0 << FRAME;
    for (int d : {A, B, C}) {
        int v = d == C ? static_cast<int>(random() % 60000) : static_cast<int>(random() % 5);
        c << sc::LDC << v / 256 << v % 256 << STR20 << d;
    }
    return c;
}
// Operator codes by name, for the rows of the tables.
int opcode(const std::string& name) {
    for (int op = sc::FIRSTPLAIN; op <= sc::LASTINSTRUCTION; ++op)
        if (std::string(sc::OPTABLE[static_cast<size_t>(op)].mnemonic) == name) return op;
    ADD_FAILURE() << name;
    return 0;
}
// ---- the translated steps' fixtures, from the table ---------------------

// A word pushed as an operand of the given mode: a frame variable, a
// constant (never 0), or a word computed into a slot (a sum of two
// variables, which no sum with another operand takes).
enum class Push { VAR, CONST, SLOT, PAIR };
void push(Code& c, Push mode, int d, std::mt19937& random) {
    switch (mode) {
    case Push::VAR: c << LOD20 << d; break;
    case Push::CONST: {
        int v = 1 + static_cast<int>(random() % 300);
        if (random() % 2)
            c << sc::LDC << v / 256 << v % 256;
        else
            c << static_cast<int>(1 + random() % 15);  // LDCIS
        break;
    }
    case Push::SLOT: c << LOD20 << d << LOD20 << d + 6 << sc::ADI; break;  // d + 6: a word no fixture sets
    case Push::PAIR: c << LOD10 << d; break;  // one cell, loaded into a slot
    }
}
Push of(tr::W w) { return w == tr::W::VAR ? Push::VAR : w == tr::W::CONST ? Push::CONST : Push::SLOT; }
Push of(tr::C cmode) {
    return cmode == tr::C::VAR ? Push::VAR : cmode == tr::C::CONST ? Push::CONST : cmode == tr::C::PAIR ? Push::PAIR : Push::SLOT;
}

struct WordCase {
    std::string op;
    tr::W s, t;
    bool store, jump;
};
const std::vector<WordCase> WORDCASES = {
#define QUORIX_BINARY_CASE(op, s, t, store) {#op, tr::W::s, tr::W::t, store, false},
    QUORIX_BINARIES(QUORIX_BINARY_CASE)
#undef QUORIX_BINARY_CASE
#define QUORIX_COMPARE_CASE(op, s, t, store) {#op, tr::W::s, tr::W::t, false, true},
    QUORIX_COMPARES(QUORIX_COMPARE_CASE)
#undef QUORIX_COMPARE_CASE
};
// S op T, then stored, or jumped on, or one added and stored.
std::vector<int> word_fixture(const WordCase& w, std::mt19937& random) {
    Code c = prologue(random);
    Push s = of(w.s), t = of(w.t);
    // ADI and SBI of a variable and a slot need a third term to be no sum.
    push(c, s, A, random);
    push(c, t, B, random);
    c << opcode(w.op);
    if (w.jump) {
        int over = c.jump(sc::FJP);
        c << 1 << STR20 << C;  // LDCIS 1
        c.land(over);
    } else if (w.store) {
        c << STR20 << C;
    } else {
        c << sc::INC1 << STR20 << C;
    }
    c << sc::RETP;
    return c.bytes;
}

struct CellCase {
    tr::C s, t;
};
const std::vector<CellCase> CELLCASES = {
#define QUORIX_CELL_CASE(s, t) {tr::C::s, tr::C::t},
    QUORIX_CELL_OPERANDS(QUORIX_CELL_CASE)
#undef QUORIX_CELL_CASE
};
std::vector<int> equal_fixture(const CellCase& e, bool jump, std::mt19937& random) {
    Code c = prologue(random);
    push(c, of(e.s), A, random);
    push(c, of(e.t), B, random);
    c << sc::EQU2;
    if (jump) {
        int over = c.jump(sc::FJP);
        c << 1 << STR20 << C;
        c.land(over);
    } else {
        c << STR20 << C;
    }
    c << sc::RETP;
    return c.bytes;
}

// The addresses of the loads and stores: the array's address, or a
// constant one among the code, and index terms of slots (one-cell loads)
// and variables.
void address(Code& c, tr::A a, bool array) {
    if (array && a != tr::A::NONE)
        c << LDA0 << 0 << ARRAY;
    else
        c << sc::LDC << 0 << 7;
    switch (a) {
    case tr::A::NONE: break;
    case tr::A::S: c << LOD10 << A << sc::ADI; break;
    case tr::A::V: c << LOD20 << A << sc::ADI; break;
    case tr::A::SS: c << LOD10 << A << sc::ADI << LOD10 << B << sc::ADI; break;
    case tr::A::SV: c << LOD10 << A << sc::ADI << LOD20 << B << sc::ADI; break;
    case tr::A::VV: c << LOD20 << A << sc::ADI << LOD20 << B << sc::ADI; break;
    }
}
std::vector<int> load_fixture(tr::A a, int cells, std::mt19937& random) {
    Code c = prologue(random);
    address(c, a, random() % 2 != 0);
    c << (cells == 1 ? sc::IND1 : sc::IND2) << STR20 << C << sc::RETP;
    return c.bytes;
}
std::vector<int> put_fixture(tr::A a, int cells, tr::C v, std::mt19937& random) {
    Code c = prologue(random);
    address(c, a, true);  // NONE: among the code, where the plain cycle stores
    push(c, of(v), C, random);
    c << (cells == 1 ? sc::STO1 : sc::ST02) << sc::RETP;
    return c.bytes;
}
std::vector<int> sum_fixture(tr::A a, bool store, std::mt19937& random) {
    Code c = prologue(random);
    address(c, a, random() % 2 != 0);
    if (store)
        c << STR20 << C;  // the address as a word, stored
    else
        c << LDA0 << 0 << A << sc::EQU2 << STR20 << C;
    c << sc::RETP;
    return c.bytes;
}
std::vector<int> set_fixture(int cells, tr::C v, std::mt19937& random) {
    Code c = prologue(random);
    push(c, of(v), A, random);
    c << (cells == 1 ? STR10 : STR20) << C << sc::RETP;
    return c.bytes;
}
// AND, IOR and NOT of truths and loaded cells, and jumps on them.
std::vector<int> boolean_fixture(std::mt19937& random) {
    Code c = prologue(random);
    auto truthful = [&](bool loaded) {
        if (loaded)
            c << LOD10 << A;
        else
            c << LOD20 << A << LOD20 << B << sc::LES2;
    };
    for (int op : {sc::AND, sc::IOR})
        for (bool s : {false, true})
            for (bool t : {false, true}) {
                truthful(s);
                truthful(t);
                c << op << STR20 << C;
            }
    c << LOD20 << A << sc::INC1 << sc::NOT << STR20 << C;  // NOT of a word
    c << LOD10 << A << sc::NOT << STR20 << C;              // of a cell
    c << 1 << 0 << sc::AND << 0 << 1 << sc::IOR << sc::NOT << STR20 << C;  // of constants
    int over = c.jump(sc::FJP);  // on a loaded cell: LOD1 A
    c.bytes.insert(c.bytes.end() - 3, {LOD10, A});
    c << 1 << STR20 << C;
    c.land(over);
    c << LOD20 << A << sc::INC1;
    int again = c.jump(sc::FJP);  // on a word
    c << 2 << STR20 << C;
    c.land(again);
    c << sc::RETP;
    return c.bytes;
}

// ---- random straight runs of the plain steps' instructions ----------------

// Instructions chosen by what lies on top: words, addresses of frame cells,
// sets; a fault (a division by 0) may end the run anywhere.
std::vector<int> random_run(std::mt19937& random) {
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    Code c = prologue(random);
    std::vector<char> stack;  // w word, a address, s set
    auto top = [&](size_t k) { return stack.size() > k ? stack[stack.size() - 1 - k] : '-'; };
    auto pop = [&](size_t n) { stack.resize(stack.size() - n); };
    auto frame = [&] { return 8 + 2 * pick(40); };
    while (c.here() < 160) {
        switch (pick(14)) {
        case 0:  // pushes
            switch (pick(9)) {
            case 0: c << pick(16); break;
            case 1: c << (pick(2) ? sc::LDC : sc::LNC) << pick(256) << pick(256); break;
            case 2: c << LOD10 + pick(2) << frame(); break;  // LOD1 at level 0 or 1
            case 3: c << LOD20 + pick(2) << frame(); break;  // LOD2 at level 0 or 1
            case 4: c << sc::GFA; break;
            case 5: c << LOD20 << frame() << sc::LDA + pick(2) << 0 << frame(); break;  // LOD2; LDA at level 0, 1
            default: c << LDA0 << 0 << frame(); stack.push_back('a'); continue;
            }
            stack.push_back('w');
            if (pick(3) == 0) {
                c << sc::LDAS + pick(2) << frame();
                stack.push_back('a');
            }
            break;
        case 1:
            if (pick(2))
                c << sc::LNS;
            else
                c << sc::LDCS << pick(256) << pick(256) << pick(256) << pick(256) << pick(256) << pick(256) << pick(256)
                  << pick(256);
            stack.push_back('s');
            break;
        case 2:
        case 3:
            if (top(0) == '-' || top(1) == '-' || top(0) == 's' || top(1) == 's') break;
            {
                const int ops[] = {sc::ADI, sc::SBI, sc::MPI, sc::DVI, sc::MOD, sc::AND, sc::IOR, sc::LEQ2, sc::LES2, sc::EQU2};
                c << ops[pick(10)];
                pop(2);
                stack.push_back('w');
            }
            break;
        case 4:
            if (top(0) == 'w' || top(0) == 'a') {
                const int ops[] = {sc::NGI, sc::NOT, sc::INC, sc::DEC, sc::INC1, sc::DEC1};
                int op = ops[pick(6)];
                c << op;
                if (op == sc::INC || op == sc::DEC) c << pick(2) << pick(256);
                pop(1);
                stack.push_back('w');
            }
            break;
        case 5:
            if (top(0) == 'a') {
                int op = pick(3);
                c << (op == 0 ? sc::IND1 : op == 1 ? sc::IND2 : sc::IND8);
                pop(1);
                stack.push_back(op == 2 ? 's' : 'w');
            }
            break;
        case 6:
            if (top(1) == 'a' && (top(0) == 'w' || top(0) == 'a')) {
                c << (pick(2) ? sc::STO1 : sc::ST02);
                pop(2);
            } else if (top(1) == 'a' && top(0) == 's') {
                c << sc::STO8;
                pop(2);
            }
            break;
        case 7:
            if (top(0) == 'a' && top(1) == 'a') {
                switch (pick(5)) {
                case 0: c << sc::MOV << 0 << pick(9); pop(2); break;
                case 1: c << sc::MVB << 0 << pick(5) << 0 << pick(4); pop(2); break;
                default:
                    c << (pick(3) == 0 ? sc::LEQM : pick(2) ? sc::LESM : sc::EQUM) << 0 << pick(6);
                    pop(2);
                    stack.push_back('w');
                }
            }
            break;
        case 8:
            if (top(0) == 's' && top(1) == 's') {
                const int ops[] = {sc::UNI, sc::INT, sc::DIF, sc::LEQ8, sc::GEQ8, sc::EQU8};
                int op = ops[pick(6)];
                c << op;
                pop(2);
                stack.push_back(op == sc::UNI || op == sc::INT || op == sc::DIF ? 's' : 'w');
            } else if (top(0) == 's' && top(1) == 'w') {
                c << sc::INN;
                pop(2);
                stack.push_back('w');
            }
            break;
        case 9:
            if (top(0) == 'w') {
                int op = pick(4);
                if (op == 0) {
                    c << sc::SGS;
                    pop(1);
                    stack.push_back('s');
                } else {
                    c << (op == 1 ? sc::SFA : (op == 2 ? STR20 : STR10) + pick(2));
                    if (op != 1) c << frame();
                    pop(1);
                }
            }
            break;
        case 10:  // jumps on to the next instruction, taken or not
            if (top(0) == 'w') {
                c.land(c.jump(sc::FJP));
                pop(1);
            } else {
                c.land(c.jump(sc::UJP));
            }
            break;
        case 11:
            if (top(0) == 'w') {  // a case jump whose every value goes on after the table
                c << sc::CAS << 0 << 0 << 0 << 2 << 0 << 0 << 0 << 0 << 0 << 0 << 0 << 0;
                pop(1);
            }
            break;
        case 12:  // a string's address, jumped over
            c << sc::LCA << 3 << 'a' << 'b' << 'c';
            stack.push_back('a');
            break;
        default:
            c << LDA0 << 0 << frame();
            stack.push_back('a');
            break;
        }
    }
    c << sc::RETP;
    return c.bytes;
}

// ---- programs of the kinds the folds are for ------------------------------

const char* const PROGRAMS[] = {
    // 2-D arrays, booleans, one-cell elements, a case loop, sets.
    R"(program kinds;
type colour = (red, green, blue);
var m: array [1..4, 1..5] of integer;
    g: array [0..5, 0..5] of boolean;
    t: array [1..20] of char;
    i, j, s, op: integer;
    c: colour;
    a, b: set of 0..40;
    fl: array [1..6] of boolean;
begin
  for i := 1 to 4 do for j := 1 to 5 do m[i, j] := i * 10 - j;
  s := 0;
  for i := 1 to 4 do for j := 1 to 5 do s := s + m[i, j] * m[5 - i, 6 - j] mod 7;
  for i := 0 to 5 do for j := 0 to 5 do g[i, j] := (i + j) mod 3 = 0;
  for i := 1 to 4 do for j := 1 to 4 do
    if g[i, j] and not g[i + 1, j] or (i = j) then s := s + 1;
  for i := 1 to 20 do t[i] := chr(ord('a') + (i * 7) mod 26);
  for i := 1 to 20 do if (t[i] >= 'e') and (t[i] <= 'p') then s := s + ord(t[i]) div 3;
  for c := red to blue do s := s + ord(c);
  for i := 6 downto 1 do fl[i] := odd(i);
  for i := 1 to 5 do begin fl[i + 1] := false; if fl[i + 1] then s := s + 100 end;
  a := [1, 3, 5, 6, 7, 8, 9]; b := [];
  for i := 0 to 40 do if (i mod 4 = 0) or (i in a) then b := b + [i];
  if a <= b then s := s + 1000;
  if b >= a then s := s + 1;
  if a * b = a then s := s + 2;
  b := b - [4, 8];
  for i := 0 to 40 do if i in b then s := s + i;
  op := 0;
  for i := 1 to 30 do
  begin
    case op of
      0: s := s + 1;
      1: s := s - 2;
      2: s := s * 3 mod 1001;
      3: op := 5
    else s := s + op
    end;
    op := (op + i) mod 6
  end;
  writeln(s)
end.
)",
    // procedures on a global array, var parameters, nested procedures,
    // functions of one cell, recursion.
    R"(program calls;
var a: array [0..30] of integer;
    n, k, total: integer;
procedure swap(var x, y: integer);
var t: integer;
begin t := x; x := y; y := t end;
procedure sort(lo, hi: integer);
var i, j, p: integer;
begin
  i := lo; j := hi; p := a[(lo + hi) div 2];
  repeat
    while a[i] < p do i := i + 1;
    while p < a[j] do j := j - 1;
    if i <= j then begin swap(a[i], a[j]); i := i + 1; j := j - 1 end
  until i > j;
  if lo < j then sort(lo, j);
  if i < hi then sort(i, hi)
end;
function even(v: integer): boolean;
begin even := v mod 2 = 0 end;
function fib(v: integer): integer;
begin if v < 2 then fib := v else fib := fib(v - 1) + fib(v - 2) end;
procedure outer(d: integer);
var local: integer;
  procedure inner;
  begin local := local + d; total := total + local end;
begin local := 0; inner; inner; if d > 0 then outer(d - 1) end;
begin
  for n := 0 to 30 do a[n] := (n * 37 + 11) mod 53;
  sort(0, 30);
  total := 0;
  for n := 0 to 30 do if even(a[n]) then total := total + a[n];
  for k := 1 to 12 do total := total + fib(k);
  outer(5);
  writeln(total)
end.
)",
    // a tree on the heap, pointers into it.
    R"(program tree;
type link = ^node;
     node = record key: integer; left, right: link end;
var root, p: link;
    i, s: integer;
procedure insert(var t: link; k: integer);
begin
  if t = nil then begin new(t); t^.key := k; t^.left := nil; t^.right := nil end
  else if k < t^.key then insert(t^.left, k)
  else insert(t^.right, k)
end;
function sum(t: link): integer;
begin if t = nil then sum := 0 else sum := (t^.key + sum(t^.left) + sum(t^.right)) mod 1000 end;
begin
  root := nil;
  for i := 1 to 40 do insert(root, (i * 17) mod 41);
  p := root; s := 0;
  while p <> nil do begin s := (s + p^.key) mod 1000; p := p^.right end;
  writeln(s, sum(root))
end.
)",
};

// ---- placements where a run gives way to the plain cycle -------------------

// Stores into the code in the middle of a run, by a folded step (ST02
// through an address) and by a plain one (MOV), of cells that then run:
// -20, which is no group at all, then 0 (LDCIS 0); -9 (LDCIS -9), 0.
std::vector<int> code_written() {
    Code c;
    c << sc::ENT << 0 << 20;
    int first = c.jump(sc::LDC);
    c << sc::LNC << 0 << 20 << sc::ST02;
    c << sc::LNC << 0 << 9 << STR20 << A;
    int second = c.jump(sc::LDC);
    c << LDA0 << 0 << A << sc::MOV << 0 << 2;
    c.land(first);
    c << sc::INC1 << sc::INC1;
    c.land(second);
    c << sc::INC1 << sc::INC1 << STR20 << A << STR20 << A << STR20 << B << sc::RETP;
    return c.bytes;
}
// The same through a far variable's store and fetch: LDA 0 w, whose cell
// lies among the code, and outside the store.
std::vector<int> far_cells(int w) {
    Code c;
    c << sc::ENT << 0 << 20 << LDA0 << w / 256 << w % 256 << sc::IND2 << 1 << sc::ADI << STR20 << A;
    c << LDA0 << w / 256 << w % 256 << sc::IND2 << sc::NGI << STR20 << A;
    c << LDA0 << w / 256 << w % 256 << 5 << sc::ST02 << sc::RETP;
    return c.bytes;
}
// A far variable whose cells are those that its address is pushed into
// (the main program's SP lies at its displacement 8 after ENT 0 0): the
// variable is read after the push has overwritten it.
std::vector<int> far_in_its_push() {
    return {sc::ENT, 0, 0, LDA0, 0, 8, sc::IND2, LOD20, 0, sc::ADI, sc::FJP, 0, 13, sc::RETP};
}
// SP raised above the store's end (ENT of a negative count), then a folded
// step whose cells lie beyond it.
std::vector<int> cells_beyond() {
    return {sc::ENT, 255, 240, 1, sc::ADI, sc::RETP};
}

// ENT inside a run, not at its start, whose reserved cells are then
// popped as they stand.
std::vector<int> enter_inside_a_run() {
    return {sc::ENT, 0, 20, 1, sc::ENT, 0, 2, STR20, A, STR20, B, sc::RETP};
}

// A call with its arguments pushed whose procedure lies beyond the table:
// it fails at CUP1, the arguments written.
std::vector<int> call_beyond_the_table(int procedure) {
    return {sc::ENT, 0, 20, sc::MST0, LOD20, A, LOD20, B, sc::CUP1, procedure, sc::RETP};
}

// Stores into the frame's links (left to the plain handlers), an address
// reached through the links so changed, and divisions by a constant 0.
std::vector<int> links_and_zero(int op) {
    return {sc::ENT, 0, 20, 5, STR10, 1, sc::LDC, 1, 2, STR20, 2, sc::LDAS + 1, 8, STR20, A,
            LOD20, A, 0, op, sc::RETP};
}

TEST(Translation, EveryStepAndFallBackAgreesWithThePlainCycle) {
    tr::COUNTS = tr::Counts{};
    std::mt19937 random(21);
    for (const WordCase& w : WORDCASES) {
        SCOPED_TRACE(w.op);
        both_ways(object(word_fixture(w, random)));
    }
    for (const CellCase& e : CELLCASES)
        for (bool jump : {false, true}) both_ways(object(equal_fixture(e, jump, random)));
    for (tr::A a : {tr::A::NONE, tr::A::S, tr::A::V, tr::A::SS, tr::A::SV, tr::A::VV}) {
        for (int cells : {1, 2}) {
            both_ways(object(load_fixture(a, cells, random)));
            for (tr::C v : {tr::C::WORD, tr::C::PAIR, tr::C::CONST}) both_ways(object(put_fixture(a, cells, v, random)));
        }
        for (bool store : {false, true}) both_ways(object(sum_fixture(a, store, random)));
    }
    for (int cells : {1, 2})
        for (tr::C v : {tr::C::WORD, tr::C::PAIR, tr::C::VAR, tr::C::CONST}) both_ways(object(set_fixture(cells, v, random)));
    both_ways(object(boolean_fixture(random)));
    for (int op : {sc::DVI, sc::MOD}) both_ways(object(links_and_zero(op)));
    for (uint32_t seed = 1; seed <= 150; ++seed) {
        std::mt19937 r(seed);
        SCOPED_TRACE("random run " + std::to_string(seed));
        both_ways(object(random_run(r)));
    }
    for (const char* source : PROGRAMS) both_ways(compiled(source));
    both_ways(object(code_written()));
    for (int w : {31990, 32767, 1000}) both_ways(object(far_cells(w)));
    both_ways(object(cells_beyond()));
    both_ways(object(far_in_its_push()));
    both_ways(object(enter_inside_a_run()));
    for (int procedure : {101, 255}) both_ways(object(call_beyond_the_table(procedure)));
    // The stack test: a recursion without end overflows in some run.
    both_ways(compiled("program deep; procedure p(a, b: integer); begin p(a + b, b - 1) end; begin p(1, 2) end."));

    std::string never;
    for (int32_t k = 0; k < tr::STEPKINDS; ++k)
        if (tr::COUNTS.steps[k] == 0) never += std::string(" ") + tr::step_name(k) + ";";
    for (int32_t k = 0; k < tr::FALLBACKS; ++k)
        if (tr::COUNTS.fallbacks[k] == 0) never += std::string(" fall-back ") + tr::fallback_name(k) + ";";
    EXPECT_EQ(never, "") << "never ran";
}

}  // namespace
