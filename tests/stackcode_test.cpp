// The instruction table checked against the instruction set as documented:
// a sample of rows worked out by hand, the disassembler's operand counts,
// the standard procedures and the case-table size.
#include "compiler/stackcode.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "compiler/state.h"

namespace sc = quorix::stackcode;
using sc::Operand;

// Enumerators the generators emit by name must carry the documented numbers.
static_assert(sc::LDCIS == 0 && sc::LDAS == 16 && sc::LDA == 32 && sc::MST0 == 48);
// MSTN, LOD1, LOD2 and STR1 each open a block of sixteen opcodes whose low four bits carry a short
// operand. The bases must therefore stay multiples of 16. From LEQ2, 144, onward the opcodes are
// single.
static_assert(sc::MSTN == 64 && sc::LOD1 == 80 && sc::LOD2 == 96 && sc::STR1 == 112);
static_assert(sc::STR2 == 128 && sc::LEQ2 == 144 && sc::FOR == 145 && sc::STO1 == 157);
static_assert(sc::ST02 == 158 && sc::STO8 == 159 && sc::LDC == 160 && sc::DIF == 164);
static_assert(sc::FJP == 177 && sc::UJP == 178 && sc::CAS == 182 && sc::LDCS == 186);
static_assert(sc::LCA == 188 && sc::CSP == 189 && sc::CUP1 == 190 && sc::MVB == 196);
// These numbers are what the operand byte of CSP holds, so a change here would alter the meaning
// of generated code.
static_assert(sc::SP_WRI == 0 && sc::SP_EOFTEST == 8 && sc::SP_STP == 11 && sc::SP_CLOSE == 16);
// The three console files come first and the user files take slots 4 to 7.
static_assert(sc::INPUTFILE == 1 && sc::OUTPUTFILE == 2 && sc::KEYBOARDFILE == 3);
static_assert(sc::FIRSTUSERFILE == 4 && sc::LASTUSERFILE == 7);
// The compiler's first displacement and the interpreter's mark are one size.
static_assert(sc::MARKSIZE == quorix::compiler::LCAFTERMARKSTACK);

namespace {

// One expected row of OPTABLE. The field is padded to five characters, while the table itself
// keeps the bare spelling.
struct OpRow {
    int opcode;
    std::string_view field;  // the 5-character listing field
    int operands;            // as the disassembler counts them
    Operand layout;
    // False for the filler rows: 197, 230 and 255 read as NOP but are not instructions.
    bool instruction;
};

// Both ends of a sixteen-opcode block are sampled where a wrong repeat would show: 0 and 15 must
// both be LDCIS, and 16 is already LDAS. The first filler, 197, stands directly after the last
// instruction, 196.
TEST(StackCodeTable, SampleRowsMatchTheInstructionSet) {
    const OpRow rows[] = {
        {0, "LDCIS", 0, Operand::NONE, true},      {15, "LDCIS", 0, Operand::NONE, true},
        {16, "LDAS ", 1, Operand::BYTE, true},     {47, "LDA  ", 2, Operand::WORD, true},
        {48, "MST0 ", 0, Operand::NONE, true},     {64, "MSTN ", 1, Operand::BYTE, true},
        {85, "LOD1 ", 1, Operand::BYTE, true},     {96, "LOD2 ", 1, Operand::BYTE, true},
        {127, "STR1 ", 1, Operand::BYTE, true},    {143, "STR2 ", 1, Operand::BYTE, true},
        {144, "LEQ2 ", 0, Operand::NONE, true},    {145, "for  ", 2, Operand::TARGET, true},
        {146, "LEQM ", 2, Operand::WORD, true},    {151, "GEQ8 ", 0, Operand::NONE, true},
        {157, "Sto1 ", 0, Operand::NONE, true},    {158, "ST02 ", 0, Operand::NONE, true},
        {159, "Sto8 ", 0, Operand::NONE, true},    {160, "LDC  ", 2, Operand::WORD, true},
        {164, "Dif  ", 0, Operand::NONE, true},    {176, "LNC  ", 2, Operand::WORD, true},
        {177, "FJP  ", 2, Operand::TARGET, true},  {178, "UJP  ", 2, Operand::TARGET, true},
        {182, "CAS  ", 0, Operand::CASETABLE, true}, {183, "MOV  ", 2, Operand::WORD, true},
        {186, "LDCS ", 8, Operand::SET, true},     {187, "CAP  ", 2, Operand::ADDRESS, true},
        {188, "LCA  ", 5, Operand::STRING, true},  {189, "CSP  ", 1, Operand::BYTE, true},
        {191, "CUP2 ", 1, Operand::BYTE, true},    {192, "FIX21", 0, Operand::NONE, true},
        {195, "GFA  ", 0, Operand::NONE, true},    {196, "MVB  ", 4, Operand::WORDPAIR, true},
        {197, "NOP  ", 0, Operand::NONE, false},   {230, "NOP  ", 0, Operand::NONE, false},
        {255, "NOP  ", 0, Operand::NONE, false},
    };
    for (const OpRow& r : rows) {
        SCOPED_TRACE(r.opcode);
        const sc::OpInfo& info = sc::OPTABLE[r.opcode];
        // Compared with its padding: "LDA" must come back as "LDA  ", while "FIX21" fills the
        // field exactly.
        EXPECT_EQ(sc::padded_mnemonic(uint8_t(r.opcode)), r.field);
        EXPECT_EQ(info.operands, r.operands);
        EXPECT_EQ(info.layout, r.layout);
        EXPECT_EQ(info.instruction, r.instruction);
    }
    // The unpadded spellings are kept as written, lower case included.
    EXPECT_EQ(sc::OPTABLE[145].mnemonic, "for");
    EXPECT_EQ(sc::OPTABLE[157].mnemonic, "Sto1");
}

// The disassembler's summary of its counts for 144..255: every opcode not
// named here counts 0.
TEST(StackCodeTable, PlainOperandCountsFollowTheDisassemblerSummary) {
    // The sets and the three single opcodes below do not overlap, so the order of the tests in the
    // loop has no effect.
    const std::set<int> two{145, 146, 149, 152, 160, 176, 177, 178, 179, 180, 181, 183, 187};
    const std::set<int> one{189, 190, 191};
    for (int op = 144; op <= 255; ++op) {
        SCOPED_TRACE(op);
        // Starting from 0 makes the check complete over the range: an opcode that gains operand
        // bytes in the table without being named here fails.
        int expected = 0;
        if (two.count(op)) expected = 2;
        if (one.count(op)) expected = 1;
        if (op == 186) expected = 8;
        if (op == 196) expected = 4;
        if (op == 188) expected = 5;
        EXPECT_EQ(sc::OPTABLE[op].operands, expected);
    }
}

// The high four bits are the group and the low four the operand: 0x8F gives group 8 and operand
// 15. 0x90, which is 144, is the first opcode past the level blocks. It still splits into 9 and 0,
// so callers have to ask is_level before they use the halves.
TEST(StackCodeTable, LevelOpcodesSplitIntoGroupAndShortOperand) {
    struct Case { int opcode; bool level; int group; int f; };
    const Case cases[] = {
        {0x00, true, 0, 0}, {0x0F, true, 0, 15}, {0x30, true, 3, 0},
        {0x60, true, 6, 0}, {0x8F, true, 8, 15}, {0x90, false, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        EXPECT_EQ(sc::is_level(uint8_t(c.opcode)), c.level);
        EXPECT_EQ(sc::group_of(uint8_t(c.opcode)), c.group);
        EXPECT_EQ(sc::short_operand(uint8_t(c.opcode)), c.f);
    }
}

// The padded name comes through the function and the description straight from the table, so both
// must agree on the index. Eight of the seventeen entries, 0 to 16, are sampled.
TEST(StackCodeTable, StandardProceduresCarryTheirNamesAndDescriptions) {
    struct Case { int p; std::string_view field, description; };
    const Case cases[] = {
        {0, "WRI  ", "write integer"},        {4, "RDL  ", "read to end of line"},
        {8, "EOF  ", "end of file test"},     {11, "STP  ", "stop execution"},
        {12, "ODD  ", "test integer for odd"}, {13, "RSET ", "reset file"},
        {15, "STATE", "status file"},         {16, "CLOSE", "close file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(sc::padded_standardproc(uint8_t(c.p)), c.field);
        EXPECT_EQ(sc::STANDARDPROCS[c.p].description, c.description);
    }
    // Numbers beyond 16 have no entry and must not read past the table.
    EXPECT_TRUE(sc::padded_standardproc(17).empty());
    EXPECT_TRUE(sc::padded_standardproc(255).empty());
}

// The bytes are MST0, then CUP1 with operand 0, then CSP with operand 11, which is SP_STP. CUP1
// and CSP carry one operand byte each, giving 1 + 2 + 2 bytes.
TEST(StackCodeTable, BootstrapIsMarkCallAndStop) {
    const std::array<uint8_t, 5> expected{48, 190, 0, 189, 11};
    EXPECT_EQ(sc::BOOTSTRAP, expected);
}

// The size is 6 bytes of header plus 2 for each value from lowest to highest, gaps included: one
// value gives 8 and -1 to 1 gives 12. The full range has 65536 values, so 131072 + 6 is 131078.
// The span no longer fits in 16 bits and has to be computed in a wider type.
TEST(StackCodeTable, CaseTableSizeCountsHeaderAndOneWordPerValue) {
    struct Case { int16_t lowest, highest; int32_t size; };
    const Case cases[] = {
        {5, 5, 8},            // one label: header and one entry
        {-1, 1, 12},          // labels -1 and 1: three entries, the middle one 0
        {1, 3, 12},
        {-32768, 32767, 131078},  // the widest range must not wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lowest);
        EXPECT_EQ(sc::case_table_size(c.lowest, c.highest), c.size);
    }
}

}  // namespace
