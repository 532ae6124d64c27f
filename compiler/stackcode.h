// The instruction set of the stack machine, defined once.  The compiler's
// generators, the disassembler and the interpreter take opcodes, mnemonics,
// operand counts and the standard procedures from here.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>

namespace quorix::stackcode {

// Level instructions: opcode = 16 * group + short operand (a constant for
// group 0, a level difference for the others).
//    name   group  mnemonic  operand bytes
#define QUORIX_LEVEL_OPS(X) \
    X(LDCIS, 0, "LDCIS", 0)  \
    X(LDAS, 1, "LDAS", 1)    \
    X(LDA, 2, "LDA", 2)      \
    X(MST0, 3, "MST0", 0)    \
    X(MSTN, 4, "MSTN", 1)    \
    X(LOD1, 5, "LOD1", 1)    \
    X(LOD2, 6, "LOD2", 1)    \
    X(STR1, 7, "STR1", 1)    \
    X(STR2, 8, "STR2", 1)

// Plain instructions.  Operand bytes as the disassembler counts them: LCA's
// string operand is marked 5, CAS's case table 0.
//    name   opcode  mnemonic  operand bytes
#define QUORIX_PLAIN_OPS(X) \
    X(LEQ2, 144, "LEQ2", 0)  \
    X(FOR, 145, "for", 2)    \
    X(LEQM, 146, "LEQM", 2)  \
    X(LES2, 147, "LES2", 0)  \
    X(LEQ8, 148, "LEQ8", 0)  \
    X(LESM, 149, "LESM", 2)  \
    X(EQU2, 150, "EQU2", 0)  \
    X(GEQ8, 151, "GEQ8", 0)  \
    X(EQUM, 152, "EQUM", 2)  \
    X(EQU8, 153, "EQU8", 0)  \
    X(IND1, 154, "IND1", 0)  \
    X(IND2, 155, "IND2", 0)  \
    X(IND8, 156, "IND8", 0)  \
    X(STO1, 157, "Sto1", 0)  \
    X(ST02, 158, "ST02", 0)  \
    X(STO8, 159, "Sto8", 0)  \
    X(LDC, 160, "LDC", 2)    \
    X(RETP, 161, "RETP", 0)  \
    X(ADI, 162, "ADI", 0)    \
    X(AND, 163, "AND", 0)    \
    X(DIF, 164, "Dif", 0)    \
    X(DVI, 165, "DVI", 0)    \
    X(INN, 166, "INN", 0)    \
    X(INT, 167, "INT", 0)    \
    X(IOR, 168, "IOR", 0)    \
    X(MOD, 169, "MOD", 0)    \
    X(MPI, 170, "MPI", 0)    \
    X(NGI, 171, "NGI", 0)    \
    X(NOT, 172, "NOT", 0)    \
    X(SBI, 173, "SBI", 0)    \
    X(SGS, 174, "SGS", 0)    \
    X(UNI, 175, "UNI", 0)    \
    X(LNC, 176, "LNC", 2)    \
    X(FJP, 177, "FJP", 2)    \
    X(UJP, 178, "UJP", 2)    \
    X(DEC, 179, "DEC", 2)    \
    X(INC, 180, "INC", 2)    \
    X(ENT, 181, "ENT", 2)    \
    X(CAS, 182, "CAS", 0)    \
    X(MOV, 183, "MOV", 2)    \
    X(DEC1, 184, "DEC1", 0)  \
    X(INC1, 185, "INC1", 0)  \
    X(LDCS, 186, "LDCS", 8)  \
    X(CAP, 187, "CAP", 2)    \
    X(LCA, 188, "LCA", 5)    \
    X(CSP, 189, "CSP", 1)    \
    X(CUP1, 190, "CUP1", 1)  \
    X(CUP2, 191, "CUP2", 1)  \
    X(FIX21, 192, "FIX21", 0) \
    X(LNS, 193, "LNS", 0)    \
    X(SFA, 194, "SFA", 0)    \
    X(GFA, 195, "GFA", 0)    \
    X(MVB, 196, "MVB", 4)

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
#define QUORIX_LEVEL_ENUM(name, group, text, operands) name = (group) * 16,
#define QUORIX_PLAIN_ENUM(name, code, text, operands) name = (code),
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

// File numbers of the standard files; the program's file variables get 4..7.
constexpr int INPUTFILE = 1, OUTPUTFILE = 2, KEYBOARDFILE = 3;
constexpr int FIRSTUSERFILE = 4, LASTUSERFILE = 7;

// The mark built by MST0/MSTN, in bytes.
constexpr int MARKSIZE = 6;
// The bootstrap the interpreter plants: MST0 0, CUP1 0, CSP STP.
constexpr std::array<uint8_t, 5> BOOTSTRAP{MST0, CUP1, 0, CSP, SP_STP};

struct OpInfo {
    std::string_view mnemonic;  // as written, unpadded
    uint8_t operands;           // operand bytes as the disassembler counts them
    bool instruction;           // false for 197..255
};

// One row per opcode 0..255.
constexpr std::array<OpInfo, 256> make_optable() {
    std::array<OpInfo, 256> t{};
    for (auto& row : t) row = {"NOP", 0, false};
#define QUORIX_LEVEL_ROW(name, group, text, operands) \
    for (int f = 0; f < 16; ++f) t[(group) * 16 + f] = {text, operands, true};
#define QUORIX_PLAIN_ROW(name, code, text, operands) t[code] = {text, operands, true};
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

// The mnemonic as the listings show it: a field of 5, padded with blanks.
constexpr std::array<char, 5> padded_mnemonic(uint8_t opcode) {
    std::array<char, 5> field{' ', ' ', ' ', ' ', ' '};
    std::string_view m = OPTABLE[opcode].mnemonic;
    for (size_t i = 0; i < m.size() && i < field.size(); ++i) field[i] = m[i];
    return field;
}

static_assert(OPTABLE.size() == 256);
static_assert(LEVELGROUPS * 16 == FIRSTPLAIN);
static_assert(MVB == LASTINSTRUCTION);
static_assert(STANDARDPROCS.size() == 17 && SP_CLOSE == MAXSTANDARDPROCEDURES);

}  // namespace quorix::stackcode
