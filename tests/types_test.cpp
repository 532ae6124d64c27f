// Type denoters: record layouts with variants, array and set types,
// enumerations, subranges, their sizes and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiler/declarations.h"
#include "compiler/state.h"
#include "compiler/symbols.h"
#include "compiler/types.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::compile_source;
using quorix::testing::DeclarationFixture;
using quorix::testing::error_numbers;

using errs = std::vector<int>;

// The search takes its name from the global ID, which is overwritten here, so call this only after
// the text has been parsed. The result is nullptr when ROOT's tree lacks the name.
IDENTPTR in_tree(IDENTPTR root, const char* name) {
    ID = make_alpha(name);
    IDENTPTR lcp;
    SEARCHSECTION(root, lcp);
    return lcp;
}

// The type t of "type t = ..." (or any name of the program's scope).
STRUCTPTR type_named(const char* name = "t") {
    // Scope 1 holds the program's own names. A nullptr result has two meanings: the name is not
    // declared, or it is declared without a type because its denoter was wrong.
    IDENTPTR lcp = in_tree(DISPLAY[1], name);
    return lcp == nullptr ? nullptr : lcp->IDTYPE;
}

// ------------------------------------------------------------ records

struct field_place {
    const char* name;
    int offset;
};

// One type denoter with the offset expected for each field, the names that must not be fields, and
// the size of the whole record in bytes.
struct record_case {
    const char* type;
    std::vector<field_place> fields;
    std::vector<const char*> absent;
    int size;
};

// Within one list of names the last gets the lowest offset, while the lists themselves follow in
// source order: "a, b: char; c: integer" puts b at 0, a at 1 and c at 2, size 4. Each variant
// starts right after the tag and the largest decides the size. In the fourth case n takes 0 and 1,
// k takes 2, p takes 3 and 4 and the 8-byte set s takes 5 to 12, giving 13, while q starts again
// at 3.
TEST(Records, FieldsLastToFirstVariantsShareTheirStart) {
    const record_case cases[] = {
        {"record a, b: char; c: integer end", {{"b", 0}, {"a", 1}, {"c", 2}}, {}, 4},
        {"record case t: boolean of true: (x: integer); false: (y, z: char) end",
         {{"t", 0}, {"x", 1}, {"z", 1}, {"y", 2}}, {}, 3},
        {"record case boolean of true: (x: integer) end", {{"x", 0}}, {"boolean"}, 2},
        {"record n: integer; case k: char of 'a', 'b': (p: ^integer; s: set of 0..9); "
         "'c': (q: char) end",
         {{"n", 0}, {"k", 2}, {"p", 3}, {"s", 5}, {"q", 3}}, {}, 13},
        {"record case a: boolean of true: (case b: char of 'x': (c: integer)); "
         "false: (d: char) end",
         {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 1}}, {}, 4},
        // variants overlap, so two large variants still fit
        {"record case boolean of true: (a: array[1..30000] of char); "
         "false: (b: array[1..30000] of char) end",
         {{"a", 0}, {"b", 0}}, {}, 30000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The text must be declared anew for each case, because t is looked up in the tables that
        // the latest fixture filled.
        DeclarationFixture d(std::string("type t = ") + c.type + ";");
        STRUCTPTR t = type_named();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FORM, RECORDS);
        EXPECT_EQ(t->SIZE, c.size);
        for (const auto& f : c.fields) {
            IDENTPTR field = in_tree(t->FSTFLD, f.name);
            ASSERT_NE(field, nullptr) << f.name;
            EXPECT_EQ(field->KLASS, FIELD) << f.name;
            EXPECT_EQ(field->VADDR, f.offset) << f.name;
        }
        // A variant part with only a tag type stores no tag, so the type's name must not turn up
        // as a field and the first variant starts at 0.
        for (const char* name : c.absent) EXPECT_EQ(in_tree(t->FSTFLD, name), nullptr) << name;
        // Asked for last, since errors() closes the files of the fixture.
        EXPECT_EQ(d.errors(), errs{});
    }
}

TEST(Records, FieldTypesAndTheFieldScope) {
    DeclarationFixture d("type t = record a: integer; b: record c: char end end; s = integer;");
    STRUCTPTR t = type_named();
    IDENTPTR b = in_tree(t->FSTFLD, "b");
    ASSERT_NE(b, nullptr);
    ASSERT_NE(b->IDTYPE, nullptr);
    EXPECT_EQ(b->IDTYPE->FORM, RECORDS);
    // Compared by pointer: a field of a standard type refers to the one shared descriptor, not to
    // a copy.
    EXPECT_EQ(in_tree(t->FSTFLD, "a")->IDTYPE, INTPTR);
    // fields live in the record's scope only
    EXPECT_EQ(in_tree(t->FSTFLD, "c"), nullptr);
    EXPECT_EQ(in_tree(DISPLAY[1], "a"), nullptr);
    EXPECT_EQ(in_tree(b->IDTYPE->FSTFLD, "c")->IDTYPE, CHARPTR);
    // Both record scopes have been left again, so the program's scope is on top and the s that
    // follows is declared there.
    EXPECT_EQ(TOP, 1);
    EXPECT_EQ(d.errors(), errs{});
}

TEST(Records, AnEnumerationInARecordBelongsToTheBlock) {
    // The const part after the type part can see green only if the enumeration's constants went
    // into the block's scope.
    DeclarationFixture d("type t = record c: (red, green) end;\nconst k = green;");
    IDENTPTR k = in_tree(DISPLAY[1], "k");
    ASSERT_NE(k, nullptr);
    // Constants are numbered from 0, so red is 0 and green is 1.
    EXPECT_EQ(k->VALUES.IVAL, 1);
    // The constant and the field share one type descriptor, which is what makes them compatible by
    // identity.
    EXPECT_EQ(k->IDTYPE, in_tree(type_named()->FSTFLD, "c")->IDTYPE);
    EXPECT_EQ(in_tree(type_named()->FSTFLD, "red"), nullptr);
    EXPECT_EQ(d.errors(), errs{});
}

TEST(Records, Errors) {
    // The numbers are compared as a whole list, in the order reported, so a case also pins down
    // how the parser recovers. One slip can bring several: the semicolon before "end" in the third
    // case gives five. The nested variant case expects a single 111, so a wrong label in the outer
    // part must still be noticed after the inner part has been read.
    const std::pair<const char*, errs> cases[] = {
        {"type t = record end;", {19}},
        {"type t = record case boolean of true: () end;", {19}},
        {"type t = record case b: boolean of true: (x: char); end;", {50, 5, 9, 19, 4}},
        {"type t = record case b: boolean of 1: (x: char) end;", {111}},
        {"type t = record case b: boolean of true: (case c: char of 'x': (y: char)); "
         "5: (z: char) end;",
         {111}},
        {"type r = record x: char end; t = record case k: r of 1: (y: char) end;", {110, 111}},
        {"const s = 'ab'; type a2 = array[1..2] of char; t = record case k: a2 of s: (y: char) end;",
         {177}},
        {"type t = record a: char b: char end;", {6}},
        {"type t = record a char end;", {6, 5, 10}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        EXPECT_EQ(d.errors(), errors);
    }
}

TEST(Records, ATagNamedLikeAVisibleTypeIsTheTagType) {
    DeclarationFixture d("type color = (red, blue); t = record case color: color of red: (x: char) end;");
    errs errors = d.errors();
    // Guards front(), which must not be called on an empty list.
    ASSERT_FALSE(errors.empty());
    // Only the first number matters here: 8 is also what the array and set tests get for a missing
    // "of". The first "color" has been taken as the tag type, so the colon stands where "of" is
    // wanted.
    EXPECT_EQ(errors.front(), 8);
}

TEST(Records, FifteenthScopeIsError172) {
    // Builds DEPTH records, each the only field of the one around it, with a char innermost. Every
    // level needs a scope of its own while it is being read.
    auto nested = [](int depth) {
        std::string text = "type t =\n";
        for (int i = 0; i < depth; ++i) text += "record f" + std::to_string(i) + ":\n";
        text += "char";
        for (int i = 0; i < depth; ++i) text += " end";
        return text + ";";
    };
    {
        DeclarationFixture d(nested(14));  // scopes 2 to 15
        EXPECT_EQ(d.errors(), errs{});
    }
    {
        // One level more would need scope 16. Exactly one 172 is expected, so the refused level
        // must not bring further errors from the text inside it.
        DeclarationFixture d(nested(15));
        EXPECT_EQ(d.errors(), errs{172});
    }
}

// ------------------------------------------------------------ arrays

struct size_case {
    // Only the denoter; the test puts "type t = " before it and a semicolon after it.
    const char* type;
    int size;
    errs errors;
};

// The size is the product of the element counts and the element size: 'a'..'z' by 1..3 of char is
// 26 * 3 = 78, and 0..3 by 0..1 of integer is 4 * 2 * 2 = 16. Faulty types still get a usable
// size. An unknown element type counts as 1 byte, so three of them take 3; an index type that is
// refused counts as one element; and reversed bounds such as 5..1 give 0, not a negative size. The
// last two cases sit at or just under the limit of 32767.
TEST(Arrays, SizesPerDimension) {
    const size_case cases[] = {
        {"array [1..10] of integer", 20, {}},
        {"array ['a'..'z', 1..3] of char", 78, {}},
        {"array [0..3] of array [0..1] of integer", 16, {}},
        {"array [boolean] of integer", 4, {}},
        {"array [(r, g, b)] of char", 3, {}},
        {"array [char] of boolean", 128, {}},
        {"array [-2..2] of char", 5, {}},
        {"array [1..2] of text", 0, {}},
        {"packed array [1..4] of char", 4, {}},
        {"array [1..3] of nothing", 3, {104}},
        {"array [integer] of char", 1, {149}},
        {"array [5..1] of char", 0, {102}},
        {"array 1..2] of char", 2, {11}},
        {"array [1..2 of char", 2, {12}},
        {"array [1..2] char", 2, {8}},
        {"array [1..16383] of integer", 32766, {}},
        {"array [1..32767] of char", 32767, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        DeclarationFixture d(std::string("type t = ") + c.type + ";");
        STRUCTPTR t = type_named();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FORM, ARRAYS);
        EXPECT_EQ(t->SIZE, c.size);
        EXPECT_EQ(d.errors(), c.errors);
    }
}

TEST(Arrays, DimensionsNestFromTheFirst) {
    // Two index types in one pair of brackets mean an array of arrays: the outer one has 26
    // elements, each an array of 3 characters.
    DeclarationFixture d("type t = array ['a'..'z', 1..3] of char; u = packed array [1..4] of char;");
    STRUCTPTR outer = type_named();
    ASSERT_NE(outer->INDEXTYPE, nullptr);
    // Bounds are kept as ordinal numbers, so the letters a and z appear as 97 and 122.
    EXPECT_EQ(outer->INDEXTYPE->MIN.IVAL, 97);
    EXPECT_EQ(outer->INDEXTYPE->MAX.IVAL, 122);
    STRUCTPTR inner = outer->STYPE;
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->FORM, ARRAYS);
    // The inner array's own size, 3 * 1, which is the step from one outer element to the next.
    EXPECT_EQ(inner->SIZE, 3);
    EXPECT_EQ(inner->INDEXTYPE->MAX.IVAL, 3);
    EXPECT_EQ(inner->STYPE, CHARPTR);
    // packed changes nothing: a string type of 4
    EXPECT_TRUE(ISSTRING(type_named("u")));
    EXPECT_EQ(d.errors(), errs{});
}

TEST(Arrays, IndexTypeErrors) {
    const std::pair<const char*, errs> cases[] = {
        {"type r = record x: char end; t = array [r] of char;", {113}},
        {"type t = array [integer] of char;", {149}},
        {"type p = ^integer; t = array [p] of char;", {113}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        // The array type itself survives the error and only its index type is dropped, so users of
        // INDEXTYPE have to allow for nullptr.
        EXPECT_EQ(type_named()->INDEXTYPE, nullptr);
        EXPECT_EQ(d.errors(), errors);
    }
}

// ------------------------------------------------------------ sizes past 32767

TEST(Sizes, ATypeBeyond32767BytesIsAnErrorNotAWrap) {
    // Each case passes the limit in a different way. 16384 * 2 = 32768 is the first size too
    // large, and $8000 * 2 = 65536 would become 0 if kept in 16 bits. The third has 2 * 20000 =
    // 40000 bytes. 0..$7FFFFFFF has 2147483648 elements, a count that no longer fits a signed
    // 32-bit number. -32767..32767 has 65535, and the two fields of the record add up to 33000.
    const std::pair<const char*, errs> cases[] = {
        {"type t = array [1..16384] of integer;", {179}},
        {"type t = array [1..$8000] of array [1..2] of char;", {179}},
        {"type t = array [1..2] of array [1..20000] of char;", {179}},
        {"type t = array [0..$7FFFFFFF] of char;", {179}},
        {"type t = array [-32767..32767] of char;", {179}},
        {"type t = record a: array [1..30000] of char; b: array [1..3000] of char end;", {179}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        STRUCTPTR t = type_named();
        ASSERT_NE(t, nullptr);
        // Only the bound is checked, so the size given to a refused type may change as long as it
        // stays within the limit.
        EXPECT_LE(t->SIZE, 32767);
        EXPECT_EQ(d.errors(), errors);
    }
}

// ------------------------------------------------------------ sets and pointers

TEST(Sets, BaseTypesWithin0To63) {
    // A set has one bit for each of the members 0 to 63, which makes 8 bytes. 0..63 is the widest
    // base that fits; 0..64 and -1..5 each miss it by one value. The range 'a'..'z' has just 26
    // values but fails because they are 97 to 122: the ordinals count, not how many there are.
    const std::pair<const char*, errs> cases[] = {
        {"type t = set of 0..63;", {}},
        {"type t = set of boolean;", {}},
        {"type t = set of (a, b, c);", {}},
        {"type t = set of 'a'..'z';", {169}},
        {"type t = set of 0..64;", {169}},
        {"type t = set of -1..5;", {169}},
        {"type t = set of char;", {169}},
        {"type t = set of integer;", {169}},
        {"type r = record x: char end; t = set of r;", {115}},
        {"type t = set 0..7;", {8}},
        {"type t = set of ;", {1}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        STRUCTPTR t = type_named();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FORM, POWER);
        // The size does not depend on the base type and holds for the faulty cases too, so even
        // those yield a complete set type.
        EXPECT_EQ(t->SIZE, 8);
        EXPECT_EQ(d.errors(), errors);
    }
}

TEST(Pointers, PointerTypes) {
    DeclarationFixture d("type t = ^integer; u = ^; v = packed ^integer;");
    STRUCTPTR t = type_named();
    EXPECT_EQ(t->FORM, POINTER);
    EXPECT_EQ(t->SIZE, 2);
    EXPECT_EQ(t->STYPE, INTPTR);
    EXPECT_EQ(type_named("u")->FORM, POINTER);
    // A pointer without a target is still a pointer type, but one whose STYPE is nullptr.
    EXPECT_EQ(type_named("u")->STYPE, nullptr);
    EXPECT_EQ(type_named("v"), nullptr);
    // The 2 belongs to u and the 10 to v. The latter is the number that "packed integer" gets as
    // well: neither a pointer nor a type name may follow "packed".
    EXPECT_EQ(d.errors(), (errs{2, 10}));
}

// ------------------------------------------------------------ enumerations

std::string enumeration_of(int count) {
    // Gives "type t = (e0, e1, ...);" with each constant's number in its name, so that name and
    // value can be checked against each other.
    std::string text = "type t = (";
    for (int i = 0; i < count; ++i) text += (i ? ",\ne" : "e") + std::to_string(i);
    return text + ");";
}

TEST(Enumerations, ValuesInOrderAndSizeByCount) {
    // 256 constants have the values 0 to 255, which fit one byte; the 257th has the value 256 and
    // needs a second.
    const std::pair<int, int> cases[] = {{1, 1}, {256, 1}, {257, 2}};
    for (const auto& [count, size] : cases) {
        SCOPED_TRACE(count);
        DeclarationFixture d(enumeration_of(count));
        STRUCTPTR t = type_named();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FORM, SCALAR);
        EXPECT_EQ(t->SIZE, size);
        // the constants are linked from the last back to the first
        int32_t expected = count - 1;
        // NEXT runs backwards, so with three constants the names come as e2, e1, e0 and the
        // expected value falls with them.
        for (IDENTPTR lcp = t->FSTFLD; lcp != nullptr; lcp = lcp->NEXT, --expected) {
            EXPECT_EQ(lcp->NAME, make_alpha(("e" + std::to_string(expected)).c_str()));
            EXPECT_EQ(lcp->KLASS, KONST);
            EXPECT_EQ(lcp->IDTYPE, t);
            EXPECT_EQ(lcp->VALUES.IVAL, expected);
            EXPECT_EQ(in_tree(DISPLAY[1], ("e" + std::to_string(expected)).c_str()), lcp);
        }
        // Reached only if the chain had exactly COUNT links: a shorter one would leave 0 or more,
        // a longer one less than -1.
        EXPECT_EQ(expected, -1);
        EXPECT_EQ(d.errors(), errs{});
    }
}

TEST(Enumerations, Errors) {
    // The third and the second case differ in what the parser meets after a constant: a semicolon
    // is taken for a missing bracket (4), another name for a stray symbol (6).
    const std::pair<const char*, errs> cases[] = {
        {"type t = (a, , b);", {2}},
        {"type t = (a b);", {6}},
        {"type t = (a, b;", {4}},
        {"type t = (a, a);", {101}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        EXPECT_EQ(d.errors(), errors);
    }
}

// ------------------------------------------------------------ subranges

struct subrange_case {
    const char* text;  // declares t
    // The address of the compiler's variable, not its value, so that the pointer is read only
    // after the case's fixture has run INITIALIZE.
    STRUCTPTR* base;   // nullptr: none
    int32_t min, max;
    int size;
    errs errors;
};

// The size depends on how the first bound is written. A literal gives 2 bytes, even for 'a'..'z';
// a constant's name gives the size of its type, so a..'z' and false..true take 1 and one..5 takes
// 2. Faulty bounds are kept as read: 5..1 stays 5 and 1 beside its error 102. A string as first
// bound leaves no base type and a minimum of 0, and the second bound is then reported as not
// matching.
TEST(Subranges, BoundsSizesAndErrors) {
    const subrange_case cases[] = {
        {"type t = 'a'..'z';", &CHARPTR, 97, 122, 2, {}},
        {"const a = 'a'; type t = a..'z';", &CHARPTR, 97, 122, 1, {}},
        {"type t = 1..5;", &INTPTR, 1, 5, 2, {}},
        {"type t = -5..-1;", &INTPTR, -5, -1, 2, {}},
        {"const one = 1; type t = one..5;", &INTPTR, 1, 5, 2, {}},
        {"type t = false..true;", &BOOLPTR, 0, 1, 1, {}},
        {"type t = 5..1;", &INTPTR, 5, 1, 2, {102}},
        {"type t = 1..'z';", &INTPTR, 1, 122, 2, {107}},
        // 97 > 5 as well
        {"type t = 'a'..5;", &CHARPTR, 97, 5, 2, {107, 102}},
        {"type t = 'ab'..'z';", nullptr, 0, 122, 2, {148, 107}},
        {"const s = 'ab'; type t = s..'z';", nullptr, 0, 122, 2, {148, 107}},
        {"type t = 0;", &INTPTR, 0, 0, 2, {5, 50, 107}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DeclarationFixture d(c.text);
        STRUCTPTR t = type_named();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->FORM, SUBRANGE);
        EXPECT_EQ(t->STYPE, c.base == nullptr ? nullptr : *c.base);
        EXPECT_EQ(t->MIN.IVAL, c.min);
        EXPECT_EQ(t->MAX.IVAL, c.max);
        EXPECT_EQ(t->SIZE, c.size);
        EXPECT_EQ(d.errors(), c.errors);
    }
}

TEST(Subranges, OfAnEnumeration) {
    DeclarationFixture d("type c = (r, g, b); t = g..b;");
    STRUCTPTR t = type_named();
    // The base is the enumeration itself. With r as 0, the bounds g and b are 1 and 2, and the
    // size is the enumeration's single byte, as g is a constant's name.
    EXPECT_EQ(t->STYPE, type_named("c"));
    EXPECT_EQ(t->MIN.IVAL, 1);
    EXPECT_EQ(t->MAX.IVAL, 2);
    EXPECT_EQ(t->SIZE, 1);
    EXPECT_EQ(d.errors(), errs{});
}

// ------------------------------------------------------------ names and missing types

TEST(TypeNames, ANameDenotesItsTypeAndAMissingTypeIsNone) {
    const std::pair<const char*, errs> cases[] = {
        {"type t = nothing;", {104}},
        {"type t = ;", {10}},
        {"type t = packed integer;", {10}},
        {"type t = integer integer;", {6}},
    };
    for (const auto& [text, errors] : cases) {
        SCOPED_TRACE(text);
        DeclarationFixture d(text);
        // True for the last case only: there t has its type before the stray second name is met.
        // In "packed integer" the word after the equals sign differs, and no type results.
        bool integer_named = std::string(text).find("= integer") != std::string::npos;
        EXPECT_EQ(type_named(), integer_named ? INTPTR : nullptr);
        EXPECT_EQ(d.errors(), errors);
    }
    DeclarationFixture d("type t = nothing; var v: t; w: char;");
    // A variable whose type is unknown still takes one byte: v stands at 7, so w follows at 8.
    // Later variables thus keep addresses of their own.
    EXPECT_EQ(in_tree(DISPLAY[1], "v")->VADDR, 7);
    EXPECT_EQ(in_tree(DISPLAY[1], "w")->VADDR, 8);
    EXPECT_EQ(d.errors(), errs{104});
}

// ------------------------------------------------------------ nesting depth

std::string repeated(const std::string& line, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += line;
    return text;
}

TEST(Nesting, DeepTypesAreRefusedNotOverflowed) {
    const int deep = MAXDEPTH + 100;
    const std::string sources[] = {
        "var x:\n" + repeated("array [1..1] of\n", deep) + "integer;\nbegin end.\n",
        "var x:\n" + repeated("record a:\n", deep) + "char\n" + repeated("end\n", deep) +
            ";\nbegin end.\n",
        "type t = record\n" + repeated("case boolean of true: (\n", deep) + "x: char\n" +
            repeated(")\n", deep) + "end;\nbegin end.\n",
    };
    for (const auto& source : sources) {
        auto r = compile_source(source);
        EXPECT_FALSE(r.ok);
        errs errors = error_numbers(r.err);
        EXPECT_NE(std::find(errors.begin(), errors.end(), NESTINGERROR), errors.end());
    }
}

// The fixture parses on the test's own stack, not the compiler's, so it
// stays moderate.
TEST(Nesting, ModerateNestingCompiles) {
    DeclarationFixture d("type t =\n" + repeated("array [1..1] of\n", 500) + "integer;");
    EXPECT_EQ(type_named()->SIZE, 2);
    EXPECT_EQ(d.errors(), errs{});
    EXPECT_EQ(DEPTH, 0);
}

}  // namespace
