// Single instructions on a machine fixture: the stack and the cells before,
// the code, and the cells after, worked out by hand from the rules of the
// machine.  Every case runs twice: once with its code among the loaded code
// (below HP), which the run loop decodes once, and once above HP, where each
// instruction is taken from the store as it comes.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/console_capture.h"

namespace {

using namespace quorix::interpreter;
using namespace quorix::stackcode;
using quorix::testing::ConsoleCapture;
using quorix::testing::run_end_code;

constexpr int32_t CODE = 200;    // the code under test
constexpr int32_t DATA = 2000;   // variables of the tests
constexpr int32_t STACK = 20000; // SP and MP when the code starts

enum class Road { TRANSLATED, STORE };
using Cells = std::vector<int16_t>;

// The two cells of a word: high = v div 256, low = v mod 256, truncated
// toward zero; listed low first, as they lie from SP + 1 upward.
std::vector<int16_t> w(int32_t v) { return {static_cast<int16_t>(v % 256), static_cast<int16_t>(v / 256)}; }
std::vector<int16_t> operator+(std::vector<int16_t> a, const std::vector<int16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A cleared store with code at CODE, followed by CSP STP, and SP and MP at
// STACK; HP puts the code among the loaded code or above it.  The run
// starts with a jump to CODE just before it, so that the code is reached as
// any code is, not as the first instruction of a run.
class Fixture {
public:
    explicit Fixture(Road road, const std::string& input = "") : input_(input) {
        M = Machine{};
        CLEARSTORE();
        M.RUNNING = true;
        M.SP = M.MP = STACK;
        M.HP = road == Road::TRANSLATED ? 1000 : 150;
        M.PC = CODE - 3;
        INITFILES();
    }
    void code(const std::vector<int>& bytes) {
        M.STORE[CODE - 3] = UJP;
        M.STORE[CODE - 2] = CODE / 256;
        M.STORE[CODE - 1] = CODE % 256;
        std::vector<int> all = bytes;
        all.push_back(CSP);
        all.push_back(SP_STP);
        for (size_t i = 0; i < all.size(); ++i) M.STORE[CODE + i] = static_cast<int16_t>(all[i]);
    }
    // CELLS from SP + 1 upward, SP that far below STACK.
    void stack(const std::vector<int16_t>& cells) {
        M.SP = static_cast<int16_t>(STACK - cells.size());
        for (size_t i = 0; i < cells.size(); ++i) M.STORE[M.SP + 1 + i] = cells[i];
    }
    std::vector<int16_t> top(size_t count) const {
        return std::vector<int16_t>(M.STORE.begin() + M.SP + 1, M.STORE.begin() + M.SP + 1 + count);
    }
    // The console is on files only while the code runs, so that the test's
    // own reports reach the screen.
    int run() {
        ConsoleCapture console(input_);
        int code = run_end_code(RUN);
        output_ = console.output();
        return code;
    }
    const std::string& output() const { return output_; }

private:
    std::string input_, output_;
};

const Road ROADS[] = {Road::TRANSLATED, Road::STORE};
const char* road_name(Road road) { return road == Road::TRANSLATED ? "translated" : "from the store"; }

// ------------------------------------------------------- stack effects

struct StackCase {
    const char* what;
    std::vector<int16_t> before;  // cells from SP + 1 upward
    std::vector<int> code;
    std::vector<int16_t> after;   // cells from SP + 1 upward; SP lies that far below STACK
};

const std::vector<StackCase> STACKCASES = {
    {"LDCIS 5", {}, {LDCIS + 5}, w(5)},
    {"LDC 300", {}, {LDC, 1, 44}, w(300)},
    {"LDC FF FF: the cells 255 and 255, not -1", {}, {LDC, 255, 255}, {255, 255}},
    {"LNC 300: high -1, low -44", {}, {LNC, 1, 44}, {-44, -1}},
    {"ADI 32767 + 1 wraps", w(1) + w(32767), {ADI}, w(-32768)},
    {"ADI of two negatives", w(-300) + w(-5), {ADI}, w(-305)},
    {"SBI 5 - 300", w(300) + w(5), {SBI}, w(-295)},
    {"MPI 256 * 256 cuts to 0", w(256) + w(256), {MPI}, w(0)},
    {"MPI -3 * 1000", w(1000) + w(-3), {MPI}, w(-3000)},
    {"DVI -7 div 2", w(2) + w(-7), {DVI}, w(-3)},
    {"DVI 7 div -2", w(-2) + w(7), {DVI}, w(-3)},
    {"MOD -7 mod 2", w(2) + w(-7), {MOD}, w(-1)},
    {"MOD 7 mod -2", w(-2) + w(7), {MOD}, w(1)},
    {"NGI 300", w(300), {NGI}, w(-300)},
    {"NGI -32768: high 128, low 0", w(-32768), {NGI}, {0, 128}},
    {"NGI -32768, then ADI 0 cuts back", w(-32768), {NGI, LDCIS + 0, ADI}, w(-32768)},
    {"NGI -32768 compares as 32768 in LES2", w(-32768), {NGI, LDC, 0x7F, 0xFF, LES2}, w(0)},
    {"NGI -32768 compares as 32768 in LEQ2", w(-32768) + w(32767), {NGI, LEQ2}, w(1)},
    {"LDC FF FF is 65535 to LEQ2", {}, {LDCIS + 0, LDC, 255, 255, LEQ2}, w(1)},
    {"INC 300", w(-5), {INC, 1, 44}, w(295)},
    {"DEC 300", w(-5), {DEC, 1, 44}, w(-305)},
    {"INC1 at 32767 wraps", w(32767), {INC1}, w(-32768)},
    {"DEC1", w(0), {DEC1}, w(-1)},
    {"AND 1, 1", w(1) + w(1), {AND}, w(1)},
    {"AND 1, 2: only a low cell of 1 is true", w(2) + w(1), {AND}, w(0)},
    {"AND keeps the high cell of S", w(1) + Cells{1, 5}, {AND}, {1, 5}},
    {"IOR 0, 1", w(1) + w(0), {IOR}, w(1)},
    {"IOR 2, 0", w(0) + w(2), {IOR}, w(0)},
    {"NOT 0", w(0), {NOT}, w(1)},
    {"NOT 2", w(2), {NOT}, w(0)},
    {"NOT keeps the high cell", {0, 3}, {NOT}, {1, 3}},
    {"LEQ2 -1 <= 1", w(1) + w(-1), {LEQ2}, w(1)},
    {"LEQ2 1 <= 1", w(1) + w(1), {LEQ2}, w(1)},
    {"LEQ2 2 <= 1", w(1) + w(2), {LEQ2}, w(0)},
    {"LES2 1 < 1", w(1) + w(1), {LES2}, w(0)},
    {"LES2 -300 < 5", w(5) + w(-300), {LES2}, w(1)},
    {"EQU2 equal words", w(-300) + w(-300), {EQU2}, w(1)},
    {"EQU2 on cell pairs: 1,-1 is not 0,255", Cells{255, 0, -1, 1}, {EQU2}, w(0)},
    {"FIX21 widens a one-cell result", {65}, {FIX21}, w(65)},
    {"GFA after SFA 4 leaves the word below", w(-300), {LDCIS + 4, SFA, GFA}, w(4) + w(-300)},
    {"GFA pushes the low cell that SFA took, high cell 0", Cells{300, 0}, {SFA, GFA}, {300, 0}},
    {"LNS", {}, {LNS}, {0, 0, 0, 0, 0, 0, 0, 0}},
    {"LDCS", {}, {LDCS, 1, 2, 3, 4, 5, 6, 7, 255}, {1, 2, 3, 4, 5, 6, 7, 255}},
    {"SGS 0: byte 0 is 128", w(0), {SGS}, {128, 0, 0, 0, 0, 0, 0, 0}},
    {"SGS 9: byte 1 is 64", w(9), {SGS}, {0, 64, 0, 0, 0, 0, 0, 0}},
    {"SGS 63: byte 7 is 1", w(63), {SGS}, {0, 0, 0, 0, 0, 0, 0, 1}},
    {"SGS -3: e div 8 is 0 and e mod 8 below 0 gives 128", w(-3), {SGS}, {128, 0, 0, 0, 0, 0, 0, 0}},
    {"SGS 64 lies outside the set: empty, the cells beside untouched", w(64) + w(77), {SGS},
     Cells{0, 0, 0, 0, 0, 0, 0, 0} + w(77)},
    {"INN 9 tests the value 64 of byte 1", Cells{0, 64, 0, 0, 0, 0, 0, 0} + w(9), {INN}, w(1)},
    {"INN 9 is not the value 128 of byte 1", Cells{0, 128, 0, 0, 0, 0, 0, 0} + w(9), {INN}, w(0)},
    {"INN 0", Cells{128, 0, 0, 0, 0, 0, 0, 0} + w(0), {INN}, w(1)},
    {"INN 200 is in no set", Cells{255, 255, 255, 255, 255, 255, 255, 255} + w(200), {INN}, w(0)},
    {"UNI", Cells{1, 2, 0, 0, 0, 0, 0, 128} + Cells{1, 4, 0, 0, 0, 0, 0, 1}, {UNI},
     {1, 6, 0, 0, 0, 0, 0, 129}},
    {"INT", Cells{3, 6, 0, 0, 0, 0, 0, 255} + Cells{1, 4, 0, 0, 0, 0, 0, 1}, {INT},
     {1, 4, 0, 0, 0, 0, 0, 1}},
    {"Dif: below without top", Cells{1, 4, 0, 0, 0, 0, 0, 0} + Cells{3, 6, 0, 0, 0, 0, 0, 9}, {DIF},
     {2, 2, 0, 0, 0, 0, 0, 9}},
    {"EQU8 equal", Cells{1, 2, 3, 4, 5, 6, 7, 8} + Cells{1, 2, 3, 4, 5, 6, 7, 8}, {EQU8}, w(1)},
    {"EQU8 unequal in byte 7", Cells{1, 2, 3, 4, 5, 6, 7, 8} + Cells{1, 2, 3, 4, 5, 6, 7, 9}, {EQU8}, w(0)},
    {"LEQ8 subset", Cells{64, 1, 0, 0, 0, 0, 0, 0} + Cells{64, 0, 0, 0, 0, 0, 0, 0}, {LEQ8}, w(1)},
    {"LEQ8 not a subset", Cells{64, 0, 0, 0, 0, 0, 0, 0} + Cells{64, 1, 0, 0, 0, 0, 0, 0}, {LEQ8}, w(0)},
    {"GEQ8 superset", Cells{64, 0, 0, 0, 0, 0, 0, 0} + Cells{64, 1, 0, 0, 0, 0, 0, 0}, {GEQ8}, w(1)},
    {"GEQ8 not a superset", Cells{64, 1, 0, 0, 0, 0, 0, 0} + Cells{64, 0, 0, 0, 0, 0, 0, 0}, {GEQ8}, w(0)},
    {"a negative cell -5 is LDCIS with short operand -5", {}, {-5}, {-5, 0}},
    {"a cell below -15 does nothing", {}, {-16}, {}},
};

TEST(Instructions, StackEffects) {
    for (const StackCase& c : STACKCASES) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            m.stack(c.before);
            m.code(c.code);
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(M.SP, STACK - static_cast<int32_t>(c.after.size()));
            EXPECT_EQ(m.top(c.after.size()), c.after);
            EXPECT_EQ(M.PC, CODE + static_cast<int32_t>(c.code.size()) + 2);
        }
    }
}

// ------------------------------------------------------- variables and stores

TEST(Instructions, VariablesOfTheOwnFrameAndThroughTheStaticChain) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        // MP = STACK: BASE(0) = STACK + 1.  The outer frame's mark lies at
        // 30000: the static link at STACK - 1 (low) and STACK (high) leads
        // there, so BASE(1) = 30001.  The stack starts below the frame.
        const int32_t own = STACK + 1, outer = 30001;
        M.SP = STACK - 100;
        put_word_at(STACK - 1, 30000);
        M.STORE[own - 10] = 65;
        M.STORE[outer - 11] = 66;
        put_word_at(own - 14, 1234);
        put_word_at(outer - 20, -300);
        m.code({LOD1 + 0, 10, LOD1 + 1, 11, LOD2 + 0, 14, LOD2 + 1, 20, LDAS + 0, 30, LDAS + 1, 20,
                LDA + 0, 0, 10, LDA + 1, 1, 44,
                LDCIS + 9, STR1 + 0, 40, LDCIS + 8, STR1 + 1, 41,
                LDC, 0x12, 0x34, STR2 + 0, 44, LDC, 0x56, 0x78, STR2 + 1, 46});
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(m.top(16), w(outer - 300) + w(own - 10) + w(outer - 20) + w(own - 30) + w(-300) +
                                 w(1234) + w(66) + w(65));
        EXPECT_EQ(M.STORE[own - 40], 9);
        EXPECT_EQ(M.STORE[outer - 41], 8);
        EXPECT_EQ(word_at(own - 44), 0x1234);
        EXPECT_EQ(word_at(outer - 46), 0x5678);
    }
}

// Neighbouring instructions, each with operands of its own.  BASE(0) - 10
// holds 111, BASE(0) - 12 holds 222.
TEST(Instructions, NeighboursEachWithTheirOwnOperands) {
    struct Case {
        const char* what;
        Cells before;
        std::vector<int> code;
        Cells after;
    };
    const std::vector<Case> cases = {
        {"LOD2, LOD2", {}, {LOD2 + 0, 10, LOD2 + 0, 12}, w(222) + w(111)},
        {"LOD2, LDCIS", {}, {LOD2 + 0, 10, LDCIS + 7}, w(7) + w(111)},
        {"LDCIS, LDCIS", {}, {LDCIS + 3, LDCIS + 4}, w(4) + w(3)},
        {"LOD2, SBI", w(500), {LOD2 + 0, 12, SBI}, w(278)},
        {"LDC, LEQ2", w(10), {LDC, 0, 9, LEQ2}, w(0)},
        {"LDCIS, STR2, LOD2", {}, {LDCIS + 5, STR2 + 0, 14, LOD2 + 0, 14}, w(5)},
        {"LDA, IND2", {}, {LDA + 0, 0, 12, IND2}, w(222)},
    };
    for (const Case& c : cases) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            M.MP = 30000;
            put_word_at(30001 - 10, 111);
            put_word_at(30001 - 12, 222);
            m.stack(c.before);
            m.code(c.code);
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(M.SP, STACK - static_cast<int32_t>(c.after.size()));
            EXPECT_EQ(m.top(c.after.size()), c.after);
        }
    }
}

TEST(Instructions, StoresAndLoadsThroughAddresses) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        put_word_at(DATA, -300);
        for (int i = 0; i < 8; ++i) M.STORE[DATA + 10 + i] = static_cast<int16_t>(i + 1);
        m.code({LDC, DATA / 256, DATA % 256, IND2,             // -300
                LDC, DATA / 256, DATA % 256, IND1,             // the low cell -44 as a word
                LDC, (DATA + 20) / 256, (DATA + 20) % 256, LDC, 0x01, 0x41, STO1,  // cell := 0x41
                LDC, (DATA + 22) / 256, (DATA + 22) % 256, LDC, 0x12, 0x34, ST02,
                LDC, (DATA + 30) / 256, (DATA + 30) % 256,
                LDC, (DATA + 10) / 256, (DATA + 10) % 256, IND8, STO8});
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(m.top(4), w(-44) + w(-300));
        EXPECT_EQ(M.STORE[DATA + 20], 0x41);
        EXPECT_EQ(M.STORE[DATA + 21], 0);
        EXPECT_EQ(word_at(DATA + 22), 0x1234);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(M.STORE[DATA + 30 + i], i + 1);
    }
}

struct CopyCase {
    const char* what;
    std::vector<int> code;  // MOV or MVB with its operands
    int32_t from, to;
    std::vector<int16_t> expected;  // cells from TO upward
};

// The source holds 1, 2, 3, ... from DATA on; from DATA + 100 on lie 99s.
const std::vector<CopyCase> COPYCASES = {
    {"MOV 3", {MOV, 0, 3}, DATA, DATA + 100, {1, 2, 3, 99}},
    {"MOV 0 copies nothing", {MOV, 0, 0}, DATA, DATA + 100, {99}},
    {"MOV upward over itself repeats the first cell", {MOV, 0, 5}, DATA, DATA + 1, {1, 1, 1, 1, 1, 7}},
    {"MOV downward over itself", {MOV, 0, 5}, DATA + 1, DATA, {2, 3, 4, 5, 6, 6}},
    {"MVB 3, 5: three cells, five blanks", {MVB, 0, 3, 0, 5}, DATA, DATA + 100,
     {1, 2, 3, 32, 32, 32, 32, 32, 99}},
    {"MVB 3, 0 is MOV 3", {MVB, 0, 3, 0, 0}, DATA, DATA + 100, {1, 2, 3, 99}},
    {"MVB 0, 2 writes two blanks", {MVB, 0, 0, 0, 2}, DATA, DATA + 100, {32, 32, 99}},
};

TEST(Instructions, CopiesCellByCellUpwards) {
    for (const CopyCase& c : COPYCASES) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            for (int i = 0; i < 50; ++i) M.STORE[DATA + i] = static_cast<int16_t>(i + 1);
            for (int i = 0; i < 50; ++i) M.STORE[DATA + 100 + i] = 99;
            m.stack(w(c.from) + w(c.to));
            m.code(c.code);
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(M.SP, STACK);
            std::vector<int16_t> got(M.STORE.begin() + c.to, M.STORE.begin() + c.to + c.expected.size());
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(Instructions, MovOf300Cells) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        for (int i = 0; i < 301; ++i) M.STORE[DATA + i] = static_cast<int16_t>(i % 200);
        m.stack(w(DATA) + w(DATA + 1000));
        m.code({MOV, 1, 44});
        EXPECT_EQ(m.run(), -1);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(M.STORE[DATA + 1000 + i], i % 200) << i;
        EXPECT_EQ(M.STORE[DATA + 1300], 0);
    }
}

struct CompareCase {
    int op;
    std::vector<int16_t> left, right;
    int32_t expected;
};

TEST(Instructions, MultiCellComparisons) {
    const std::vector<CompareCase> cases = {
        {LEQM, {1, 2, 3}, {1, 2, 3}, 1}, {LESM, {1, 2, 3}, {1, 2, 3}, 0}, {EQUM, {1, 2, 3}, {1, 2, 3}, 1},
        {LEQM, {1, 2, 3}, {1, 3, 0}, 1}, {LESM, {1, 2, 3}, {1, 3, 0}, 1}, {EQUM, {1, 2, 3}, {1, 3, 0}, 0},
        {LEQM, {200}, {100}, 0},         {LESM, {100}, {200}, 1},         {LEQM, {}, {}, 1},
        {LESM, {}, {}, 0},               {EQUM, {}, {}, 1},
    };
    for (const CompareCase& c : cases) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(OPTABLE[static_cast<size_t>(c.op)].mnemonic) + " of " +
                         std::to_string(c.left.size()) + " cells, " + road_name(road));
            Fixture m(road);
            for (size_t i = 0; i < c.left.size(); ++i) M.STORE[DATA + i] = c.left[i];
            for (size_t i = 0; i < c.right.size(); ++i) M.STORE[DATA + 100 + i] = c.right[i];
            m.stack(w(DATA + 100) + w(DATA));
            m.code({c.op, 0, static_cast<int>(c.left.size())});
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(m.top(2), w(c.expected));
            EXPECT_EQ(M.SP, STACK - 2);
        }
    }
}

// ------------------------------------------------------- jumps

TEST(Instructions, FjpLooksAtTheLowCellOnly) {
    struct Case {
        std::vector<int16_t> word;
        bool jumps;
    };
    const std::vector<Case> cases = {
        {w(0), true}, {w(1), false}, {{0, 1}, true}, {{1, 0}, false}, {{2, 0}, false}};
    for (const Case& c : cases) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::to_string(c.word[0]) + "," + std::to_string(c.word[1]) + ", " + road_name(road));
            Fixture m(road);
            m.stack(c.word);
            // FJP to CODE + 8 (LDCIS 2), past LDCIS 1; both end in CSP STP.
            m.code({FJP, 0, CODE + 8, LDCIS + 1, CSP, SP_STP, 0, 0, LDCIS + 2});
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(m.top(2), w(c.jumps ? 2 : 1));
        }
    }
}

TEST(Instructions, LcaPushesTheFirstCharacterAndGoesPastTheString) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        m.code({LCA, 3, 'a', 'b', 'c', LCA, 0, LDCIS + 7});
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(m.top(6), w(7) + w(CODE + 7) + w(CODE + 2));
    }
}

struct CaseJump {
    const char* what;
    int32_t selector;
    int32_t elsetarget;
    int32_t expected;  // the constant the code reached pushes
};

// The table for the labels -1 .. 1 with no label for 0 lies at CODE + 1;
// the code after it pushes 9, the label -1 pushes 1, the label 1 pushes 2,
// the else part pushes 3.
TEST(Instructions, CaseJumpThroughItsTable) {
    const std::vector<CaseJump> cases = {
        {"the label -1", -1, 0, 1},       {"the label 1", 1, 0, 2},
        {"no label for 0, no else", 0, 0, 9}, {"no label for 0, else", 0, 1, 3},
        {"below the lowest", -7, 0, 9},   {"above the highest, else", 7, 1, 3},
        {"far above, no else", 30000, 0, 9},
    };
    const int32_t after = CODE + 1 + 6 + 2 * 3;  // 213
    const int32_t one = after + 3, two = after + 6, other = after + 9;
    for (const CaseJump& c : cases) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            m.stack(w(c.selector));
            int32_t elsetarget = c.elsetarget ? other : 0;
            m.code({CAS, 0xFF, 0xFF, 0x00, 0x01, elsetarget / 256, elsetarget % 256,
                    one / 256, one % 256, 0, 0, two / 256, two % 256,
                    LDCIS + 9, CSP, SP_STP, LDCIS + 1, CSP, SP_STP, LDCIS + 2, CSP, SP_STP, LDCIS + 3});
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(m.top(2), w(c.expected));
            EXPECT_EQ(M.SP, STACK - 2);
        }
    }
}

// ------------------------------------------------------- for loops

struct ForCase {
    const char* what;
    int32_t initial, limit;
    int mode;      // size - 1, plus 4 for downto
    int32_t runs;  // times the body ran
    int16_t sum;   // of the values it ran with, cut to 16 bits
    int32_t last;  // the control variable afterwards
};

// The body adds 1 to a count at DATA + 10 and the variable's value to a sum
// at DATA + 12; the control variable lies at DATA.
const std::vector<ForCase> FORCASES = {
    {"1 to 1", 1, 1, 1, 1, 1, 1},
    {"1 to 10", 1, 10, 1, 10, 55, 10},
    {"2 to 1 runs no time", 2, 1, 1, 0, 0, 1},
    {"10 downto 1", 10, 1, 5, 10, 55, 1},
    {"5 downto 1", 5, 1, 5, 5, 15, 1},
    {"1 downto 2 runs no time", 1, 2, 5, 0, 0, 2},
    {"32767 downto 32766: 32768 wraps to -32768, then 32767", 32767, 32766, 5, 2, -3, 32766},
    {"one cell 0 to 255", 0, 255, 0, 256, 32640, 255},
    {"one cell 255 downto 0 runs no time: 256 is stored as 0", 255, 0, 4, 0, 0, 0},
    {"one cell 'z' downto 'a'", 'z', 'a', 4, 26, 2847, 'a'},
    // every value but 2, 3 and 4
    {"a word loop from 5 up to 1 wraps round", 5, 1, 1, 65533, 32759, 1},
    {"a one-cell loop from 5 up to 1: 5..255, 0, 1", 5, 1, 0, 253, 32631, 1},
    {"one cell 3 downto 10 could never meet its limit: it ends", 3, 10, 4, 0, 0, 4},
    {"one cell 255 downto 5 would start at 0: it ends", 255, 5, 4, 0, 0, 0},
};

TEST(Instructions, ForLoops) {
    for (const ForCase& c : FORCASES) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            bool word = c.mode % 2 == 1;
            // CODE:      LDC DATA, LDC initial, LDC limit, LDCIS mode, UJP test
            // CODE + 13: body: count := count + 1; sum := sum + variable
            // test:      for body
            const int32_t body = CODE + 13;
            std::vector<int> bodycode = {LDC, (DATA + 10) / 256, (DATA + 10) % 256, LDC, (DATA + 10) / 256,
                                         (DATA + 10) % 256, IND2, INC1, ST02,
                                         LDC, (DATA + 12) / 256, (DATA + 12) % 256, LDC, (DATA + 12) / 256,
                                         (DATA + 12) % 256, IND2, LDC, DATA / 256, DATA % 256,
                                         word ? IND2 : IND1, ADI, ST02};
            const int32_t test = body + static_cast<int32_t>(bodycode.size());
            std::vector<int> code = {LDC, DATA / 256, DATA % 256,
                                     LDC, (c.initial >> 8) & 255, c.initial & 255,
                                     LDC, (c.limit >> 8) & 255, c.limit & 255,
                                     LDCIS + c.mode, UJP, test / 256, test % 256};
            code.insert(code.end(), bodycode.begin(), bodycode.end());
            code.insert(code.end(), {FOR, body / 256, body % 256});
            m.code(code);
            EXPECT_EQ(m.run(), -1);
            EXPECT_EQ(word_at(DATA + 10), static_cast<int16_t>(c.runs));
            EXPECT_EQ(word_at(DATA + 12), c.sum);
            EXPECT_EQ(word ? static_cast<int16_t>(word_at(DATA)) : M.STORE[DATA], c.last);
            EXPECT_EQ(M.SP, STACK) << "the four loop words are gone";
        }
    }
}

// ------------------------------------------------------- calls

// Procedure 1 at 400 stores 42 into its result cells (displacement 0) and
// returns; the caller marks with MSTN 2 and calls it.
TEST(Instructions, FunctionCallLeavesItsResult) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        M.PROCBUFFER[1].PROCADDRESS = 400;
        m.code({MSTN + 0, 2, CUP1, 1});
        std::vector<int> function = {ENT, 0, 4, LDCIS + 0, STR2 + 0, 8, LDC, 0, 42, STR2 + 0, 0, RETP};
        for (size_t i = 0; i < function.size(); ++i) M.STORE[400 + i] = static_cast<int16_t>(function[i]);
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(M.SP, STACK - 2);
        EXPECT_EQ(m.top(2), w(42));
        EXPECT_EQ(M.MP, STACK);
        EXPECT_EQ(M.PC, CODE + 6);
        // The mark below the result: static link STACK, dynamic link STACK,
        // return address CODE + 4; MS kept the mark's top.
        EXPECT_EQ(word_at(STACK - 3), STACK);
        EXPECT_EQ(word_at(STACK - 5), STACK);
        EXPECT_EQ(word_at(STACK - 7), CODE + 4);
        EXPECT_EQ(M.MS, STACK - 2);
    }
}

// A procedure declared one level out: MST0 1 takes its static link from
// the running frame's mark.
TEST(Instructions, MarkWithALevelDifference) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        const int32_t sp = STACK - 1000;  // the new mark's top
        M.SP = sp;
        put_word_at(STACK - 1, 30000);  // the running frame's static link
        M.PROCBUFFER[2].PROCADDRESS = 400;
        m.code({MST0 + 1, CUP1, 2});
        std::vector<int> procedure = {ENT, 0, 0, LDAS + 1, 0, RETP};  // pushes BASE(1), then returns
        for (size_t i = 0; i < procedure.size(); ++i) M.STORE[400 + i] = static_cast<int16_t>(procedure[i]);
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(M.SP, sp);  // RETP dropped the mark and what the callee pushed
        EXPECT_EQ(M.MP, STACK);
        EXPECT_EQ(word_at(sp - 1), 30000) << "static link";
        EXPECT_EQ(word_at(sp - 3), STACK) << "dynamic link";
        EXPECT_EQ(word_at(sp - 5), CODE + 3) << "return address";
        EXPECT_EQ(word_at(sp - 7), 30001) << "BASE(1) of the callee is the outer frame's base";
    }
}

TEST(Instructions, CalledProcedureNumberBeyondTheTable) {
    Fixture m(Road::TRANSLATED);
    M.MS = STACK;
    m.code({CUP1, 101});
    EXPECT_EQ(m.run(), 217);
    EXPECT_EQ(m.output(), "Procedure number 101 out of range at 00C8\n");
}

// ------------------------------------------------------- run-time checks

struct FaultCase {
    const char* what;
    std::vector<int16_t> before;
    std::vector<int> code;  // the failing instruction comes last
    std::string line;
};

const std::vector<FaultCase> FAULTS = {
    {"IND2 of 32000 needs 32001", w(32000), {IND2}, "Store address 32001 out of range at 00C8"},
    {"IND1 of -1", w(-1), {IND1}, "Store address -1 out of range at 00C8"},
    {"ST02 to 32767", w(5) + w(32767), {ST02}, "Store address 32767 out of range at 00C8"},
    {"MOV over the store's end", w(DATA) + w(31990), {MOV, 0, 20}, "Store address 32001 out of range at 00C8"},
    {"IND2 far below the frame", {}, {LDA + 0, 0x7F, 0xFF, IND2}, "Store address -12766 out of range at 00CB"},
    {"UJP beyond the store", {}, {UJP, 0x7D, 0x01}, "Store address 32001 out of range at 7D01"},
    {"DVI by 0", w(0) + w(5), {DVI}, "Division by zero at 00C8"},
    {"MOD by 0", w(0) + w(-5), {MOD}, "Division by zero at 00C8"},
    {"MOD by a 0 that ADI made", w(-5), {LDCIS + 0, LDCIS + 0, ADI, MOD}, "Division by zero at 00CB"},
    {"a stack popped above its base", {}, {ENT, 0xD1, 0x21, ADI}, "Store address 32001 out of range at 00CB"},
};

TEST(Instructions, AccessesOutsideTheStoreAndDivisionByZeroEndTheRun) {
    for (const FaultCase& c : FAULTS) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            m.stack(c.before);
            m.code(c.code);
            EXPECT_EQ(m.run(), 217);
            EXPECT_EQ(m.output(), c.line + "\n");
        }
    }
}

// ------------------------------------------------------- the stack test

// After every instruction: fewer than 40 cells between SP and HP end the
// run, naming the next instruction's address.
TEST(Instructions, StackTestAfterEveryInstruction) {
    struct Case {
        const char* what;
        int32_t freecells;  // SP - HP before the code
        std::vector<int> code;
        int code_expected;
        std::string output;
    };
    const std::vector<Case> cases = {
        {"a push that leaves 39", 41, {LDCIS + 1, LDCIS + 2}, 1, "\nStack overflow at 00C9\n"},
        {"a push that leaves 40", 42, {LDCIS + 1, ADI}, -1, ""},
        // the second push after a first from the loaded code
        {"after a jump, a push that leaves 39", 41, {UJP, 0, CODE + 3, LDCIS + 1, LDCIS + 2}, 1,
         "\nStack overflow at 00CC\n"},
        {"too few at the start, and ADI gives back only 2", 30, {ADI, LDCIS + 1}, 1,
         "\nStack overflow at 00C9\n"},
        {"ENT far down", 1000, {ENT, 0x03, 0xD0}, 1, "\nStack overflow at 00CB\n"},
    };
    for (const Case& c : cases) {
        for (Road road : ROADS) {
            SCOPED_TRACE(std::string(c.what) + ", " + road_name(road));
            Fixture m(road);
            M.SP = static_cast<int16_t>(M.HP + c.freecells);
            m.code(c.code);
            M.PC = CODE;  // the stack as it stands before the code's first instruction
            EXPECT_EQ(m.run(), c.code_expected);
            EXPECT_EQ(m.output(), c.output);
        }
    }
}

// ------------------------------------------------------- changed code

// The loop runs LDC three times; after each pass the program stores the
// pass count + 5 into the LDC's second operand byte, so the passes push 5,
// 6 and 7: the third runs code that the loop had already run once as it
// stood before.
TEST(Instructions, CodeThatChangesRunsAsItNowStands) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        const int32_t operand = CODE + 2;
        const int32_t end = CODE + 34;
        m.code({LDC, 0, 5,                                                             // CODE
                LDC, DATA / 256, DATA % 256, LDC, DATA / 256, DATA % 256, IND2, INC1, ST02,  // count + 1
                LDC, operand / 256, operand % 256, LDC, DATA / 256, DATA % 256, IND2,
                LDCIS + 5, ADI, STO1,                                                     // the operand
                LDC, DATA / 256, DATA % 256, IND2, LDCIS + 3, LES2, FJP, end / 256, end % 256,
                UJP, CODE / 256, CODE % 256});
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(m.top(6), w(7) + w(6) + w(5));
    }
}

// The store of STR2 at 203 lands on the operand of the LOD2 that follows
// it (and on the LDCIS after that): LOD2 then loads from BASE(0) - 10, not
// from BASE(0) - 5, as its operand now stands.
TEST(Instructions, AStoreIntoTheNextInstructionChangesIt) {
    for (Road road : ROADS) {
        SCOPED_TRACE(road_name(road));
        Fixture m(road);
        M.MP = 300;  // BASE(0) = 301
        put_word_at(301 - 5, 2222);
        put_word_at(301 - 10, 1111);
        m.stack(w(10));
        m.code({UJP, 0, CODE + 3, STR2 + 0, 301 - (CODE + 6), LOD2 + 0, 5, LDCIS + 9});
        EXPECT_EQ(m.run(), -1);
        EXPECT_EQ(M.STORE[CODE + 6], 10);
        EXPECT_EQ(m.top(4), w(0) + w(1111));
    }
}

// ------------------------------------------------------- no instruction

TEST(Instructions, UnknownOpcodeAndNotImplementedSwitchDebugModeOn) {
    struct Case {
        std::vector<int> code;
        std::string line;
        int32_t pc;  // where the debugger then stands
    };
    const std::vector<Case> cases = {
        {{197}, "Unknown opcode at 00C8\n", CODE + 1},
        {{255}, "Unknown opcode at 00C8\n", CODE + 1},
        {{300}, "Unknown opcode at 00C8\n", CODE + 1},
        {{CAP, 0x30, 0x00}, "\nNot implemented instruction BB at 00C8\n", CODE + 3},
        {{LDCIS + 2, CUP2, 1}, "\nNot implemented instruction BF at 00C9\n", CODE + 3},
    };
    for (const Case& c : cases) {
        for (Road road : ROADS) {
            SCOPED_TRACE(c.line + road_name(road));
            Fixture m(road, "g\n");
            m.code(c.code);
            EXPECT_EQ(m.run(), -1);
            std::string out = m.output();
            EXPECT_EQ(out.substr(0, c.line.size()), c.line);
            char header[32];
            std::snprintf(header, sizeof header, "PC    = %04X", c.pc);
            EXPECT_NE(out.find(header), std::string::npos) << out;
        }
    }
}

}  // namespace
