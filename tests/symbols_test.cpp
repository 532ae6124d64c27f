// The symbol table: tree order, lookup through the scopes with its errors
// and placeholders, the bounds of ordinal types and the standard names.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "compiler/declarations.h"
#include "compiler/listing.h"
#include "compiler/scanner.h"
#include "compiler/state.h"
#include "compiler/symbols.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::compile_source;
using quorix::testing::error_numbers;
using quorix::testing::SourceFixture;

using errs = std::vector<int>;

// The errors recorded for the current line, then forgotten.
errs take_errors() {
    // Errors are counted from 1, so ERRLIST[1] to ERRLIST[ERRINX] are read and slot 0 is skipped.
    errs numbers;
    for (int i = 1; i <= ERRINX; ++i) numbers.push_back(ERRLIST[size_t(i)].NMR);
    // Without this reset the errors of one check would still be there at the next and be counted
    // twice.
    ERRINX = 0;
    return numbers;
}

// Builds an entry that is in no tree yet: the caller sets TOP and hands it to ENTERID. Name, class
// and type are set here, and the other fields stay as NEWIDENT left them.
IDENTPTR entry(const char* name, IDCLASS klass, STRUCTPTR type = nullptr) {
    IDENTPTR lcp = NEWIDENT();
    lcp->NAME = make_alpha(name);
    lcp->KLASS = klass;
    lcp->IDTYPE = type;
    return lcp;
}

// Looks a name up in one tree, without going on to outer scopes; the tests expect nullptr for a
// missing name and for an empty tree. SEARCHSECTION takes the name from the global ID, so this
// call overwrites ID, and a test must set it again before it calls SEARCHID.
IDENTPTR section(IDENTPTR root, const char* name) {
    ID = make_alpha(name);
    IDENTPTR lcp;
    SEARCHSECTION(root, lcp);
    return lcp;
}

int tree_size(IDENTPTR root) {
    return root == nullptr ? 0 : 1 + tree_size(root->LLINK) + tree_size(root->RLINK);
}

// Every name left of an entry orders below it, every name right of it orders
// above it or equals it.
bool ordered(IDENTPTR root, const ALPHA* low, const ALPHA* high) {
    if (root == nullptr) return true;
    // The lower bound lets equal names pass and the upper one does not. A second "c" right of the
    // first is accepted, since "c" < "c" is false, while the same entry on the left would fail the
    // next test.
    if (low != nullptr && root->NAME < *low) return false;
    if (high != nullptr && !(root->NAME < *high)) return false;
    return ordered(root->LLINK, low, &root->NAME) && ordered(root->RLINK, &root->NAME, high);
}

// ------------------------------------------------------------ ENTERID and SEARCHSECTION

TEST(EnterId, TreeOrderAndDuplicatesToTheRight) {
    SourceFixture f("begin\n");
    // ENTERID plants into the tree DISPLAY[TOP], so the entries below land in scope 1.
    TOP = 1;
    IDENTPTR m = entry("m", VARS), c1 = entry("c", VARS), x = entry("x", VARS),
             a = entry("a", VARS), c2 = entry("c", TYPES), ab = entry("ab", VARS),
             abc = entry("abc", VARS);
    // The order of entry fixes the shape: m becomes the root, c goes to its left, x to its right
    // and a to the left of c.
    for (IDENTPTR lcp : {m, c1, x, a}) ENTERID(lcp);
    EXPECT_EQ(take_errors(), errs{});
    // The second "c" has another class but still counts as a duplicate: error 101 is recorded, and
    // the entry is linked in all the same, to the right of the first.
    ENTERID(c2);
    EXPECT_EQ(take_errors(), errs{101});
    // The longer name goes in first, so that "ab" has to be compared with it: the path is m, c, a,
    // then right to abc and left to ab.
    ENTERID(abc);
    ENTERID(ab);  // "ab" orders before "abc": a blank is below every letter
    EXPECT_EQ(take_errors(), errs{});

    EXPECT_EQ(DISPLAY[1], m);
    EXPECT_EQ(m->LLINK, c1);
    EXPECT_EQ(m->RLINK, x);
    EXPECT_EQ(c1->LLINK, a);
    EXPECT_EQ(c1->RLINK, c2);
    EXPECT_EQ(a->RLINK, abc);
    EXPECT_EQ(abc->LLINK, ab);
    EXPECT_TRUE(ordered(DISPLAY[1], nullptr, nullptr));

    // the older of two equal names is met first
    EXPECT_EQ(section(DISPLAY[1], "c"), c1);
    EXPECT_EQ(section(DISPLAY[1], "ab"), ab);
    EXPECT_EQ(section(DISPLAY[1], "b"), nullptr);
    EXPECT_EQ(section(nullptr, "m"), nullptr);
}

// ------------------------------------------------------------ SEARCHID

struct search_case {
    const char* name;
    SETOFIDS classes;
    IDENTPTR* expected;
    errs errors;
    int disx;
};

// SEARCHID walks from scope TOP down to scope 0. A name of the wrong class records 103 and the
// walk goes on; if nothing fits in the end, 104 is recorded and a placeholder is returned with
// DISX 0.
TEST(SearchId, ScopesClassesErrorsAndPlaceholders) {
    SourceFixture f("begin\n");
    // scope 1: alpha the type, beta the variable, dup a variable then a type;
    // scope 2: alpha the variable, gamma the function
    IDENTPTR alpha1 = entry("alpha", TYPES, INTPTR), beta = entry("beta", VARS),
             dup1 = entry("dup", VARS), dup2 = entry("dup", TYPES), alpha2 = entry("alpha", VARS),
             gamma = entry("gamma", FUNC);
    TOP = 1;
    for (IDENTPTR lcp : {alpha1, beta, dup1, dup2}) ENTERID(lcp);
    // TOP stays at 2 from here on, so the searches below start in the inner scope.
    TOP = 2;
    ENTERID(alpha2);
    ENTERID(gamma);
    // Throws away the 101 that the second "dup" caused, which would otherwise show up in the first
    // case.
    take_errors();
    IDENTPTR integer = section(DISPLAY[0], "integer");

    // "alpha" wanted as a type meets the variable in scope 2 (103), then the type in scope 1, so
    // DISX is 1. "dup" does the same within one tree. Where several classes are allowed, the rows
    // show the choice of placeholder: a type comes before a constant, and a variable before a
    // constant, procedure or function.
    const search_case cases[] = {
        {"alpha", {TYPES}, &alpha1, {103}, 1},
        {"alpha", {VARS}, &alpha2, {}, 2},
        {"beta", {VARS, PROC, FUNC}, &beta, {}, 1},
        {"gamma", {KONST, VARS, FUNC}, &gamma, {}, 2},
        {"dup", {TYPES}, &dup2, {103}, 1},
        {"integer", {TYPES, KONST}, &integer, {}, 0},
        {"gamma", {TYPES}, &UTYPPTR, {103, 104}, 0},
        {"delta", {TYPES, KONST}, &UTYPPTR, {104}, 0},
        {"delta", {KONST, VARS, FUNC}, &UVARPTR, {104}, 0},
        {"delta", {VARS, PROC, FUNC}, &UVARPTR, {104}, 0},
        {"delta", {FIELD}, &UFLDPTR, {104}, 0},
        {"delta", {KONST}, &UCSPTR, {104}, 0},
        {"delta", {PROC}, &UPRCPTR, {104}, 0},
        {"delta", {FUNC}, &UFCTPTR, {104}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ID = make_alpha(c.name);
        IDENTPTR found = nullptr;
        SEARCHID(c.classes, found);
        EXPECT_EQ(found, *c.expected);
        EXPECT_EQ(take_errors(), c.errors);
        EXPECT_EQ(DISX, c.disx);
    }

    // With PRTERR off a failed search is silent: no 103 for "gamma", which exists as a function,
    // no 104 for "delta", and nullptr in place of a placeholder.
    PRTERR = false;
    for (const char* name : {"gamma", "delta"}) {
        ID = make_alpha(name);
        // Starts out non-null, so that the nullptr expected below must have been stored by
        // SEARCHID.
        IDENTPTR found = alpha1;
        SEARCHID(SETOFIDS{TYPES}, found);
        EXPECT_EQ(found, nullptr) << name;
        EXPECT_EQ(take_errors(), errs{}) << name;
    }
    // PRTERR is a global, so it is put back for whatever runs next.
    PRTERR = true;
}

TEST(SearchId, PlaceholdersStandForUndeclaredNames) {
    SourceFixture f("begin\n");
    struct row {
        IDENTPTR lcp;
        IDCLASS klass;
    };
    // Placeholders carry no type and no successor, and their levels and addresses are 0.
    for (const row& r : {row{UTYPPTR, TYPES}, row{UCSPTR, KONST}, row{UVARPTR, VARS},
                         row{UFLDPTR, FIELD}, row{UPRCPTR, PROC}, row{UFCTPTR, FUNC}}) {
        ASSERT_NE(r.lcp, nullptr);
        EXPECT_EQ(r.lcp->KLASS, r.klass);
        EXPECT_EQ(r.lcp->NAME, make_alpha(""));
        EXPECT_EQ(r.lcp->IDTYPE, nullptr);
        EXPECT_EQ(r.lcp->NEXT, nullptr);
    }
    EXPECT_EQ(UCSPTR->VALUES.IVAL, 0);
    EXPECT_EQ(UVARPTR->VKIND, ACTUAL);
    EXPECT_EQ(UVARPTR->VLEV, 0);
    EXPECT_EQ(UVARPTR->VADDR, 0);
    EXPECT_EQ(UFLDPTR->VADDR, 0);
    for (IDENTPTR lcp : {UPRCPTR, UFCTPTR}) {
        EXPECT_EQ(lcp->PFDECKIND, DECLARED);
        EXPECT_EQ(lcp->PFLEV, 0);
        EXPECT_EQ(lcp->PFNAME, 0);
        EXPECT_FALSE(lcp->FORWDECL);
        EXPECT_FALSE(lcp->EXTERNL);
    }
    // no search meets them by name: they are in no tree
    for (int scope = 0; scope <= DISPLIMIT; ++scope)
        EXPECT_EQ(section(DISPLAY[size_t(scope)], ""), nullptr);
}

TEST(SearchId, ScopeRulesInPrograms) {
    const std::pair<const char*, errs> cases[] = {
        // eight characters count
        {"var abcdefgh1, abcdefgh2: integer;\nbegin end.\n", {101}},
        // a standard name may be declared again, once per scope
        {"var input: integer;\nbegin end.\n", {}},
        {"var input: integer; input: char;\nbegin end.\n", {101}},
        // a variable where a type is expected, and no such type anywhere
        {"var v: integer; w: v;\nbegin end.\n", {103, 104}},
        {"type t = integer;\nprocedure p;\nvar t: char; x: t;\nbegin end;\nbegin end.\n", {103}},
    };
    for (const auto& [source, errors] : cases) {
        SCOPED_TRACE(source);
        auto r = compile_source(source);
        EXPECT_EQ(r.ok, errors.empty());
        // Numbers are compared in the order reported: for "w: v" the wrong class (103) comes
        // before the failed search (104).
        EXPECT_EQ(error_numbers(r.err), errors);
    }
}

TEST(SearchId, ALocalNameHidesAnOuterTypeButTheSearchGoesOn) {
    SourceFixture f("type t = integer; var t: char; x: t; begin\n");
    BEGINLINE();
    // The first call reads "type" and the second the name after it, which is where TYPEDECLARATION
    // takes over.
    INSYMBOL();
    INSYMBOL();
    TYPEDECLARATION(BLOCKBEGSYS + STATBEGSYS);
    // Enters an inner scope by hand, as a procedure would: the type t stays in scope 1, and the
    // variables declared next go into scope 2.
    TOP = 2;
    SAVETOP = 2;
    LEVEL = 2;
    // TYPEDECLARATION stopped at "var"; this moves on to the first variable's name.
    INSYMBOL();
    VARDECLARATION(BLOCKBEGSYS + STATBEGSYS);
    EXPECT_EQ(take_errors(), errs{103});
    IDENTPTR x = section(DISPLAY[2], "x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->IDTYPE, INTPTR);
    // The frame starts at 6: t, a char, takes it to 7, and x, a 2-byte integer, to 9. Had x been
    // given a 1-byte type, this would be 8.
    EXPECT_EQ(x->VADDR, 9);
}

// ------------------------------------------------------------ GETBOUNDS

TEST(GetBounds, OrdinalTypes) {
    SourceFixture f("type e = (a, b, c); s = 3..9; t = 'a'..'z'; n = -5..-1; one = (only); begin\n");
    BEGINLINE();
    INSYMBOL();
    INSYMBOL();
    TYPEDECLARATION(BLOCKBEGSYS + STATBEGSYS);
    // Gives the type behind a name declared in the source above. The result of the search is used
    // unchecked, so a name missing there would be a null dereference.
    auto named = [](const char* name) { return section(DISPLAY[1], name)->IDTYPE; };
    struct row {
        const char* what;
        STRUCTPTR type;
        int32_t min, max;
    };
    // Bounds are ordinal numbers: an enumeration counts from 0, so (a, b, c) gives 0 to 2 and
    // (only) gives 0 to 0, while 'a'..'z' gives the character codes 97 to 122.
    const row rows[] = {
        {"integer", INTPTR, -32768, 32767}, {"char", CHARPTR, 0, 127},
        {"boolean", BOOLPTR, 0, 1},         {"(a, b, c)", named("e"), 0, 2},
        {"(only)", named("one"), 0, 0},     {"3..9", named("s"), 3, 9},
        {"'a'..'z'", named("t"), 97, 122},  {"-5..-1", named("n"), -5, -1},
    };
    for (const auto& r : rows) {
        // No row has a minimum of 1, so a GETBOUNDS that left lmin alone would be noticed.
        int32_t lmin = 1, lmax = -1;
        GETBOUNDS(r.type, lmin, lmax);
        EXPECT_EQ(lmin, r.min) << r.what;
        EXPECT_EQ(lmax, r.max) << r.what;
    }
    EXPECT_EQ(take_errors(), errs{});
}

// ------------------------------------------------------------ standard names

struct standard_row {
    const char* name;
    IDCLASS klass;
    // A null pointer here means that the entry itself must have no type, as with the standard
    // procedures and functions.
    STRUCTPTR* type;
    int32_t number;  // value, key or file number
};

TEST(StandardNames, Scope0AfterInitialize) {
    SourceFixture f("begin\n");
    const standard_row rows[] = {
        {"integer", TYPES, &INTPTR, 0}, {"char", TYPES, &CHARPTR, 0},
        {"boolean", TYPES, &BOOLPTR, 0}, {"text", TYPES, &FILEPTR, 0},
        {"false", KONST, &BOOLPTR, 0},  {"true", KONST, &BOOLPTR, 1},
        {"nil", KONST, &NILPTR, 0},
        {"read", PROC, nullptr, 1},     {"write", PROC, nullptr, 2},
        {"new", PROC, nullptr, 3},      {"release", PROC, nullptr, 4},
        {"readln", PROC, nullptr, 5},   {"writeln", PROC, nullptr, 6},
        {"reset", PROC, nullptr, 7},    {"rewrite", PROC, nullptr, 8},
        {"exit", PROC, nullptr, 9},     {"halt", PROC, nullptr, 10},
        {"close", PROC, nullptr, 11},   {"writemem", PROC, nullptr, 12},
        {"ord", FUNC, nullptr, 1},      {"chr", FUNC, nullptr, 2},
        {"odd", FUNC, nullptr, 3},      {"succ", FUNC, nullptr, 4},
        {"pred", FUNC, nullptr, 5},     {"eoln", FUNC, nullptr, 6},
        {"eof", FUNC, nullptr, 7},      {"status", FUNC, nullptr, 8},
        {"readmem", FUNC, nullptr, 9},
        {"input", VARS, &FILEPTR, 1},   {"output", VARS, &FILEPTR, 2},
        {"keyboard", VARS, &FILEPTR, 3},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        IDENTPTR lcp = section(DISPLAY[0], r.name);
        ASSERT_NE(lcp, nullptr);
        EXPECT_EQ(lcp->KLASS, r.klass);
        EXPECT_EQ(lcp->IDTYPE, r.type == nullptr ? nullptr : *r.type);
        // The class decides which field holds the number: the value of a constant, the KEY of a
        // routine or, for a file variable, VADDR. Procedures and functions are numbered apart, so
        // read and ord both have key 1. Types have no number to check.
        switch (r.klass) {
        case KONST:
            EXPECT_EQ(lcp->VALUES.IVAL, r.number);
            break;
        case PROC:
        case FUNC:
            EXPECT_EQ(lcp->PFDECKIND, STANDARD);
            EXPECT_EQ(lcp->KEY, r.number);
            break;
        case VARS:
            EXPECT_EQ(lcp->VKIND, ACTUAL);
            EXPECT_EQ(lcp->VLEV, 0);
            EXPECT_EQ(lcp->VADDR, r.number);
            break;
        default:
            break;
        }
    }
    // The boolean constants are chained from the highest value down: true leads to false, which
    // ends the chain.
    EXPECT_EQ(section(DISPLAY[0], "true")->NEXT, section(DISPLAY[0], "false"));
    EXPECT_EQ(section(DISPLAY[0], "false")->NEXT, nullptr);
    // these names and nothing else; the program's scopes start empty
    EXPECT_EQ(tree_size(DISPLAY[0]), int(std::size(rows)));
    EXPECT_TRUE(ordered(DISPLAY[0], nullptr, nullptr));
    for (int scope = 1; scope <= DISPLIMIT; ++scope) EXPECT_EQ(DISPLAY[size_t(scope)], nullptr);
    EXPECT_EQ(TOP, 1);
    EXPECT_EQ(LEVEL, 1);
    EXPECT_EQ(SAVETOP, 1);
}

TEST(StandardNames, StandardTypes) {
    SourceFixture f("begin\n");
    struct row {
        STRUCTPTR type;
        int size;
        STRUCTFORM form;
    };
    // A file type has size 0, in keeping with file variables taking no room in the frame.
    for (const row& r : {row{INTPTR, 2, SCALAR}, row{CHARPTR, 1, SCALAR}, row{BOOLPTR, 1, SCALAR},
                         row{NILPTR, 2, POINTER}, row{FILEPTR, 0, FILES}}) {
        ASSERT_NE(r.type, nullptr);
        EXPECT_EQ(r.type->SIZE, r.size);
        EXPECT_EQ(r.type->FORM, r.form);
        EXPECT_EQ(r.type->STYPE, nullptr);
    }
    // The order matters, as NA is read by index: the two constants, then the procedures, then the
    // functions, each group in key order. A procedure with key k is at k + 1 (read, 1, at 2) and a
    // function at k + 13 (ord, 1, at 14).
    const char* const names[23] = {"false", "true",  "read",    "write", "new",   "release",
                                   "readln", "writeln", "reset", "rewrite", "exit", "halt",
                                   "close", "writemem", "ord",   "chr",   "odd",   "succ",
                                   "pred",  "eoln",  "eof",     "status", "readmem"};
    for (int i = 0; i < 23; ++i) EXPECT_EQ(NA[size_t(i)], make_alpha(names[i])) << i;
}

}  // namespace
