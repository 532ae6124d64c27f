// The code generators: the bytes each one emits for an attribute or value,
// shortest form first, and what it leaves in GATTR.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "compiler/codegen.h"
#include "compiler/objectfile.h"
#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::code_records;
using quorix::testing::SourceFixture;
namespace stackcode = quorix::stackcode;

// Hands each code generator an attribute or value built by hand and compares the object text it
// leads to with the records for bytes worked out on paper. Small builders make the type, variable,
// constant, string and set descriptors; the table's functions pass them as arguments or put them
// in GATTR, then call one generator. Generators communicate through globals such as GATTR, LEVEL,
// PFCTTEST and the error list, so each table case gets its own SourceFixture. The object text is
// read after WRITEOUT and finish, in that order. A separate test runs several generators in one
// compilation to check what they leave in GATTR.
STRUCTPTR type_of(STRUCTFORM form, int size) {
    STRUCTPTR t = NEWSTRUCT();
    t->FORM = form;
    t->SIZE = ADDRRANGE(size);
    return t;
}

// The level is that of the variable itself, not a difference. STOREGEN and LOADGEN work out the
// distance from the global LEVEL: an integer at level 1 loads with opcode 96 while LEVEL is 1 and
// with 97 while it is 2. LODGEN instead takes the difference as its own argument.
ATTR direct(STRUCTPTR type, int level, int dplmt) {
    ATTR a;
    a.TYPTR = type;
    a.KIND = VARBL;
    a.ACCESS = DRCT;
    a.LEVEL = LEVRANGE(level);
    a.DPLMT = ADDRRANGE(dplmt);
    return a;
}

// The address is taken to be on the stack already, and the displacement is an offset still to be
// added to it. An integer at offset 2 therefore loads as 180, 0, 2 (add the offset) and 155
// (fetch). The level passed on is 0 because no expected byte depends on it.
ATTR indirect(STRUCTPTR type, int dplmt) {
    ATTR a = direct(type, 0, dplmt);
    a.ACCESS = INDRCT;
    return a;
}

// Scalars carry their value in IVAL and leave VALP null; strings and sets pass 0 for IVAL and hang
// their value on VALP.
ATTR constant(STRUCTPTR type, int32_t ival, CONSTPTR valp = nullptr) {
    ATTR a;
    a.TYPTR = type;
    a.KIND = CST;
    a.CVAL.IVAL = ival;
    a.CVAL.VALP = valp;
    return a;
}

// A string constant's chunks of at most 8 characters, as the scanner makes them.
CONSTPTR chunks(const std::string& text) {
    // With an empty text the loop does not run and first stays null. The empty-string cases depend
    // on that: their generators meet a constant that has no chunk.
    CONSTPTR first = nullptr, last = nullptr;
    for (size_t at = 0; at < text.size(); at += STRGLGTH) {
        CONSTPTR c = NEWCONST();
        c->CKIND = STRG;
        // The last chunk takes what is left: nine characters give chunks of 8 and 1.
        c->SLGTH = uint8_t(std::min<size_t>(STRGLGTH, text.size() - at));
        for (size_t i = 0; i < c->SLGTH; ++i) c->SVAL[i] = uint8_t(text[at + i]);
        (first == nullptr ? first : last->SPTR) = c;
        // The assignment above stores into first on the first pass and into the previous chunk's
        // SPTR afterwards, so last may move on only after it.
        last = c;
    }
    return first;
}

// The array's size is the length of the text. Comparing two strings of 10 shows it as the operand
// after the opcode: 152, 0, 10.
ATTR string_constant(const std::string& text) {
    STRUCTPTR t = type_of(ARRAYS, int(text.size()));
    t->STYPE = CHARPTR;
    return constant(t, 0, chunks(text));
}

// The set hangs on VALP as a PSET constant. Its type has 8 bytes, one bit for each of the elements
// 0 to 63.
ATTR set_constant(SETVALUE elements) {
    CONSTPTR c = NEWCONST();
    c->CKIND = PSET;
    c->PVAL = elements;
    return constant(type_of(POWER, 8), 0, c);
}

// Element e becomes bit e, so the order of the list is lost and a repeated element changes
// nothing. Elements must lie in 0 to 63. The list {3, 1, 2} gives 14, the same as {1, 2, 3}, and
// the generator then emits the elements in ascending order.
SETVALUE set_of(std::initializer_list<int> elements) {
    SETVALUE s = 0;
    // The cast has to come before the shift: a plain int could not be shifted by 63.
    for (int e : elements) s |= SETVALUE(1) << e;
    return s;
}

// The work sits in a function, not in ready-made attributes, so that types are created and LEVEL
// is changed after the case's fixture exists. An expected error does not imply empty code: FJP on
// an integer reports 144 and still emits 1, 177, 0, 0, while the address of a constant reports 178
// and emits nothing.
struct Case {
    const char* what;
    std::function<void()> generate;  // runs in a fresh compilation at LEVEL 1
    std::vector<int> bytes;
    int error;  // the one error expected, 0 for none
};

const int H = 'h', E = 'e', L = 'l', O = 'o';

TEST(Generators, BytesWorkedByHand) {
    // Word operands go out high byte first: 300 is 0x01, 0x2C. Level differences are added to the
    // opcode: 82 is 80 for a char plus difference 2. In the 8-byte set form, element 0 is the top
    // bit of the first byte, so [7, 8, 56, 63] starts 0x01, 0x80 and ends 0x81. Building [1, 2, 3]
    // from single elements takes 8 bytes against 9 for that form; a fourth small element would
    // make it 11, and the long form is expected.
    const Case cases[] = {
        // LDCIGEN: the constant in the opcode, else LDC or LNC with a word.
        {"LDCIGEN 0", [] { LDCIGEN(0); }, {0}, 0},
        {"LDCIGEN 15", [] { LDCIGEN(15); }, {15}, 0},
        {"LDCIGEN 16", [] { LDCIGEN(16); }, {160, 0x00, 0x10}, 0},
        {"LDCIGEN -1", [] { LDCIGEN(-1); }, {176, 0x00, 0x01}, 0},
        {"LDCIGEN -32768", [] { LDCIGEN(-32768); }, {176, 0x80, 0x00}, 0},
        {"LDCIGEN 32767", [] { LDCIGEN(32767); }, {160, 0x7F, 0xFF}, 0},
        {"LDCIGEN 40000 wraps to a word", [] { LDCIGEN(40000); }, {160, 0x9C, 0x40}, 0},
        // INCGEN
        {"INCGEN 0", [] { INCGEN(0); }, {}, 0},
        {"INCGEN 1", [] { INCGEN(1); }, {185}, 0},
        {"INCGEN -1", [] { INCGEN(-1); }, {184}, 0},
        {"INCGEN 300", [] { INCGEN(300); }, {180, 0x01, 0x2C}, 0},
        {"INCGEN -2", [] { INCGEN(-2); }, {179, 0x00, 0x02}, 0},
        // LDAGEN: one displacement byte below 256.
        {"LDAGEN 0, 255", [] { LDAGEN(0, 255); }, {16, 255}, 0},
        {"LDAGEN 0, 256", [] { LDAGEN(0, 256); }, {32, 0x01, 0x00}, 0},
        {"LDAGEN 3, 9", [] { LDAGEN(3, 9); }, {19, 9}, 0},
        // LODGEN
        {"LODGEN char, difference 2, displacement 9",
         [] { ATTR a = direct(CHARPTR, 0, 9); LODGEN(2, a); }, {82, 9}, 0},
        {"LODGEN integer, difference 0, displacement 8",
         [] { ATTR a = direct(INTPTR, 1, 8); LODGEN(0, a); }, {96, 8}, 0},
        {"LODGEN integer at 300: address, IND2",
         [] { ATTR a = direct(INTPTR, 0, 300); LODGEN(1, a); }, {33, 0x01, 0x2C, 155}, 0},
        {"LODGEN of a file variable (size 0) emits nothing",
         [] { ATTR a = direct(FILEPTR, 1, 4); LODGEN(0, a); }, {}, 0},
        {"LODGEN at level difference -1 emits nothing",
         [] { ATTR a = direct(INTPTR, 2, 8); LODGEN(-1, a); }, {}, 0},
        {"LODGEN at level difference 16 emits nothing",
         [] { ATTR a = direct(INTPTR, 0, 8); LODGEN(16, a); }, {}, 0},
        // STOREGEN
        {"STOREGEN integer, difference 0, displacement 10",
         [] { ATTR a = direct(INTPTR, 1, 10); STOREGEN(a); }, {128, 10}, 0},
        {"STOREGEN char one level out",
         [] { LEVEL = 2; ATTR a = direct(CHARPTR, 1, 7); STOREGEN(a); }, {113, 7}, 0},
        {"STOREGEN into a frame that is not on the chain emits nothing",
         [] { ATTR a = direct(INTPTR, 2, 0); STOREGEN(a); }, {}, 0},
        {"STOREGEN of a file variable emits nothing",
         [] { ATTR a = direct(FILEPTR, 1, 4); STOREGEN(a); }, {}, 0},
        {"STOREGEN indirect set", [] { ATTR a = indirect(type_of(POWER, 8), 0); STOREGEN(a); }, {159}, 0},
        {"STOREGEN indirect char", [] { ATTR a = indirect(CHARPTR, 0); STOREGEN(a); }, {157}, 0},
        {"STOREGEN indirect with an offset pending",
         [] { ATTR a = indirect(INTPTR, 2); STOREGEN(a); }, {}, 178},
        // LOADSETCONSTANT
        {"[]", [] { LOADSETCONSTANT(0); }, {193}, 0},
        {"[63]", [] { LOADSETCONSTANT(set_of({63})); }, {160, 0x00, 0x3F, 174}, 0},
        {"[1, 2, 3]", [] { LOADSETCONSTANT(set_of({3, 1, 2})); }, {1, 174, 2, 174, 175, 3, 174, 175}, 0},
        {"[0, 1, 2, 3]", [] { LOADSETCONSTANT(set_of({0, 1, 2, 3})); },
         {186, 0xF0, 0, 0, 0, 0, 0, 0, 0}, 0},
        {"[7, 8, 56, 63]", [] { LOADSETCONSTANT(set_of({7, 8, 56, 63})); },
         {186, 0x01, 0x80, 0, 0, 0, 0, 0, 0x81}, 0},
        // CSPGEN
        {"CSPGEN 11", [] { CSPGEN(11); }, {189, 11}, 0},
        // CONDGEN
        {"= on two strings of 10", [] { ATTR a = string_constant("abcdefghij"); CONDGEN(stackcode::EQU2, a); },
         {152, 0x00, 0x0A}, 0},
        {"< on records of 4", [] { ATTR a = indirect(type_of(RECORDS, 4), 0); CONDGEN(stackcode::LES2, a); },
         {149, 0x00, 0x04}, 0},
        {">= on sets", [] { ATTR a = set_constant(0); CONDGEN(set_includes, a); }, {151}, 0},
        {"<= on sets", [] { ATTR a = set_constant(0); CONDGEN(set_included_in, a); }, {148}, 0},
        {"= on sets", [] { ATTR a = set_constant(0); CONDGEN(stackcode::EQU2, a); }, {153}, 0},
        {"<= on integers", [] { ATTR a = direct(INTPTR, 1, 8); CONDGEN(stackcode::LEQ2, a); }, {144}, 0},
        {"= on chars", [] { ATTR a = direct(CHARPTR, 1, 7); CONDGEN(stackcode::EQU2, a); }, {150}, 0},
        {"a scalar of 4 bytes", [] { ATTR a = direct(type_of(SCALAR, 4), 1, 7); CONDGEN(stackcode::EQU2, a); }, {}, 179},
        // LOADGEN
        {"true", [] { GATTR = constant(BOOLPTR, 1); LOADGEN(); }, {1}, 0},
        {"nil", [] { GATTR = constant(NILPTR, 0); LOADGEN(); }, {0}, 0},
        {"the constant 100", [] { GATTR = constant(INTPTR, 100); LOADGEN(); }, {160, 0x00, 0x64}, 0},
        {"a set constant", [] { GATTR = set_constant(set_of({63})); LOADGEN(); }, {160, 0x00, 0x3F, 174}, 0},
        {"a string constant has no value to load", [] { GATTR = string_constant("abc"); LOADGEN(); }, {}, 0},
        {"the empty string has no chunk to read", [] { GATTR = string_constant(""); LOADGEN(); }, {}, 0},
        {"a direct char", [] { GATTR = direct(CHARPTR, 1, 7); LOADGEN(); }, {80, 7}, 0},
        {"a direct integer of the main program, seen one level down",
         [] { LEVEL = 2; GATTR = direct(INTPTR, 1, 10); LOADGEN(); }, {97, 10}, 0},
        {"an indirect integer at offset 2", [] { GATTR = indirect(INTPTR, 2); LOADGEN(); }, {180, 0x00, 0x02, 155}, 0},
        {"an indirect char at offset 1", [] { GATTR = indirect(CHARPTR, 1); LOADGEN(); }, {185, 154}, 0},
        {"an indirect set", [] { GATTR = indirect(type_of(POWER, 8), 0); LOADGEN(); }, {156}, 0},
        {"a value already on the stack",
         [] { GATTR = direct(INTPTR, 1, 8); GATTR.KIND = EXPR; LOADGEN(); }, {}, 0},
        // LOADADDRESSGEN
        {"'hello'", [] { GATTR = string_constant("hello"); LOADADDRESSGEN(); }, {188, 5, H, E, L, L, O}, 0},
        {"a string of two chunks", [] { GATTR = string_constant("abcdefghi"); LOADADDRESSGEN(); },
         {188, 9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}, 0},
        {"the empty string", [] { GATTR = string_constant(""); LOADADDRESSGEN(); }, {188, 0}, 0},
        {"the address of a constant 5", [] { GATTR = constant(INTPTR, 5); LOADADDRESSGEN(); }, {}, 178},
        {"the address of a value on the stack",
         [] { GATTR = direct(INTPTR, 1, 8); GATTR.KIND = EXPR; LOADADDRESSGEN(); }, {}, 178},
        {"a direct variable", [] { GATTR = direct(INTPTR, 1, 12); LOADADDRESSGEN(); }, {16, 12}, 0},
        {"an indirect record field at offset 3", [] { GATTR = indirect(CHARPTR, 3); LOADADDRESSGEN(); },
         {180, 0x00, 0x03}, 0},
        // FALSEJUMPGEN: the jump's operand comes last.
        {"FJP on a boolean variable", [] { GATTR = direct(BOOLPTR, 1, 7); FALSEJUMPGEN(0x1234); },
         {80, 7, 177, 0x12, 0x34}, 0},
        {"FJP on an integer", [] { GATTR = constant(INTPTR, 1); FALSEJUMPGEN(0); }, {1, 177, 0, 0}, 144},
        // CALLUSERPROCGEN
        {"CUP1", [] { PFCTTEST = false; CALLUSERPROCGEN(4, 3); }, {190, 3}, 0},
        {"CUP2 with a count of 4", [] { PFCTTEST = true; CALLUSERPROCGEN(4, 3); }, {4, 191, 3}, 0},
        {"CUP2 with a count of 18", [] { PFCTTEST = true; CALLUSERPROCGEN(18, 3); },
         {160, 0x00, 0x12, 191, 3}, 0},
    };
    for (const Case& c : cases) {
        // All cases fail at the same few source lines, so the trace is what names the case in a
        // failure message.
        SCOPED_TRACE(c.what);
        // A new fixture for every pass keeps one case's LEVEL, GATTR and errors from reaching the
        // next. The store into a frame off the chain, for example, needs LEVEL back at 1 after a
        // case that set it to 2.
        SourceFixture fixture("");
        c.generate();
        WRITEOUT();
        fixture.finish();
        // The whole object text is compared, so surplus bytes fail as well as wrong ones, and an
        // empty list demands that no code was emitted.
        EXPECT_EQ(fixture.obp, code_records(c.bytes));
        if (c.error == 0) {
            EXPECT_EQ(ERRINX, 0);
        } else {
            // Error entries count from 1. The assertion guards the read of that entry; when it
            // fails it leaves the whole test, and the remaining cases do not run.
            ASSERT_EQ(ERRINX, 1);
            EXPECT_EQ(ERRLIST[1].NMR, c.error);
        }
    }
}

// The record helper itself, against a record worked out by hand: LDC 16 is
// A0 00 10, count 04, sum 180, checksum 75.
TEST(Generators, RecordOfLdc16) { EXPECT_EQ(code_records({0xA0, 0x00, 0x10}), "P104A000104B\n"); }

// The generators append to one compilation, so the final comparison also shows that their code
// follows in call order.
TEST(Generators, AttributeAfterEachGenerator) {
    SourceFixture fixture("");
    GATTR = direct(INTPTR, 1, 8);
    LOADGEN();
    EXPECT_EQ(GATTR.KIND, EXPR);

    GATTR = string_constant("ab");
    LOADADDRESSGEN();
    EXPECT_EQ(GATTR.KIND, VARBL);
    EXPECT_EQ(GATTR.ACCESS, INDRCT);
    EXPECT_EQ(GATTR.DPLMT, 0);

    // The offset 3 goes into the code as 180, 0, 3, so it must be cleared in GATTR; a later load
    // would otherwise add it a second time.
    GATTR = indirect(CHARPTR, 3);
    LOADADDRESSGEN();
    EXPECT_EQ(GATTR.ACCESS, INDRCT);
    EXPECT_EQ(GATTR.DPLMT, 0);

    // Without a type nothing changes.
    GATTR = direct(nullptr, 1, 8);
    // This call and the next must add no code either: the expected bytes below stop at 180, 0, 3.
    LOADGEN();
    EXPECT_EQ(GATTR.KIND, VARBL);
    LOADADDRESSGEN();
    EXPECT_EQ(GATTR.ACCESS, DRCT);
    EXPECT_EQ(GATTR.DPLMT, 8);
    WRITEOUT();
    fixture.finish();
    EXPECT_EQ(fixture.obp, code_records({96, 8, 188, 2, 'a', 'b', 180, 0x00, 0x03}));
}

}  // namespace
