// Source lines, listing pages, error marks and messages, and error recovery.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "compiler/driver.h"
#include "compiler/listing.h"
#include "compiler/scanner.h"
#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::compile_source;
using quorix::testing::CompileResult;
using quorix::testing::ends_with;
using quorix::testing::error_numbers;
using quorix::testing::SourceFixture;
using quorix::testing::text40;

// Drives the compiler's line reader, error recorder and symbol tests over short source texts and
// compares the listing, error and object files byte by byte. A SourceFixture supplies the source;
// the tests then look at global state such as LINE, LINPOS, ERRLIST and SY while reading goes on.
// BEGINLINE has to fetch a line before errors are recorded for it, and ENDLINE then writes their
// marks and messages. The texts in f.lst, f.err and f.obp are compared after f.finish().
const std::string HEADER1 = "\nQuorix V1.4 Source listing     test.pas               Page    1\n\n\n";
const std::string NO_TEXT(40, '\0');

// A message line: the indent (11 blanks in the error file, 13 in the listing),
// the number in 3 columns, " = " and the 40 stored characters.
std::string err_line(const std::string& number3, const std::string& stored) {
    return std::string(11, ' ') + number3 + " = " + stored + "\n";
}
std::string lst_line(const std::string& number3, const std::string& stored) {
    return std::string(13, ' ') + number3 + " = " + stored + "\n";
}

// Copies the whole entry, zero bytes included, so a comparison also covers what follows the
// visible text.
std::string entry(int number) {
    const auto& e = CMPERROR[size_t(number)];
    return std::string(e.begin(), e.end());
}

// LINPOS must be set before ERROR, which takes the column from it and has no parameter for it.
void record_errors(const std::vector<std::pair<int32_t, int32_t>>& errors) {  // (column, number)
    for (const auto& [column, number] : errors) {
        LINPOS = column;
        ERROR(number);
    }
}

// ------------------------------------------------------------ message table

TEST(MessageTable, SampleTextsByteExact) {
    FILLERRORMESSAGES();
    const std::pair<int, std::string> cases[] = {
        {2, "Syntax: identifier expected"},
        {4, "Syntax: \")\" expected"},
        {5, "Syntax: \":\" exepected"},
        {10, "Syntax: type specfication expected"},
        {50, "Syntax: \"error in constant"},
        {51, "Syntax: \":=\" expected"},
        {104, "Identifier not declared"},
        {119, "Forward declared : repetition par. list"},
        {132, "Inclusion not allowed in set comparisons"},  // fills all 40
        {175, "Internal compiler error : standard funct"},
        {180, "Maximum number of files exceeded"},
        {181, "Nesting too deep"},
        {200, "Too many errors on this line"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(entry(number), text40(text)) << number;
    EXPECT_EQ(entry(171), std::string("Integer constant exceeds range(32767) \0\0", 40));
}

TEST(MessageTable, EntriesWithoutTextAreFortyZeros) {
    FILLERRORMESSAGES();
    const std::set<int> with_text = {
        2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
        20,  21,  50,  51,  52,  53,  54,  55,  56,  58,  59,  101, 102, 103, 104, 105, 106, 107,
        110, 111, 113, 115, 116, 117, 118, 119, 120, 122, 123, 125, 126, 129, 130, 131, 132, 134,
        135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 147, 148, 149, 150, 152, 154, 155,
        156, 157, 160, 161, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 200};
    for (int n = 1; n <= MAXERMSG; ++n) {
        if (with_text.count(n))
            EXPECT_NE(entry(n)[0], '\0') << n;
        else
            EXPECT_EQ(entry(n), NO_TEXT) << n;
    }
}

// ------------------------------------------------------------ reading lines

TEST(SourceLines, LinesAreCutListedAndCounted) {
    const std::string long_line = std::string(120, 'a') + "bcdefghijk";  // 130 characters
    // The four lines end in CR LF, LF, LF and nothing, so the CR must not show up in a length or
    // in the listing.
    SourceFixture f(long_line + "\r\n\n\tx\xE9\nlast", "test.pas");
    BEGINLINE();
    EXPECT_EQ(LINELENGTH, 120);
    // LINE is used from index 1, so columns 1 to 120 are the range from begin() + 1 up to, but not
    // including, begin() + 121.
    EXPECT_EQ(std::string(LINE.begin() + 1, LINE.begin() + 121), std::string(120, 'a'));
    EXPECT_EQ(LINECOUNT, 1);
    EXPECT_EQ(CHCNT, 0);
    EXPECT_EQ(LINPOS, 0);
    BEGINLINE();  // the empty line: the tail of line 1 has vanished
    EXPECT_EQ(LINELENGTH, 0);
    BEGINLINE();
    EXPECT_EQ(LINELENGTH, 3);
    EXPECT_EQ(LINE[1], '\t');
    // This holds for unsigned elements only: as a signed 8-bit value the byte would compare as
    // -23, not 233.
    EXPECT_EQ(LINE[3], 0xE9);
    BEGINLINE();  // the last line has no line end
    EXPECT_EQ(LINELENGTH, 4);
    EXPECT_EQ(LINECOUNT, 4);
    f.finish();
    EXPECT_EQ(f.lst, HEADER1 + "   1: " + std::string(120, 'a') + "\n   2: \n   3: \tx\xE9\n   4: last\n");
    EXPECT_EQ(f.err, "");
}

// The notes the compiler hands to the front-end, collected while it lives.
class CollectedNotes {
public:
    CollectedNotes() : saved_(NOTEWRITER) {
        NOTEWRITER = [this](const std::string& note) { notes.push_back(note); };
    }
    ~CollectedNotes() { NOTEWRITER = saved_; }
    CollectedNotes(const CollectedNotes&) = delete;
    CollectedNotes& operator=(const CollectedNotes&) = delete;
    std::vector<std::string> notes;

private:
    std::function<void(const std::string&)> saved_;
};

TEST(SourceLines, ACutLineIsToldAfterItsReport) {
    const std::string start = "  i := 1;";  // 9 characters
    struct Case {
        std::string line;
        bool cut;
    };
    const Case cases[] = {
        {start + std::string(111, ' '), false},                    // 120: all of it read
        {start + std::string(112, ' '), true},                     // 121: a blank lost
        {start + std::string(112, ' ') + "i := i + 100;", true},  // 134: a statement lost
    };
    const std::string note = "Source line 4 cut after 120 characters";
    for (const Case& c : cases) {
        CollectedNotes told;
        CompileResult r =
            compile_source("program cut;\nvar i: integer;\nbegin\n" + c.line + "\n  writeln(i)\nend.\n");
        EXPECT_TRUE(r.ok) << c.line.size();
        EXPECT_EQ(r.lst, HEADER1 + "   1: program cut;\n   2: var i: integer;\n   3: begin\n   4: " +
                             c.line.substr(0, 120) + "\n" + (c.cut ? note + "\n" : "") +
                             "   5:   writeln(i)\n   6: end.\n\n Quorix Compilation successful\n")
            << c.line.size();
        EXPECT_EQ(r.err, "Compilation of test.pas\nNo compilation errors test.pas\n");
        EXPECT_EQ(told.notes, c.cut ? std::vector<std::string>{note} : std::vector<std::string>{});
    }
    // With errors on the cut line its marks and messages come first.
    CollectedNotes told;
    CompileResult r = compile_source("begin\n  @" + std::string(130, ' ') + "\nend.\n");
    const std::string note2 = "Source line 2 cut after 120 characters\n";
    size_t at = r.lst.find(note2);
    ASSERT_NE(at, std::string::npos) << r.lst;
    EXPECT_GT(at, r.lst.find(lst_line("176", text40("Illegal character found"))));
    EXPECT_EQ(r.lst.find("   3: end.\n"), at + note2.size());
    EXPECT_EQ(r.err.find("cut after"), std::string::npos);
    EXPECT_EQ(told.notes, std::vector<std::string>{"Source line 2 cut after 120 characters"});
}

TEST(SourceLines, PageTwoStartsAtLine55) {
    std::string source;
    for (int i = 1; i <= 60; ++i) source += "x\n";
    SourceFixture f(source, "test.pas");
    for (int i = 1; i <= 60; ++i) BEGINLINE();
    f.finish();
    std::string expected = HEADER1;
    // The line number is right-aligned in four columns: three blanks before 9, two before 10.
    auto numbered = [](int i) { return (i < 10 ? "   " : "  ") + std::to_string(i) + ": x\n"; };
    for (int i = 1; i <= 54; ++i) expected += numbered(i);
    expected += "\nQuorix V1.4 Source listing     test.pas               Page    2\n\n\n";
    for (int i = 55; i <= 60; ++i) expected += numbered(i);
    EXPECT_EQ(f.lst, expected);
}

TEST(SourceLines, PrematureEndWritesAllThreeFilesAndRaises) {
    SourceFixture f("begin\n", "test.pas");
    BEGINLINE();
    EXPECT_THROW(BEGINLINE(), EOFEXCEPTION);
    // The premature end sets ERRFLAG but is not counted in ERRTOT, so a zero count alone does not
    // mean a good compilation.
    EXPECT_TRUE(ERRFLAG);
    EXPECT_EQ(ERRTOT, 0);
    f.finish();
    EXPECT_EQ(f.err, "\nPremature end of source file\n");
    EXPECT_EQ(f.lst, HEADER1 + "   1: begin\n\nPremature end of source file\n");
    // The object file holds a single code record whose count 1 and checksum 0 do not add up to
    // 255, so the loader rejects it.
    EXPECT_EQ(f.obp, "P1010000\n");
}

// ------------------------------------------------------------ error report

TEST(ErrorReport, MarkLines) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> errors;
        std::string marks;
    };
    std::string nine_sixes;
    for (int i = 0; i < 9; ++i) nine_sixes += "^6";
    // A mark for column c goes after c - 1 characters if the marks so far leave room. In the first
    // case "    ^104,6" fills 10 columns, so one blank puts the next mark at column 12. In the
    // second, " ^104" already reaches column 5, so the mark for column 4 follows without a blank.
    const Case cases[] = {
        {"two at one column, one later", {{5, 104}, {5, 6}, {12, 59}}, "    ^104,6 ^59"},
        {"column inside the previous digits", {{2, 104}, {4, 6}}, " ^104^6"},
        {"widths 1, 2 and 3", {{1, 6}, {4, 59}, {9, 145}}, "^6 ^59  ^145"},
        {"eleven errors", {{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}, {8, 6}, {9, 6},
                           {10, 6}, {11, 6}},
         nine_sixes + "^200"},
    };
    for (const Case& c : cases) {
        SourceFixture f("abcdefghijklmn\n", "test.pas");
        BEGINLINE();
        record_errors(c.errors);
        ENDLINE();
        // ENDLINE empties the list once it is written, so the errors of one line are not shown
        // again under the next.
        EXPECT_EQ(ERRINX, 0) << c.what;
        f.finish();
        std::string err = f.err;
        std::string expected_head = "\n    1: abcdefghijklmn\n **** " + c.marks + "\n";
        // Just the source line and the marks are compared; the message lines that follow depend on
        // the case's numbers.
        EXPECT_EQ(err.substr(0, expected_head.size()), expected_head) << c.what;
        std::string lst_head = HEADER1 + "   1: abcdefghijklmn\n **** " + c.marks + "\n";
        EXPECT_EQ(f.lst.substr(0, lst_head.size()), lst_head) << c.what;
    }
}

TEST(ErrorReport, MessageLinesInBothFiles) {
    SourceFixture f("abcdefghijklmn\n", "test.pas");
    BEGINLINE();
    record_errors({{5, 104}, {5, 6}, {12, 59}});
    ENDLINE();
    f.finish();
    // The two errors at column 5 share one mark but get a message line each, in the order they
    // were recorded.
    EXPECT_EQ(f.err, "\n    1: abcdefghijklmn\n ****     ^104,6 ^59\n" +
                         err_line("104", text40("Identifier not declared")) +
                         err_line("  6", text40("Syntax: illegal symbol")) +
                         err_line(" 59", text40("Syntax: error in variable")));
    EXPECT_EQ(f.lst, HEADER1 + "   1: abcdefghijklmn\n ****     ^104,6 ^59\n" +
                         lst_line("104", text40("Identifier not declared")) +
                         lst_line("  6", text40("Syntax: illegal symbol")) +
                         lst_line(" 59", text40("Syntax: error in variable")));
}

TEST(ErrorReport, ElevenErrorsShowNineAndOne200) {
    SourceFixture f("abcdefghijklmn\n", "test.pas");
    BEGINLINE();
    for (int32_t col = 1; col <= 11; ++col) record_errors({{col, 104}});
    EXPECT_EQ(ERRTOT, 11);
    EXPECT_EQ(ERRINX, 10);
    EXPECT_EQ(ERRLIST[10].NMR, 200);
    EXPECT_EQ(ERRLIST[10].POS, 11);
    ENDLINE();
    f.finish();
    std::string marks;
    for (int i = 0; i < 9; ++i) marks += "^104";
    marks += "^200";
    std::string expected = "\n    1: abcdefghijklmn\n **** " + marks + "\n";
    std::string expected_lst = HEADER1 + "   1: abcdefghijklmn\n **** " + marks + "\n";
    for (int i = 0; i < 9; ++i) {
        expected += err_line("104", text40("Identifier not declared"));
        expected_lst += lst_line("104", text40("Identifier not declared"));
    }
    expected += err_line("200", text40("Too many errors on this line"));
    expected_lst += lst_line("200", text40("Too many errors on this line"));
    EXPECT_EQ(f.err, expected);
    EXPECT_EQ(f.lst, expected_lst);
}

// Nothing but printable characters and line ends, as grep and an editor
// take a text file.
bool text_only(const std::string& file) {
    for (char c : file)
        if (c != '\n' && (static_cast<unsigned char>(c) < 32 || c == 127)) return false;
    return true;
}

TEST(ErrorReport, ALineOfTwelveErrorsLeavesTextFiles) {
    // Eleven illegal characters: nine numbered errors and one 200.
    CompileResult r = compile_source("program many;\nbegin @ @ @ @ @ @ @ @ @ @ @ end.\n");
    EXPECT_FALSE(r.ok);
    std::vector<int> numbers = error_numbers(r.err);
    ASSERT_EQ(numbers.size(), 10u);
    EXPECT_EQ(numbers.back(), 200);
    EXPECT_NE(r.err.find(err_line("200", text40("Too many errors on this line"))), std::string::npos);
    EXPECT_NE(r.lst.find(lst_line("200", text40("Too many errors on this line"))), std::string::npos);
    EXPECT_TRUE(text_only(r.err)) << r.err;
    EXPECT_TRUE(text_only(r.lst)) << r.lst;
}

TEST(ErrorReport, NumbersOutsideTheTableShowNoText) {
    SourceFixture f("abcdefghijklmn\n", "test.pas");
    BEGINLINE();
    // Numbers 1 and 23 are table entries without text, while 0 and 201 lie outside it; all four
    // must look alike. After "  ^0" the marks have used up columns 5, 8 and 9 in turn, so no
    // blanks separate them.
    record_errors({{3, 0}, {5, 201}, {8, 1}, {9, 23}});
    ENDLINE();
    f.finish();
    EXPECT_EQ(f.err, "\n    1: abcdefghijklmn\n ****   ^0^201^1^23\n" + err_line("  0", NO_TEXT) +
                         err_line("201", NO_TEXT) + err_line("  1", NO_TEXT) + err_line(" 23", NO_TEXT));
}

TEST(ErrorReport, LineWithoutErrorsWritesNothing) {
    SourceFixture f("abc\n", "test.pas");
    BEGINLINE();
    ENDLINE();
    f.finish();
    EXPECT_EQ(f.err, "");
    EXPECT_EQ(f.lst, HEADER1 + "   1: abc\n");
}

TEST(ErrorReport, ColumnKeepsItsLow8Bits) {
    SourceFixture f("abc\n", "test.pas");
    BEGINLINE();
    record_errors({{260, 6}});
    // 260 - 256 = 4: the stored position is one byte wide, and the first error goes to index 1.
    EXPECT_EQ(ERRLIST[1].POS, 4);
    EXPECT_TRUE(ERRFLAG);
}

// ------------------------------------------------------------ recovery
// Only words, ";" and "." are scanned here.

TEST(Recovery, IntestReadsOnOnlyOnAMatch) {
    SourceFixture f("alpha ; beta\n", "test.pas");
    BEGINLINE();
    INSYMBOL();
    // "alpha" is the current symbol, so asking for a semicolon records error 14 and leaves SY
    // alone. The next INTEST can therefore still match the identifier and read on.
    INTEST(SEMICOLON, 14);
    EXPECT_EQ(SY, IDENT);  // no skip after the error
    EXPECT_EQ(ERRINX, 1);
    EXPECT_EQ(ERRLIST[1].NMR, 14);
    EXPECT_EQ(ERRLIST[1].POS, 6);  // the character after "alpha"
    INTEST(IDENT, 2);
    EXPECT_EQ(SY, SEMICOLON);
    EXPECT_EQ(ERRTOT, 1);
}

TEST(Recovery, TestsSkipToTheirSetsAfterTheError) {
    SourceFixture f("alpha beta ; gamma . delta\n", "test.pas");
    BEGINLINE();
    INSYMBOL();
    TEST1(SETOFSYS{IDENT}, 6);  // already in the set: nothing
    EXPECT_EQ(ERRTOT, 0);
    // Records error 6, then passes over "alpha" and "beta" to reach the semicolon.
    TEST1(SETOFSYS{SEMICOLON}, 6);
    EXPECT_EQ(SY, SEMICOLON);
    EXPECT_EQ(ERRTOT, 1);
    // The semicolon is in neither set, so error 18 is recorded. Skipping stops at a symbol of
    // either set, here the period after "gamma".
    TEST2(SETOFSYS{BEGINSY}, 18, SETOFSYS{PERIOD});
    EXPECT_EQ(SY, PERIOD);
    EXPECT_EQ(ERRTOT, 2);
    EXPECT_EQ(ERRLIST[2].NMR, 18);
    SKIP(SETOFSYS{PERIOD, IDENT});
    EXPECT_EQ(SY, PERIOD);  // a symbol already in the set stays
}

TEST(Recovery, SkipRunsIntoThePrematureEnd) {
    SourceFixture f("alpha beta\n", "test.pas");
    BEGINLINE();
    INSYMBOL();
    // No period follows, so skipping asks for another line and the exception leaves through SKIP;
    // without it the search would have no end.
    EXPECT_THROW(SKIP(SETOFSYS{PERIOD}), EOFEXCEPTION);
    f.finish();
    EXPECT_EQ(f.obp, "P1010000\n");
}

}  // namespace
