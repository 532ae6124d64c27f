// Source lines, the paged listing, the error report and error recovery.
#include "compiler/listing.h"

#include <charconv>
#include <string>
#include <string_view>

#include "compiler/driver.h"
#include "compiler/objectfile.h"
#include "compiler/scanner.h"
#include "context/toolcontext.h"

namespace quorix::compiler {

namespace {

// Reads the source a line at a time, echoes it into the paged listing, and collects the errors
// found on each line until ENDLINE reports them to the listing and the error file. ERROR only
// records: it fills ERRLIST and raises ERRINX, the count of entries waiting, and ENDLINE prints
// them from LINE and empties the list. ENDLINE must therefore run before BEGINLINE replaces the
// line, or the marks would stand under the wrong text. INTEST, TEST1, TEST2 and SKIP let the
// parser resume after an error by reading on to a symbol it can use. FILLERRORMESSAGES has to run
// before the first report, since the texts are printed from CMPERROR and not from MESSAGES.
context::TextFile& sourcefile() { return context::TOOLCONTEXT().SOURCEFILE; }
context::TextFile& listfile() { return context::TOOLCONTEXT().LISTFILE; }
context::TextFile& errorfile() { return context::TOOLCONTEXT().ERRORFILE; }

// ------------------------------------------------------------ message table

struct message {
    int number;
    std::string_view text;
};

// Stored left-aligned and padded with blanks to ALPHALEN; 171 is special (below).
constexpr message MESSAGES[] = {
    {2, "Syntax: identifier expected"},
    {3, "Syntax: Program expected"},
    {4, "Syntax: \")\" expected"},
    {5, "Syntax: \":\" exepected"},
    {6, "Syntax: illegal symbol"},
    {7, "Syntax: actual parameter list"},
    {8, "Syntax: OF expected"},
    {9, "Syntax: \"(\" expected"},
    {10, "Syntax: type specfication expected"},
    {11, "Syntax: \"[\" expected"},
    {12, "Syntax: \"]\" expected"},
    {13, "Syntax: end expected"},
    {14, "Syntax: \";\" expected"},
    {15, "Syntax: integer expected"},
    {16, "Syntax: \"-\" expected"},
    {17, "Syntax: begin expected"},
    {18, "Syntax: error in declaration part"},
    {19, "Syntax: error in field list"},
    {20, "Syntax: \",\" expected"},
    {21, "Syntax: \"*\" expected"},
    {50, "Syntax: \"error in constant"},
    {51, "Syntax: \":=\" expected"},
    {52, "Syntax: then expected"},
    {53, "Syntax: until expected"},
    {54, "Syntax: do expected"},
    {55, "Syntax: to/downto expected"},
    {56, "Syntax: if expected"},
    {58, "Syntax: ill-formed expression"},
    {59, "Syntax: error in variable"},
    {101, "Identifier declared twice"},
    {102, "Low bound exceeds high-bound"},
    {103, "Identifier is not a type identifier"},
    {104, "Identifier not declared"},
    {105, "Sign not allowed"},
    {106, "Number expected"},
    {107, "Incompatible subrange types"},
    {110, "Tag type must be an ordinal type"},
    {111, "Incompatible with tag type"},
    {113, "Index type must be an ordinal type"},
    {115, "Base type must be scalar or subrange"},
    {116, "Error in type of procedure parameter"},
    {117, "Unsatisfied forward reference"},
    {118, "Forward reference type identifier"},
    {119, "Forward declared : repetition par. list"},
    {120, "Function result: scalar,subrange,pointer"},
    {122, "Forward declared: repetition result type"},
    {123, "Missing result type in function declar."},
    {125, "Error in type of standard function par."},
    {126, "Number of parameters disagrees with decl"},
    {129, "Incompatible operands"},
    {130, "Expression is not of SET type"},
    {131, "Test on equality allowed only"},
    {132, "Inclusion not allowed in set comparisons"},
    {134, "Illegal type of operands"},
    {135, "Boolean operands required"},
    {136, "Set element must be scalar or subrange"},
    {137, "Set element types not compatible"},
    {138, "Type must be array"},
    {139, "Index type is not compatible with decl."},
    {140, "Type must be record"},
    {141, "Type must be pointer"},
    {142, "Illegal parameter substitution"},
    {143, "Illegal type of loop control variable"},
    {144, "Illegal type of expression"},
    {145, "Type conflict"},
    {147, "Case label and case expression not comp."},
    {148, "Subrange bounds must be scalar"},
    {149, "Index type must not be an integer"},
    {150, "Assignment to standard function illegal"},
    {152, "No such field in this record"},
    {154, "Actual parameter must be a variable"},
    {155, "Control variable declared interm. level"},
    {156, "Value already as a label in CASE"},
    {157, "Too many cases in CASE statement"},
    {160, "Previous declaration was not forward"},
    {161, "Again forward declared"},
    {169, "SET element not in range 0 .. 63"},
    {170, "String constant must not exceed one line"},
    {171, "Integer constant exceeds range(32767)"},
    {172, "Too many nested scopes of identifiers"},
    {173, "Too many nested procedures/functions"},
    {174, "Index expression out of bounds"},
    {175, "Internal compiler error : standard funct"},
    {176, "Illegal character found"},
    {177, "Error in type"},
    {178, "Illegal reference to variable"},
    {179, "Internal error : wrong size variable"},
    {180, "Maximum number of files exceeded"},
    {181, "Nesting too deep"},
    {200, "Too many errors on this line"},
};

// Checked at compile time because FILLERRORMESSAGES uses the number as an index and copies the
// text without a bounds check. Duplicate numbers pass unnoticed: the later entry would overwrite
// the earlier one.
constexpr bool messages_fit() {
    for (const message& m : MESSAGES)
        if (m.number < 1 || m.number > MAXERMSG || m.text.size() > size_t(ALPHALEN)) return false;
    return true;
}
static_assert(messages_fit());
// Tests a copy of the literal, so a change to text 171 in the table must be repeated here. Its 37
// characters fill positions 0 to 36, which leaves one blank at 37 and the two codes 0 at 38 and
// 39.
static_assert(std::string_view("Integer constant exceeds range(32767)").size() == ALPHALEN - 3);

// Entries without a text, and numbers outside the table, show 40 codes 0.
constexpr std::array<uint8_t, ALPHALEN> NO_TEXT{};

const std::array<uint8_t, ALPHALEN>& message_text(int32_t number) {
    if (number < 1 || number > MAXERMSG) return NO_TEXT;
    return CMPERROR[static_cast<size_t>(number)];
}

// ------------------------------------------------------------ line report

int32_t mark_width(int32_t number) { return number < 10 ? 1 : number < 100 ? 2 : 3; }

// The carets and numbers under the line, as one string for both files.
std::string error_marks() {
    std::string marks;
    // POS counts columns from 1. freepos is the next column to be written, lastpos the column of
    // the latest caret.
    int32_t lastpos = 0, freepos = 1;
    for (int k = 1; k <= ERRINX; ++k) {
        int32_t currpos = ERRLIST[size_t(k)].POS;
        int32_t currnmr = ERRLIST[size_t(k)].NMR;
        // An error at the same column as the last caret, or before it, is joined on with a comma.
        // Errors 2 and 104 at column 5 and 6 at column 12 give four blanks, "^2,104", one blank
        // and "^6".
        if (currpos > lastpos) {
            // Adds no blanks when earlier numbers have already run past currpos; the caret then
            // stands further right than its column.
            for (; freepos < currpos; ++freepos) marks += ' ';
            marks += '^';
            lastpos = currpos;
        } else {
            marks += ',';
        }
        marks += right_aligned(currnmr, size_t(mark_width(currnmr)));
        // The extra 1 is the caret or comma before the number. After "^2" at column 5, freepos is
        // 7.
        freepos += mark_width(currnmr) + 1;
    }
    return marks;
}

// Prints one line per recorded error, so a number that occurs twice on a source line is explained
// twice. The texts are written at their full fixed length, padding included.
void write_message_lines() {
    for (int k = 1; k <= ERRINX; ++k) {
        int32_t nmr = ERRLIST[size_t(k)].NMR;
        const auto& text = message_text(nmr);
        ENDLINELIST();
        errorfile().write(std::string(11, ' ') + right_aligned(nmr, 3) + " = ");
        errorfile().write(text.data(), text.size());
        errorfile().writeln();
        listfile().write(std::string(13, ' ') + right_aligned(nmr, 3) + " = ");
        listfile().write(text.data(), text.size());
        listfile().writeln();
    }
}

// Reached before BEGINLINE changes LINE or LINELENGTH, so errors still waiting can be printed with
// their own line by the ENDLINE call that follows the catch in COMPILEQUORIX.
[[noreturn]] void premature_end() {
    errorfile().writeln();
    errorfile().writeln("Premature end of source file");
    ENDLINELIST();
    listfile().writeln();
    ENDLINELIST();
    listfile().writeln("Premature end of source file");
    write_failure_record();
    ERRFLAG = true;  // not counted in ERRTOT
    throw EOFEXCEPTION();
}

}  // namespace

// ------------------------------------------------------------ listing

std::string right_aligned(int32_t value, size_t width) {
    std::string digits = std::to_string(value);
    // The size test also protects the subtraction, which is unsigned and would wrap for a number
    // wider than the field. With width 4, 7 gets three blanks and 12345 stays whole.
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

namespace {

// The listing's "  12: " before each source line, built without a string
// since it comes once a line.
void write_line_number(context::TextFile& list, int32_t number) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    for (auto n = end - digits; n < 4; ++n) list.write(uint8_t(' '));
    list.write(std::string_view(digits, size_t(end - digits)));
    list.write(": ");
}

}  // namespace

// Call this once before each listing line, not after it: a due page header must come out ahead of
// the line, never in the middle of it.
void ENDLINELIST() {
    ++LISTLINES;
    if (LISTLINES <= MAXPAGE) return;
    auto& list = listfile();
    list.writeln();
    list.writeln("Quorix V1.4 Source listing     " + SOURCENAME + "               Page " +
                 right_aligned(LISTPAGES, 4));
    list.writeln();
    list.writeln();
    ++LISTPAGES;
    // The line about to be written counts as the third, so a page carries MAXPAGE - 2 lines below
    // its header.
    LISTLINES = 3;
}

void BEGINLINE() {
    auto& source = sourcefile();
    if (source.eof()) premature_end();
    ++LINECOUNT;
    ENDLINELIST();
    auto& list = listfile();
    write_line_number(list, LINECOUNT);
    bool longer = false;  // characters past the 120th are neither listed nor compiled
    LINELENGTH = static_cast<int>(source.readline_into(&LINE[1], MAXCHCNT, false, longer));
    LINECUT = longer;
    list.write(&LINE[1], size_t(LINELENGTH));
    list.writeln();
    CHCNT = 0;
    LINPOS = 0;
}

namespace {

void report_line_errors() {
    auto& err = errorfile();
    auto& list = listfile();
    err.writeln();
    ENDLINELIST();
    err.write(" ");
    write_line_number(err, LINECOUNT);
    err.write(&LINE[1], size_t(LINELENGTH));
    err.writeln();
    std::string marks = " **** " + error_marks();
    err.writeln(marks);
    list.writeln(marks);
    write_message_lines();
    ERRINX = 0;
}

// After the line's report, so that its marks stay right under the line.
void note_cut_line() {
    LINECUT = false;
    std::string note = "Source line " + std::to_string(LINECOUNT) + " cut after " +
                       std::to_string(MAXCHCNT) + " characters";
    ENDLINELIST();
    listfile().writeln(note);
    NOTEWRITER(note);
}

}  // namespace

void ENDLINE() {
    if (ERRINX > 0) report_line_errors();
    if (LINECUT) note_cut_line();
}

// ------------------------------------------------------------ errors

void ERROR(int32_t FERRNR) {
    ERRFLAG = true;
    ++ERRTOT;
    // Slots 1 to MAXERLINES - 1 keep their own numbers. Every further error on the line lands in
    // slot MAXERLINES, replacing only its position, while ERRTOT still counts each one.
    if (ERRINX >= MAXERLINES - 1) {
        ERRLIST[MAXERLINES].NMR = MAXERMSG;  // the line is full: one summary error
        ERRINX = MAXERLINES;
    } else {
        ++ERRINX;
        ERRLIST[size_t(ERRINX)].NMR = FERRNR;
    }
    ERRLIST[size_t(ERRINX)].POS = static_cast<uint8_t>(LINPOS & 0xFF);
}

void FILLERRORMESSAGES() {
    // Entries without a message must end up as codes 0, so the whole table is cleared before the
    // listed ones are filled with blanks and text.
    for (auto& entry : CMPERROR) entry.fill(0);
    for (const message& m : MESSAGES) {
        auto& entry = CMPERROR[size_t(m.number)];
        entry.fill(' ');
        for (size_t i = 0; i < m.text.size(); ++i) entry[i] = static_cast<uint8_t>(m.text[i]);
    }
    // 171 ends in one blank and two codes 0 instead of blank padding.
    auto& e171 = CMPERROR[171];
    e171[ALPHALEN - 2] = 0;
    e171[ALPHALEN - 1] = 0;
}

// ------------------------------------------------------------ recovery

void INTEST(SYMBOL SYM, int32_t ERRORNR) {
    if (SY == SYM)
        INSYMBOL();
    else
        ERROR(ERRORNR);
}

// On return SY is in FSYS and has not been consumed, whether or not an error was reported.
void TEST1(SETOFSYS FSYS, int32_t ERRORNR) {
    if (FSYS.contains(SY)) return;
    ERROR(ERRORNR);
    SKIP(FSYS);
}

// S2 adds places to stop, not symbols that are accepted: one that is only in S2 still counts as an
// error. The caller must look at SY afterwards; FACTOR passes FACBEGSYS here so that its loop can
// go on with the next factor.
void TEST2(SETOFSYS FSYS, int32_t ERRORNR, SETOFSYS S2) {
    if (FSYS.contains(SY)) return;
    ERROR(ERRORNR);
    SKIP(FSYS + S2);
}

// Reads nothing if SY is already in the set, so a caller that loops must move past that symbol
// itself.
void SKIP(SETOFSYS FSYS) {
    // No other stop: at the end of the source BEGINLINE ends the compilation.
    while (!FSYS.contains(SY)) INSYMBOL();
}

}  // namespace quorix::compiler
