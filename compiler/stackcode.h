// The instruction set of the stack machine, defined once.  The compiler's
// generators, the disassembler and the interpreter take opcodes, mnemonics,
// operand counts and the standard procedures from here.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace quorix::stackcode {

// How the operand bytes after an opcode are laid out.  Words are written
// high byte first in the code, the opposite of words in the store.
enum class Operand : uint8_t {
    NONE,
    BYTE,       // one byte: a displacement, a byte count or a procedure number
    WORD,       // a word: a value, a displacement or a byte count
    TARGET,     // a word: a program-relative code address
    ADDRESS,    // a word: an absolute address (CAP)
    WORDPAIR,   // two words (MVB: copy count, then blank count)
    SET,        // eight bytes in the set layout (LDCS)
    STRING,     // a length byte, then that many characters (LCA)
    CASETABLE,  // the case table (CAS)
};

// Level instructions: opcode = 16 * group + short operand (a constant for
// group 0, a level difference for the others).
//    name   group  mnemonic  operand bytes  layout
#define QUORIX_LEVEL_OPS(X)       \
    X(LDCIS, 0, "LDCIS", 0, NONE) \
    X(LDAS, 1, "LDAS", 1, BYTE)   \
    X(LDA, 2, "LDA", 2, WORD)     \
    X(MST0, 3, "MST0", 0, NONE)   \
    X(MSTN, 4, "MSTN", 1, BYTE)   \
    X(LOD1, 5, "LOD1", 1, BYTE)   \
    X(LOD2, 6, "LOD2", 1, BYTE)   \
    X(STR1, 7, "STR1", 1, BYTE)   \
    X(STR2, 8, "STR2", 1, BYTE)

// Plain instructions.  Operand bytes as the disassembler counts them: LCA's
// string operand is marked 5, CAS's case table 0.
//    name   opcode  mnemonic  operand bytes  layout
#define QUORIX_PLAIN_OPS(X)             \
    X(LEQ2, 144, "LEQ2", 0, NONE)       \
    X(FOR, 145, "for", 2, TARGET)       \
    X(LEQM, 146, "LEQM", 2, WORD)       \
    X(LES2, 147, "LES2", 0, NONE)       \
    X(LEQ8, 148, "LEQ8", 0, NONE)       \
    X(LESM, 149, "LESM", 2, WORD)       \
    X(EQU2, 150, "EQU2", 0, NONE)       \
    X(GEQ8, 151, "GEQ8", 0, NONE)       \
    X(EQUM, 152, "EQUM", 2, WORD)       \
    X(EQU8, 153, "EQU8", 0, NONE)       \
    X(IND1, 154, "IND1", 0, NONE)       \
    X(IND2, 155, "IND2", 0, NONE)       \
    X(IND8, 156, "IND8", 0, NONE)       \
    X(STO1, 157, "Sto1", 0, NONE)       \
    X(ST02, 158, "ST02", 0, NONE)       \
    X(STO8, 159, "Sto8", 0, NONE)       \
    X(LDC, 160, "LDC", 2, WORD)         \
    X(RETP, 161, "RETP", 0, NONE)       \
    X(ADI, 162, "ADI", 0, NONE)         \
    X(AND, 163, "AND", 0, NONE)         \
    X(DIF, 164, "Dif", 0, NONE)         \
    X(DVI, 165, "DVI", 0, NONE)         \
    X(INN, 166, "INN", 0, NONE)         \
    X(INT, 167, "INT", 0, NONE)         \
    X(IOR, 168, "IOR", 0, NONE)         \
    X(MOD, 169, "MOD", 0, NONE)         \
    X(MPI, 170, "MPI", 0, NONE)         \
    X(NGI, 171, "NGI", 0, NONE)         \
    X(NOT, 172, "NOT", 0, NONE)         \
    X(SBI, 173, "SBI", 0, NONE)         \
    X(SGS, 174, "SGS", 0, NONE)         \
    X(UNI, 175, "UNI", 0, NONE)         \
    X(LNC, 176, "LNC", 2, WORD)         \
    X(FJP, 177, "FJP", 2, TARGET)       \
    X(UJP, 178, "UJP", 2, TARGET)       \
    X(DEC, 179, "DEC", 2, WORD)         \
    X(INC, 180, "INC", 2, WORD)         \
    X(ENT, 181, "ENT", 2, WORD)         \
    X(CAS, 182, "CAS", 0, CASETABLE)    \
    X(MOV, 183, "MOV", 2, WORD)         \
    X(DEC1, 184, "DEC1", 0, NONE)       \
    X(INC1, 185, "INC1", 0, NONE)       \
    X(LDCS, 186, "LDCS", 8, SET)        \
    X(CAP, 187, "CAP", 2, ADDRESS)      \
    X(LCA, 188, "LCA", 5, STRING)       \
    X(CSP, 189, "CSP", 1, BYTE)         \
    X(CUP1, 190, "CUP1", 1, BYTE)       \
    X(CUP2, 191, "CUP2", 1, BYTE)       \
    X(FIX21, 192, "FIX21", 0, NONE)     \
    X(LNS, 193, "LNS", 0, NONE)         \
    X(SFA, 194, "SFA", 0, NONE)         \
    X(GFA, 195, "GFA", 0, NONE)         \
    X(MVB, 196, "MVB", 4, WORDPAIR)

// Standard procedures called by CSP.
//    name  number  name text  description
#define QUORIX_STANDARD_PROCS(X)                 \
    X(WRI, 0, "WRI", "write integer")            \
    X(WRC, 1, "WRC", "write character")          \
    X(WRS, 2, "WRS", "write string")             \
    X(RDI, 3, "RDI", "read integer")             \
    X(RDL, 4, "RDL", "read to end of line")      \
    X(RDC, 5, "RDC", "read character")           \
    X(WLN, 6, "WLN", "write end of line")        \
    X(NEW, 7, "NEW", "new")                      \
    X(EOFTEST, 8, "EOF", "end of file test")     \
    X(RST, 9, "RST", "restore heap")             \
    X(ELN, 10, "ELN", "end of line test")        \
    X(STP, 11, "STP", "stop execution")          \
    X(ODD, 12, "ODD", "test integer for odd")    \
    X(RSET, 13, "RSET", "reset file")            \
    X(REWR, 14, "REWR", "rewrite file")          \
    X(STATE, 15, "STATE", "status file")         \
    X(CLOSE, 16, "CLOSE", "close file")

enum Opcode : uint8_t {
#define QUORIX_LEVEL_ENUM(name, group, text, operands, layout) name = (group) * 16,
#define QUORIX_PLAIN_ENUM(name, code, text, operands, layout) name = (code),
    QUORIX_LEVEL_OPS(QUORIX_LEVEL_ENUM) QUORIX_PLAIN_OPS(QUORIX_PLAIN_ENUM)
#undef QUORIX_LEVEL_ENUM
#undef QUORIX_PLAIN_ENUM
};

enum StandardProc : uint8_t {
#define QUORIX_SP_ENUM(name, number, text, description) SP_##name = (number),
    QUORIX_STANDARD_PROCS(QUORIX_SP_ENUM)
#undef QUORIX_SP_ENUM
};

constexpr int LEVELGROUPS = 9;          // opcodes 0..143
constexpr int FIRSTPLAIN = 144;
constexpr int LASTINSTRUCTION = 196;    // 197..255 are no instructions
constexpr int MAXSTANDARDPROCEDURES = 16;
constexpr int LCA_STRING_OPERAND = 5;   // the operand-count mark of LCA
constexpr int NAMEWIDTH = 5;            // the mnemonic field of the listings

// A level instruction carries its group and short operand in the opcode.
constexpr bool is_level(uint8_t opcode) { return opcode < FIRSTPLAIN; }
constexpr uint8_t group_of(uint8_t opcode) { return opcode / 16; }
constexpr uint8_t short_operand(uint8_t opcode) { return opcode % 16; }

// File numbers of the standard files; the program's file variables get 4..7.
constexpr int INPUTFILE = 1, OUTPUTFILE = 2, KEYBOARDFILE = 3;
constexpr int FIRSTUSERFILE = 4, LASTUSERFILE = 7;

// The mark built by MST0/MSTN, in bytes.  Each link is a word whose high
// byte lies the given distance below the mark's top byte (MP), its low byte
// one below that.
constexpr int MARKSIZE = 6;
constexpr int STATICLINK = 0, DYNAMICLINK = 2, RETURNADDRESS = 4;
// The bootstrap the interpreter plants: MST0 0, CUP1 0, CSP STP.
constexpr std::array<uint8_t, 5> BOOTSTRAP{MST0, CUP1, 0, CSP, SP_STP};

// The mode byte of `for`: control variable size - 1, plus 4 for downto.  The
// high byte of the mode word is the started flag.
constexpr uint8_t FORWORDVARIABLE = 1, FORDOWNTO = 4;

// The case table after CAS: lowest label, highest label and else target,
// then one entry for every value from the lowest to the highest label.
constexpr int CASEHEADER = 6;
constexpr int32_t case_table_size(int16_t lowest, int16_t highest) {
    return CASEHEADER + 2 * (int32_t(highest) - int32_t(lowest) + 1);
}

struct OpInfo {
    std::string_view mnemonic;  // as written, unpadded
    uint8_t operands;           // operand bytes as the disassembler counts them
    Operand layout;
    bool instruction;           // false for 197..255
};

// One row per opcode 0..255.
constexpr std::array<OpInfo, 256> make_optable() {
    std::array<OpInfo, 256> t{};
    for (auto& row : t) row = {"NOP", 0, Operand::NONE, false};
#define QUORIX_LEVEL_ROW(name, group, text, operands, layout) \
    for (int f = 0; f < 16; ++f) t[(group) * 16 + f] = {text, operands, Operand::layout, true};
#define QUORIX_PLAIN_ROW(name, code, text, operands, layout) \
    t[code] = {text, operands, Operand::layout, true};
    QUORIX_LEVEL_OPS(QUORIX_LEVEL_ROW)
    QUORIX_PLAIN_OPS(QUORIX_PLAIN_ROW)
#undef QUORIX_LEVEL_ROW
#undef QUORIX_PLAIN_ROW
    return t;
}
inline constexpr std::array<OpInfo, 256> OPTABLE = make_optable();

struct StandardProcInfo {
    std::string_view name;
    std::string_view description;
};
inline constexpr std::array<StandardProcInfo, MAXSTANDARDPROCEDURES + 1> STANDARDPROCS{{
#define QUORIX_SP_ROW(name, number, text, description) {text, description},
    QUORIX_STANDARD_PROCS(QUORIX_SP_ROW)
#undef QUORIX_SP_ROW
}};

// Names as the listings show them: a field of 5, padded with blanks.
using NameField = std::array<char, NAMEWIDTH>;
constexpr NameField pad_name(std::string_view name) {
    NameField field{' ', ' ', ' ', ' ', ' '};
    for (size_t i = 0; i < name.size() && i < field.size(); ++i) field[i] = name[i];
    return field;
}
inline constexpr std::array<NameField, 256> PADDEDMNEMONICS = [] {
    std::array<NameField, 256> t{};
    for (size_t op = 0; op < t.size(); ++op) t[op] = pad_name(OPTABLE[op].mnemonic);
    return t;
}();
inline constexpr std::array<NameField, MAXSTANDARDPROCEDURES + 1> PADDEDPROCS = [] {
    std::array<NameField, MAXSTANDARDPROCEDURES + 1> t{};
    for (size_t p = 0; p < t.size(); ++p) t[p] = pad_name(STANDARDPROCS[p].name);
    return t;
}();

constexpr std::string_view padded_mnemonic(uint8_t opcode) {
    return {PADDEDMNEMONICS[opcode].data(), NAMEWIDTH};
}
// A CSP operand above 16 has no name; the caller decides what to show.
constexpr std::string_view padded_standardproc(uint8_t p) {
    if (p > MAXSTANDARDPROCEDURES) return {};
    return {PADDEDPROCS[p].data(), NAMEWIDTH};
}

// The groups must run 0..8 and the plain rows 144..196, each with no gap and
// no repeat, and every name must fit the listing field.
constexpr bool level_rows_consecutive() {
    int expected = 0;
#define QUORIX_LEVEL_CHECK(name, group, text, operands, layout) \
    if ((group) != expected++) return false;
    QUORIX_LEVEL_OPS(QUORIX_LEVEL_CHECK)
#undef QUORIX_LEVEL_CHECK
    return expected == LEVELGROUPS;
}
constexpr bool plain_rows_consecutive() {
    int expected = FIRSTPLAIN;
#define QUORIX_PLAIN_CHECK(name, code, text, operands, layout) \
    if ((code) != expected++) return false;
    QUORIX_PLAIN_OPS(QUORIX_PLAIN_CHECK)
#undef QUORIX_PLAIN_CHECK
    return expected == LASTINSTRUCTION + 1;
}
constexpr bool names_fit() {
    for (const OpInfo& row : OPTABLE)
        if (row.mnemonic.empty() || row.mnemonic.size() > NAMEWIDTH) return false;
    for (const StandardProcInfo& proc : STANDARDPROCS)
        if (proc.name.empty() || proc.name.size() > NAMEWIDTH) return false;
    return true;
}
static_assert(level_rows_consecutive() && plain_rows_consecutive());
static_assert(names_fit());
static_assert(OPTABLE.size() == 256);
static_assert(LEVELGROUPS * 16 == FIRSTPLAIN);
static_assert(MVB == LASTINSTRUCTION);
static_assert(STANDARDPROCS.size() == 17 && SP_CLOSE == MAXSTANDARDPROCEDURES);

}  // namespace quorix::stackcode
