// Expressions and variable access in whole programs: the exact code of
// comparisons, operators, set constructors, indices, fields and pointers,
// and the errors of the type checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::code_records;
using quorix::testing::compile_source;
using quorix::testing::CompileResult;
using quorix::testing::error_numbers;
using quorix::testing::procedure_record;

// One body's code of fewer than 30 bytes: ENT with the frame size, the
// statement's code, RETP.
std::vector<int> body(int frame, std::vector<int> code) {
    std::vector<int> bytes{181, frame >> 8, frame & 255};
    bytes.insert(bytes.end(), code.begin(), code.end());
    bytes.push_back(161);
    return bytes;
}

std::string with_statement(std::string program, const std::string& statement) {
    program.replace(program.find('@'), 1, statement);
    return program;
}

using Bytes = std::vector<int>;

struct CodeCase {
    const char* statement;
    Bytes code;
};

struct ErrorCase {
    const char* statement;
    std::vector<int> errors;
};

// Displacements, worked from the layout rules: b 7; j 9, i 11; t 19, s 27;
// q 29, p 31; u 35, r 39; v 43; c 46, a 49; a1 50; n 54, m 58; f is file 4
// and takes no storage.  The frame is 58 - 6 = 52 bytes.
const char* const COMPARISONS = R"(program cmp;
type r2 = record x, y: integer end;
     r3 = record x, y: integer end;
     str3 = array [1..3] of char;
var b: boolean;
    i, j: integer;
    s, t: set of 0..63;
    p, q: ^integer;
    r, u: r2;
    v: r3;
    a, c: str3;
    a1: array [1..1] of char;
    m, n: array [1..2] of integer;
    f: text;
begin
  @
end.
)";
constexpr int COMPARISONSFRAME = 52;

void expect_code(const char* program, int frame, const CodeCase& c, const std::string& name) {
    SCOPED_TRACE(c.statement);
    CompileResult r = compile_source(with_statement(program, c.statement));
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp, procedure_record(0, name) + code_records(body(frame, c.code)) + "P9\n");
}

void expect_errors(const char* program, const ErrorCase& c) {
    SCOPED_TRACE(c.statement);
    CompileResult r = compile_source(with_statement(program, c.statement));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(error_numbers(r.err), c.errors) << r.err;
}

// b := ... stores with STR1 0, 7 (112, 7); i := ... with STR2 0, 11 (128, 11).
TEST(Comparisons, CodeOfEachOperatorAndOperandKind) {
    const CodeCase cases[] = {
        {"b := i = j", {96, 11, 96, 9, 150, 112, 7}},
        {"b := i <> j", {96, 11, 96, 9, 150, 172, 112, 7}},
        {"b := i < j", {96, 11, 96, 9, 147, 112, 7}},
        {"b := i <= j", {96, 11, 96, 9, 144, 112, 7}},
        {"b := i > j", {96, 11, 96, 9, 144, 172, 112, 7}},
        {"b := i >= j", {96, 11, 96, 9, 147, 172, 112, 7}},
        {"b := b > false", {80, 7, 0, 144, 172, 112, 7}},
        {"b := 'a' < 'b'", {160, 0, 97, 160, 0, 98, 147, 112, 7}},
        // sets: values of 8 bytes through their addresses; inclusions have no NOT
        {"b := s = t", {16, 27, 156, 16, 19, 156, 153, 112, 7}},
        {"b := s <> t", {16, 27, 156, 16, 19, 156, 153, 172, 112, 7}},
        {"b := s <= t", {16, 27, 156, 16, 19, 156, 148, 112, 7}},
        {"b := s >= t", {16, 27, 156, 16, 19, 156, 151, 112, 7}},
        // pointers compare as words
        {"b := p = q", {96, 31, 96, 29, 150, 112, 7}},
        {"b := p <> nil", {96, 31, 0, 150, 172, 112, 7}},
        // records and arrays compare their bytes through two addresses
        {"b := r = u", {16, 39, 16, 35, 152, 0, 4, 112, 7}},
        {"b := r <> u", {16, 39, 16, 35, 152, 0, 4, 172, 112, 7}},
        {"b := n = m", {16, 54, 16, 58, 152, 0, 4, 112, 7}},
        {"b := a <> c", {16, 49, 16, 46, 152, 0, 3, 172, 112, 7}},
        {"b := a = 'abc'", {16, 49, 188, 3, 97, 98, 99, 152, 0, 3, 112, 7}},
        {"b := a < 'abc'", {16, 49, 188, 3, 97, 98, 99, 149, 0, 3, 112, 7}},
        {"b := a <= 'abc'", {16, 49, 188, 3, 97, 98, 99, 146, 0, 3, 112, 7}},
        {"b := a > 'abc'", {16, 49, 188, 3, 97, 98, 99, 146, 0, 3, 172, 112, 7}},
        {"b := a >= 'abc'", {16, 49, 188, 3, 97, 98, 99, 149, 0, 3, 172, 112, 7}},
        {"b := '' = ''", {188, 0, 188, 0, 152, 0, 0, 112, 7}},  // arrays of no character
        // membership: the element's value, then the set
        {"b := i in s", {96, 11, 16, 27, 156, 166, 112, 7}},
        {"b := i in []", {96, 11, 193, 166, 112, 7}},
        {"b := '5' in ['0', '9']", {160, 0, 53, 160, 0, 48, 174, 160, 0, 57, 174, 175, 166, 112, 7}},
    };
    for (const CodeCase& c : cases) expect_code(COMPARISONS, COMPARISONSFRAME, c, "cmp");
}

// After each of these the relational expression is still boolean: the
// assignment to b adds no error of its own.
TEST(Comparisons, TypeErrors) {
    const ErrorCase cases[] = {
        {"b := i = b", {129}},
        {"b := r = v", {129}},      // two record types, however alike
        {"b := a = 'abcd'", {129}}, // sizes differ
        {"b := a1 = 'x'", {129}},   // a one-character string is a char
        {"b := 'a' in s", {129}},
        {"b := i in i", {130}},
        {"b := p < q", {131}},
        {"b := p >= nil", {131}},
        {"b := r < u", {131}},
        {"b := n > m", {131}},
        {"b := s < t", {132}},
        {"b := s > t", {132}},
        {"b := 'x' in ['a']", {169}},
        // One relation: the right operand's follow set has no relational
        // operator, so the second "=" stops the variable j.
        {"b := i = j = b", {59}},
    };
    for (const ErrorCase& c : cases) expect_errors(COMPARISONS, c);
}

TEST(Operators, CodeWithoutFolding) {
    const CodeCase cases[] = {
        {"i := 3 + 4", {3, 4, 162, 128, 11}},
        {"i := -5", {5, 171, 128, 11}},
        {"i := -i * j", {96, 11, 96, 9, 170, 171, 128, 11}},
        {"i := +i", {96, 11, 128, 11}},
        {"b := +b", {80, 7, 112, 7}},
        {"i := i - j", {96, 11, 96, 9, 173, 128, 11}},
        {"i := i / j", {96, 11, 96, 9, 165, 128, 11}},
        {"i := i div j", {96, 11, 96, 9, 165, 128, 11}},
        {"i := i mod j", {96, 11, 96, 9, 169, 128, 11}},
        {"i := (i + j) * 2", {96, 11, 96, 9, 162, 2, 170, 128, 11}},
        {"b := b and b", {80, 7, 80, 7, 163, 112, 7}},
        {"b := b or (i < j)", {80, 7, 96, 11, 96, 9, 147, 168, 112, 7}},
        {"b := not b", {80, 7, 172, 112, 7}},
        // a set target's address is pushed first, the value stored with Sto8
        {"s := s + t", {16, 27, 16, 27, 156, 16, 19, 156, 175, 159}},
        {"s := s * t", {16, 27, 16, 27, 156, 16, 19, 156, 167, 159}},
        {"s := s - t", {16, 27, 16, 27, 156, 16, 19, 156, 164, 159}},
    };
    for (const CodeCase& c : cases) expect_code(COMPARISONS, COMPARISONSFRAME, c, "cmp");
}

TEST(Operators, TypeErrors) {
    const ErrorCase cases[] = {
        {"i := i and j", {134}},
        {"b := b + b", {134}},
        {"b := i or b", {134}},
        {"b := -b", {134}},
        {"s := s * i", {134}},
        {"b := not i", {135}},
    };
    for (const ErrorCase& c : cases) expect_errors(COMPARISONS, c);
}

TEST(SetConstructors, VariablePartThenConstantPart) {
    const CodeCase cases[] = {
        {"s := []", {16, 27, 193, 159}},
        {"s := [i]", {16, 27, 96, 11, 174, 159}},
        {"s := [i, j]", {16, 27, 96, 11, 174, 96, 9, 174, 175, 159}},
        {"s := [i, 3, j]", {16, 27, 96, 11, 174, 96, 9, 174, 175, 3, 174, 175, 159}},
        {"s := [3, 1, 2]", {16, 27, 1, 174, 2, 174, 175, 3, 174, 175, 159}},
        {"s := [0, 1, 2, 3]", {16, 27, 186, 0xF0, 0, 0, 0, 0, 0, 0, 0, 159}},
    };
    for (const CodeCase& c : cases) expect_code(COMPARISONS, COMPARISONSFRAME, c, "cmp");
}

TEST(SetConstructors, ElementErrors) {
    const ErrorCase cases[] = {
        {"s := [64]", {169}},
        {"s := [s]", {136}},
        {"s := [1, 'a']", {137, 129}},  // the rejected element's type reaches the assignment
        {"s := [1, 2", {12}},
    };
    for (const ErrorCase& c : cases) expect_errors(COMPARISONS, c);
}

// Values that no correct program loads: they give their error and emit no
// load at all (not a set read out of a string, not an MSTN for a file).
TEST(Operators, NoCodeForValuesThatCannotBeLoaded) {
    const CodeCase cases[] = {
        {"i := 'abc' + 1", {1}},
        {"i := '' + 1", {1}},
        {"i := f + 1", {1}},
        {"b := not 5", {5, 172}},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.statement);
        CompileResult r = compile_source(with_statement(COMPARISONS, c.statement));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.obp, procedure_record(0, "cmp") + code_records(body(COMPARISONSFRAME, c.code)) +
                             "P1010000\n");
        EXPECT_EQ(error_numbers(r.err).size(), 1u) << r.err;
    }
}

// i 8, k 10, a 30, r 34, p 36, w 38, s 42, ch 43, m 49; frame 43.  Fields
// of one list are laid out from the last name: y at 0 and x at 2 in rec,
// d at 0 and c at 1 in w.
const char* const ACCESS = R"(program acc;
type rec = record x, y: integer end;
var k, i: integer;
    a: array [1..10] of integer;
    r: rec;
    p: ^rec;
    w: record c, d: char end;
    s: array [1..4] of char;
    ch: char;
    m: array [1..2, 0..2] of char;
begin
  @
end.
)";
constexpr int ACCESSFRAME = 43;

TEST(VariableAccess, IndicesFieldsAndPointers) {
    const CodeCase cases[] = {
        {"k := a[i]", {16, 30, 96, 8, 184, 2, 170, 162, 155, 128, 10}},
        {"k := a[3]", {16, 30, 4, 162, 155, 128, 10}},
        {"k := a[1]", {16, 30, 0, 162, 155, 128, 10}},
        {"a[i] := k", {16, 30, 96, 8, 184, 2, 170, 162, 96, 10, 158}},
        {"ch := s[i]", {16, 42, 96, 8, 184, 162, 154, 112, 43}},
        {"ch := m[2, 1]", {16, 49, 3, 162, 1, 162, 154, 112, 43}},
        {"ch := m[2][1]", {16, 49, 3, 162, 1, 162, 154, 112, 43}},
        {"k := r.y", {16, 34, 155, 128, 10}},
        {"k := r.x", {16, 34, 180, 0, 2, 155, 128, 10}},
        {"r.x := k", {16, 34, 180, 0, 2, 96, 10, 158}},
        {"k := p^.y", {96, 36, 155, 128, 10}},
        {"k := p^.x", {96, 36, 180, 0, 2, 155, 128, 10}},
        // a record of 2 bytes stays direct: its fields by displacement
        {"ch := w.c", {80, 37, 112, 43}},
        {"ch := w.d", {80, 38, 112, 43}},
        {"w.c := ch", {80, 43, 112, 37}},
    };
    for (const CodeCase& c : cases) expect_code(ACCESS, ACCESSFRAME, c, "acc");
}

TEST(VariableAccess, SelectorErrors) {
    const ErrorCase cases[] = {
        {"k := a[11]", {174}},
        {"k := a[0]", {174}},
        {"k := a['x']", {139}},
        {"k := a[s]", {113, 139}},
        {"k := k[1]", {138}},
        {"k := r[1]", {138}},
        {"k := k.x", {140}},
        {"k := r.z", {152}},
        {"k := k^", {141}},
        // after a selector error the variable has no type: no 129 follows
        {"ch := ch[1]", {138}},
        {"ch := k^", {141}},
        {"ch := zz[1]", {104}},
        {"k := a[1", {12}},
        {"ord := 1", {150}},
    };
    for (const ErrorCase& c : cases) expect_errors(ACCESS, c);
}

// big 256, x 258, c 259: beyond one displacement byte both are reached
// through LDA and an indirect load or store.
TEST(VariableAccess, FarVariablesAreIndirect) {
    CompileResult r = compile_source(R"(program far;
var big: array [1..125] of integer;
    x: integer;
    c: char;
begin x := x; c := c end.
)");
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp, procedure_record(0, "far") +
                         code_records(body(253, {32, 1, 2, 32, 1, 2, 155, 158, 32, 1, 3, 32, 1, 3, 154, 157})) +
                         "P9\n");
}

// f is procedure 1 with v's slot at 8, h is 2; bodies come out innermost
// first.  v is reached through its slot (LOD2 8, then IND2 or ST02); f's
// result is displacement 0 of f's frame, one level out from h.  The call
// f(k) is a value on the stack: nothing is loaded after CUP1.
TEST(VariableAccess, VarParameterAndFunctionResult) {
    CompileResult r = compile_source(R"(program fn;
var k: integer;
function f(var v: integer): integer;
  procedure h;
  begin f := 2 end;
begin v := v; f := 1 end;
begin k := f(k) end.
)");
    EXPECT_TRUE(r.ok) << r.err;
    EXPECT_EQ(r.obp, procedure_record(2, "h") + code_records(body(0, {2, 129, 0})) + procedure_record(1, "f") +
                         code_records(body(2, {96, 8, 96, 8, 155, 158, 1, 128, 0})) + procedure_record(0, "fn") +
                         code_records(body(2, {64, 2, 16, 8, 190, 1, 128, 8})) + "P9\n");
}

// Only while f's own block is open does its name stand for its result: not
// in g, compiled while f is still forward, nor in the later sibling h, nor
// in the block that declares f.  There it is an error and no store is
// emitted (a store from the main program would have a level difference of
// -1).  f's body, completed after g, is f's own block.
TEST(VariableAccess, FunctionResultOnlyInsideTheFunction) {
    CompileResult r = compile_source(R"(program fw;
function f: integer; forward;
procedure g;
begin f := 1 end;
function f;
begin f := 2 end;
procedure h;
begin f := 3 end;
begin f := 4 end.
)");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(error_numbers(r.err), (std::vector<int>{178, 178, 178})) << r.err;
    EXPECT_EQ(r.obp, procedure_record(2, "g") + code_records(body(0, {1})) + procedure_record(1, "f") +
                         code_records(body(0, {2, 128, 0})) + procedure_record(3, "h") +
                         code_records(body(0, {3})) + procedure_record(0, "fw") + code_records(body(0, {4})) +
                         "P1010000\n");
}

// UNIT TIMES times, 20 to a source line (a line holds 120 characters).
std::string repeated(const std::string& unit, int times) {
    std::string s;
    for (int n = 1; n <= times; ++n) s += unit + (n % 20 == 0 ? "\n" : "");
    return s;
}

TEST(ExpressionNesting, ModerateDepthCompiles) {
    CodeCase c{nullptr, {1, 128, 11}};
    std::string statement = "i := " + repeated("(", 150) + "1" + repeated(")", 150);
    c.statement = statement.c_str();
    expect_code(COMPARISONS, COMPARISONSFRAME, c, "cmp");
}

// Far too deep: an error, not a stack overflow.
TEST(ExpressionNesting, TooDeepIsAnError) {
    const int past = quorix::compiler::MAXDEPTH + 10;
    const std::string statements[] = {
        "i := " + repeated("(", past) + "1" + repeated(")", past),
        "b := " + repeated("not ", past) + "b",
        "s := " + repeated("[", past) + "1" + repeated("]", past),
        "i := " + repeated("m[", past) + "1" + repeated("]", past),
    };
    for (const std::string& statement : statements) {
        SCOPED_TRACE(statement.substr(0, 12));
        CompileResult r = compile_source(with_statement(COMPARISONS, statement));
        EXPECT_FALSE(r.ok);
        std::vector<int> errors = error_numbers(r.err);
        EXPECT_NE(std::find(errors.begin(), errors.end(), quorix::compiler::NESTINGERROR), errors.end()) << r.err;
    }
}

}  // namespace
