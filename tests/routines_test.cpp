// Procedure and function declarations: numbers, forward and extern, levels
// and scopes, parameter slots and copy areas, result types.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "compiler/stackcode.h"
#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using namespace quorix::stackcode;
using quorix::testing::compile_source;
using quorix::testing::CompileResult;
using quorix::testing::decode_object;
using quorix::testing::error_numbers;
using quorix::testing::procedure_code;
using Bytes = std::vector<int>;

std::string name8(const std::string& name) { return name + std::string(8 - name.size(), ' '); }

IDENTPTR find_in(IDENTPTR root, const std::string& name) {
    ALPHA a = make_alpha(name.c_str());
    while (root != nullptr && root->NAME != a) root = root->NAME > a ? root->LLINK : root->RLINK;
    return root;
}

// ---------------------------------------------------------------- numbers

TEST(RoutineNumbers, InDeclarationOrderWhateverTheNesting) {
    // b is nested in a but declared after it; c's body keeps the number of
    // its forward declaration; the extern d takes 4, which nothing uses.
    CompileResult r = compile_source(
        "program n;\n"
        "procedure a;\n"
        "  procedure b; begin end;\n"
        "begin end;\n"
        "procedure c; forward;\n"
        "procedure d; extern = $1234;\n"
        "procedure e; begin c end;\n"
        "procedure c; begin end;\n"
        "begin a; e end.\n");
    ASSERT_TRUE(r.ok) << r.err;
    const std::vector<std::pair<int, std::string>> expected = {
        {2, name8("b")}, {1, name8("a")}, {5, name8("e")}, {3, name8("c")}, {0, name8("n")}};
    EXPECT_EQ(decode_object(r.obp).procs, expected);
    EXPECT_EQ(procedure_code(r.obp, 5), (Bytes{ENT, 0, 0, MST0 + 1, CUP1, 3, RETP}));
    EXPECT_EQ(procedure_code(r.obp, 0), (Bytes{ENT, 0, 0, MST0, CUP1, 1, MST0, CUP1, 5, RETP}));
}

TEST(RoutineNumbers, ExactObjectRecords) {
    // P4: 1 + 'p' + 7 blanks = 337, checksum 255 - 81 = $AE.  P1 of p:
    // 5 + $B5 + $A1 = 347, checksum $A4.  P4 of the program: 'p' + 'r' +
    // 6 blanks = 418, checksum $5D.  P1 of the program: 8 + $B5 + $30 + $BE
    // + 1 + $A1 = 589, checksum $B2.
    CompileResult r = compile_source("program pr;\nprocedure p;\nbegin\nend;\nbegin\n  p\nend.\n");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp,
              "P401p       AE\n"
              "P105B50000A1A4\n"
              "P400pr      5D\n"
              "P108B5000030BE01A1B2\n"
              "P9\n");
}

std::string many_procedures(int count, const std::string& last) {
    std::string s = "program m;\n";
    for (int i = 1; i < count; ++i) s += "procedure p" + std::to_string(i) + "; begin end;\n";
    return s + last + "begin end.\n";
}

TEST(RoutineNumbers, TheTableEndsAtNumber99) {
    struct Case {
        int count;
        std::string last;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {99, "procedure last; begin end;\n", {}},
        {100, "procedure last; begin end;\n", {173}},
        {100, "function last: integer; begin last := 1 end;\n", {173}},
        {100, "procedure last; forward;\nprocedure last; begin end;\n", {173}},
        // An extern routine's number is never used, so it may lie beyond.
        {100, "procedure last; extern = 100;\n", {}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(many_procedures(c.count, c.last));
        EXPECT_EQ(error_numbers(r.err), c.errors) << c.count << " " << c.last;
        EXPECT_EQ(r.ok, c.errors.empty());
    }
}

// ---------------------------------------------------------------- forward and extern

TEST(ForwardDeclarations, BareHeadingKeepsParametersAndResult) {
    CompileResult r = compile_source(
        "program f;\n"
        "var b: boolean;\n"
        "function g(a: integer): boolean; forward;\n"
        "function g;\n"
        "begin g := a = 1 end;\n"
        "begin b := g(1) end.\n");
    ASSERT_TRUE(r.ok) << r.err;
    IDENTPTR g = find_in(DISPLAY[1], "g");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->IDTYPE, BOOLPTR);
    ASSERT_NE(g->NEXT, nullptr);
    EXPECT_EQ(g->NEXT->VADDR, 8);
    EXPECT_FALSE(g->FORWDECL);
    // g := a = 1: LOD2 a, LDCIS 1, EQU2, STR1 into the result at 0.
    EXPECT_EQ(procedure_code(r.obp, 1), (Bytes{ENT, 0, 2, LOD2, 8, 1, EQU2, STR1, 0, RETP}));
    EXPECT_EQ(procedure_code(r.obp, 0), (Bytes{ENT, 0, 1, MSTN, 1, 1, CUP1, 1, FIX21, STR1, 7, RETP}));
}

TEST(ForwardDeclarations, ABodyThatNeverFollowsIsReportedAtTheEndOfItsBlock) {
    struct Case {
        std::string source;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"program f;\nprocedure p; forward;\nbegin p end.\n", {117}},
        {"program f;\nprocedure o;\n  function q: integer; forward;\nbegin end;\nbegin o end.\n", {117}},
        {"program f;\nprocedure p; forward;\nprocedure q; forward;\nbegin end.\n", {117, 117}},
        {"program f;\nprocedure p; forward;\nprocedure p; begin end;\nbegin p end.\n", {}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(c.source);
        EXPECT_EQ(error_numbers(r.err), c.errors) << c.source;
    }
}

TEST(ForwardDeclarations, TheNestedReportStandsOnTheLineOfTheBlocksEnd) {
    CompileResult r = compile_source("program f;\nprocedure o;\n  procedure q; forward;\nbegin\nend;\nbegin o end.\n");
    EXPECT_NE(r.err.find("    5: end;\n"), std::string::npos) << r.err;
}

TEST(ExternRoutines, AddressDecimalOrHex) {
    struct Case {
        std::string address;
        int32_t pfname;
        int high, low;
    };
    const Case cases[] = {
        {"4660", 4660, 0x12, 0x34},
        {"$1234", 0x1234, 0x12, 0x34},
        {"$fffe", 0xFFFE, 0xFF, 0xFE},
        {"$12345", 0x12345, 0x23, 0x45},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source("program x;\nprocedure e; extern = " + c.address + ";\nbegin e end.\n");
        ASSERT_TRUE(r.ok) << r.err;
        IDENTPTR e = find_in(DISPLAY[1], "e");
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->EXTERNL);
        EXPECT_EQ(e->PFNAME, c.pfname);
        EXPECT_EQ(procedure_code(r.obp, 0), (Bytes{ENT, 0, 0, 0, CAP, c.high, c.low, RETP})) << c.address;
    }
}

// ---------------------------------------------------------------- parameters

struct Layout {
    std::string params;
    std::vector<std::pair<std::string, int>> vaddrs;
    int ent;  // LC at the body, less the mark
};

TEST(Parameters, SlotsAndCopyAreas) {
    // T is a record of 10 bytes, A an array of 3 characters, S a set, PT a
    // pointer and LT a subrange of 2 bytes.
    const Layout cases[] = {
        {"a: integer; c: char; var v: integer; r: T", {{"a", 8}, {"c", 10}, {"v", 12}, {"r", 24}}, 18},
        {"r1, r2: T", {{"r1", 30}, {"r2", 20}}, 24},
        {"a, b: integer", {{"a", 8}, {"b", 10}}, 4},
        {"c: char", {{"c", 8}}, 2},
        {"b: boolean", {{"b", 8}}, 2},
        {"var c: char", {{"c", 8}}, 2},
        {"s: A", {{"s", 11}}, 5},
        {"var s: A", {{"s", 8}}, 2},
        {"t: S", {{"t", 14}}, 8},
        {"var t: S", {{"t", 8}}, 2},
        {"p: PT; l: LT", {{"p", 8}, {"l", 10}}, 4},
    };
    for (const Layout& c : cases) {
        CompileResult r = compile_source(
            "program l;\ntype T = record x, y, z, u, v: integer end; A = array [1..3] of char;\n"
            "S = set of 0..9; PT = ^T; LT = 'a'..'z';\n"
            "procedure q(" + c.params + ");\nbegin end;\nbegin end.\n");
        ASSERT_TRUE(r.ok) << c.params << "\n" << r.err;
        IDENTPTR q = find_in(DISPLAY[1], "q");
        ASSERT_NE(q, nullptr);
        IDENTPTR par = q->NEXT;
        for (const auto& [name, vaddr] : c.vaddrs) {
            ASSERT_NE(par, nullptr) << c.params;
            EXPECT_EQ(par->NAME, make_alpha(name.c_str())) << c.params;
            EXPECT_EQ(par->VADDR, vaddr) << c.params << " " << name;
            EXPECT_EQ(par->VLEV, 2);
            par = par->NEXT;
        }
        EXPECT_EQ(par, nullptr) << c.params;
        Bytes code = procedure_code(r.obp, 1);
        ASSERT_GE(code.size(), 3u);
        EXPECT_EQ(code[1] * 256 + code[2], c.ent) << c.params;
    }
}

TEST(Parameters, KindsAndTypes) {
    CompileResult r = compile_source(
        "program l;\nprocedure q(a: integer; var b: char);\nbegin end;\nbegin end.\n");
    ASSERT_TRUE(r.ok) << r.err;
    IDENTPTR a = find_in(DISPLAY[1], "q")->NEXT;
    ASSERT_NE(a, nullptr);
    ASSERT_NE(a->NEXT, nullptr);
    EXPECT_EQ(a->KLASS, VARS);
    EXPECT_EQ(a->VKIND, ACTUAL);
    EXPECT_EQ(a->IDTYPE, INTPTR);
    EXPECT_EQ(a->NEXT->VKIND, FORMAL);
    EXPECT_EQ(a->NEXT->IDTYPE, CHARPTR);
}

TEST(Parameters, LocalsFollowTheCopyAreas) {
    // The worked layout: LC is 24 after the copy of r, so the local x ends
    // at 26; the body copies r from its slot at 14 into its copy at 24.
    CompileResult r = compile_source(
        "program l;\ntype T = record x, y, z, u, v: integer end;\n"
        "procedure q(a: integer; c: char; var v: integer; r: T);\nvar x: integer;\n"
        "begin x := 1 end;\nbegin end.\n");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(procedure_code(r.obp, 1), (Bytes{ENT, 0, 20, LDAS, 24, LOD2, 14, MOV, 0, 10, 1, STR2, 26, RETP}));
}

TEST(Parameters, TextIsRefused) {
    // A file parameter would receive an address where a file number belongs.
    const std::string sources[] = {
        "program t;\nprocedure p(var f: text);\nbegin end;\nbegin end.\n",
        "program t;\nprocedure p(f: text);\nbegin end;\nbegin end.\n",
    };
    for (const std::string& s : sources) {
        CompileResult r = compile_source(s);
        EXPECT_EQ(error_numbers(r.err), (std::vector<int>{116})) << s;
        IDENTPTR p = find_in(DISPLAY[1], "p");
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->NEXT, nullptr);
        EXPECT_EQ(p->NEXT->IDTYPE, nullptr);
    }
}

// ---------------------------------------------------------------- errors

TEST(RoutineErrors, Table) {
    struct Case {
        std::string decls;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {"var v: integer;\nprocedure v; begin end;\n", {160, 101}},
        {"type R = record a: integer end;\nfunction f: R; begin end;\n", {120}},
        {"function f: boolean; begin f := true end;\nfunction g: char; begin g := 'x' end;\n", {}},
        {"function f; begin end;\n", {123}},
        // The repeated list is still entered into the reopened scope.
        {"procedure p(a: integer); forward;\nprocedure p(a: integer); begin end;\n", {119, 101}},
        {"function f: integer; forward;\nfunction f: integer; begin f := 1 end;\n", {122}},
        {"procedure p; forward;\nprocedure p; forward;\nprocedure p; begin end;\n", {161}},
        {"procedure p; forward;\nprocedure p; extern = 1;\n", {161, 117}},
        {"function p: integer; forward;\nprocedure p; begin end;\n", {160, 101, 117}},
        {"procedure (a: integer); begin end;\n", {2}},
        {"procedure p(a: integer; begin end;\n", {7, 4, 14}},
        {"procedure p(a integer); begin end;\n", {7, 5}},
        {"procedure p(a: integer) begin end;\n", {14}},
        {"procedure p; extern 7;\n", {51}},
        {"procedure p; extern = x;\n", {106}},
        // copy areas past 32767 bytes: errors, not a frame that wraps
        {"type big = array [1..20000] of char;\nprocedure p(a, b: big); begin a[1] := 'x' end;\n", {179}},
        {"type big = array [1..30000] of char;\nprocedure p(a, b, c: big);\nvar loc: integer;\nbegin end;\n",
         {179, 179}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source("program e;\n" + c.decls + "begin end.\n");
        EXPECT_EQ(error_numbers(r.err), c.errors) << c.decls << r.err;
    }
}

TEST(RoutineErrors, FunctionWithoutResultTypeCanBeCalled) {
    // No result type to size the mark by; nothing else may be reported.
    CompileResult r = compile_source("program e;\nvar i: integer;\nfunction g; begin end;\nbegin i := g end.\n");
    EXPECT_EQ(error_numbers(r.err), (std::vector<int>{123}));
}

std::string nested(int depth) {
    std::string s = "program d;\n";
    for (int i = 1; i <= depth; ++i) s += "procedure p" + std::to_string(i) + ";\n";
    s += "begin end;\n";
    for (int i = 1; i < depth; ++i) s += "begin end;\n";
    return s + "begin end.\n";
}

TEST(RoutineErrors, LevelsAndScopes) {
    // The program block is level 1: eleven nested routines reach level 12;
    // from the twelfth on the level stays 12 (173) while scopes still open
    // until index 15, after which 172 follows as well.
    struct Case {
        int depth;
        std::vector<int> errors;
    };
    const Case cases[] = {
        {11, {}},
        {12, {173}},
        {14, {173, 173, 173}},
        {15, {173, 173, 173, 173, 172}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(nested(c.depth));
        EXPECT_EQ(error_numbers(r.err), c.errors) << c.depth;
    }
}

}  // namespace
