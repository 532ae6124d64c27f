// Calls of declared and extern routines, and the standard procedures and
// functions, as the exact code of the statement that holds them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/stackcode.h"
#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using namespace quorix::stackcode;
using quorix::testing::compile_source;
using quorix::testing::CompileResult;
using quorix::testing::error_numbers;
using quorix::testing::procedure_code;
using Bytes = std::vector<int>;

Bytes chars(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Globals (displacement): g file 4, f file 5, i 8, ch 9, b 10, s 20, p 22,
// q 24, st 32, l 34; so the main program's ENT reserves 28 bytes.
// Routines: fi 1, fc 2, pi 3, pc 4, p2 5, e2 6 (extern $2000), ec 7 (extern
// $2100), pv 8, pl 9, ps 10, fb 11.
const std::string PRELUDE =
    "program c;\n"
    "type rec = record x, y, z: integer end; str10 = array [1..10] of char; letter = 'a'..'z';\n"
    "var f, g: text; i: integer; ch: char; b: boolean; s: str10; q, p: ^rec;\n"
    "    st: set of 0..9; l: letter;\n"
    "function fi(x: integer): integer; begin fi := x end;\n"
    "function fc(x: integer): char; begin fc := 'a' end;\n"
    "procedure pi(y: integer); begin end;\n"
    "procedure pc(y: char); begin end;\n"
    "procedure p2(y, z: integer); begin end;\n"
    "procedure e2(y, z: integer); extern = $2000;\n"
    "procedure ec(y: char); extern = $2100;\n"
    "procedure pv(var y: char); begin end;\n"
    "procedure pl(var y: letter); begin end;\n"
    "procedure ps(y: str10); begin end;\n"
    "function fb(a: integer; var c: char): boolean; begin fb := fb(3, c) end;\n";

CompileResult compile_statement(const std::string& statement) {
    return compile_source(PRELUDE + "begin\n" + statement + "\nend.\n");
}

struct CodeCase {
    std::string statement;
    Bytes code;  // between the main program's ENT and RETP
};

void check(const CodeCase& c) {
    CompileResult r = compile_statement(c.statement);
    ASSERT_TRUE(r.ok) << c.statement << "\n" << r.err;
    EXPECT_EQ(procedure_code(r.obp, 0), (Bytes{ENT, 0, 28} + c.code + Bytes{RETP})) << c.statement;
}

struct ErrorCase {
    std::string statement;
    std::vector<int> errors;
};

void check(const ErrorCase& c) {
    CompileResult r = compile_statement(c.statement);
    EXPECT_EQ(error_numbers(r.err), c.errors) << c.statement << "\n" << r.err;
}

// ---------------------------------------------------------------- input and output

TEST(WriteAndRead, Code) {
    const CodeCase cases[] = {
        {"write", {2, SFA}},
        {"writeln", {2, SFA, CSP, SP_WLN}},
        {"readln", {1, SFA, CSP, SP_RDL}},
        {"read", {1, SFA}},
        {"write(f)", {5, SFA}},
        {"writeln(f)", {5, SFA, CSP, SP_WLN}},
        {"write(g, i)", {4, SFA, LOD2, 8, 6, CSP, SP_WRI}},
        // An ordinary variable first is an item, not a file.
        {"write(i)", {2, SFA, LOD2, 8, 6, CSP, SP_WRI}},
        {"write(i, -1)", {2, SFA, LOD2, 8, 6, CSP, SP_WRI, 1, NGI, 6, CSP, SP_WRI}},
        {"write(ch)", {2, SFA, LOD1, 9, 1, CSP, SP_WRC}},
        {"write(ch:3)", {2, SFA, LOD1, 9, 3, CSP, SP_WRC}},
        {"write(s)", {2, SFA, LDAS, 20, 10, 10, CSP, SP_WRS}},
        {"write(s:20)", {2, SFA, LDAS, 20, LDC, 0, 20, 10, CSP, SP_WRS}},
        {"writeln('Hello', i:4)",
         Bytes{2, SFA, LCA, 5} + chars("Hello") + Bytes{5, 5, CSP, SP_WRS, LOD2, 8, 4, CSP, SP_WRI, CSP, SP_WLN}},
        {"read(i, ch)", {1, SFA, LDAS, 8, CSP, SP_RDI, LDAS, 9, CSP, SP_RDC}},
        {"readln(g, ch)", {4, SFA, LDAS, 9, CSP, SP_RDC, CSP, SP_RDL}},
    };
    for (const CodeCase& c : cases) check(c);
}

TEST(WriteAndRead, Errors) {
    const ErrorCase cases[] = {
        {"write(b)", {177}},
        {"read(b)", {177}},
        {"read(st)", {116}},
        {"write(st)", {116}},
        {"write(p)", {116}},
        {"write(i:ch)", {116}},
        {"write(i:b)", {116}},
    };
    for (const ErrorCase& c : cases) check(c);
}

TEST(Files, Code) {
    const CodeCase cases[] = {
        {"reset(g, 'data')", Bytes{4, SFA, LCA, 4} + chars("data") + Bytes{4, CSP, SP_RSET}},
        {"rewrite(f, s)", {5, SFA, LDAS, 20, 10, CSP, SP_REWR}},
        {"close(f)", {5, SFA, CSP, SP_CLOSE}},
        {"b := eof", {1, SFA, CSP, SP_EOFTEST, STR1, 10}},
        {"b := eoln(g)", {4, SFA, CSP, SP_ELN, STR1, 10}},
        {"i := status(f)", {5, SFA, CSP, SP_STATE, STR2, 8}},
        {"b := not eof(input)", {1, SFA, CSP, SP_EOFTEST, NOT, STR1, 10}},
    };
    for (const CodeCase& c : cases) check(c);
}

TEST(Files, Errors) {
    const ErrorCase cases[] = {
        // A name of one character is a char, not a string.
        {"reset(g, 'd')", {23}},
        {"rewrite(g, i)", {23}},
        {"close()", {22}},
        {"b := eof()", {22}},
        {"i := status()", {22}},
    };
    for (const ErrorCase& c : cases) check(c);
}

TEST(Files, AFileNameHiddenByAnotherKindOfNameIsNoFile) {
    // Inside h the constant f hides the program's file f, so write(f)
    // writes the number 7 to the output.
    CompileResult r = compile_source(
        "program h;\nvar f: text;\nprocedure h1;\nconst f = 7;\nbegin write(f) end;\n"
        "procedure h2;\nvar f: integer;\nbegin write(f) end;\n"
        "begin write(f) end.\n");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(procedure_code(r.obp, 1), (Bytes{ENT, 0, 0, 2, SFA, 7, 6, CSP, SP_WRI, RETP}));
    EXPECT_EQ(procedure_code(r.obp, 2), (Bytes{ENT, 0, 2, 2, SFA, LOD2, 8, 6, CSP, SP_WRI, RETP}));
    EXPECT_EQ(procedure_code(r.obp, 0), (Bytes{ENT, 0, 0, 4, SFA, RETP}));
}

// ---------------------------------------------------------------- heap, control, functions of one argument

TEST(StandardRoutines, Code) {
    const CodeCase cases[] = {
        {"new(p)", {LDAS, 22, 6, CSP, SP_NEW}},
        {"release(p)", {LOD2, 22, CSP, SP_RST}},
        {"exit", {RETP}},
        {"halt", {CSP, SP_STP}},
        {"i := ord(p)", {LOD2, 22, STR2, 8}},
        {"i := ord(ch)", {LOD1, 9, STR2, 8}},
        {"q := succ(p)", {LOD2, 22, INC1, STR2, 24}},
        {"q := pred(p)", {LOD2, 22, DEC1, STR2, 24}},
        {"ch := succ(ch)", {LOD1, 9, INC1, STR1, 9}},
        {"ch := chr(i)", {LOD2, 8, STR1, 9}},
        {"b := odd(i + 1)", {LOD2, 8, 1, ADI, CSP, SP_ODD, STR1, 10}},
    };
    for (const CodeCase& c : cases) check(c);
}

TEST(StandardRoutines, Errors) {
    const ErrorCase cases[] = {
        {"new(i)", {116}},
        {"release(i)", {125}},
        {"ch := chr(ch)", {125}},
        {"ch := chr(l)", {125}},
        {"b := odd(b)", {125}},
        {"i := ord(st)", {125}},
        {"i := succ(st)", {125, 129}},
        {"writemem()", {178}},
        // readmem pushes nothing, so it leaves no type to assign or add.
        {"i := readmem", {178}},
        {"b := 1 + readmem", {178}},
    };
    for (const ErrorCase& c : cases) check(c);
}

// ---------------------------------------------------------------- declared and extern routines

TEST(DeclaredCalls, Code) {
    const CodeCase cases[] = {
        {"pi(i)", {MST0, LOD2, 8, CUP1, 3}},
        {"p2(1, i)", {MST0, 1, LOD2, 8, CUP1, 5}},
        {"pv(ch)", {MST0, LDAS, 9, CUP1, 8}},
        {"pl(l)", {MST0, LDAS, 34, CUP1, 9}},
        {"ps(s)", {MST0, LDAS, 20, CUP1, 10}},
        {"ps('abcdefghij')", Bytes{MST0, LCA, 10} + chars("abcdefghij") + Bytes{CUP1, 10}},
        // A function called in the arguments leaves MS stale: CUP2 with the count.
        {"pi(fi(1))", {MST0, MSTN, 2, 1, CUP1, 1, 2, CUP2, 3}},
        {"pc(fc(1))", {MST0, MSTN, 1, 1, CUP1, 2, FIX21, 1, CUP2, 4}},
        {"i := fi(fi(i))", {MSTN, 2, MSTN, 2, LOD2, 8, CUP1, 1, 2, CUP2, 1, STR2, 8}},
        {"b := fb(3, ch)", {MSTN, 1, 3, LDAS, 9, CUP1, 11, FIX21, STR1, 10}},
        // No mark; the count before CAP, 1 for a char value parameter.
        {"e2(1, 2)", {1, 2, 4, CAP, 0x20, 0x00}},
        {"ec(ch)", {LOD1, 9, 1, CAP, 0x21, 0x00}},
        // An extra argument is parsed and dropped; CUP1 finds the mark
        // without the count, so the value left behind does no harm.
        {"pi(1, i + 1)", {MST0, 1, LOD2, 8, 1, ADI, CUP1, 3}},
        {"pi(fi(1), 7)", {MST0, MSTN, 2, 1, CUP1, 1, 2, CUP2, 3}},
    };
    for (const CodeCase& c : cases) check(c);
}

TEST(DeclaredCalls, ARecursiveCallMarksOneLevelOut) {
    CompileResult r = compile_statement("");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(procedure_code(r.obp, 11), (Bytes{ENT, 0, 4, MSTN + 1, 1, 3, LOD2, 10, CUP1, 11, FIX21, STR1, 0, RETP}));
}

TEST(DeclaredCalls, Errors) {
    const ErrorCase cases[] = {
        {"p2(1)", {126}},
        {"p2", {126}},
        {"pi(1, 2)", {}},
        // CAP and CUP2 take the count to find the arguments; an uncounted
        // value from an extra argument would put them off.
        {"e2(1, 2, i + 1)", {126}},
        {"pi(fi(1), i + 1)", {126}},
        {"pi(1, fi(2))", {126}},
        {"pv('x')", {154}},
        {"pv(i + 1)", {154, 142}},
        {"pi(b)", {142}},
        {"pv(i)", {142}},
        // A var parameter is written at its own size: the 2-byte letter
        // would overwrite the byte after a char.
        {"pl(ch)", {142}},
        {"pv(l)", {142}},
        {"ps(i + 1)", {142}},
        {"ps(5)", {178, 142}},
    };
    for (const ErrorCase& c : cases) check(c);
}

TEST(DeclaredCalls, ExactObjectRecordsOfAnExternCall) {
    // P4: 0 + 'x' + 7 blanks = 344, checksum 255 - 88 = $A7.  P1: $0A + $B5
    // + 5 + 2 + $BB + $12 + $34 + $A1 = 616, checksum 255 - 104 = $97.
    CompileResult r = compile_source("program x;\nprocedure e(a: integer); extern = $1234;\nbegin e(5) end.\n");
    ASSERT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp, "P400x       A7\nP10AB500000502BB1234A197\nP9\n");
}

}  // namespace
