// The scanner: characters of the current line to symbols.
#include "compiler/scanner.h"

#include <cstdint>
#include <limits>

#include "compiler/listing.h"

namespace quorix::compiler {

namespace {

bool is_letter(uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(uint8_t c) { return c >= '0' && c <= '9'; }

// The digit value of a hexadecimal digit, or -1 for any other character.
int hex_value(uint8_t c) {
    if (is_digit(c)) return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

uint8_t lower_case(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

// identifier = letter { letter | digit }
void identifier() {
    KK = 0;
    ID.fill(' ');
    do {
        if (KK < 8) {
            ID[size_t(KK)] = lower_case(CH);
            ++KK;
        }
        NEXTCHAR();
    } while (is_letter(CH) || is_digit(CH));
    SY = IDENT;
    OP = NOOP;
    for (int i = FRW[size_t(KK - 1)]; i < FRW[size_t(KK)]; ++i) {
        if (RW[size_t(i)] == ID) {
            SY = RSY[size_t(i)];
            OP = ROP[size_t(i)];
        }
    }
}

// decimal-constant = digit { digit }
void decimal_constant() {
    // Past INT32_MAX the value sticks there: a constant of any length is
    // read whole, and the error below has failed the compilation anyway.
    constexpr int64_t ceiling = std::numeric_limits<int32_t>::max();
    int64_t k = 0;
    OP = NOOP;
    while (is_digit(CH)) {
        k = k * 10 + (CH - '0');
        if (k > ceiling) k = ceiling;
        NEXTCHAR();
    }
    if (k > MXINTIO) ERROR(171);
    VAL = VALU{};
    VAL.IVAL = static_cast<int32_t>(k);
    SY = INTCONST;
}

// hexadecimal-constant = "$" { hexdigit }
void hexadecimal_constant() {
    uint32_t k = 0;  // keeps the low 32 bits, wrapping on purpose
    OP = NOOP;
    int digit;
    do {
        NEXTCHAR();
        digit = hex_value(CH);
        if (digit >= 0) k = k * 16u + uint32_t(digit);
    } while (digit >= 0);
    VAL = VALU{};
    VAL.IVAL = static_cast<int32_t>(k);
    SY = INTCONST;
}

// Appends a chunk of the first LENGTH characters of CHSTRING (1-based).
CONSTPTR append_chunk(CONSTPTR last, const std::array<uint8_t, STRGLGTH + 1>& chstring,
                      int32_t length) {
    CONSTPTR chunk = NEWCONST();
    chunk->CKIND = STRG;
    chunk->SLGTH = static_cast<uint8_t>(length);
    chunk->SPTR = nullptr;
    for (int32_t i = 1; i <= length; ++i) chunk->SVAL[size_t(i - 1)] = chstring[size_t(i)];
    if (last == nullptr)
        VAL.VALP = chunk;
    else
        last->SPTR = chunk;
    return chunk;
}

// Settles LGTH and VAL once the closing quote has been read.
void finish_string(CONSTPTR last, const std::array<uint8_t, STRGLGTH + 1>& chstring) {
    --LGTH;  // the closing quote was stored last
    if (LGTH == 1 && last == nullptr) {
        VAL.IVAL = chstring[1];
    } else if (LGTH > 0) {
        append_chunk(last, chstring, LGTH);
        LGTH = STRINGSIZE(VAL.VALP);
    } else if (last != nullptr) {
        LGTH = STRINGSIZE(VAL.VALP);
    }
    // Otherwise the empty constant: LGTH 0, IVAL 0 and no chunk, so that a
    // reader can take "LGTH 0" for empty and never sees a stale value.
    SY = STRINGCONST;
    OP = NOOP;
}

// string-constant = quote { character | quote quote } quote, with ' or "
void string_constant() {
    const uint8_t quotechar = CH;
    std::array<uint8_t, STRGLGTH + 1> chstring{};  // 1-based
    CONSTPTR last = nullptr;
    VAL = VALU{};
    LGTH = 0;
    for (;;) {
        if (CHCNT > LINELENGTH) ERROR(170);  // the constant goes on with the next line
        NEXTCHAR();
        ++LGTH;
        if (LGTH == STRGLGTH + 1) {
            last = append_chunk(last, chstring, STRGLGTH);
            LGTH = 1;
        }
        chstring[size_t(LGTH)] = CH;
        if (CH != quotechar) continue;
        NEXTCHAR();
        if (CH != quotechar) break;  // a doubled quote keeps the one already stored
    }
    finish_string(last, chstring);
}

// ":" | ":="
void colon_or_becomes() {
    NEXTCHAR();
    SY = COLON;
    OP = NOOP;
    if (CH == '=') {
        SY = BECOMES;
        NEXTCHAR();
    }
}

// "." | ".." (the subrange symbol is the colon)
void period_or_colon() {
    NEXTCHAR();
    SY = PERIOD;
    OP = NOOP;
    if (CH == '.') {
        SY = COLON;
        NEXTCHAR();
    }
}

// "<" | "<=" | "<>"
void less_relation() {
    NEXTCHAR();
    SY = RELOP;
    OP = LTOP;
    if (CH == '=' || CH == '>') {
        OP = CH == '=' ? LEOP : NEOP;
        NEXTCHAR();
    }
}

// ">" | ">="
void greater_relation() {
    NEXTCHAR();
    SY = RELOP;
    OP = GTOP;
    if (CH == '=') {
        OP = GEOP;
        NEXTCHAR();
    }
}

// "(" | comment = "(*" { character } "*)"; true when a symbol was made
bool parenthesis_or_comment() {
    NEXTCHAR();
    if (CH != '*') {
        SY = LPARENT;
        OP = NOOP;
        return true;
    }
    NEXTCHAR();
    do {
        while (CH != '*') NEXTCHAR();
        NEXTCHAR();
    } while (CH != ')');
    NEXTCHAR();
    return false;
}

// comment = "{" { character } "}"
void brace_comment() {
    while (CH != '}') NEXTCHAR();
    NEXTCHAR();
}

// A character that starts no longer symbol; codes of 128 and above have no
// table entry and are illegal like every OTHERSY.
void special_character() {
    const bool in_table = size_t(CH) < SSY.size();
    SY = in_table ? SSY[CH] : OTHERSY;
    OP = in_table ? SOP[CH] : NOOP;
    NEXTCHAR();
    if (SY == OTHERSY) ERROR(176);
}

// One symbol from the current character on; false after a comment.
bool symbol() {
    if (is_letter(CH)) {
        identifier();
    } else if (is_digit(CH)) {
        decimal_constant();
    } else if (CH == '\'' || CH == '"') {
        string_constant();
    } else if (CH == ':') {
        colon_or_becomes();
    } else if (CH == '.') {
        period_or_colon();
    } else if (CH == '<') {
        less_relation();
    } else if (CH == '>') {
        greater_relation();
    } else if (CH == '(') {
        return parenthesis_or_comment();
    } else if (CH == '{') {
        brace_comment();
        return false;
    } else if (CH == '$') {
        hexadecimal_constant();
    } else {
        special_character();
    }
    return true;
}

}  // namespace

void NEXTCHAR() {
    if (CHCNT > LINELENGTH) {
        ENDLINE();
        BEGINLINE();
    }
    ++CHCNT;
    ++LINPOS;
    CH = CHCNT > LINELENGTH ? uint8_t(' ') : LINE[size_t(CHCNT)];  // the line end reads as a blank
    ICH = CH;
    if (ICH == ATAB) {
        CH = ' ';
        ICH = ' ';
        LINPOS += 7;  // a tab is 8 columns of the error marks
    }
}

void INSYMBOL() {
    do {
        while (CH == ' ') NEXTCHAR();
    } while (!symbol());
}

int32_t STRINGSIZE(CONSTPTR LVP) {
    int32_t n = 0;
    for (CONSTPTR chunk = LVP; chunk != nullptr; chunk = chunk->SPTR) n += chunk->SLGTH;
    return n;
}

namespace {

struct reserved_word {
    const char* word;
    SYMBOL sy;
    OPERATOR op;
};

// Grouped by length; FRW below marks where each length begins.
constexpr reserved_word RESERVED[33] = {
    {"if", IFSY, NOOP},          {"do", DOSY, NOOP},         {"of", OFSY, NOOP},
    {"in", RELOP, INOP},         {"or", ADDOP, OROP},        {"to", TOSY, NOOP},
    {"end", ENDSY, NOOP},        {"for", FORSY, NOOP},       {"var", VARSY, NOOP},
    {"div", MULOP, IDIV},        {"mod", MULOP, IMOD},       {"set", SETSY, NOOP},
    {"and", MULOP, ANDOP},       {"not", NOTSY, NOOP},       {"then", THENSY, NOOP},
    {"else", ELSESY, NOOP},      {"type", TYPESY, NOOP},     {"case", CASESY, NOOP},
    {"begin", BEGINSY, NOOP},    {"until", UNTILSY, NOOP},   {"while", WHILESY, NOOP},
    {"array", ARRAYSY, NOOP},    {"const", CONSTSY, NOOP},   {"repeat", REPEATSY, NOOP},
    {"record", RECORDSY, NOOP},  {"packed", PACKEDSY, NOOP}, {"extern", EXTERNSY, NOOP},
    {"downto", DOWNTOSY, NOOP},  {"forward", FORWARDSY, NOOP}, {"program", PROGSY, NOOP},
    {"function", FUNCSY, NOOP},  {"procedur", PROCSY, NOOP}, {"otherwis", ELSESY, NOOP},
};
constexpr int FIRST_OF_LENGTH[9] = {0, 0, 6, 14, 18, 23, 28, 30, 33};

struct special {
    uint8_t ch;
    SYMBOL sy;
    OPERATOR op;
};

constexpr special SPECIALS[] = {
    {'+', ADDOP, PLUS},  {'-', ADDOP, MINUS}, {'*', MULOP, MUL},    {'/', MULOP, IDIV},
    {'(', LPARENT, NOOP}, {')', RPARENT, NOOP}, {'=', RELOP, EQOP},  {',', COMMA, NOOP},
    {'.', PERIOD, NOOP},  {'[', LBRACK, NOOP},  {']', RBRACK, NOOP}, {':', COLON, NOOP},
    {'^', ARROW, NOOP},   {'<', RELOP, LTOP},   {'>', RELOP, GTOP},  {';', SEMICOLON, NOOP},
};

}  // namespace

void fill_scanner_tables() {
    for (size_t i = 0; i < RW.size(); ++i) {
        RW[i] = make_alpha(RESERVED[i].word);
        RSY[i] = RESERVED[i].sy;
        ROP[i] = RESERVED[i].op;
    }
    for (size_t i = 0; i < FRW.size(); ++i) FRW[i] = FIRST_OF_LENGTH[i];
    SSY.fill(OTHERSY);
    SOP.fill(NOOP);
    for (const special& s : SPECIALS) {
        SSY[s.ch] = s.sy;
        SOP[s.ch] = s.op;
    }
}

}  // namespace quorix::compiler
