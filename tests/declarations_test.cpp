// Blocks and their const, type and var parts: frame places, file numbers,
// pending pointer types and their report, constants, and the two type
// relations.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "compiler/declarations.h"
#include "compiler/state.h"
#include "compiler/symbols.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::compile_source;
using quorix::testing::DeclarationFixture;
using quorix::testing::error_numbers;

// The entry of NAME in the innermost scope that has it.
IDENTPTR lookup(const char* name) {
    // SEARCHSECTION looks for the name held in ID, so ID is overwritten here. The scopes are
    // searched from TOP down to 0 and the first match wins, so an inner name hides an outer one.
    ID = make_alpha(name);
    for (int scope = TOP; scope >= 0; --scope) {
        IDENTPTR lcp;
        SEARCHSECTION(DISPLAY[size_t(scope)], lcp);
        if (lcp != nullptr) return lcp;
    }
    return nullptr;
}

STRUCTPTR type_named(const char* name) {
    // Works for any kind of entry, so a string constant's type can be asked for by the constant's
    // name. The result is null for an unknown name and also for an entry without a type.
    IDENTPTR lcp = lookup(name);
    return lcp == nullptr ? nullptr : lcp->IDTYPE;
}

using errs = std::vector<int>;

// ------------------------------------------------------------ frame places

struct place {
    const char* name;
    // For a file variable this is its file number, not a place in the frame.
    int vaddr;
};

struct frame_case {
    const char* text;
    std::vector<place> places;
    int lc;
    errs errors;
};

TEST(FramePlaces, VariablesFollowTheMarkLastNameFirst) {
    // The count starts at 6, after the mark, and a variable's address is the count after its size
    // has been added. For a, b: integer the last name goes first: b gets 6 + 2 = 8 and a gets 10.
    // The set takes 8 bytes, a pointer 2, and 6 + 32761 is exactly 32767.
    const frame_case cases[] = {
        {"var a, b: integer;", {{"b", 8}, {"a", 10}}, 10, {}},
        {"var a: char; b: integer;", {{"a", 7}, {"b", 9}}, 9, {}},
        {"var s: set of 0..7; p: ^integer; r: record x, y: char end;",
         {{"s", 14}, {"p", 16}, {"r", 18}}, 18, {}},
        {"var a: array[1..10] of integer; c: char;", {{"a", 26}, {"c", 27}}, 27, {}},
        // an undeclared type is none and takes one byte
        {"var x: nothing; y: char;", {{"x", 7}, {"y", 8}}, 8, {104}},
        // a file variable takes a file number and no storage
        {"var a: integer; f: text; b: char;", {{"a", 8}, {"f", 4}, {"b", 9}}, 9, {}},
        // the frame may end exactly at 32767
        {"var a: array[1..32761] of char;", {{"a", 32767}}, 32767, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeclarationFixture d(c.text);
        for (const auto& p : c.places) {
            IDENTPTR lcp = lookup(p.name);
            ASSERT_NE(lcp, nullptr) << p.name;
            EXPECT_EQ(lcp->KLASS, VARS) << p.name;
            EXPECT_EQ(lcp->VLEV, 1) << p.name;
            EXPECT_EQ(lcp->VADDR, p.vaddr) << p.name;
        }
        EXPECT_EQ(LC, c.lc);
        EXPECT_EQ(d.errors(), c.errors);
    }
}

TEST(FramePlaces, AFrameBeyond32767BytesIsAnErrorNotAWrap) {
    // A variable that does not fit leaves the count as it was: b would need 32768 in the first
    // case, and a would need 20006 + 20000 = 40006 in the second.
    const frame_case cases[] = {
        {"var a: array[1..32761] of char; b: char;", {{"a", 32767}}, 32767, {179}},
        {"var a, b: array[1..20000] of char;", {{"b", 20006}}, 20006, {179}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeclarationFixture d(c.text);
        for (const auto& p : c.places) EXPECT_EQ(lookup(p.name)->VADDR, p.vaddr) << p.name;
        EXPECT_EQ(LC, c.lc);
        EXPECT_EQ(d.errors(), c.errors);
    }
}

TEST(FramePlaces, InnerBlockStartsAfterItsOwnMark) {
    // The count starts again at 6 for the inner block, so b gets 7 and c gets 9, whatever a took
    // outside.
    DeclarationFixture d("var a: integer;\nbegin\nvar b: char; c: integer;");
    d.inner_block();
    EXPECT_EQ(lookup("b")->VADDR, 7);
    EXPECT_EQ(lookup("b")->VLEV, 2);
    EXPECT_EQ(lookup("c")->VADDR, 9);
    EXPECT_EQ(LC, 9);
    EXPECT_EQ(d.errors(), errs{});
}

// ------------------------------------------------------------ file numbers

TEST(FileNumbers, NumberedFrom4LastNameFirstWithError180Past7) {
    // Within one list the last name is numbered first, while separate declarations are numbered in
    // the order written. In the third case k, j, i and h take 4 to 7; g and f go beyond 7, and
    // each reports 180 and still gets its number. LC stays at 6 because no storage is taken.
    const frame_case cases[] = {
        {"var f, g: text;", {{"g", 4}, {"f", 5}}, 6, {}},
        {"var f: text; g: text;", {{"f", 4}, {"g", 5}}, 6, {}},
        {"var f, g, h, i, j, k: text;",
         {{"k", 4}, {"j", 5}, {"i", 6}, {"h", 7}, {"g", 8}, {"f", 9}}, 6, {180, 180}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeclarationFixture d(c.text);
        for (const auto& p : c.places) {
            EXPECT_EQ(lookup(p.name)->IDTYPE, FILEPTR) << p.name;
            EXPECT_EQ(lookup(p.name)->VADDR, p.vaddr) << p.name;
        }
        EXPECT_EQ(LC, c.lc);
        EXPECT_EQ(d.errors(), c.errors);
    }
}

TEST(FileNumbers, CountRunsOverTheWholeCompilation) {
    // g takes one number and the four files of q the next ones, 5 to 8, so exactly one goes past
    // 7. Were the count reset for each procedure, q would use 4 to 7 and no error would come.
    auto r = compile_source(
        "procedure p;\nvar g: text;\nbegin end;\n"
        "procedure q;\nvar h, i, j, k: text;\nbegin end;\n"
        "begin end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(error_numbers(r.err), errs{180});
}

// ------------------------------------------------------------ forward pointer types

TEST(ForwardTypes, PointerTypesResolvedLaterInTheTypePart) {
    {
        // Both pointers wait for node and are completed when it is declared. The record holds
        // nothing but the pointer next, so its size is that of one pointer, 2.
        DeclarationFixture d("type p = ^node; q = ^node; node = record next: p end;");
        STRUCTPTR node = type_named("node");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->FORM, RECORDS);
        EXPECT_EQ(node->SIZE, 2);
        EXPECT_EQ(type_named("p")->STYPE, node);
        EXPECT_EQ(type_named("q")->STYPE, node);
        EXPECT_EQ(FWPTR, nullptr);
        EXPECT_EQ(d.errors(), errs{});
    }
    {
        // Two types wait for a and one for b, so completing a must take out p and q and leave r
        // pending. FWPTR is null once nothing waits.
        DeclarationFixture d("type p = ^a; q = ^a; r = ^b; a = integer; b = char;");
        EXPECT_EQ(type_named("p")->STYPE, INTPTR);
        EXPECT_EQ(type_named("q")->STYPE, INTPTR);
        EXPECT_EQ(type_named("r")->STYPE, CHARPTR);
        EXPECT_EQ(FWPTR, nullptr);
        EXPECT_EQ(d.errors(), errs{});
    }
}

TEST(ForwardTypes, PointerToAnOuterTypeIsTakenAtOnce) {
    // The outer t is visible when ^t is read, so q points to integer and does not wait; the inner
    // t declared afterwards does not change it.
    DeclarationFixture d("type t = integer;\nbegin\ntype q = ^t; t = char;");
    d.inner_block();
    EXPECT_EQ(type_named("q")->STYPE, INTPTR);
    EXPECT_EQ(type_named("t"), CHARPTR);
    EXPECT_EQ(d.errors(), errs{});
}

struct report_case {
    const char* source;
    errs errors;
    std::string err_start;  // the error file up to the report lines
    std::string lst_part;   // the listing around them
};

TEST(ForwardTypes, PendingTypesAreReportedAtTheEndOfEachPart) {
    // The type part reports 117 and starts its lines with a blank; the var part reports 118 and
    // has none. Names are padded to 8 characters, so the seven letters of nothing are followed by
    // one blank.
    const report_case cases[] = {
        {"type p = ^nothing;\nbegin end.\n", {117},
         "Compilation of test.pas\n\n type-id nothing \n",
         "   2: begin end.\n\n type-id nothing \n"},
        {"var p: ^nothing;\nbegin end.\n", {118},
         "Compilation of test.pas\n\ntype-id nothing \n",
         "   2: begin end.\n\ntype-id nothing \n"},
        // most recent first, names padded to 8
        {"type p = ^aa; q = ^bb;\nbegin end.\n", {117},
         "Compilation of test.pas\n\n type-id bb      \n type-id aa      \n",
         "   2: begin end.\n\n type-id bb      \n type-id aa      \n"},
        // the type part's report empties the list: the var part names only y
        {"type p = ^x;\nvar v: ^y;\nbegin end.\n", {117, 118},
         "Compilation of test.pas\n\n type-id x       \n",
         "   2: var v: ^y;\n\n type-id x       \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        auto r = compile_source(c.source);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(error_numbers(r.err), c.errors);
        EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start);
        EXPECT_NE(r.lst.find(c.lst_part), std::string::npos) << r.lst;
    }
    // The table checks only the first report of the last source. The second one must follow an
    // empty line, name y, and have no x next to it.
    auto r = compile_source("type p = ^x;\nvar v: ^y;\nbegin end.\n");
    EXPECT_NE(r.err.find("\n\ntype-id y       \n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("type-id x       \ntype-id"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("type-id y       \n type-id x"), std::string::npos) << r.err;
}

TEST(ForwardTypes, ReportLinesAreCountedOnTheListingPage) {
    // Line 53 is counted 55th on page 1.  The report's empty line is not
    // counted and its name line is the 56th, the last of the page, so the
    // mark line of the error that follows opens page 2.
    std::string source = "type p = ^nothing;\n";
    for (int line = 2; line <= 52; ++line) source += "\n";
    source += "begin end.\n";
    auto r = compile_source(source);
    const std::string expected =
        "  52: \n"
        "  53: begin end.\n"
        "\n"
        " type-id nothing \n"
        "\nQuorix V1.4 Source listing     test.pas               Page    2\n\n\n"
        " **** ";
    EXPECT_NE(r.lst.find(expected), std::string::npos) << r.lst;
}

// ------------------------------------------------------------ constants

struct const_case {
    const char* name;
    STRUCTPTR* type;
    int32_t value;
};

TEST(Constants, NumbersSignsCharactersAndNames) {
    DeclarationFixture d(
        "const c = 5; d = -c; e = +c; m = -32767; h = $FFFF; ch = 'a'; q = '''';\n"
        "n = -$80000000; f = false; t = true; z = nil;");
    // $FFFF stays 65535 and is not cut to a signed 16-bit value, and four quotes are a single
    // quote character, 39. -$80000000 is the smallest 32-bit value; its magnitude is one too large
    // for a signed 32-bit number.
    const const_case cases[] = {
        {"c", &INTPTR, 5},       {"d", &INTPTR, -5},       {"e", &INTPTR, 5},
        {"m", &INTPTR, -32767},  {"h", &INTPTR, 65535},    {"ch", &CHARPTR, 97},
        {"q", &CHARPTR, 39},     {"n", &INTPTR, INT32_MIN}, {"f", &BOOLPTR, 0},
        {"t", &BOOLPTR, 1},      {"z", &NILPTR, 0},
    };
    for (const auto& c : cases) {
        IDENTPTR lcp = lookup(c.name);
        ASSERT_NE(lcp, nullptr) << c.name;
        EXPECT_EQ(lcp->KLASS, KONST) << c.name;
        EXPECT_EQ(lcp->IDTYPE, *c.type) << c.name;
        EXPECT_EQ(lcp->VALUES.IVAL, c.value) << c.name;
    }
    EXPECT_EQ(d.errors(), errs{});
}

TEST(Constants, Errors) {
    // Each mistake gives exactly one error, with no others following from it. A sign before a name
    // of the wrong type gives 105, before a character literal 106.
    const std::pair<const char*, errs> cases[] = {
        {"const x = 'a'; m = -x;", {105}},
        {"const b = -true;", {105}},
        {"const m = -'a';", {106}},
        {"const m = ;", {50}},
        {"const c 5;", {16}},
        {"const c = 5", {14}},
        {"const c = 5 6;", {6}},
        {"const ;", {2}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        EXPECT_EQ(d.errors(), errors);
    }
}

TEST(Constants, StringConstantsAreCharArraysOfTheirLength) {
    DeclarationFixture d("const s = 'abcd'; l = 'abcdefghi'; e = '';");
    STRUCTPTR s = type_named("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->FORM, ARRAYS);
    EXPECT_EQ(s->STYPE, CHARPTR);
    EXPECT_EQ(s->INDEXTYPE, nullptr);
    EXPECT_EQ(s->SIZE, 4);
    CONSTPTR chunk = lookup("s")->VALUES.VALP;
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->SLGTH, 4);
    // The characters are compared by count, since only the first SLGTH of SVAL belong to the
    // string.
    EXPECT_EQ(std::string(chunk->SVAL.begin(), chunk->SVAL.begin() + 4), "abcd");

    EXPECT_EQ(type_named("l")->SIZE, 9);
    // the empty string has no chunks and a type of no bytes
    STRUCTPTR e = type_named("e");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->FORM, ARRAYS);
    EXPECT_EQ(e->SIZE, 0);
    EXPECT_EQ(lookup("e")->VALUES.VALP, nullptr);
    EXPECT_TRUE(ISSTRING(e));
    EXPECT_EQ(d.errors(), errs{});
}

TEST(Constants, AStringOfMoreThan32767CharactersIsAnErrorNotAWrap) {
    // The opening line end and 299 lines of 110 characters, each with the
    // blank of its line end: 1 + 299 * 111 = 33190 characters.
    std::string text = "const s = '\n";
    for (int line = 0; line < 299; ++line) text += std::string(110, 'x') + "\n";
    DeclarationFixture d(text + "';");
    ASSERT_NE(type_named("s"), nullptr);
    EXPECT_LE(type_named("s")->SIZE, 32767);
    errs errors = d.errors();
    ASSERT_FALSE(errors.empty());
    // Only the first and the last number are fixed: 170 comes first, and 179, which a frame beyond
    // 32767 bytes gets too, comes at the end.
    EXPECT_EQ(errors.front(), 170);
    EXPECT_EQ(errors.back(), 179);
}

TEST(Constants, ANameIsEnteredOnlyAfterItsValue) {
    {
        DeclarationFixture d("const c = 7;\nbegin\nconst c = c;");
        // Taken before the inner block is read, since afterwards lookup finds the inner c first.
        IDENTPTR outer = lookup("c");
        d.inner_block();
        IDENTPTR inner = lookup("c");
        EXPECT_NE(inner, outer);
        EXPECT_EQ(inner->IDTYPE, INTPTR);
        EXPECT_EQ(inner->VALUES.IVAL, 7);
        EXPECT_EQ(d.errors(), errs{});
    }
    {
        // With no outer c the name on the right is undeclared: 104 comes, and c is entered all the
        // same, with no type and the value 0.
        DeclarationFixture d("const c = c;");
        EXPECT_EQ(lookup("c")->IDTYPE, nullptr);
        EXPECT_EQ(lookup("c")->VALUES.IVAL, 0);
        EXPECT_EQ(d.errors(), errs{104});
    }
}

// ------------------------------------------------------------ blocks

TEST(Blocks, PartsOutOfOrderAreStillRead) {
    // A part out of its order, or a second var part, costs one error 18, and its declarations are
    // still entered.
    const std::pair<const char*, errs> cases[] = {
        {"program demo;\nconst c = 1;\ntype t = c..5;\nvar x: t;\nbegin end.\n", {}},
        // c is declared, or the subrange would add error 104
        {"var x: integer;\nconst c = 1;\ntype t = c..5;\nbegin end.\n", {18}},
        {"var x: integer;\nvar y: nothing;\nbegin end.\n", {18, 104}},
    };
    for (const auto& [source, errors] : cases) {
        SCOPED_TRACE(source);
        auto r = compile_source(source);
        EXPECT_EQ(r.ok, errors.empty());
        EXPECT_EQ(error_numbers(r.err), errors);
    }
}

TEST(Blocks, AWrongFinalSymbolEndsTheBlockAtTheNextBlockSymbol) {
    // The semicolon after the first end gives error 6. Reading goes on at the begin of the second
    // line, whose end closes the program, so no second error follows.
    auto r = compile_source("begin end;\nbegin end.\n");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(error_numbers(r.err), errs{6});
    EXPECT_EQ(r.err.find("Premature end"), std::string::npos);
}

// ------------------------------------------------------------ COMPTYPES and ISSTRING

// chs has a constant lower bound, so it takes one byte as char does.
const char* const RELATION_TYPES =
    "const lo = 'a'; s4 = 'abcd';\n"
    "type sub = 1..5; sub2 = 3..9; chs = lo..'z';\n"
    "r1 = record a: integer end; r2 = record a: integer end;\n"
    "p1 = ^r1; p2 = ^r2; p1b = ^r1;\n"
    "s1 = set of 0..7; s2 = set of 1..3; sb = set of boolean;\n"
    "a4 = array[1..4] of char; a4b = packed array[11..14] of char;\n"
    "a5 = array[1..5] of char; i2 = array[1..2] of integer; sa4 = array[1..4] of chs;\n"
    "p = ^p; q = ^q; ma = ^mb; mb = ^ma; c = ^c; pi = ^integer;";

struct relation_case {
    const char* a;
    const char* b;
    bool compatible;
};

TEST(TypeRelations, Comptypes) {
    DeclarationFixture d(RELATION_TYPES);
    // Subranges compare by the type they are taken from, whatever the bounds. r1 and r2 have equal
    // fields and still differ, and so do pointers to them. Character arrays compare by length, so
    // the bounds 11..14 match a string of 4. i2 also has 4 bytes, but its elements are not
    // characters.
    const relation_case cases[] = {
        {"sub", "sub", true},     {"sub", "integer", true}, {"integer", "sub", true},
        {"sub", "sub2", true},    {"sub", "chs", false},    {"chs", "char", true},
        {"integer", "char", false}, {"boolean", "integer", false},
        {"r1", "r2", false},      {"r1", "r1", true},
        {"p1", "p2", false},      {"p1", "p1b", true},      {"p1", "nil", true},
        {"s1", "s2", true},       {"s1", "sb", false},
        {"a4", "s4", true},       {"a4b", "s4", true},      {"a5", "s4", false},
        {"i2", "s4", false},      {"sa4", "s4", true},
        // pointer chains that loop back on themselves end as compatible
        {"p", "q", true},         {"q", "p", true},         {"ma", "c", true},
        {"p", "pi", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(COMPTYPES(type_named(c.a), type_named(c.b)), c.compatible) << c.a << ", " << c.b;
    }
    // A missing type, as an undeclared name leaves behind, is compatible with the type on the
    // other side.
    EXPECT_TRUE(COMPTYPES(nullptr, type_named("r1")));
    EXPECT_TRUE(COMPTYPES(type_named("i2"), nullptr));
    EXPECT_EQ(d.errors(), errs{});
}

TEST(TypeRelations, Isstring) {
    DeclarationFixture d(RELATION_TYPES);
    // Index bounds, packing and a subrange of characters as the element make no difference. A
    // single character type is no string, and neither is a null type.
    const std::pair<const char*, bool> cases[] = {
        {"a4", true}, {"a4b", true}, {"sa4", true}, {"s4", true},
        {"i2", false}, {"r1", false}, {"chs", false}, {"char", false},
    };
    for (const auto& [name, isstring] : cases) EXPECT_EQ(ISSTRING(type_named(name)), isstring) << name;
    EXPECT_FALSE(ISSTRING(nullptr));
    EXPECT_EQ(d.errors(), errs{});
}

}  // namespace
