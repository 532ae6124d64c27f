// The compiler's shared state: named constants, the records of the symbol
// table, the symbol sets and every module-level variable of the one-pass
// compiler.  Declared here once; INITIALIZE resets all of it, so a second
// compilation in the same process starts exactly like the first.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

#include <initializer_list>

#include "context/files.h"

namespace quorix::compiler {

// ---------------------------------------------------------------- constants
constexpr int DISPLIMIT = 15;
constexpr int MAXLEVEL = 12;
constexpr int32_t MAXADDR = 32767;
constexpr int INTSIZE = 2, CHARSIZE = 1, BOOLSIZE = 1, PTRSIZE = 2, SETSIZE = 8;
constexpr int STRGLGTH = 8;
constexpr int ALPHALEN = 40;
constexpr int LCAFTERMARKSTACK = 6;
constexpr int32_t MAXINT = 32767;
constexpr int SETMAX = 63;
constexpr int MAXSTANDRD = 12;
constexpr int MAXCODE = 29;
constexpr int MAXPAGE = 56;
constexpr int MAXFILES = 7;
constexpr int MAXCHCNT = 120;
constexpr int MAXERLINES = 10;
constexpr int MAXERMSG = 200;
constexpr int ATAB = 9;
// Deepest nesting of statements, factors, types and blocks together, counted
// by depth_guard; past it a construct is refused with NESTINGERROR.  One
// level takes at most about 600 bytes of stack in an optimised build and
// 2.2 KB under the address sanitizer (a function call's argument, an index),
// so COMPILERSTACK, the stack the compilation runs on, holds MAXDEPTH levels
// of any kind with room to spare.  A chain of "else if" arms takes no depth.
constexpr int MAXDEPTH = 10000;
constexpr size_t COMPILERSTACK = size_t(256) << 20;
constexpr int32_t NESTINGERROR = 181;

// ---------------------------------------------------------------- symbols
enum SYMBOL : uint8_t {
    IDENT, INTCONST, REALCONST, STRINGCONST, NOTSY, MULOP, ADDOP, RELOP, LPARENT, RPARENT,
    LBRACK, RBRACK, COMMA, SEMICOLON, PERIOD, ARROW, COLON, BECOMES, CONSTSY, TYPESY,
    VARSY, FUNCSY, PROGSY, PROCSY, SETSY, PACKEDSY, ARRAYSY, RECORDSY, EXTERNSY, FORWARDSY,
    BEGINSY, IFSY, CASESY, REPEATSY, WHILESY, FORSY, ENDSY, ELSESY, UNTILSY, OFSY,
    DOSY, TOSY, DOWNTOSY, THENSY, OTHERSY
};
constexpr int SYMBOLCOUNT = 45;

enum OPERATOR : uint8_t {
    MUL, ANDOP, IDIV, IMOD, PLUS, MINUS, OROP, LTOP, LEOP, GEOP, GTOP, NEOP, EQOP, INOP, NOOP
};

// A set of SYMBOL, one bit a symbol.
struct SETOFSYS {
    uint64_t bits = 0;
    constexpr SETOFSYS() = default;
    constexpr SETOFSYS(std::initializer_list<SYMBOL> syms) {
        for (SYMBOL s : syms) bits |= uint64_t(1) << s;
    }
    constexpr bool contains(SYMBOL s) const { return (bits >> s) & 1; }
    constexpr SETOFSYS operator+(SETOFSYS o) const { SETOFSYS r; r.bits = bits | o.bits; return r; }
    constexpr SETOFSYS operator-(SETOFSYS o) const { SETOFSYS r; r.bits = bits & ~o.bits; return r; }
    constexpr bool operator==(const SETOFSYS&) const = default;
};

// 8 character codes, lower case, blank padded.
using ALPHA = std::array<uint8_t, 8>;
// Pads with blanks, cuts at 8.
inline ALPHA make_alpha(const char* text) {
    ALPHA a;
    a.fill(' ');
    for (size_t i = 0; i < a.size() && text[i] != 0; ++i) a[i] = static_cast<uint8_t>(text[i]);
    return a;
}

// ---------------------------------------------------------------- records
struct IDENTIFIER;
struct STRUCTURE;
struct CONSTANT;
using IDENTPTR = IDENTIFIER*;
using STRUCTPTR = STRUCTURE*;
using CONSTPTR = CONSTANT*;

using ADDRRANGE = uint16_t;  // 0..MAXADDR
using LEVRANGE = uint8_t;    // 0..MAXLEVEL
using DISPRANGE = uint8_t;   // 0..DISPLIMIT
using SETVALUE = uint64_t;   // a set of 0..63, bit e = element e

// A constant's value: an ordinal in IVAL, or the CONSTANT record of a set or
// of a string of other than one character in VALP.
struct VALU {
    int32_t IVAL = 0;
    CONSTPTR VALP = nullptr;
};

// A set value or one chunk of a string constant.  KIND tells which, so that
// no reader takes one for the other.
enum CSTKIND : uint8_t { PSET, STRG };
struct CONSTANT {
    CSTKIND CKIND = STRG;
    SETVALUE PVAL = 0;
    uint8_t SLGTH = 0;
    CONSTPTR SPTR = nullptr;
    std::array<uint8_t, STRGLGTH> SVAL{};
};

enum IDCLASS : uint8_t { TYPES, KONST, VARS, FIELD, PROC, FUNC };
struct SETOFIDS {
    uint8_t bits = 0;
    constexpr SETOFIDS() = default;
    constexpr SETOFIDS(std::initializer_list<IDCLASS> cls) {
        for (IDCLASS c : cls) bits |= uint8_t(1u << c);
    }
    constexpr bool contains(IDCLASS c) const { return (bits >> c) & 1; }
};
enum IDKIND : uint8_t { ACTUAL, FORMAL };
enum DECLKIND : uint8_t { STANDARD, DECLARED };

struct IDENTIFIER {
    ALPHA NAME{};
    IDENTPTR LLINK = nullptr;
    IDENTPTR RLINK = nullptr;
    STRUCTPTR IDTYPE = nullptr;
    IDENTPTR NEXT = nullptr;
    IDCLASS KLASS = TYPES;
    // KONST
    VALU VALUES;
    // VARS, FIELD
    IDKIND VKIND = ACTUAL;
    LEVRANGE VLEV = 0;
    ADDRRANGE VADDR = 0;
    // PROC, FUNC
    DECLKIND PFDECKIND = STANDARD;
    uint8_t KEY = 0;      // STANDARD
    LEVRANGE PFLEV = 0;   // DECLARED
    int32_t PFNAME = 0;
    bool FORWDECL = false;
    bool EXTERNL = false;
};

enum STRUCTFORM : uint8_t { SCALAR, SUBRANGE, POINTER, POWER, ARRAYS, RECORDS, FILES };
struct STRUCTURE {
    ADDRRANGE SIZE = 0;
    STRUCTPTR STYPE = nullptr;
    STRUCTFORM FORM = SCALAR;
    VALU MIN, MAX;                // SUBRANGE
    STRUCTPTR INDEXTYPE = nullptr;  // ARRAYS
    IDENTPTR FSTFLD = nullptr;    // RECORDS; last constant of a declared enumeration
};

// The expression attribute.
enum ATTRKIND : uint8_t { CST, VARBL, EXPR };
enum VACCESS : uint8_t { DRCT, INDRCT };
struct ATTR {
    STRUCTPTR TYPTR = nullptr;
    ATTRKIND KIND = CST;
    VALU CVAL;                 // CST
    VACCESS ACCESS = DRCT;     // VARBL
    LEVRANGE LEVEL = 0;
    ADDRRANGE DPLMT = 0;
};

// One label of a case statement.
struct CASEINFO {
    CASEINFO* CASENEXT = nullptr;
    int32_t CSSTART = 0;
    int32_t CSLAB = 0;
};

// ---------------------------------------------------------------- symbol sets
inline const SETOFSYS CONSTBEGSYS{IDENT, INTCONST, STRINGCONST, ADDOP};
inline const SETOFSYS SIMPTYPEBEGSYS = CONSTBEGSYS + SETOFSYS{LPARENT};
inline const SETOFSYS TYPEBEGSYS = SIMPTYPEBEGSYS + SETOFSYS{ARROW, SETSY, PACKEDSY, ARRAYSY, RECORDSY};
inline const SETOFSYS TYPEDELS{SETSY, ARRAYSY, RECORDSY};
inline const SETOFSYS BLOCKBEGSYS{CONSTSY, TYPESY, VARSY, FUNCSY, PROCSY, BEGINSY};
inline const SETOFSYS SELECTSYS{LBRACK, PERIOD, ARROW};
inline const SETOFSYS FACBEGSYS{IDENT, INTCONST, REALCONST, STRINGCONST, NOTSY, LPARENT, LBRACK};
inline const SETOFSYS STATBEGSYS{BEGINSY, IFSY, CASESY, REPEATSY, WHILESY, FORSY};


// ---------------------------------------------------------------- variables
struct ERRENTRY {
    uint8_t POS = 0;
    int32_t NMR = 0;
};

// Scanner (symbol of the moment and lookahead).
inline SYMBOL SY = OTHERSY;
inline OPERATOR OP = NOOP;
inline VALU VAL;
inline int32_t LGTH = 0;
inline ALPHA ID{};
inline int KK = 0;
inline uint8_t CH = ' ';
inline int32_t ICH = 32;
inline int32_t MXINTIO = 32767;

// Source line and listing.
inline std::array<uint8_t, MAXCHCNT + 1> LINE{};  // 1-based, as the line layer counts
inline int LINELENGTH = 0;
inline int CHCNT = 0;
inline int32_t LINPOS = 0;
inline int32_t LINECOUNT = 0;
inline bool LINECUT = false;  // the current line had characters past MAXCHCNT
inline std::string SOURCENAME;
inline int32_t LISTLINES = 0, LISTPAGES = 0;

// Errors.
inline int ERRINX = 0;
inline std::array<ERRENTRY, MAXERLINES + 1> ERRLIST{};  // 1-based
inline int32_t ERRTOT = 0;
inline bool ERRFLAG = false;
inline std::array<std::array<uint8_t, ALPHALEN>, MAXERMSG + 1> CMPERROR{};  // 1-based

// Where a note to the user goes besides the listing: the console, unless
// the front-end has no console and shows it elsewhere.
inline std::function<void(const std::string&)> NOTEWRITER = [](const std::string& note) {
    context::console_writeln(note);
};

// Code buffer and object records.
inline ADDRRANGE IC = 0;  // wraps at 16 bits, as the record stream does
inline int32_t ICN = 0;
inline std::array<uint8_t, MAXCODE + 1> CODEBUF{};
inline int32_t SUMCHECK = 0;

// Blocks, scopes and declarations.
inline ADDRRANGE LC = 0;
inline int32_t NPROC = 0;
inline LEVRANGE LEVEL = 0;
inline DISPRANGE TOP = 0;
inline DISPRANGE DISX = 0;
inline DISPRANGE SAVETOP = 0;
inline std::array<IDENTPTR, DISPLIMIT + 1> DISPLAY{};
inline bool PRTERR = true;
inline IDENTPTR FWPTR = nullptr;
inline int32_t FILENUMBER = 0;

// Code generation.
inline bool PFCTTEST = false;
inline ATTR GATTR;
inline int32_t LCMAX = 0;  // BODY's frame high-water mark, raised by the calls
inline IDENTPTR PROGPTR = nullptr;
// The routine whose block is being compiled at each level, set by BLOCK: a
// function's name stands for its result only while its own block is open.
inline std::array<IDENTPTR, MAXLEVEL + 1> BLOCKOWNER{};

// Standard types and placeholders.
inline STRUCTPTR INTPTR = nullptr, CHARPTR = nullptr, BOOLPTR = nullptr, NILPTR = nullptr,
                 FILEPTR = nullptr;
inline IDENTPTR UTYPPTR = nullptr, UCSPTR = nullptr, UVARPTR = nullptr, UFLDPTR = nullptr,
                UPRCPTR = nullptr, UFCTPTR = nullptr;

// Scanner tables.
inline std::array<ALPHA, 33> RW{};
inline std::array<int, 9> FRW{};
inline std::array<SYMBOL, 33> RSY{};
inline std::array<OPERATOR, 33> ROP{};
inline std::array<SYMBOL, 128> SSY{};
inline std::array<OPERATOR, 128> SOP{};

// Standard names.
inline std::array<ALPHA, 23> NA{};

// Depth of the recursive descent (see MAXDEPTH).
inline int DEPTH = 0;

// Counts one level of the descent for as long as it lives; each phase that
// recurses refuses its construct with its own error once too_deep() holds.
struct depth_guard {
    depth_guard() { ++DEPTH; }
    ~depth_guard() { --DEPTH; }
    depth_guard(const depth_guard&) = delete;
    depth_guard& operator=(const depth_guard&) = delete;
    bool too_deep() const { return DEPTH > MAXDEPTH; }
};

// The per-compilation arena: records are never freed during a compilation;
// INITIALIZE drops the previous compilation's.
inline std::deque<IDENTIFIER> IDENTPOOL;
inline std::deque<STRUCTURE> STRUCTPOOL;
inline std::deque<CONSTANT> CONSTPOOL;
inline std::deque<CASEINFO> CASEPOOL;

inline IDENTPTR NEWIDENT() { return &IDENTPOOL.emplace_back(); }
inline STRUCTPTR NEWSTRUCT() { return &STRUCTPOOL.emplace_back(); }
inline CONSTPTR NEWCONST() { return &CONSTPOOL.emplace_back(); }
inline CASEINFO* NEWCASE() { return &CASEPOOL.emplace_back(); }

}  // namespace quorix::compiler
