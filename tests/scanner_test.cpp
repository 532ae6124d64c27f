// The scanner: symbols, values and errors of small sources, written down by
// hand as "SYMBOL [OPERATOR] [value]" with "!NMR@COLUMN" after the symbol
// whose scan recorded the error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/driver.h"
#include "compiler/listing.h"
#include "compiler/scanner.h"
#include "compiler/state.h"
#include "tests/testsupport.h"

namespace quorix::compiler {
namespace {

using testing::SourceFixture;
using rows = std::vector<std::pair<std::string, std::vector<std::string>>>;

// Indexed by SY itself, so the names must stand in the order of the symbol enumeration. A missing
// name at the end would leave a null pointer, and building a std::string from that is undefined.
const char* const SYMBOL_NAMES[SYMBOLCOUNT] = {
    "IDENT",   "INTCONST", "REALCONST", "STRINGCONST", "NOTSY",    "MULOP",     "ADDOP",
    "RELOP",   "LPARENT",  "RPARENT",   "LBRACK",      "RBRACK",   "COMMA",     "SEMICOLON",
    "PERIOD",  "ARROW",    "COLON",     "BECOMES",     "CONSTSY",  "TYPESY",    "VARSY",
    "FUNCSY",  "PROGSY",   "PROCSY",    "SETSY",       "PACKEDSY", "ARRAYSY",   "RECORDSY",
    "EXTERNSY", "FORWARDSY", "BEGINSY", "IFSY",        "CASESY",   "REPEATSY",  "WHILESY",
    "FORSY",   "ENDSY",    "ELSESY",    "UNTILSY",     "OFSY",     "DOSY",      "TOSY",
    "DOWNTOSY", "THENSY",  "OTHERSY"};
// Indexed by OP in the same way. NOOP closes the list, but current_symbol leaves it out of its
// text, so a symbol without an operator shows as its bare name.
const char* const OPERATOR_NAMES[] = {"MUL",  "ANDOP", "IDIV", "IMOD", "PLUS",
                                      "MINUS", "OROP", "LTOP", "LEOP", "GEOP",
                                      "GTOP", "NEOP",  "EQOP", "INOP", "NOOP"};

// ID has a fixed size and is filled up with blanks. For a name of blanks only, find_last_not_of
// gives npos, and npos + 1 wraps to 0, so the result is the empty string.
std::string trimmed(const ALPHA& a) {
    std::string s(a.begin(), a.end());
    return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The chunk list as text, chunks parted by "|".
std::string chunk_text(CONSTPTR chunk) {
    std::string s;
    for (; chunk != nullptr; chunk = chunk->SPTR) {
        // A chunk of another kind ends the walk with a marker in the text, so the row comparison
        // fails visibly instead of reading SVAL from a constant that holds no string.
        if (chunk->CKIND != STRG) return s + "<no string chunk>";
        // Only the first SLGTH characters belong to the string. The last chunk may be partly
        // filled, as with the single "i" of 'abcdefghi'.
        s.append(chunk->SVAL.begin(), chunk->SVAL.begin() + chunk->SLGTH);
        if (chunk->SPTR != nullptr) s += '|';
    }
    return s;
}

// Builds the text from the scanner's globals SY, OP, ID, LGTH and VAL. It must run before the next
// INSYMBOL, which overwrites them.
std::string current_symbol() {
    std::string s = SYMBOL_NAMES[SY];
    if (OP != NOOP) s += std::string(" ") + OPERATOR_NAMES[OP];
    if (SY == IDENT) s += " " + trimmed(ID);
    if (SY == INTCONST) s += " " + std::to_string(VAL.IVAL);
    if (SY == STRINGCONST) {
        s += " " + std::to_string(LGTH) + " ";
        // A null VALP means that the value is held in IVAL: 'a' shows as "1 #97" and the empty
        // string as "0 #0". Longer strings hang on VALP as a chunk list.
        s += VAL.VALP == nullptr ? "#" + std::to_string(VAL.IVAL) : chunk_text(VAL.VALP);
    }
    return s;
}

struct scanned {
    std::vector<std::string> symbols;
    std::string err;
};

// Every symbol of SOURCE up to the premature end.  An error whose line was
// already reported during the same call shows as "!earlier line".
scanned scan(const std::string& source) {
    scanned r;
    SourceFixture fixture(source);
    BEGINLINE();
    try {
        // The loop has no exit of its own: INSYMBOL throws EOFEXCEPTION when the source runs out.
        // The throw comes before push_back, so a symbol cut off by the end leaves no row.
        for (;;) {
            // ERRTOT counts on over the whole source while ERRINX indexes the list of the current
            // line, so the two together tell which entries this one call added.
            int32_t before = ERRTOT;
            INSYMBOL();
            r.symbols.push_back(current_symbol());
            int32_t recorded = ERRTOT - before;
            // With ERRINX 2 and one new error, first is 2 and only the newest entry is shown. If
            // the line was already reported and the list emptied, ERRINX 0 and one new error give
            // first 0, and the index below 1 marks the error as lost from the list. Without new
            // errors first lies beyond ERRINX and the loop does not run.
            int first = ERRINX - recorded + 1;
            for (int k = first; k <= ERRINX; ++k) {
                if (k < 1) {
                    r.symbols.push_back("!earlier line");
                    continue;
                }
                const ERRENTRY& e = ERRLIST[size_t(k)];
                r.symbols.push_back("!" + std::to_string(e.NMR) + "@" + std::to_string(e.POS));
            }
        }
    } catch (const EOFEXCEPTION&) {
        // every source here ends this way, after its last symbol
    }
    fixture.finish();
    r.err = fixture.err;
    return r;
}

// The line end is added here, so the table sources leave out their last "\n". SCOPED_TRACE names
// the source in a failure, because the rows share one EXPECT_EQ.
void expect_rows(const rows& table) {
    for (const auto& [source, expected] : table) {
        SCOPED_TRACE(source);
        EXPECT_EQ(scan(source + "\n").symbols, expected);
    }
}

// The comparison uses eight characters at most. "procedures" is cut to "procedur" and still
// matches, and "functions" is cut to the complete word "function". "programs" has exactly eight
// characters, loses nothing and so differs from "program".
TEST(Scanner, ReservedWordsInAnyCaseAndCutToEightCharacters) {
    expect_rows({
        {"BEGIN Begin begin", {"BEGINSY", "BEGINSY", "BEGINSY"}},
        {"Procedure procedures PROCEDUR", {"PROCSY", "PROCSY", "PROCSY"}},
        {"Otherwise OTHERWISE else", {"ELSESY", "ELSESY", "ELSESY"}},
        {"functions programs beginx ends", {"FUNCSY", "IDENT programs", "IDENT beginx", "IDENT ends"}},
        {"if do of in or to end for var div mod set and not then else type case\n"
         "begin until while array const repeat record packed extern downto forward\n"
         "program function procedure otherwise",
         {"IFSY",       "DOSY",      "OFSY",        "RELOP INOP", "ADDOP OROP", "TOSY",
          "ENDSY",      "FORSY",     "VARSY",       "MULOP IDIV", "MULOP IMOD", "SETSY",
          "MULOP ANDOP", "NOTSY",    "THENSY",      "ELSESY",     "TYPESY",     "CASESY",
          "BEGINSY",    "UNTILSY",   "WHILESY",     "ARRAYSY",    "CONSTSY",    "REPEATSY",
          "RECORDSY",   "PACKEDSY",  "EXTERNSY",    "DOWNTOSY",   "FORWARDSY",  "PROGSY",
          "FUNCSY",     "PROCSY",    "ELSESY"}},
    });
}

// Letters are folded to lower case and the name is cut to eight characters, so counter12 and
// counter1 become the same identifier. An underscore or a byte above 127 ends the name and is then
// scanned as an illegal character, after which "var" is read as a reserved word.
TEST(Scanner, Identifiers) {
    expect_rows({
        {"counter1 counter12 abc ABC",
         {"IDENT counter1", "IDENT counter1", "IDENT abc", "IDENT abc"}},
        {"AZaz09 x", {"IDENT azaz09", "IDENT x"}},
        {"my_var", {"IDENT my", "OTHERSY", "!176@4", "VARSY"}},
        {"caf\xe9", {"IDENT caf", "OTHERSY", "!176@5"}},
        {"ab\ncd", {"IDENT ab", "IDENT cd"}},
        // the line keeps 120 characters, so the scanner sees its end after "xy"
        {std::string(118, ' ') + "xyzw\nq", {"IDENT xy", "IDENT q"}},
    });
}

// KK counts the characters kept, not those read: counter12 has nine in the source but gives 8.
TEST(Scanner, KeepsTheCharacterCountOfAnIdentifier) {
    SourceFixture fixture("abc counter12\n");
    BEGINLINE();
    INSYMBOL();
    EXPECT_EQ(KK, 3);
    INSYMBOL();
    EXPECT_EQ(KK, 8);
}

// The limit is 32767. 32768 keeps its value but records error 171 one column past its last digit:
// it fills columns 7 to 11, hence @12. Leading zeros do not count towards the limit. A period ends
// the number, so 1.5 is three symbols, and in 1..10 the two periods stay together as COLON.
TEST(Scanner, DecimalConstants) {
    expect_rows({
        {"32767 32768 0032767", {"INTCONST 32767", "INTCONST 32768", "!171@12", "INTCONST 32767"}},
        {"0 00", {"INTCONST 0", "INTCONST 0"}},
        // past 32 bits the value sticks at the largest 32-bit integer, one error only
        {"123456789012345678901234567890", {"INTCONST 2147483647", "!171@31"}},
        {"4294967297", {"INTCONST 2147483647", "!171@11"}},
        {"1..10", {"INTCONST 1", "COLON", "INTCONST 10"}},
        {"1.5", {"INTCONST 1", "PERIOD", "INTCONST 5"}},
        {"2abc", {"INTCONST 2", "IDENT abc"}},
        {"-7", {"ADDOP MINUS", "INTCONST 7"}},
    });
}

// Hexadecimal digits are taken in either case up to the first other character: $09afAFgG is 9AFAF,
// or 634799, followed by the identifier gg. A lone $ gives 0 without an error. The decimal limit
// does not apply, and eight digits fill the signed 32-bit value, so $FFFFFFFF is -1.
TEST(Scanner, HexadecimalConstants) {
    expect_rows({
        {"$ff $FF $FFFF", {"INTCONST 255", "INTCONST 255", "INTCONST 65535"}},
        {"$ x", {"INTCONST 0", "IDENT x"}},
        {"$\nx", {"INTCONST 0", "IDENT x"}},
        {"$1g", {"INTCONST 1", "IDENT g"}},
        {"$09afAFgG", {"INTCONST 634799", "IDENT gg"}},
        // the low 32 bits, no error
        {"$123456789", {"INTCONST 591751049"}},
        {"$FFFFFFFF $80000000", {"INTCONST -1", "INTCONST -2147483648"}},
    });
}

// Either quote may open a string; the same quote doubled inside stands for one character, and the
// other quote is ordinary. One character is kept as its code, unsigned, so \xe9 gives 233. Longer
// strings are split into chunks of eight: sixteen characters make two full chunks with no empty
// third, and in 'abcdefg''h' the doubled quote fills only the eighth place.
TEST(Scanner, CharacterAndStringConstants) {
    expect_rows({
        {"'a'", {"STRINGCONST 1 #97"}},
        {"''''", {"STRINGCONST 1 #39"}},
        {"\"a'b\"", {"STRINGCONST 3 a'b"}},
        {"'x\"y'", {"STRINGCONST 3 x\"y"}},
        {"'it''s' \"say \"\"hi\"\"\"", {"STRINGCONST 4 it's", "STRINGCONST 8 say \"hi\""}},
        {"'abcdefgh'", {"STRINGCONST 8 abcdefgh"}},
        {"'abcdefghi'", {"STRINGCONST 9 abcdefgh|i"}},
        {"'abcdefghijklmnop'", {"STRINGCONST 16 abcdefgh|ijklmnop"}},
        {"'abcdefg''h'", {"STRINGCONST 9 abcdefg'|h"}},
        {"'a\tb'", {"STRINGCONST 3 a b"}},
        {"'\xe9'", {"STRINGCONST 1 #233"}},
        {"'ab'x", {"STRINGCONST 2 ab", "IDENT x"}},
    });
}

// The last two rows put a number or a long string first, so that VAL already holds 31 or a chunk
// list. The empty string must clear both the integer and the pointer, otherwise the old value
// would show in place of "#0".
TEST(Scanner, EmptyStringHasLengthZeroAndNoStaleValue) {
    expect_rows({
        {"''", {"STRINGCONST 0 #0"}},
        {"\"\"", {"STRINGCONST 0 #0"}},
        {"$1F ''", {"INTCONST 31", "STRINGCONST 0 #0"}},
        {"'abcdefghi' \"\"", {"STRINGCONST 9 abcdefgh|i", "STRINGCONST 0 #0"}},
    });
}

// A line end inside a string counts as one blank, so ab, line end, cd has length 5. Error 170 is
// printed with the line it belongs to before INSYMBOL returns, which is why scan can only show
// "!earlier line".
TEST(Scanner, StringOpenAtLineEndIsReportedOnTheLineItEnds) {
    const std::string message = std::string(11, ' ') + "170 = String constant must not exceed one line\n";
    {
        scanned r = scan("x 'ab\ncd' y\n");
        EXPECT_EQ(r.symbols, (std::vector<std::string>{"IDENT x", "STRINGCONST 5 ab cd",
                                                       "!earlier line", "IDENT y"}));
        // The caret stands under the b, the last character before the line end. The listing puts
        // seven characters in front of the source text.
        EXPECT_NE(r.err.find("\n    1: x 'ab\n ****      ^170\n" + message), std::string::npos)
            << r.err;
    }
    {
        // An empty line in between: one blank and one more error for it.
        scanned r = scan("'a\n\nb'\n");
        EXPECT_EQ(r.symbols, (std::vector<std::string>{"STRINGCONST 4 a  b", "!earlier line",
                                                       "!earlier line"}));
        EXPECT_NE(r.err.find("\n    1: 'a\n ****   ^170\n" + message + "\n    2: \n **** ^170\n" +
                             message),
                  std::string::npos)
            << r.err;
    }
}

// Comments do not nest, and each form is closed only by its own mark. In "(* { *) d }" the comment
// ends at "*)", so the last brace is an illegal character in column 11, reported at 12. The star
// of the opening mark cannot also close it, as "(*) x *) y" shows, and a blank between "(" and "*"
// makes two symbols.
TEST(Scanner, Comments) {
    expect_rows({
        {"(*) x *) y", {"IDENT y"}},
        {"(* a **) b", {"IDENT b"}},
        {"(**)c", {"IDENT c"}},
        {"{ (* } c", {"IDENT c"}},
        {"(* { *) d }", {"IDENT d", "OTHERSY", "!176@12"}},
        {"{ { } e }", {"IDENT e", "OTHERSY", "!176@10"}},
        {"(* one\ntwo *) z", {"IDENT z"}},
        {"a{}b", {"IDENT a", "IDENT b"}},
        {"{\xff @} x", {"IDENT x"}},
        {"( * (x)", {"LPARENT", "MULOP MUL", "LPARENT", "IDENT x", "RPARENT"}},
    });
}

// In the second source the star is the last character of its line. The blank delivered for the
// line end follows it, so the comment stays open.
TEST(Scanner, UnclosedCommentOrStringRunsToThePrematureEnd) {
    for (const std::string source : {"x { abc\n", "x (* abc *\n", "x 'abc\n"}) {
        SCOPED_TRACE(source);
        scanned r = scan(source);
        EXPECT_EQ(r.symbols, std::vector<std::string>{"IDENT x"});
        EXPECT_NE(r.err.find("Premature end of source file"), std::string::npos) << r.err;
    }
}

// Compound symbols need their characters side by side, and the longer symbol wins. Two periods are
// COLON, so three give COLON and then PERIOD. "=<" and "><" are not compounds and fall into two
// relational operators, and "/" gives the same operator as div.
TEST(Scanner, SpecialCharactersAndCompoundSymbols) {
    expect_rows({
        {"+ - * / ( ) = , . [ ] : ^ < > ;",
         {"ADDOP PLUS", "ADDOP MINUS", "MULOP MUL", "MULOP IDIV", "LPARENT", "RPARENT",
          "RELOP EQOP", "COMMA", "PERIOD", "LBRACK", "RBRACK", "COLON", "ARROW", "RELOP LTOP",
          "RELOP GTOP", "SEMICOLON"}},
        {":= : .. . ...", {"BECOMES", "COLON", "COLON", "PERIOD", "COLON", "PERIOD"}},
        {"a:=b : =", {"IDENT a", "BECOMES", "IDENT b", "COLON", "RELOP EQOP"}},
        {"=< <> <= >= ><",
         {"RELOP EQOP", "RELOP LTOP", "RELOP NEOP", "RELOP LEOP", "RELOP GEOP", "RELOP GTOP",
          "RELOP LTOP"}},
        {"x^.f", {"IDENT x", "ARROW", "PERIOD", "IDENT f"}},
    });
}

// The character is taken before the error is recorded, so the column is one past it: @ in column 1
// gives 2. A tab at the start of a line fills eight columns, which puts the @ after it in column 9
// and the error at 10; two tabs give 18.
TEST(Scanner, IllegalCharactersAreConsumedWithErrorAfterThem) {
    expect_rows({
        {"@ ! } _ &",
         {"OTHERSY", "!176@2", "OTHERSY", "!176@4", "OTHERSY", "!176@6", "OTHERSY", "!176@8",
          "OTHERSY", "!176@10"}},
        {"# ? ~ \\ % ` |",
         {"OTHERSY", "!176@2", "OTHERSY", "!176@4", "OTHERSY", "!176@6", "OTHERSY", "!176@8",
          "OTHERSY", "!176@10", "OTHERSY", "!176@12", "OTHERSY", "!176@14"}},
        {"\x01 \x7f \x80 \xe9 \xff",
         {"OTHERSY", "!176@2", "OTHERSY", "!176@4", "OTHERSY", "!176@6", "OTHERSY", "!176@8",
          "OTHERSY", "!176@10"}},
        {"@x", {"OTHERSY", "!176@2", "IDENT x"}},
        {" @", {"OTHERSY", "!176@3"}},
        {"\t@", {"OTHERSY", "!176@10"}},
        {"\t\t@", {"OTHERSY", "!176@18"}},
    });
}

TEST(Scanner, NextcharDeliversTabsAndLineEndsAsBlanks) {
    // CHCNT counts characters taken from the line and LINPOS counts columns. After the leading tab
    // they are 1 and 8, and from there both rise by one.
    struct step {
        uint8_t ch;
        int32_t ich;
        int chcnt;
        int32_t linpos, linecount;
    };
    const step steps[] = {
        {' ', 32, 1, 8, 1},  {'A', 65, 2, 9, 1}, {' ', 32, 3, 10, 1},  // tab, A, line end
        {' ', 32, 1, 1, 2},                                              // the empty line
        {'B', 66, 1, 1, 3},  {' ', 32, 2, 2, 3},
    };
    SourceFixture fixture("\tA\n\nB\n");
    BEGINLINE();
    for (const step& s : steps) {
        NEXTCHAR();
        EXPECT_EQ(CH, s.ch);
        EXPECT_EQ(ICH, s.ich);
        EXPECT_EQ(CHCNT, s.chcnt);
        EXPECT_EQ(LINPOS, s.linpos);
        EXPECT_EQ(LINECOUNT, s.linecount);
    }
    // The blank for the last line end has been delivered, so there is nothing left. The end shows
    // as an exception, not as a character value.
    EXPECT_THROW(NEXTCHAR(), EOFEXCEPTION);
}

// The chunks are declared from last to first because each holds the address of its successor. The
// sum runs from the chunk given to the end of the list: 8 + 8 + 3 is 19 from the first, and 3 from
// the third.
TEST(Scanner, StringsizeAddsTheChunkLengths) {
    CONSTANT third{STRG, 0, 3, nullptr, {}};
    CONSTANT second{STRG, 0, 8, &third, {}};
    CONSTANT first{STRG, 0, 8, &second, {}};
    EXPECT_EQ(STRINGSIZE(&first), 19);
    EXPECT_EQ(STRINGSIZE(&third), 3);
}

}  // namespace
}  // namespace quorix::compiler
