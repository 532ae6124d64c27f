// The translated road of the run loop (the loaded code translated into
// straight runs of steps) against the plain cycle, which takes every
// instruction from the store as it comes, as debug mode does.  The same
// program runs both ways.  The plain run records the registers and the
// store before every instruction; the translated run is stopped before
// every run it enters, and wherever it then stands the plain run stood at
// the same instruction with the same registers and store.  At the end both
// runs have written the same output and ended with the same exit code,
// registers and store.
//
// This test program links the build of the run loop that has its dispatch
// hook (M.before_entry).  The check of which steps of the translator's table
// and which fall-backs ran lives in translation_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/console_capture.h"
#include "tests/hookedrun.h"

namespace {

using namespace quorix::interpreter;
namespace sc = quorix::stackcode;
using quorix::testing::code_records;
using quorix::testing::compile_source;
using quorix::testing::ConsoleCapture;
using quorix::testing::decode_object;
using quorix::testing::procedure_record;
using quorix::testing::read_file;
using quorix::testing::run_hooked;
using quorix::testing::RunHooks;
using quorix::testing::start_program;

struct State {
    int16_t pc, sp, mp, ms, hp, file;
    uint32_t top;    // the cells around SP
    uint32_t store;  // the whole store; 0 where it is not compared
    bool operator==(const State&) const = default;
};

// The cells FROM to TO (as far as they lie in the store), each weighed by
// its place, so that a cell moved or changed shows.
uint32_t cells_sum(int32_t from, int32_t to) {
    uint32_t sum = 0;
    for (int32_t a = std::max(from, 0); a <= std::min(to, MAXSTORE); ++a)
        sum += (static_cast<uint32_t>(static_cast<uint16_t>(M.STORE[static_cast<size_t>(a)])) + 1) *
               (2 * static_cast<uint32_t>(a) + 1);
    return sum;
}
State state(bool whole) {
    return {M.PC, M.SP, M.MP, M.MS, M.HP, M.CURRENTFILE, cells_sum(M.SP - 24, M.SP + 24),
            whole ? cells_sum(0, MAXSTORE) : 0};
}

// The translated run stops before each run it enters and records where it
// stands (the whole store at every WHOLEEVERY-th stop); the plain run then
// finds each of those states, in order, among its own before each
// instruction.  The plain run is bounded too: far more instructions between
// two stops than any translated run and the plain cycle's stretches between
// them run mean that the two runs have parted, and the plain run stops
// there.
constexpr size_t MOSTSTOPS = 20000, WHOLEEVERY = 16, MOSTBETWEEN = 1000000;
struct Trace {
    size_t most = MOSTSTOPS;
    std::vector<State> stops;
    size_t found = 0;     // the stops the plain run has found so far
    size_t steps = 0;     // the plain run's instructions since the last one found
    bool joined = false;  // some translated run ran more than one instruction
    bool cut = false;     // the translated run was stopped for good
    bool lost = false;    // the plain run was stopped by its bound
} TRACE;

bool record_translated() {
    if (TRACE.stops.size() == TRACE.most) {
        TRACE.cut = true;
        return false;
    }
    TRACE.stops.push_back(state(TRACE.stops.size() % WHOLEEVERY == 0));
    return true;
}

bool find_in_plain() {
    if (++TRACE.steps > MOSTBETWEEN) {
        TRACE.lost = true;
        return false;
    }
    if (TRACE.found == TRACE.stops.size()) return !TRACE.cut;
    const State& stop = TRACE.stops[TRACE.found];
    if (M.PC != stop.pc || !(state(stop.store != 0) == stop)) return true;
    if (TRACE.found > 0 && TRACE.steps > 1) TRACE.joined = true;
    ++TRACE.found;
    TRACE.steps = 0;
    return true;
}

struct Outcome {
    int code;
    std::string output;
    State end;
};

// The start-up of cquorixint from its load on, on the plain cycle or the
// translated road.
Outcome run(const std::string& obp, const std::string& input, bool plain) {
    ConsoleCapture console(input);
    EXPECT_TRUE(start_program(obp));
    RunHooks hooks = plain ? RunHooks{find_in_plain, nullptr} : RunHooks{nullptr, record_translated};
    int code = run_hooked(hooks, RUN).code;
    Outcome outcome{code, console.output(), state(true)};
    INITFILES();
    return outcome;
}

// Both ways; the translated run's outcome, for checks of the program's own.
Outcome both_ways(const std::string& obp, const std::string& input = "", size_t most = MOSTSTOPS) {
    // The programs' data files go to a folder of their own.
    std::string dir = quorix::testing::temp_dir();
    auto home = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    TRACE = Trace{};
    TRACE.most = most;
    Outcome translated = run(obp, input, false);
    Outcome plain = run(obp, input, true);
    std::filesystem::current_path(home);
    std::filesystem::remove_all(dir);
    EXPECT_GT(TRACE.stops.size(), 0u) << "the translated road was never taken";
    if (TRACE.lost)
        ADD_FAILURE() << "the plain run ran " << MOSTBETWEEN << " instructions after stop " << TRACE.found
                      << " of " << TRACE.stops.size() << " without standing where the translated run stood next"
                      << " or ending";
    else if (TRACE.found < TRACE.stops.size())
        ADD_FAILURE() << "the plain run never stood where the translated run stood before its run at PC "
                      << TRACE.stops[TRACE.found].pc << " (stop " << TRACE.found << ")";
    if (!TRACE.cut) {
        EXPECT_EQ(translated.code, plain.code);
        EXPECT_EQ(translated.output, plain.output);
        auto show = [](const State& t) {
            return "PC " + std::to_string(t.pc) + " SP " + std::to_string(t.sp) + " MP " + std::to_string(t.mp) +
                   " MS " + std::to_string(t.ms) + " HP " + std::to_string(t.hp) + " top " + std::to_string(t.top) +
                   " store " + std::to_string(t.store);
        };
        // A run-time failure leaves the registers where the loop last gave
        // them back; the store is written as it goes.
        if (plain.code == 217) {
            EXPECT_EQ(translated.end.store, plain.end.store) << "the runs end with different stores";
        } else {
            EXPECT_EQ(show(translated.end), show(plain.end)) << "the runs end in different states";
        }
    }
    return translated;
}

std::string compiled(const std::string& source) {
    auto c = compile_source(source);
    EXPECT_TRUE(c.ok) << c.err;
    return c.obp;
}

// ---- the programs of the examples and of the end-to-end corpus ---------

TEST(Differential, ExamplesAndTheCorpus) {
    std::vector<std::filesystem::path> sources;
    for (const char* folder : {"/examples", "/tests/programs/run"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(QUORIX_SOURCE_DIR) + folder))
            if (entry.path().extension() == ".pas") sources.push_back(entry.path());
    ASSERT_FALSE(sources.empty());
    bool joined = false;
    for (const auto& source : sources) {
        SCOPED_TRACE(source.string());
        auto input = source;
        input.replace_extension(".in");
        both_ways(compiled(read_file(source.string())),
                  std::filesystem::exists(input) ? read_file(input.string()) : "");
        joined = joined || TRACE.joined;
    }
    EXPECT_TRUE(joined) << "no translated run ran more than one instruction";
}

// ---- generated programs: every shape, with random operands -------------

// A program over scalars (behind an array, for some seeds, so that every
// one lies beyond displacement 255), arrays with a random lower bound, the
// operators with variables and constants (a divisor may be 0, which ends
// the run in the middle of a translated run), comparisons, loops over the
// arrays and a recursive function.
std::string generated(uint32_t seed) {
    std::mt19937 random(seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* vars[] = {"a", "b", "c", "d"};
    const char* ops[] = {"+", "-", "*", "div", "mod"};
    const char* cmps[] = {"<", "<=", "=", "<>", ">", ">="};
    int lo = pick(9) - 4;
    auto var = [&] { return std::string(vars[pick(4)]); };
    auto constant = [&] { return std::to_string(pick(3) == 0 ? pick(16) : pick(2000)); };
    auto offset = [&] { return (lo < 0 ? " - " : " + ") + std::to_string(lo < 0 ? -lo : lo); };
    auto index = [&] { return "((" + var() + " mod 20 + 20) mod 20" + offset() + ")"; };
    auto term = [&] {
        int k = pick(4);
        return k == 0 ? constant() : k == 1 ? "arr[" + index() + "]" : var();
    };
    auto expr = [&] { return term() + " " + ops[pick(5)] + " " + term(); };
    std::string s = "program gen;\nvar ";
    if (seed % 2) s += "big: array [0..300] of integer;\n    ";
    s += "a, b, c, d, i, k, n: integer;\n    arr: array [" + std::to_string(lo) + ".." + std::to_string(lo + 19) +
         "] of integer;\n    fl: array [" + std::to_string(lo) + ".." + std::to_string(lo + 19) +
         "] of boolean;\n    f0: array [0..19] of boolean;\n";
    s += "function f(x, y: integer): integer;\nbegin\n  if x < 1 then f := y else f := f(x - 1, y + x) mod 1000\n"
         "end;\n";
    s += "begin\n  a := " + constant() + "; b := " + constant() + "; c := " + constant() + "; d := " + constant() +
         ";\n";
    s += "  for i := " + std::to_string(lo) + " to " + std::to_string(lo + 19) +
         " do begin arr[i] := i * 3 - c; fl[i] := i mod 3 = 0 end;\n"
         "  for n := 0 to 19 do f0[n] := n mod 2 = 0;\n";
    s += "  for k := 1 to 25 do begin\n";
    for (int st = 0; st < 8; ++st) {
        switch (pick(9)) {
        case 0: s += "    " + var() + " :=\n      " + expr() + ";\n"; break;
        case 7:
            s += "    " + var() + " := (" + expr() + ")\n      " + ops[pick(5)] + " " + term() + "\n      " +
                 ops[pick(5)] + " " + term() + ";\n";
            break;
        case 1: s += "    " + var() + " := " + var() + " " + ops[pick(3)] + " " + constant() + ";\n"; break;
        case 2:
            s += "    if " + term() + " " + cmps[pick(6)] + " " + term() + "\n      then " + var() + " :=\n" +
                 expr() + "\n      else " + var() + " := " + var() + " + 1;\n";
            break;
        case 3: s += "    arr[" + index() + "] :=\n      " + expr() + ";\n"; break;
        case 4: s += "    if fl[" + index() + "] then " + var() + " := " + var() + " - 3;\n"; break;
        case 5:
            s += "    n := 0; while n < 4 do begin n := n + 1; " + var() + " := " + var() + " + n end;\n";
            break;
        case 8:
            s += "    for i := " + std::to_string(lo) + " to " + std::to_string(lo + 19) + " do\n      arr[i] := arr[i] " +
                 ops[pick(5)] + " " + term() + " + arr[i - 1];\n" +
                 "    for n := 0 to 18 do begin f0[n] := f0[n + 1]; f0[n + 1] := f0[n] end;\n";
            break;
        default: s += "    " + var() + " := f((" + var() + " mod 6 + 6) mod 6, " + var() + ");\n"; break;
        }
        s += "    " + var() + " := " + var() + " mod 3000;\n";
    }
    s += "  end;\n  writeln(a, b, c, d)\nend.\n";
    return s;
}

TEST(Differential, GeneratedPrograms) {
    bool joined = false;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        std::string source = generated(seed);
        SCOPED_TRACE(source);
        both_ways(compiled(source));
        joined = joined || TRACE.joined;
    }
    EXPECT_TRUE(joined) << "no translated run ran more than one instruction";
}

// ---- programs of bytes: what the compiler never emits -------------------

// Procedure 0 of CODE, with HP just above it.
std::string object(const std::vector<int>& code) {
    return procedure_record(0, "PROGRAM ") + code_records(code) + "P9\n";
}

// Random sequences of the shapes' instructions with random operands: frame
// variables anywhere (on the stack, in the code, outside the store),
// constants, operators, comparisons, jumps and for steps, stores through
// computed addresses; a run may fault anywhere, also in the middle of a
// translated run.
TEST(Differential, RandomCode) {
    for (uint32_t seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<int> code = {sc::ENT, 0, pick(40)};
        auto displacement = [&] { return pick(4) == 0 ? pick(256) : 8 + 2 * pick(10); };
        while (code.size() < 120) {
            switch (pick(15)) {
            case 0: code.insert(code.end(), {96 /* LOD2 0 */, displacement()}); break;
            case 1: code.insert(code.end(), {128 /* STR2 0 */, displacement()}); break;
            case 2: code.insert(code.end(), {32 /* LDA 0 */, pick(3) == 0 ? pick(256) : 0, displacement()}); break;
            case 3: code.push_back(pick(16)); break;  // LDCIS
            case 4: code.insert(code.end(), {pick(2) ? sc::LDC : sc::LNC, pick(4), pick(256)}); break;
            case 5: {
                const int ops[] = {sc::ADI, sc::SBI, sc::MPI, sc::DVI, sc::MOD, sc::LEQ2, sc::LES2, sc::EQU2, sc::NOT};
                code.push_back(ops[pick(9)]);
                break;
            }
            case 6: code.push_back(pick(2) ? sc::IND2 : sc::IND1); break;
            case 7: code.push_back(pick(2) ? sc::ST02 : sc::STO1); break;
            case 8: {
                int target = 3 + pick(static_cast<int>(code.size()));
                code.insert(code.end(), {sc::FJP, target / 256, target % 256});
                break;
            }
            case 9: code.insert(code.end(), {pick(2) ? sc::INC : sc::DEC, 0, pick(300)}); break;
            case 10: code.push_back(pick(2) ? sc::DEC1 : sc::INC1); break;
            case 11:
            case 12: {
                int target = 3 + pick(static_cast<int>(code.size()));
                code.insert(code.end(), {pick(2) ? sc::UJP : sc::FOR, target / 256, target % 256});
                break;
            }
            case 13: {  // an array element and what is done with it
                code.insert(code.end(), {32 /* LDA 0 */, 0, displacement(), 96 /* LOD2 0 */, displacement()});
                if (pick(2)) code.insert(code.end(), {sc::DEC, 0, pick(3)});
                code.push_back(sc::ADI);
                const int uses[] = {sc::IND1, sc::IND2, sc::STO1, sc::ST02};
                int use = uses[pick(4)];
                if (use == sc::STO1 || use == sc::ST02) code.push_back(pick(16));  // LDCIS
                code.push_back(use);
                if (use == sc::IND1 && pick(2)) {
                    int target = 3 + pick(static_cast<int>(code.size()));
                    code.insert(code.end(), {sc::FJP, target / 256, target % 256});
                }
                break;
            }
            default: code.insert(code.end(), {pick(4) /* LDCIS */, sc::ADI}); break;
            }
        }
        code.push_back(sc::RETP);
        SCOPED_TRACE("seed " + std::to_string(seed));
        both_ways(object(code), "", 2000);  // many of them loop for good
    }
}

// The bytes of CODE from AT on are PATTERN.
size_t find(const std::vector<int>& code, const std::vector<int>& pattern) {
    for (size_t at = 0; at + pattern.size() <= code.size(); ++at)
        if (std::equal(pattern.begin(), pattern.end(), code.begin() + static_cast<long>(at))) return at;
    ADD_FAILURE() << "pattern not found";
    return 0;
}

// x is the word at displacement 8 of the main program, whose frame base is
// 31996: cells 31988 and 31989.
int32_t x() { return word_at(31996 - 8); }

// The program stores into the constant of its own x := x + 5 after its
// first round, through a pointer that reaches the code.  The loop is
// entered by a jump, so that the run from x := x + 5 is translated and run
// in the first round, before the store, and must not run again as it was
// translated.
TEST(Differential, CodePatchedByTheProgramRunsAsItNowStands) {
    // LOD2 x; LDC 0 5; ADI; STR2 x (cells 6 to 13), then the store of 9 into
    // cell 10 (the constant's low byte), a count in y and the loop.
    std::vector<int> code = {
        sc::ENT, 0, 4,                                      // 0: x, y
        sc::UJP, 0, 6,                                      // 3
        96, 8, sc::LDC, 0, 5, sc::ADI, 128, 8,              // 6: x := x + 5
        sc::LDC, 0, 10, 9, sc::STO1,                        // 14: cell 10 := 9
        96, 10, sc::INC1, 128, 10,                          // 19: y := y + 1
        96, 10, 3, sc::LES2, sc::FJP, 0, 34,                // 24: while y < 3
        sc::UJP, 0, 6,                                      // 31
        sc::RETP};                                          // 34
    both_ways(object(code));
    EXPECT_EQ(x(), 5 + 9 + 9);
}

// The debugger's I changes the constant of x := x + 5 while the loop's
// runs are translated; the rounds after it add 7.  The debugger opens at
// the CUP2 of f(g(1)), which is not carried out.
TEST(Differential, CodePatchedInTheDebuggerRunsAsItNowStands) {
    std::string source =
        "program p;\nvar x, i: integer;\n"
        "function g(a: integer): integer; begin g := a end;\n"
        "procedure f(a: integer); begin end;\n"
        "begin\n  x := 0; i := 0;\n"
        "  while i < 10 do begin i := i + 1; x := x + 5; if i = 5 then f(g(1)) end;\n"
        "  writeln(x:1)\nend.\n";
    std::string obp = compiled(source);
    // The names of one list take their displacements from the last: x lies
    // at 10.  LOD2 x, LDCIS 5, ADI, STR2 x.
    size_t at = find(decode_object(obp).code, {96, 10, 5, sc::ADI, 128, 10}) + 2;
    char address[16];
    std::snprintf(address, sizeof address, "%04X", static_cast<unsigned>(at));
    Outcome translated = both_ways(obp, std::string("I\n") + address + "\n7\nG\n");
    EXPECT_NE(translated.output.find("60\r\n"), std::string::npos) << translated.output;  // 5 x 5 + 5 x 7
}

// An element test whose FJP stands just before a loop's for: when it
// jumps, the for does not run.  Flags at displacements 63 to 61 (elements
// 1 to 3 of an array at 64) are 0, 1, 0; each 0 counts in c (at 12).
TEST(Differential, ElementTestBeforeAFor) {
    std::vector<int> code = {
        sc::ENT, 0, 80,
        1, 112, 62,                   // flag 2 := 1
        16, 8, 1, 3, 1,               // for i := 1 to 3: its four words
        sc::UJP, 0, 24,
        32, 0, 64, 96, 8, sc::ADI, sc::IND1, sc::FJP, 0, 28,  // 14: if flags[i]
        sc::FOR, 0, 14,               // 24
        sc::RETP,                     // 27
        96, 12, sc::INC1, 128, 12, sc::UJP, 0, 24};  // 28: c := c + 1
    both_ways(object(code));
    EXPECT_EQ(word_at(31996 - 12), 2);
}

// An element test whose FJP leads to the loop's for, which runs with it:
// when i is 2 the program moves that for's target from the test to
// d := d + 1, and the rounds after it go there.  Flags as above, for
// elements 1 to 5; c at 12, d at 14.
TEST(Differential, ElementTestLeadingToAForThatTheProgramChanges) {
    std::vector<int> code = {
        sc::ENT, 0, 80,
        1, 112, 62,                                           // flag 2 := 1
        16, 8, 1, 5, 1,                                       // for i := 1 to 5
        sc::UJP, 0, 36,
        32, 0, 64, 96, 8, sc::ADI, sc::IND1, sc::FJP, 0, 36,  // 14: if flags[i]
        96, 12, sc::INC1, 128, 12,                            // 24: c := c + 1
        sc::LDC, 0, 38, sc::LDC, 0, 40, sc::STO1,             // 29: the for's target := 40
        sc::FOR, 0, 14,                                       // 36
        sc::RETP,                                             // 39
        96, 14, sc::INC1, 128, 14, sc::UJP, 0, 14};           // 40: d := d + 1
    both_ways(object(code));
    EXPECT_EQ(word_at(31996 - 12), 1);
    EXPECT_EQ(word_at(31996 - 14), 3);
}

// The last instruction of the loaded code runs with the heap cells after
// it, which the program changes from ADI to SBI between two runs: no run
// takes in what follows it in the heap.
TEST(Differential, CodeThatRunsOnIntoTheHeap) {
    const int E = 57, R1 = 33, R2 = 53;  // the heap; the two ways back
    std::vector<int> code = {
        sc::ENT, 0, 4,
        sc::LDC, 0, E, sc::LDC, 0, sc::ADI, sc::STO1,        // 3: cell E := ADI
        sc::LDC, 0, E + 1, sc::LDC, 0, sc::UJP, sc::STO1,    // 10: UJP ...
        sc::LDC, 0, E + 2, 0, sc::STO1,                      // 17
        sc::LDC, 0, E + 3, sc::LDC, 0, R1, sc::STO1,         // 22: ... R1
        10, sc::UJP, 0, E - 1,                               // 29: 10 + 1
        128, 8,                                              // 33: x := 11
        sc::LDC, 0, E, sc::LDC, 0, sc::SBI, sc::STO1,        // 35: cell E := SBI
        sc::LDC, 0, E + 3, sc::LDC, 0, R2, sc::STO1,         // 42: UJP R2
        10, sc::UJP, 0, E - 1,                               // 49: 10 - 1
        128, 10,                                             // 53: y := 9
        sc::RETP,                                            // 55
        1};                                                  // 56: LDCIS 1
    ASSERT_EQ(code.size(), static_cast<size_t>(E));
    both_ways(object(code));
    EXPECT_EQ(word_at(31996 - 8), 11);
    EXPECT_EQ(word_at(31996 - 10), 9);
}

// Runs that lead out of the loaded code: a test whose FJP leads to
// the bootstrap's CSP 11 at 31999 ($7CFF), which ends the run; x := x + 5
// whose UJP leads to the first cell of the heap (its LDCIS 0 then push
// until the stack test ends the run); y := y + 5 and the for after it
// (for x := 1 to 3), whose first step leads to 31999.  x (displacement 8)
// and y (10) are 0.
TEST(Differential, RunsThatLeadOutOfTheLoadedCode) {
    const std::vector<std::vector<int>> codes = {
        {sc::ENT, 0, 2, 96, 8, 0, sc::LES2, sc::FJP, 0x7C, 0xFF, sc::RETP},  // x < 0
        {sc::ENT, 0, 2, 96, 8, 5, sc::ADI, 128, 8, sc::UJP, 0, 12},           // 12: the heap
        {sc::ENT, 0, 4, 32, 0, 8, 1, 3, 1,                                     // address, 1, 3, mode
         96, 10, 5, sc::ADI, 128, 10, sc::FOR, 0x7C, 0xFF, sc::RETP},
    };
    for (const std::vector<int>& code : codes) {
        SCOPED_TRACE("code of " + std::to_string(code.size()) + " cells");
        both_ways(object(code));
    }
}

// A store through a pointer into the stack's temporaries: the word on top
// is overwritten before the operator that adds to it runs, and frame
// variables that lie among the temporaries are read as they stand.
TEST(Differential, StoreIntoTheStackTemporaries) {
    // ENT 0 leaves SP at 31989 after the mark: the pushed 7 lies in cells
    // 31988 (low) and 31989, the cells of x.
    std::vector<int> code = {
        sc::ENT, 0, 0,
        7,                               // push 7
        sc::LDC, 0x7C, 0xF4, 9, sc::ST02,  // the word at 31988 := 9
        1, sc::ADI,                      // 9 + 1
        96, 8, sc::ADI,                  // + x, which is that word
        128, 10,                         // y := 20
        sc::RETP};
    both_ways(object(code));
    EXPECT_EQ(word_at(31996 - 10), 20);
}

// A statement whose variables or target lie among its own stack slots
// reads and writes them as the plain instructions do.
TEST(Differential, StatementOverItsOwnSlots) {
    // x (cells 31988, 31989) is slot 1, y (31986, 31987) slot 2 of
    // y := (x + 1) * 2: x becomes 1, then 2, and y 2.
    std::vector<int> code = {sc::ENT, 0, 0, 96, 8, 1, sc::ADI, 2, sc::MPI, 128, 10, sc::RETP};
    both_ways(object(code));
    EXPECT_EQ(word_at(31996 - 8), 2);
    EXPECT_EQ(word_at(31996 - 10), 2);
    // After a pushed 7 (x), the slots of (x + 1) * 3 stored through the
    // address 31982 lie from 31987 down; that address is slot 3's, which
    // held the 3 and then holds 24 as slot 2 does.
    code = {sc::ENT, 0, 0, 7, sc::LDC, 0x7C, 0xEE, 96, 8, 1, sc::ADI, 3, sc::MPI, sc::ST02, sc::RETP};
    both_ways(object(code));
    EXPECT_EQ(word_at(31982), 24);
    EXPECT_EQ(word_at(31984), 24);
}

// release(nil) puts the heap below the code; the program writes into the
// code's cells through the heap, and when new lifts the heap above the code
// again the translated road resumes with the code as it now stands.
TEST(Differential, HeapReleasedBelowTheCode) {
    std::string source =
        "program p;\ntype big = array [1..400] of integer;\n"
        "var p: ^integer; q: ^big; x, i: integer;\n"
        "begin\n  x := 0;\n  for i := 1 to 20 do x := x + 3;\n"
        "  p := nil; release(p); new(p); p^ := 0;\n"
        "  for i := 1 to 20 do x := x + 3;\n"
        "  new(q); new(q);\n"
        "  for i := 1 to 20 do x := x + 3;\n  writeln(x:1)\nend.\n";
    Outcome translated = both_ways(compiled(source));
    EXPECT_NE(translated.output.find("180\r\n"), std::string::npos) << translated.output;
}

// Faults in the middle of a translated run name the instruction at which
// the plain run stops.
TEST(Differential, FaultInTheMiddleOfARun) {
    struct Case {
        std::vector<int> code;
        std::string message;
    };
    const Case cases[] = {
        // x := y div z with z = 0: the DVI at 8.
        {{sc::ENT, 0, 6, 96, 10, 96, 12, sc::DVI, 128, 8, sc::RETP}, "Division by zero at 0007"},
        // x := y mod x: the MOD at 7.
        {{sc::ENT, 0, 6, 96, 10, 96, 8, sc::MOD, 128, 8, sc::RETP}, "Division by zero at 0007"},
        // x := (y + 1) div z * 2, a statement of three operators: the DVI
        // at 9, with y + 1 already on the stack.
        {{sc::ENT, 0, 6, 96, 10, 1, sc::ADI, 96, 12, sc::DVI, 2, sc::MPI, 128, 8, sc::RETP},
         "Division by zero at 0009"},
        // An element 1000 cells above an array at displacement 300: the
        // IND2 at 17 reads beyond the store.
        {{sc::ENT, 0, 6, sc::LDC, 0x03, 0xE8, 128, 8,  // x := 1000
          32, 1, 44, 96, 8, sc::DEC, 0, 0, sc::ADI, sc::IND2, 128, 10, sc::RETP},
         "Store address 32696 out of range at 0011"},
        // A statement that stores (y + 1) * 2 through that element's
        // address: the ST02 or STO1 at 23.
        {{sc::ENT, 0, 6, sc::LDC, 0x03, 0xE8, 128, 8, 32, 1, 44, 96, 8, sc::DEC, 0, 0, sc::ADI,
          96, 10, 1, sc::ADI, 2, sc::MPI, sc::ST02, sc::RETP},
         "Store address 32696 out of range at 0017"},
        {{sc::ENT, 0, 6, sc::LDC, 0x03, 0xE8, 128, 8, 32, 1, 44, 96, 8, sc::DEC, 0, 0, sc::ADI,
          96, 10, 1, sc::ADI, 2, sc::MPI, sc::STO1, sc::RETP},
         "Store address 32696 out of range at 0017"},
        // y := y + a[x] * 2 on word elements, a[] from 1 at displacement 300:
        // the element's address, index and size are on the stack when the
        // IND2 at 19 reads (1000 - 1) * 2 cells above the array, at 33694,
        // which ADI wraps to -31842.
        {{sc::ENT, 0, 6, sc::LDC, 0x03, 0xE8, 128, 8, 96, 10, 32, 1, 44, 96, 8, sc::DEC1, 2, sc::MPI, sc::ADI,
          sc::IND2, 2, sc::MPI, sc::ADI, 128, 10, sc::RETP},
         "Store address -31842 out of range at 0013"},
    };
    for (const Case& c : cases) {
        Outcome translated = both_ways(object(c.code));
        EXPECT_EQ(translated.code, 217);
        EXPECT_NE(translated.output.find(c.message), std::string::npos) << translated.output;
    }
}

// A recursion that never ends overflows the stack in the middle of the
// mark, argument and call of a translated run, where the plain run stops.
TEST(Differential, StackOverflowInTheMiddleOfARun) {
    std::string source =
        "program p;\nvar r: integer;\n"
        "function f(n: integer): integer; begin f := f(n + 1) + 1 end;\n"
        "begin r := f(0) end.\n";
    Outcome translated = both_ways(compiled(source));
    EXPECT_EQ(translated.code, 1);
    EXPECT_NE(translated.output.find("Stack overflow at "), std::string::npos) << translated.output;
}


// Recursions that never end, through calls of two and three arguments,
// one of them with an operator, overflow the stack where the plain run
// stops, also in the middle of a translated call.
TEST(Differential, StackOverflowInTheMiddleOfACallOfSeveralArguments) {
    const char* routines[] = {
        "function f(a, b: integer): integer; begin f := f(b, a + 1) + 1 end;\nbegin r := f(1, 2) end.\n",
        "function f(a, b, c: integer): integer; begin f := f(b, c - 1, a) + 1 end;\nbegin r := f(1, 2, 3) end.\n",
        "procedure g(a, b, c: integer); begin g(c, a * 2, b) end;\nbegin g(r, 4, r) end.\n",
        "procedure g(a, b, c: integer); var x: integer; begin g(c, b, a - 1) end;\nbegin g(r, 4, 7) end.\n",
    };
    for (const char* routine : routines) {
        SCOPED_TRACE(routine);
        Outcome translated = both_ways(compiled(std::string("program p;\nvar r: integer;\n") + routine));
        EXPECT_EQ(translated.code, 1);
        EXPECT_NE(translated.output.find("Stack overflow at "), std::string::npos) << translated.output;
    }
}

// Calls of several arguments whose frame variables lie outside the store
// or among the cells that the call itself writes: the plain instructions
// run, and fail or read the cells as they then stand.
TEST(Differential, CallOfSeveralArgumentsWhoseReadsFail) {
    // Procedure 1 at address 0 only returns; procedure 0 follows it.
    const std::vector<int> callee = {sc::ENT, 0, 0, sc::RETP};
    struct Case {
        std::vector<int> main;
        std::string message;  // of a fault, if any
    };
    const Case cases[] = {
        // x + 3, 300 and y: read as they stand.
        {{sc::ENT, 0, 4, 48, 96, 8, 3, sc::ADI, sc::LDC, 1, 44, 96, 10, sc::CUP1, 1, sc::RETP}, ""},
        // The same after MSTN 0 2, with x at LDA 0 8 IND2.
        {{sc::ENT, 0, 4, 64, 2, 32, 0, 8, sc::IND2, 3, sc::ADI, 96, 10, sc::CUP1, 1, sc::RETP}, ""},
        // A second argument 2000 cells above the frame, at 33996 cut to
        // 16 bits: the IND2 at 13 (procedure 0 starts at 4).
        {{sc::ENT, 0, 4, 48, 96, 8, 32, 0xF8, 0x30, sc::IND2, 96, 10, sc::CUP1, 1, sc::RETP},
         "Store address -31540 out of range at 000D"},
        // Without ENT room x and y lie among the mark's cells.
        {{sc::ENT, 0, 0, 48, 96, 8, 96, 10, sc::MPI, 96, 10, 7, sc::CUP1, 1, sc::RETP}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.main));
        std::string obp = procedure_record(1, "CALLEE") + code_records(callee) +
                          procedure_record(0, "PROGRAM ") + code_records(c.main) + "P9\n";
        Outcome translated = both_ways(obp);
        if (c.message.empty()) {
            EXPECT_EQ(translated.code, -1);  // RUN returned after STP
        } else {
            EXPECT_EQ(translated.code, 217);
            EXPECT_NE(translated.output.find(c.message), std::string::npos) << translated.output;
        }
    }
}

// The statement right after a procedure's ENT, whose run begins with the
// ENT: a stack overflow at the ENT, and a division by zero in the
// statement after it, stop where the plain run stops.
TEST(Differential, StatementAfterEnt) {
    struct Case {
        const char* routine;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {"procedure g; var x: integer; a: array [1..60] of integer;\nbegin x := 1; g end;\nbegin g end.\n", 1,
         "Stack overflow at "},
        {"procedure g(n: integer); var x: integer; a: array [1..61] of integer;\n"
         "begin x := n + 1; g(x) end;\nbegin g(0) end.\n",
         1, "Stack overflow at "},
        {"function f(x, z: integer): integer; var y: integer;\n"
         "begin y := x div z; f := y end;\nbegin r := f(5, 1); r := f(5, 0) end.\n",
         217, "Division by zero at "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.routine);
        Outcome translated = both_ways(compiled(std::string("program p;\nvar r: integer;\n") + c.routine));
        EXPECT_EQ(translated.code, c.code);
        EXPECT_NE(translated.output.find(c.message), std::string::npos) << translated.output;
    }
}

// The sum of the two words on top stored by STR2 0 d and the RETP after
// it, one run: with the target above those words, and among them
// (ENT 0 4 leaves SP at 31985, the two words lie from 31982 to 31985).
TEST(Differential, ResultStoredBeforeRetp) {
    for (int d : {8, 11, 12, 14}) {
        SCOPED_TRACE("displacement " + std::to_string(d));
        both_ways(object({sc::ENT, 0, 4, 3, 4, sc::ADI, 128, d, sc::RETP}));
        if (d == 8) {
            EXPECT_EQ(x(), 7);
        }
    }
}

// A STR2 0 d that runs with the test after it in one run stores into that
// test's constant: the test runs as the code now stands.  The
// main program forges its mark's dynamic link (33) and return address
// (18), so that its RETP leaves MP near the code; STR2 0 8 then writes 9
// over the 5 of LDCIS 5 at 26 (and 147, LES2 itself, into 27), and 7 < 9
// goes on to the STP at 31 with SP at 31995 (33 would push a word).
TEST(Differential, StoreIntoTheCodeOfItsOwnRun) {
    std::vector<int> code = {
        sc::ENT, 0, 0,
        sc::LDC, 0x7C, 0xF8, sc::LDC, 0, 33, sc::ST02,  // 3: dynamic link := 33
        sc::LDC, 0x7C, 0xF6, sc::LDC, 0, 18, sc::ST02,  // 10: return address := 18
        sc::RETP,                                       // 17
        sc::LDC, 0, 7, sc::LDC, 147, 9,                 // 18
        128, 8,                                         // 24: STR2 0 8, cells 26 and 27
        5, sc::LES2, sc::FJP, 0, 33,                    // 26
        sc::CSP, 11,                                    // 31
        1, sc::CSP, 11};                                // 33
    Outcome translated = both_ways(object(code));
    EXPECT_EQ(translated.end.sp, 31995);
}

// A translated call's mark with negative links: the main program forges its
// dynamic link (-2) and return address (23), so that its RETP leaves MP at
// -2; MST0 0, LDCIS 3 and CUP1 1 then write the static and the dynamic link
// -2 as high cell 0 and low cell -2.  Procedure 1 at 0 stops the run.
TEST(Differential, CallWithNegativeLinks) {
    std::vector<int> callee = {sc::ENT, 0, 0, sc::CSP, 11};
    std::vector<int> main = {
        sc::ENT, 0, 0,                                  // 5
        sc::LDC, 0x7C, 0xF8, sc::LNC, 0, 2, sc::ST02,   // 8: dynamic link := -2
        sc::LDC, 0x7C, 0xF6, sc::LDC, 0, 23, sc::ST02,  // 15: return address := 23
        sc::RETP,                                       // 22
        48, 3, sc::CUP1, 1};                            // 23
    both_ways(procedure_record(1, "CALLEE") + code_records(callee) + procedure_record(0, "PROGRAM ") +
              code_records(main) + "P9\n");
    for (int32_t a : {31992, 31994}) {
        EXPECT_EQ(M.STORE[static_cast<size_t>(a)], -2);
        EXPECT_EQ(M.STORE[static_cast<size_t>(a) + 1], 0);
    }
}

// ---- the edges where a translated run breaks ----------------------------

// A byte program and what the translated run must show: a fault's message, or
// the word at AT.
struct Edge {
    const char* what;
    std::vector<int> code;
    std::string message;  // "" for a run that ends by itself
    int32_t at = 0;       // 0: no word to look at
    int32_t value = 0;
};

// The main program's frame base is 31996, where the bootstrap's cells lie:
// MST0 0, CUP1 0, CSP STP at 31996 to 32000.  Its RETP goes back to the CSP
// at 31999.
void edge_placements() {
    const Edge edges[] = {
        // LDA 0 -3 IND2: the word in cells 31999 and 32000, the bootstrap's
        // CSP (189) and STP (11): 11 * 256 + 189 = 3005.
        {"a word whose high cell is the store's last", {sc::ENT, 0, 2, 32, 0xFF, 0xFD, sc::IND2, 1, sc::ADI, 128, 8,
                                                        sc::RETP},
         "", 31988, 3006},
        {"the same in a statement of two operators", {sc::ENT, 0, 2, 32, 0xFF, 0xFD, sc::IND2, 1, sc::ADI, 2, sc::MPI,
                                                      128, 8, sc::RETP},
         "", 31988, 6012},
        {"the same copied", {sc::ENT, 0, 2, 32, 0xFF, 0xFD, sc::IND2, 128, 8, sc::RETP}, "", 31988, 3005},
        {"the same tested", {sc::ENT, 0, 2, 32, 0xFF, 0xFD, sc::IND2, 0, sc::LES2, sc::FJP, 0, 15, 1, 128, 8,
                             sc::RETP},
         "", 31988, 0},
        // One cell further the word's high cell lies outside the store.
        {"a word read past the store's end", {sc::ENT, 0, 2, 32, 0xFF, 0xFC, sc::IND2, 1, sc::ADI, 128, 8, sc::RETP},
         "Store address 32001 out of range at 0006"},
        {"the same copied", {sc::ENT, 0, 2, 32, 0xFF, 0xFC, sc::IND2, 128, 8, sc::RETP},
         "Store address 32001 out of range at 0006"},
        {"the same negated", {sc::ENT, 0, 2, 32, 0xFF, 0xFC, sc::IND2, sc::NGI, 128, 8, sc::RETP},
         "Store address 32001 out of range at 0006"},
        {"the same tested", {sc::ENT, 0, 2, 32, 0xFF, 0xFC, sc::IND2, 0, sc::LES2, sc::FJP, 0, 15, 1, 128, 8,
                             sc::RETP},
         "Store address 32001 out of range at 0006"},
        // An array at LDA 0 -3 or -4, its index x (0) and ADI: the element
        // at 31999 or 32000, read as a word or (at 32001) as one cell.
        {"an element whose high cell is the store's last", {sc::ENT, 0, 2, 32, 0xFF, 0xFD, 96, 8, sc::ADI, sc::IND2,
                                                           128, 8, sc::RETP},
         "", 31988, 3005},
        {"an element word read past the store's end", {sc::ENT, 0, 2, 32, 0xFF, 0xFC, 96, 8, sc::ADI, sc::IND2,
                                                      128, 8, sc::RETP},
         "Store address 32001 out of range at 0009"},
        {"an element cell read past the store's end", {sc::ENT, 0, 2, 32, 0xFF, 0xFB, 96, 8, sc::ADI, sc::IND1,
                                                      128, 8, sc::RETP},
         "Store address 32001 out of range at 0009"},
        {"a word stored past the store's end", {sc::ENT, 0, 2, 32, 0xFF, 0xFC, 7, sc::ST02, sc::RETP},
         "Store address 32001 out of range at 0007"},
        // 7 into the CSP's cell and 0 into the STP's: the bootstrap pushes 7
        // and 0 and then runs off the store's end.
        {"a word stored into the store's last cells", {sc::ENT, 0, 2, 32, 0xFF, 0xFD, 7, sc::ST02, sc::RETP},
         "Store address 32001 out of range at 7D01"},
        // ENT 0 6 leaves SP at 31983.  p := 258 (at 8), z := 7 (at 12,
        // cells 31984 and 31985), and the push of 7 leaves 0 in cell 31983.
        // y := p + q with q at 13, its low cell at SP and its high cell
        // z's low cell: pushing p writes its high cell 1 there before q is
        // read, q = 7 * 256 + 1, y = 2051; -(p + q) is -2051, (p + q) * 2
        // + 1 is 4103.
        {"a word whose low cell is the cell at SP", {sc::ENT, 0, 6, sc::LDC, 1, 2, 128, 8, 7, 128, 12,
                                                     96, 8, 96, 13, sc::ADI, 128, 10, sc::RETP},
         "", 31986, 2051},
        {"the same negated", {sc::ENT, 0, 6, sc::LDC, 1, 2, 128, 8, 7, 128, 12,
                              96, 8, 96, 13, sc::ADI, sc::NGI, 128, 10, sc::RETP},
         "", 31986, -2051},
        {"the same in a statement", {sc::ENT, 0, 6, sc::LDC, 1, 2, 128, 8, 7, 128, 12,
                                     96, 8, 96, 13, sc::ADI, 2, sc::MPI, 1, sc::ADI, 128, 10, sc::RETP},
         "", 31986, 4103},
        // x := -256 (LNC 1 0: the cells 0 and -1), then 5 into its low cell:
        // -251.  LNC 0 251 pushes -251 as the cells -251 and 0.  EQU2
        // compares the cells, which differ: y := 1 is skipped, and with NOT
        // it is not; as a value the comparison is 0.
        {"= on cells that differ while the values agree", {sc::ENT, 0, 4, sc::LNC, 1, 0, 128, 8, 5, 112, 8,
                                                           96, 8, sc::LNC, 0, 251, sc::EQU2, sc::FJP, 0, 23,
                                                           1, 128, 10, sc::RETP},
         "", 31986, 0},
        {"the same with NOT", {sc::ENT, 0, 4, sc::LNC, 1, 0, 128, 8, 5, 112, 8,
                               96, 8, sc::LNC, 0, 251, sc::EQU2, sc::NOT, sc::FJP, 0, 24, 1, 128, 10, sc::RETP},
         "", 31986, 1},
        {"the same as a value", {sc::ENT, 0, 4, sc::LNC, 1, 0, 128, 8, 5, 112, 8,
                                 96, 8, sc::LNC, 0, 251, sc::EQU2, 128, 10, sc::RETP},
         "", 31986, 0},
    };
    for (const Edge& edge : edges) {
        SCOPED_TRACE(edge.what);
        Outcome translated = both_ways(object(edge.code));
        if (edge.message.empty()) {
            EXPECT_EQ(translated.code, -1);  // RUN returned after STP
        } else {
            EXPECT_NE(translated.output.find(edge.message), std::string::npos) << translated.output;
        }
        if (edge.at != 0) {
            EXPECT_EQ(word_at(edge.at), edge.value);
        }
    }
}
TEST(Differential, EdgePlacements) { edge_placements(); }

// Runs that lead to a for whose target word $DA01 is the address -9727:
// the plain run stops there, outside the store.  A test whose FJP leads to
// the for (x = 1 is false for x = 0), and x := x, which the for follows;
// ENT 0 10 leaves the for's four words in the frame.
void runs_leading_to_a_for_below_zero() {
    const std::vector<std::vector<int>> codes = {
        {sc::ENT, 0, 2, 96, 8, 1, sc::EQU2, sc::FJP, 0, 11, sc::RETP, sc::FOR, 0xDA, 0x01, sc::RETP},
        {sc::ENT, 0, 10, 96, 8, 128, 8, sc::FOR, 0xDA, 0x01, sc::RETP},
    };
    for (const std::vector<int>& code : codes) {
        SCOPED_TRACE(::testing::PrintToString(code));
        Outcome translated = both_ways(object(code));
        EXPECT_EQ(translated.code, 217);
        EXPECT_NE(translated.output.find("Store address -9727 out of range at "), std::string::npos) << translated.output;
    }
}
TEST(Differential, RunsLeadingToAForWhoseTargetLiesBelowZero) { runs_leading_to_a_for_below_zero(); }

// The program stores -222 into the operand cell of its CUP1 before the call
// (MST0 0, x, CUP1) first runs: the plain run stops at the CUP1, whose
// procedure number lies outside the table.
void call_of_a_procedure_number_below_zero() {
    std::vector<int> code = {
        sc::ENT, 0, 2,
        sc::LDC, 0, 14, sc::LNC, 0, 222, sc::STO1,  // 3: cell 14 := -222
        48, 96, 8, sc::CUP1, 1,                     // 10: MST0 0, x, CUP1 1
        sc::RETP};                                  // 15
    Outcome translated = both_ways(object(code));
    EXPECT_EQ(translated.code, 217);
    EXPECT_NE(translated.output.find("Procedure number -222 out of range at 000D"), std::string::npos)
        << translated.output;
}
TEST(Differential, CallOfAProcedureNumberBelowZero) { call_of_a_procedure_number_below_zero(); }

// y := a + b * (c + 1) pushes four words below SP.  With HP at the code's
// end (25), the stack floor is 65: ENT 0 31916 leaves SP at 73, so that the
// deepest word's low cell is the last cell above the floor; two cells more
// and the stack test after the fourth push (LDCIS 1 at $12) fails, and so
// with one cell more.
void statement_at_the_stack_floor() {
    struct Case {
        int32_t room;
        std::string message;
    };
    const Case cases[] = {{31916, ""}, {31917, "Stack overflow at 0013"}, {31918, "Stack overflow at 0013"}};
    for (const Case& c : cases) {
        SCOPED_TRACE("ENT 0 " + std::to_string(c.room));
        std::vector<int> code = {sc::ENT, c.room / 256, c.room % 256,
                                 1, 128, 8, 2, 128, 10, 3, 128, 12,              // a, b, c := 1, 2, 3
                                 96, 8, 96, 10, 96, 12, 1, sc::ADI, sc::MPI, sc::ADI, 128, 14,
                                 sc::RETP};
        ASSERT_EQ(code.size(), 25u);
        Outcome translated = both_ways(object(code));
        if (c.message.empty()) {
            EXPECT_EQ(word_at(31996 - 14), 9);
        } else {
            EXPECT_NE(translated.output.find(c.message), std::string::npos) << translated.output;
        }
    }
}
TEST(Differential, StatementAtTheStackFloor) { statement_at_the_stack_floor(); }

// for x := 1 to 3 do y := y + 1 whose for is the code's last instruction:
// its exit is the heap's first cell, and the cells from there on are 0,
// LDCIS 0, which push from SP 31985 until the stack test fails after the
// 15963rd, at 20 + 15963 = $3E6F.
void for_at_the_code_end() {
    std::vector<int> code = {
        sc::ENT, 0, 4,
        32, 0, 8, 1, 3, 1, sc::UJP, 0, 17,  // 3: x's address, 1, 3, the mode
        96, 10, sc::INC1, 128, 10,          // 12: y := y + 1
        sc::FOR, 0, 12};                    // 17
    Outcome translated = both_ways(object(code));
    EXPECT_EQ(word_at(31996 - 8), 3);
    EXPECT_EQ(word_at(31996 - 10), 3);
    EXPECT_NE(translated.output.find("Stack overflow at 3E6F"), std::string::npos) << translated.output;
}
TEST(Differential, ForAtTheCodeEnd) { for_at_the_code_end(); }

// The loop x := x + 5 at 48 runs on the translated road.  At the end of its
// second round the program restores the heap to 0, below the code; the
// third round runs the loop there, and at its end procedure 1 (at 0)
// lowers SP to 51 and pushes 162 and 9 into cells 51 and 50, so that
// LDCIS 5 becomes LDCIS 9 while ADI stays.  The fourth round runs with the
// heap still below the code, then new(p) of 200 cells lifts it above the
// code again for the fifth: x = 5 + 5 + 5 + 9 + 9.
void heap_below_the_code_then_pushes_into_it() {
    const int32_t room = 31977 - 51;  // the callee's SP before its ENT is 31977
    std::vector<int> callee = {sc::ENT, room / 256, room % 256, sc::LDC, sc::ADI, 9, sc::RETP};
    std::vector<int> main = {sc::ENT, 0, 6, sc::UJP, 0, 48};  // 7: x, y, p
    main.resize(48 - callee.size(), 0);
    main.insert(main.end(), {
        96, 8, 5, sc::ADI, 128, 8,                       // 48: x := x + 5
        96, 10, sc::INC1, 128, 10,                       // 54: y := y + 1
        96, 10, 2, sc::EQU2, sc::FJP, 0, 69,             // 59: if y = 2, release to 0
        0, sc::CSP, sc::SP_RST,                          // 66
        96, 10, 3, sc::EQU2, sc::FJP, 0, 79,             // 69: if y = 3, the pushes
        48, sc::CUP1, 1,                                 // 76
        96, 10, 4, sc::EQU2, sc::FJP, 0, 94,             // 79: if y = 4, new(p)
        32, 0, 12, sc::LDC, 0, 200, sc::CSP, sc::SP_NEW,  // 86
        96, 10, 5, sc::LES2, sc::FJP, 0, 104,            // 94: while y < 5
        sc::UJP, 0, 48,                                  // 101
        sc::RETP});                                      // 104
    both_ways(procedure_record(1, "CALLEE") + code_records(callee) + procedure_record(0, "PROGRAM ") +
              code_records(main) + "P9\n");
    EXPECT_EQ(word_at(31996 - 8), 33);
    EXPECT_EQ(M.STORE[50], 9);
    EXPECT_EQ(M.HP, 200);
}
TEST(Differential, HeapBelowTheCodeThenPushesIntoIt) { heap_below_the_code_then_pushes_into_it(); }

// ---- the kinds of program the fast road must carry ------------------------

// A program and its output, from Free Pascal where the two languages agree.
struct Kind {
    const char* name;
    const char* source;
    const char* input;
    const char* output;  // lines ended by LF; the console ends them with CR LF
};

std::string console_lines(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

const Kind KINDS[] = {
    {"matrix product on 2-D arrays", R"(program matrix;
var a, b, c: array [1..4, 1..4] of integer;
    i, j, k, s: integer;
begin
  for i := 1 to 4 do
    for j := 1 to 4 do
    begin
      a[i, j] := i + 2 * j - 3;
      b[i, j] := (i * j) mod 5 - 1
    end;
  for i := 1 to 4 do
    for j := 1 to 4 do
    begin
      s := 0;
      for k := 1 to 4 do s := s + a[i, k] * b[k, j];
      c[i, j] := s
    end;
  for i := 1 to 4 do
  begin
    for j := 1 to 4 do write(c[i, j]:5);
    writeln
  end
end.
)", "", "   28   18   18    8\n   34   24   24   14\n   40   30   30   20\n   46   36   36   26\n"},
    {"life on a boolean grid, the grid an outer frame's", R"(program life;
var g, h: array [0..7, 0..7] of boolean;
    i, j, gen: integer;
procedure step;
var i, j, di, dj, n: integer;
begin
  for i := 1 to 6 do
    for j := 1 to 6 do
    begin
      n := 0;
      for di := -1 to 1 do
        for dj := -1 to 1 do
          if (di <> 0) or (dj <> 0) then
            if g[i + di, j + dj] then n := n + 1;
      h[i, j] := (n = 3) or (g[i, j] and (n = 2))
    end;
  for i := 1 to 6 do
    for j := 1 to 6 do g[i, j] := h[i, j]
end;
begin
  for i := 0 to 7 do
    for j := 0 to 7 do begin g[i, j] := false; h[i, j] := false end;
  g[1, 2] := true; g[2, 3] := true; g[3, 1] := true; g[3, 2] := true; g[3, 3] := true;
  for gen := 1 to 4 do step;
  for i := 1 to 6 do
  begin
    for j := 1 to 6 do if g[i, j] then write('#') else write('.');
    writeln
  end
end.
)", "", "......\n..#...\n...#..\n.###..\n......\n......\n"},
    {"set operations in a loop", R"(program setops;
var s, t, u: set of 0..63;
    i, n: integer;
begin
  s := []; t := [];
  for i := 0 to 40 do
  begin
    if i mod 3 = 0 then s := s + [i];
    if i mod 5 = 0 then t := t + [i]
  end;
  u := s * t; n := 0;
  for i := 0 to 63 do
    if i in u then begin write(i:3); n := n + 1 end;
  writeln;
  u := s - t;
  for i := 0 to 20 do if i in u then write(i:3);
  writeln;
  if [3, 6] <= s then writeln('sub') else writeln('nosub');
  if s = t then writeln('eq') else writeln('ne');
  writeln(n:1)
end.
)", "", "  0 15 30\n  3  6  9 12 18\nsub\nne\n3\n"},
    {"a search tree on the heap", R"(program tree;
type link = ^node;
     node = record key: integer; left, right: link end;
var root: link;
    i, k: integer;
procedure insert(var t: link; k: integer);
begin
  if t = nil then
  begin new(t); t^.key := k; t^.left := nil; t^.right := nil end
  else if k < t^.key then insert(t^.left, k)
  else insert(t^.right, k)
end;
function sum(t: link): integer;
begin
  if t = nil then sum := 0
  else sum := (t^.key + sum(t^.left) + sum(t^.right)) mod 1000
end;
procedure show(t: link);
begin
  if t <> nil then begin show(t^.left); write(t^.key:4); show(t^.right) end
end;
begin
  root := nil; k := 7;
  for i := 1 to 12 do begin k := (k * 13 + 5) mod 101; insert(root, k) end;
  show(root); writeln;
  writeln(sum(root):1)
end.
)", "", "  22  29  30  33  41  51  64  79  89  90  92  96\n716\n"},
    {"a case-driven bytecode loop", R"(program machine;
var code: array [0..19] of integer;
    pc, acc, n, op, arg: integer;
    running: boolean;
begin
  code[0] := 1; code[1] := 3;
  code[2] := 2; code[3] := 4;
  code[4] := 3; code[5] := 3;
  code[6] := 6; code[7] := 0;
  code[8] := 5; code[9] := 0;
  code[10] := 4; code[11] := 4;
  code[12] := 0; code[13] := 0;
  pc := 0; acc := 0; n := 5; running := true;
  while running do
  begin
    op := code[pc]; arg := code[pc + 1]; pc := pc + 2;
    case op of
      0: running := false;
      1: acc := arg;
      2: acc := acc + arg;
      3: acc := (acc * arg) mod 1000;
      4: begin n := n - 1; if n > 0 then pc := arg end;
      5: write(acc:5);
      6: acc := acc - 1
    end
  end;
  writeln
end.
)", "", "   20   59  176  527  580\n"},
    {"text on a char array, var parameters and a nested function", R"(program words;
var s: array [1..40] of char;
    i, n, v: integer;
procedure rot(var c: char);
begin
  if (c >= 'a') and (c <= 'z') then c := chr((ord(c) - ord('a') + 13) mod 26 + ord('a'))
end;
procedure count(var v: integer);
var i: integer;
  function vowel(c: char): boolean;
  begin
    vowel := (c = 'a') or (c = 'e') or (c = 'i') or (c = 'o') or (c = 'u')
  end;
begin
  v := 0;
  for i := 1 to n do if vowel(s[i]) then v := v + 1
end;
begin
  n := 18;
  for i := 1 to n do read(s[i]);
  count(v);
  for i := 1 to n do rot(s[i]);
  for i := 1 to n do write(s[i]);
  writeln;
  writeln(v:1, ' ', n:1)
end.
)", "hello quorix world\n", "uryyb dhbevk jbeyq\n6 18\n"},
    {"one-cell element loads, tests and stores", R"(program flags;
var fl: array [0..9] of boolean; i, n: integer;
begin
  for i := 0 to 9 do fl[i] := true;
  n := 0;
  for i := 0 to 8 do
  begin
    fl[i + 1] := false;
    if fl[i + 1] then n := n + 100;
    if fl[i] then n := n + 1;
    fl[i + 1] := odd(i)
  end;
  writeln(n:1)
end.
)", "", "5\n"},
    {"an element next to a var parameter's slot", R"(program varparam;
var r, k: integer;
procedure get(var v: integer; i: integer);
var a: array [1..5] of integer; j: integer;
begin
  for j := 1 to 5 do a[j] := j * j;
  v := a[i];
  v := v + a[i - 1] * 10
end;
begin
  r := 0;
  for k := 2 to 5 do begin get(r, k); write(r:5) end;
  writeln
end.
)", "", "   14   49  106  185\n"},
    // Worked by hand, not by Free Pascal, which compares the values: -256
    // is the cells 0 (low) and -1, chr(5) goes into the low cell, and -251
    // is pushed as LNC 0 251, the cells -251 and 0.  EQU2 compares the
    // cells, which differ, though both words have the value -251.
    {"= on cells that differ while the values agree", R"(program variant;
type v = record case b: boolean of true: (i: integer); false: (c: char) end;
var x: v; n: integer;
begin
  x.i := -256; x.c := chr(5);
  n := 0;
  if x.i = -251 then n := 1;
  writeln(n:1, ' ', x.i:1)
end.
)", "", "0 -251\n"},
};

// Stops enough for the longest of them.
constexpr size_t LONGRUN = 100000;

void kinds_of_program() {
    for (const Kind& kind : KINDS) {
        SCOPED_TRACE(kind.name);
        Outcome translated = both_ways(compiled(kind.source), kind.input, LONGRUN);
        EXPECT_FALSE(TRACE.cut) << TRACE.stops.size() << " stops were not enough";
        EXPECT_EQ(translated.output, console_lines(kind.output));
    }
}
TEST(Differential, KindsOfProgram) { kinds_of_program(); }

// ---- every instruction of the table in straight runs -----------------------

// Runs of instructions taken in turn from the whole table, each with
// operands that keep the run going: four addresses of frame words pushed
// before it (operands for loads, stores, arithmetic, sets and for), jumps
// to the next instruction, a case table that leads past itself, a call of
// procedure 1 (which only returns).  What ends the main program (RETP, STP,
// and CAP and CUP2, which open the debugger) comes last.
void random_straight_runs() {
    std::vector<int> opcodes;
    for (int op = 0; op <= sc::LASTINSTRUCTION; ++op) {
        bool ends = op == sc::RETP || op == sc::CAP || op == sc::CUP2;
        if (!ends) opcodes.push_back(op);
    }
    const std::vector<int> callee = {sc::ENT, 0, 0, sc::RETP};
    const int32_t origin = static_cast<int32_t>(callee.size());
    const int ENDS[] = {sc::RETP, sc::CAP, sc::CUP2, sc::CSP};
    constexpr size_t RUN = 24;
    size_t next = 0;
    for (uint32_t seed = 1; next < 3 * opcodes.size(); ++seed) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        std::vector<int> code = {sc::ENT, 0, 60, 2, sc::SFA};
        auto at = [&] { return origin + static_cast<int32_t>(code.size()); };
        for (size_t i = 0; i < RUN; ++i, ++next) {
            int op = opcodes[next % opcodes.size()];
            for (int k = 0; k < 4; ++k) code.insert(code.end(), {32, 0, 16 + 4 * pick(10)});
            sc::Operand layout = sc::OPTABLE[static_cast<size_t>(op)].layout;
            if (op == sc::CUP1) {
                code.insert(code.end(), {48, sc::CUP1, 1});
            } else if (op == sc::CSP) {
                const int procs[] = {sc::SP_WRI, sc::SP_WRC, sc::SP_WLN, sc::SP_ODD, sc::SP_STATE};
                code.insert(code.end(), {sc::CSP, procs[pick(5)]});
            } else if (op == sc::CAS) {
                // Lowest 1, highest 0, no else: past the six cells.
                code.insert(code.end(), {sc::CAS, 0, 1, 0, 0, 0, 0});
            } else if (op == sc::LCA) {
                code.insert(code.end(), {sc::LCA, 2, 'o', 'k'});
            } else if (layout == sc::Operand::TARGET) {
                int32_t after = at() + 3;
                code.insert(code.end(), {op, after / 256, after % 256});
            } else if (layout == sc::Operand::SET) {
                code.push_back(op);
                for (int k = 0; k < 8; ++k) code.push_back(pick(256));
            } else if (layout == sc::Operand::WORDPAIR) {
                code.insert(code.end(), {op, 0, pick(8), 0, pick(4)});
            } else if (layout == sc::Operand::WORD) {
                code.insert(code.end(), {op, 0, pick(16)});
            } else if (layout == sc::Operand::BYTE) {
                code.insert(code.end(), {op, 8 + 2 * pick(20)});
            } else {
                code.push_back(op);
            }
        }
        int end = ENDS[seed % 4];
        if (end == sc::CSP)
            code.insert(code.end(), {sc::CSP, sc::SP_STP});
        else
            code.push_back(end);
        SCOPED_TRACE("seed " + std::to_string(seed));
        both_ways(procedure_record(1, "CALLEE") + code_records(callee) + procedure_record(0, "PROGRAM ") +
                  code_records(code) + "P9\n");
    }
}
TEST(Differential, RandomStraightRuns) { random_straight_runs(); }

}  // namespace
