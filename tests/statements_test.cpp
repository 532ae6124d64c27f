// Procedure bodies and statements, compiled end to end: each program's
// object file is compared with the code worked out by hand, byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::code_records;
using quorix::testing::compile_source;
using quorix::testing::CompileResult;
using quorix::testing::fixup_record;
using quorix::testing::procedure_record;
using Bytes = std::vector<uint8_t>;

// ------------------------------------------------------------ records

const std::string END = "P9\n";
const std::string FAILED = "P1010000\n";

// ------------------------------------------------------------ error file

std::string text40(std::string text) {
    text.resize(40, ' ');
    return text;
}

std::string right(int32_t value, size_t width) {
    std::string digits = std::to_string(value);
    return std::string(width > digits.size() ? width - digits.size() : 0, ' ') + digits;
}

struct Message {
    int32_t number;
    std::string text;
};

// The report of one faulty line in the error file: the echo, the marks and
// one line a message.
std::string report(int32_t lineno, const std::string& line, const std::string& marks,
                   const std::vector<Message>& messages) {
    std::string out = "\n " + right(lineno, 4) + ": " + line + "\n **** " + marks + "\n";
    for (const Message& m : messages) out += std::string(11, ' ') + right(m.number, 3) + " = " + text40(m.text) + "\n";
    return out;
}

std::string failed_err(const std::string& reports, int32_t total) {
    return "Compilation of test.pas\n" + reports + "Compilation errors test.pas\n Quorix Compilation : " +
           right(total, 4) + " errors \n";
}

// Opcodes, spelled out once so that the expected bytes read as code.
enum : uint8_t {
    LDCIS = 0, LDAS = 16, MST0 = 48, LOD1 = 80, LOD2 = 96, STR1 = 112, STR2 = 128,
    LES2 = 147, EQU2 = 150, FOR = 145, IND8 = 156, STO8 = 159, LDC = 160, RETP = 161, ADI = 162,
    FJP = 177, UJP = 178, ENT = 181, CAS = 182, MOV = 183, LCA = 188, CUP1 = 190, MVB = 196,
};

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// ------------------------------------------------------------ loops and branches

TEST(Statements, WhileLoopJumpsBackToItsConditionAndExitsPastTheBody) {
    CompileResult r = compile_source(
        "program w;\n"
        "var i: integer;\n"
        "begin\n"
        "  i := 0;\n"
        "  while i < 10 do i := i + 1\n"
        "end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    Bytes body = {
        ENT, 0, 2,            // 0: i at displacement 8
        LDCIS + 0, STR2, 8,   // 3: i := 0
        LOD2, 8, LDCIS + 10,  // 6: L: i < 10
        LES2, FJP, 0, 22,     // 9
        LOD2, 8, LDCIS + 1,   // 13: i := i + 1
        ADI, STR2, 8,         // 16
        UJP, 0, 6,            // 19: back to L
        RETP,                 // 22: E
    };
    EXPECT_EQ(r.obp, procedure_record(0, "w") + code_records(body) + END);
}

TEST(Statements, IfWithAndWithoutElse) {
    CompileResult r = compile_source(
        "program t;\n"
        "var b: boolean; i: integer;\n"
        "begin\n"
        "  if b then i := 1 else i := 2;\n"
        "  if b then i := 3\n"
        "end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    Bytes body = {
        ENT, 0, 3,           // 0: b at 7, i at 9
        LOD1, 7, FJP, 0, 14, // 3: to the else part
        LDCIS + 1, STR2, 9,  // 8
        UJP, 0, 17,          // 11: over the else part
        LDCIS + 2, STR2, 9,  // 14
        LOD1, 7, FJP, 0, 25, // 17: past the then part
        LDCIS + 3, STR2, 9,  // 22
        RETP,                // 25
    };
    EXPECT_EQ(r.obp, procedure_record(0, "t") + code_records(body) + END);
}

TEST(Statements, RepeatJumpsBackWhileTheConditionIsFalse) {
    CompileResult r = compile_source(
        "program r;\n"
        "var i: integer;\n"
        "begin\n"
        "  repeat i := i + 1; i := i + 1 until i = 10\n"
        "end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    Bytes body = {
        ENT, 0, 2,
        LOD2, 8, LDCIS + 1, ADI, STR2, 8,  // 3: L
        LOD2, 8, LDCIS + 1, ADI, STR2, 8,  // 9
        LOD2, 8, LDCIS + 10, EQU2,         // 15
        FJP, 0, 3,                         // 19
        RETP,
    };
    EXPECT_EQ(r.obp, procedure_record(0, "r") + code_records(body) + END);
}

// Upward over a 2-byte variable, downward over a 1-byte one.  The second
// loop's entry jump straddles the first code record, so both it and the
// ENT operand are planted by fix-up records.
TEST(Statements, ForLoopsUpAndDownWithTheirModeBytes) {
    CompileResult r = compile_source(
        "program f;\n"
        "var i: integer; c: char;\n"
        "begin\n"
        "  for i := 1 to 10 do c := 'x';\n"
        "  for c := 'z' downto 'a' do i := 0\n"
        "end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    Bytes first = {
        ENT, 0, 0,          // 0: planted at the end
        LDAS, 8,            // 3: address of i
        LDCIS + 1,          // 5: initial value
        LDCIS + 10,         // 6: limit
        LDCIS + 1,          // 7: mode: to, 2 bytes
        UJP, 0, 16,         // 8: to the test
        LDC, 0, 'x',        // 11: body
        STR1, 9,            // 14
        FOR, 0, 11,         // 16: next round at 11
        LDAS, 9,            // 19: address of c
        LDC, 0, 'z',        // 21
        LDC, 0, 'a',        // 24
        LDCIS + 4,          // 27: mode: downto, 1 byte
        UJP, 0,             // 28: its low byte opens the next record
    };
    Bytes second = {0, LDCIS + 0, STR2, 8};  // 30
    Bytes last = {FOR, 0, 31, RETP};          // 34
    EXPECT_EQ(r.obp, procedure_record(0, "f") + code_records(first) + code_records(second) + fixup_record(29, 34) +
                         code_records(last) + fixup_record(1, 3) + END);
}

// ------------------------------------------------------------ case

// Labels 3, 5 and 6: the table has an empty entry for 4, and the two
// labels of one arm share its address.
const Bytes CASE_START = {
    ENT, 0, 0,
    LOD2, 10,            // 3: the selector i
    UJP, 0, 23,          // 5: to the table
    UJP, 0, 0,           // 8: the exit, planted at the end
    LDCIS + 1, STR2, 8,  // 11: 3: j := 1
    UJP, 0, 8,           // 14
    LDCIS + 2, STR2, 8,  // 17: 5, 6: j := 2
    UJP, 0, 8,           // 20
    CAS, 0, 3, 0, 6,     // 23: lowest 3, highest 6
    0, 0,                // 28: the else word
};
const Bytes CASE_ENTRIES = {0, 11, 0, 0, 0, 17, 0, 17};  // 30: entries for 3 to 6

TEST(Statements, CaseWithGapsAndElseOrOtherwise) {
    for (const char* word : {"else", "otherwise"}) {
        CompileResult r = compile_source(std::string("program c;\n"
                                                     "var i, j: integer;\n"
                                                     "begin\n"
                                                     "  case i of\n"
                                                     "    3: j := 1;\n"
                                                     "    5, 6: j := 2\n"
                                                     "    ") +
                                         word +
                                         " j := 3\n"
                                         "  end\n"
                                         "end.\n");
        EXPECT_TRUE(r.ok) << r.err;
        Bytes elsepart = {LDCIS + 3, STR2, 8, UJP, 0, 8};  // 38
        EXPECT_EQ(r.obp, procedure_record(0, "c") + code_records(CASE_START) + code_records(CASE_ENTRIES) +
                             fixup_record(28, 38) + code_records(elsepart) + fixup_record(9, 44) +
                             code_records({RETP}) + fixup_record(1, 4) + END)
            << word;
    }
}

TEST(Statements, CaseWithoutElseFallsThroughTheTable) {
    CompileResult r = compile_source(
        "program c;\n"
        "var i, j: integer;\n"
        "begin\n"
        "  case i of\n"
        "    3: j := 1;\n"
        "    5, 6: j := 2;\n"
        "  end\n"
        "end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp, procedure_record(0, "c") + code_records(CASE_START) + code_records(CASE_ENTRIES) +
                         fixup_record(9, 38) + code_records({RETP}) + fixup_record(1, 4) + END);
}

TEST(Statements, NegativeLabelsAreWrittenAsTwosComplementBounds) {
    CompileResult r = compile_source(
        "program n;\n"
        "var i: integer;\n"
        "begin\n"
        "  case i of -1: ; 1: end\n"
        "end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    Bytes body = {
        ENT, 0, 0,
        LOD2, 8,
        UJP, 0, 17, UJP, 0, 30,
        UJP, 0, 8,                    // 11: -1: (empty)
        UJP, 0, 8,                    // 14: 1: (empty)
        CAS, 0xFF, 0xFF, 0, 1, 0, 0,  // 17
        0, 11, 0, 0, 0, 14,           // 24: -1, 0 and 1
    };
    // The table fills the first record exactly; the RETP opens the next.
    EXPECT_EQ(r.obp, procedure_record(0, "n") + code_records(body) + code_records({RETP}) + fixup_record(1, 2) + END);
}

TEST(Statements, LabelGivenTwiceIsError156) {
    CompileResult r = compile_source(
        "program d;\n"
        "var i: integer;\n"
        "begin\n"
        "  case i of 1: i := 0; 1: i := 2 end\n"
        "end.\n");
    EXPECT_FALSE(r.ok);
    // Reported when the second label's ":" has been read: column 26.
    EXPECT_EQ(r.err, failed_err(report(4, "  case i of 1: i := 0; 1: i := 2 end", std::string(25, ' ') + "^156",
                                       {{156, "Value already as a label in CASE"}}),
                                1));
    // The table keeps one entry, the first arm's.
    Bytes body = {
        ENT, 0, 0,
        LOD2, 8,
        UJP, 0, 23, UJP, 0, 0,
        LDCIS + 0, STR2, 8, UJP, 0, 8,  // 11
        LDCIS + 2, STR2, 8, UJP, 0, 8,  // 17
        CAS, 0, 1, 0, 1, 0, 0,          // 23
    };
    EXPECT_EQ(r.obp, procedure_record(0, "d") + code_records(body) + code_records({0, 11}) + fixup_record(9, 32) +
                         code_records({RETP}) + fixup_record(1, 2) + FAILED);
}

// ------------------------------------------------------------ assignments

// a and b are strings of 8 characters: b at displacement 14, a at 22.
TEST(Statements, StringAssignmentsCopyCutOrFillWithBlanks) {
    struct Case {
        const char* source;
        Bytes value;
    };
    const Case cases[] = {
        {"'hello'", {LCA, 5, 'h', 'e', 'l', 'l', 'o', MVB, 0, 5, 0, 3}},
        {"'abcdefghij'", {LCA, 10, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', MOV, 0, 8}},
        {"'abcdefgh'", {LCA, 8, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', MOV, 0, 8}},
        {"b", {LDAS, 14, MOV, 0, 8}},
        // A char constant is a string of one character.
        {"'x'", {LCA, 1, 'x', MVB, 0, 1, 0, 7}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(std::string("program s;\n"
                                                     "var a, b: array[1..8] of char;\n"
                                                     "begin a := ") +
                                         c.source + " end.\n");
        EXPECT_TRUE(r.ok) << c.source << "\n" << r.err;
        Bytes body = cat({{ENT, 0, 16, LDAS, 22}, c.value, {RETP}});
        EXPECT_EQ(r.obp, procedure_record(0, "s") + code_records(body) + END) << c.source;
    }
}

TEST(Statements, StructuredAndSetTargetsArePushedAsAddresses) {
    struct Case {
        const char* statement;
        Bytes code;
    };
    // q at 10, r at 14, t at 22, s at 30: a list is served from its last name.
    const Case cases[] = {
        {"r := q", {LDAS, 14, LDAS, 10, MOV, 0, 4}},
        {"s := t", {LDAS, 30, LDAS, 22, IND8, STO8}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(std::string("program a;\n"
                                                     "type rec = record x, y: integer end;\n"
                                                     "var r, q: rec; s, t: set of 0..9;\n"
                                                     "begin ") +
                                         c.statement + " end.\n");
        EXPECT_TRUE(r.ok) << c.statement << "\n" << r.err;
        Bytes body = cat({{ENT, 0, 24}, c.code, {RETP}});
        EXPECT_EQ(r.obp, procedure_record(0, "a") + code_records(body) + END) << c.statement;
    }
}

// A computed char has no address to copy a string from.
TEST(Statements, CharVariableIntoStringIsError129) {
    CompileResult r = compile_source(
        "program s;\n"
        "var a: array[1..8] of char; c: char;\n"
        "begin a := c end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, failed_err(report(3, "begin a := c end.", std::string(16, ' ') + "^129",
                                       {{129, "Incompatible operands"}}),
                                1));
    EXPECT_EQ(r.obp, procedure_record(0, "s") + code_records({ENT, 0, 9, LDAS, 14, RETP}) + FAILED);
}

// File variables have no storage: nothing is pushed, nothing is stored.
TEST(Statements, FileIntoFileIsError129) {
    CompileResult r = compile_source(
        "program f;\n"
        "var f, g: text;\n"
        "begin f := g end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, failed_err(report(3, "begin f := g end.", std::string(16, ' ') + "^129",
                                       {{129, "Incompatible operands"}}),
                                1));
    EXPECT_EQ(r.obp, procedure_record(0, "f") + code_records({ENT, 0, 0, RETP}) + FAILED);
}

TEST(Statements, AssignmentErrors) {
    struct Case {
        const char* body;
        std::string marks;
        std::vector<Message> messages;
    };
    const Case cases[] = {
        {"begin i := 'ab' end.", std::string(19, ' ') + "^129", {{129, "Incompatible operands"}}},
        {"begin i end.", std::string(11, ' ') + "^51", {{51, "Syntax: \":=\" expected"}}},
    };
    for (const Case& c : cases) {
        CompileResult r = compile_source(std::string("program e;\nvar i: integer;\n") + c.body + "\n");
        EXPECT_FALSE(r.ok) << c.body;
        EXPECT_EQ(r.err, failed_err(report(3, c.body, c.marks, c.messages), int32_t(c.messages.size())))
            << c.body;
    }
}

// ------------------------------------------------------------ bodies

// Each body is its procedure record, ENT with the frame planted, the copies
// of structured value parameters, the statements and RETP; the bodies come
// in the order they are compiled, the main program's last.
TEST(Statements, BodiesReserveTheirFramesAndCopyStructuredValueParameters) {
    CompileResult r = compile_source(
        "program p;\n"
        "type str10 = array[1..10] of char;\n"
        "procedure e;\n"
        "begin end;\n"
        "procedure q(a, b: integer);\n"
        "var v: integer;\n"
        "begin v := a end;\n"
        "procedure s(c: char; t: str10);\n"
        "begin end;\n"
        "begin end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    // q: slots end at 8 and 10, v at 12, so ENT 12 - 6.  s: slots end at 8
    // and 10, t's copy at 20.
    EXPECT_EQ(r.obp, procedure_record(1, "e") + code_records({ENT, 0, 0, RETP}) +
                         procedure_record(2, "q") + code_records({ENT, 0, 6, LOD2, 8, STR2, 12, RETP}) +
                         procedure_record(3, "s") + code_records({ENT, 0, 14, LDAS, 20, LOD2, 10, MOV, 0, 10, RETP}) +
                         procedure_record(0, "p") + code_records({ENT, 0, 0, RETP}) + END);
}

// The result lies at displacement 0 of the function's own frame, reached
// from a routine nested in it by its level difference.
TEST(Statements, AssignmentsToTheFunctionResult) {
    CompileResult r = compile_source(
        "program f;\n"
        "function g(x: integer): integer;\n"
        "  procedure h;\n"
        "  begin g := 2 end;\n"
        "begin g := x; h end;\n"
        "function k: boolean;\n"
        "begin k := true end;\n"
        "begin end.\n");
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp, procedure_record(2, "h") + code_records({ENT, 0, 0, LDCIS + 2, STR2 + 1, 0, RETP}) +
                         procedure_record(1, "g") + code_records({ENT, 0, 2, LOD2, 8, STR2, 0, MST0, CUP1, 2, RETP}) +
                         procedure_record(3, "k") + code_records({ENT, 0, 0, LDCIS + 1, STR1, 0, RETP}) +
                         procedure_record(0, "f") + code_records({ENT, 0, 0, RETP}) + END);
}

// Outside the function its name has no result to store into.
TEST(Statements, FunctionNameOutsideItsFunctionStoresNothing) {
    CompileResult r = compile_source(
        "program f;\n"
        "var i: integer;\n"
        "function g: integer;\n"
        "begin g := 1 end;\n"
        "begin g := 2 end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, failed_err(report(5, "begin g := 2 end.", std::string(10, ' ') + "^178",
                                       {{178, "Illegal reference to variable"}}),
                                1));
    EXPECT_EQ(r.obp, procedure_record(1, "g") + code_records({ENT, 0, 0, LDCIS + 1, STR2, 0, RETP}) +
                         procedure_record(0, "f") + code_records({ENT, 0, 2, LDCIS + 2, RETP}) + FAILED);
}

// A control variable of an enclosing routine is addressed through the
// static link; a "var" parameter is refused and pushes no address.
TEST(Statements, ControlVariablesOfOuterLevelsAndVarParameters) {
    CompileResult r = compile_source(
        "program l;\n"
        "procedure p(var v: integer);\n"
        "  var j: integer;\n"
        "  procedure q;\n"
        "  begin for j := 1 to 2 do end;\n"
        "begin for v := 1 to 2 do end;\n"
        "begin end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.err, failed_err(report(6, "begin for v := 1 to 2 do end;", std::string(11, ' ') + "^155",
                                       {{155, "Control variable declared interm. level"}}),
                                1));
    Bytes q = {ENT, 0, 0, LDAS + 1, 10, LDCIS + 1, LDCIS + 2, LDCIS + 1, UJP, 0, 11, FOR, 0, 11, RETP};
    Bytes p = {ENT, 0, 4, LDCIS + 1, LDCIS + 2, LDCIS + 1, UJP, 0, 24, FOR, 0, 24, RETP};  // from 15
    EXPECT_EQ(r.obp, procedure_record(2, "q") + code_records(q) + procedure_record(1, "p") + code_records(p) +
                         procedure_record(0, "l") + code_records({ENT, 0, 0, RETP}) + FAILED);
}

// ------------------------------------------------------------ limits

// The table for labels 0 to n starts at code address 17 and takes 7 + 2(n + 1)
// bytes; the byte after it must still have a 16-bit address.
TEST(Statements, CaseTableMustEndInsideTheCodeAddresses) {
    struct Case {
        int32_t highest;
        bool ok;
    };
    for (const Case& c : {Case{32754, true}, Case{32755, false}}) {
        CompileResult r = compile_source("program t;\nvar i: integer;\nbegin\n  case i of 0: ; " +
                                         std::to_string(c.highest) + ": end\nend.\n");
        EXPECT_EQ(r.ok, c.ok) << c.highest << "\n" << r.err;
        if (c.ok) continue;
        EXPECT_EQ(r.err, failed_err(report(4, "  case i of 0: ; 32755: end", std::string(27, ' ') + "^157",
                                           {{157, "Too many cases in CASE statement"}}),
                                    1));
        // No table: the jump to it and the exit both lead to the RETP.
        Bytes body = {ENT, 0, 2, LOD2, 8, UJP, 0, 17, UJP, 0, 17, UJP, 0, 8, UJP, 0, 8, RETP};
        EXPECT_EQ(r.obp, procedure_record(0, "t") + code_records(body) + FAILED);
    }
}

TEST(Statements, LabelsFarApartAreError157) {
    CompileResult r = compile_source(
        "program t;\n"
        "var i: integer;\n"
        "begin\n"
        "  case i of -30000: i := 0; 30000: i := 1 end\n"
        "end.\n");
    EXPECT_FALSE(r.ok);
    Bytes body = {
        ENT, 0, 2, LOD2, 8,
        UJP, 0, 23, UJP, 0, 23,
        LDCIS + 0, STR2, 8, UJP, 0, 8,
        LDCIS + 1, STR2, 8, UJP, 0, 8,
        RETP,
    };
    EXPECT_EQ(r.obp, procedure_record(0, "t") + code_records(body) + FAILED);
}

}  // namespace
