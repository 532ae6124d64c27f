// The disassembler on object files written by hand: the instruction lines,
// the listing's pages and procedure dump, the assembler text, the report
// lines, the reader's limits, the case table and the console's line cut.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "context/toolcontext.h"
#include "objtools/disassembler.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::lines_of;

using quorix::testing::code_records;
using quorix::testing::fixup_record;
using quorix::testing::procedure_record;
using quorix::testing::read_file;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

struct Outputs {
    bool ok = false;
    std::string dlst, asmtext, errd;
    std::string path;  // the object file's, removed again
};

// Disassembles OBP through the tool context as a front-end would, the
// object file labelled "t.obp".
Outputs disassemble(const std::string& obp, int32_t load = 0x3000, size_t limit = 0) {
    std::string dir = temp_dir();
    auto& ctx = quorix::context::TOOLCONTEXT();
    write_file(dir + "/t.obp", obp);
    ctx.LOADADDRESS = load;
    ctx.OBJECTFILENAME = "t.obp";
    ctx.OBJECTFILE.assign(dir + "/t.obp");
    ctx.OBJECTFILE.reset();
    ctx.LISTFILE.assign(dir + "/t.dlst");
    ctx.LISTFILE.rewrite();
    ctx.ASMFILE.assign(dir + "/t.asm");
    ctx.ASMFILE.rewrite();
    ctx.ERRORFILE.assign(dir + "/t.errd");
    ctx.ERRORFILE.rewrite();
    quorix::objtools::set_output_cut(limit);
    Outputs out;
    out.ok = quorix::objtools::QUORIXDISASSEMBLER();
    quorix::objtools::set_output_cut(0);
    for (auto* file : {&ctx.OBJECTFILE, &ctx.LISTFILE, &ctx.ASMFILE, &ctx.ERRORFILE}) file->close();
    out.dlst = read_file(dir + "/t.dlst");
    out.asmtext = read_file(dir + "/t.asm");
    out.errd = read_file(dir + "/t.errd");
    out.path = dir + "/t.obp";
    fs::remove_all(dir);
    return out;
}

// The smallest complete object file: procedure 0, which gives the .program line its name, then the
// code, then the P9 end record.
std::string program_of(const std::vector<int>& code, const std::string& name = "demo") {
    return procedure_record(0, name) + code_records(code) + "P9\n";
}

// The listing lines after page 1's header and the ".program" line, up to
// the first empty line (the next page's header).
std::vector<std::string> body(const std::string& dlst) {
    std::vector<std::string> all = lines_of(dlst), lines;
    for (size_t i = 5; i < all.size() && !all[i].empty(); ++i) lines.push_back(all[i]);
    return lines;
}

// Spelled out in full rather than built with header(1), so the expected title does not rest on the
// padding done there.
const std::string HEADER1 = "\nQuorix V1.0 Disassembler   t.obp               Page    1\n\n\n";

std::string header(int page) {
    std::string number = std::to_string(page);
    // The page number is right-aligned in four columns: page 2 gets three blanks. A number of more
    // than four digits would make the subtraction wrap around.
    return "\nQuorix V1.0 Disassembler   t.obp               Page " +
           std::string(4 - number.size(), ' ') + number + "\n\n\n";
}

// ------------------------------------------------------------ instructions

TEST(DisassemblerLines, InstructionFormsAtLoadAddress3000) {
    struct Row {
        std::vector<int> bytes;
        std::string listed, assembler;
    };
    // The rows form one program, so every address depends on the rows above: 30 takes one byte at
    // 3000, 60 08 takes two at 3001, and the next row is at 3003. A row added in the middle shifts
    // all later addresses. Opcodes such as 22 carry a first operand in their low four bits, shown
    // as 02. In strings 07 and 1E print as ^, while 1F is passed through unchanged.
    const Row rows[] = {
        {{0x30}, "3000: 30  ", "      MST0  00"},
        {{0x60, 0x08}, "3001: 60   08", "      LOD2  00 08"},
        {{0x22, 0x00, 0x10}, "3003: 22   00 10", "      LDA   02 00 10"},
        {{0xA0, 0x00, 0x05}, "3006: A0  00 05 ", "      LDC  00 05 "},
        {{0xB1, 0x00, 0x20}, "3009: B1  00 20 (* 3020 *)", "      FJP  00 20 "},
        {{0xBD, 0x06}, "300C: BD  06", "      CSP  WLN  "},
        {{0xBC, 0x02, 0x41, 0x42}, "300E: BC   02 41 42", "      LCA  'AB'"},
        {{0xBC, 0x03, 0x41, 0x07, 0x42}, "3012: BC   03 41 07 42", "      LCA  'A^B'"},
        {{0xBC, 0x02, 0x1E, 0x1F}, "3017: BC   02 1E 1F", "      LCA  '^\x1F'"},
        {{0xBC, 0x00}, "301B: BC   00", "      LCA  ''"},
        {{0xC5}, "301D: C5  ", "      NOP  "},
        {{0xFF}, "301E: FF  ", "      NOP  "},
        {{0x45, 0x02}, "301F: 45   02", "      MSTN  05 02"},
        {{0x0F}, "3021: 0F  ", "      LDCIS 0F"},
        {{0x91, 0x00, 0x05}, "3022: 91  00 05 ", "      for  00 05 "},
        {{0xC4, 0x00, 0x03, 0x00, 0x02}, "3025: C4  00 03 00 02 ", "      MVB  00 03 00 02 "},
        {{0xBA, 0x80, 0, 0, 0, 0, 0, 0, 0x01}, "302A: BA  80 00 00 00 00 00 00 01 ",
         "      LDCS 80 00 00 00 00 00 00 01 "},
        {{0xBE, 0x01}, "3033: BE  01 ", "      CUP1 01 "},
        {{0xB2, 0x00, 0x00}, "3035: B2  00 00 (* 3000 *)", "      UJP  00 00 "},
        {{0xBD, 0x10}, "3038: BD  10", "      CSP  CLOSE"},
        {{0xBD, 0x11}, "303A: BD  11", "      CSP  11"},
        {{0xBB, 0x12, 0x34}, "303C: BB  12 34 ", "      CAP  12 34 "},
        {{0xA1}, "303F: A1  ", "      RETP "},
        {{0xBC, 0x01, 0x27}, "3040: BC   01 27", "      LCA  '''"},  // a quote is not doubled
    };
    std::vector<int> code;
    std::vector<std::string> listed, assembler{"      .program demo    "};
    for (const Row& row : rows) {
        code.insert(code.end(), row.bytes.begin(), row.bytes.end());
        // The listing gets two lines per instruction, bytes and then mnemonic; the assembler text
        // gets only the second.
        listed.push_back(row.listed);
        listed.push_back(row.assembler);
        assembler.push_back(row.assembler);
    }
    assembler.push_back("end.");
    Outputs out = disassemble(program_of(code));
    ASSERT_TRUE(out.ok) << out.errd;
    EXPECT_EQ(body(out.dlst), listed);
    EXPECT_EQ(lines_of(out.asmtext), assembler);
}

// Operand bytes as the instruction set counts them; the next instruction
// shows where decoding went on.
TEST(DisassemblerLines, OperandCountsAndNamesOfEveryOpcode) {
    // Opcodes below 144 are keyed by their group, the opcode with its low four bits cleared; from
    // 144 up each has its own key. Whatever is missing here has no operand bytes, such as the
    // groups 00 and 30.
    const std::map<int, int> counts = {
        {0x10, 1}, {0x20, 2}, {0x40, 1}, {0x50, 1}, {0x60, 1}, {0x70, 1}, {0x80, 1},
        {145, 2}, {146, 2}, {149, 2}, {152, 2}, {160, 2}, {176, 2}, {177, 2}, {178, 2},
        {179, 2}, {180, 2}, {181, 2}, {183, 2}, {187, 2}, {186, 8}, {196, 4}, {189, 1},
        {190, 1}, {191, 1}};
    // Each of the nine groups below 144 appears with a different low digit, to show that the high
    // digit alone picks the name. Upper and lower case and trailing blanks are part of the
    // five-character name.
    const std::map<int, std::string> names = {
        {0x00, "LDCIS"}, {0x1F, "LDAS "}, {0x2E, "LDA  "}, {0x3D, "MST0 "}, {0x4C, "MSTN "},
        {0x5B, "LOD1 "}, {0x6A, "LOD2 "}, {0x79, "STR1 "}, {0x88, "STR2 "}, {144, "LEQ2 "},
        {145, "for  "}, {157, "Sto1 "}, {158, "ST02 "}, {159, "Sto8 "}, {164, "Dif  "},
        {192, "FIX21"}, {193, "LNS  "}, {195, "GFA  "}, {196, "MVB  "},
        {197, "NOP  "}, {230, "NOP  "}, {255, "NOP  "}};
    for (int opcode = 0; opcode <= 255; ++opcode) {
        if (opcode == 182 || opcode == 188) continue;  // case table, string operand
        // For example 6A is 106, and 106 / 16 * 16 = 96, which is 60 in hex, with a count of 1.
        int group_or_op = opcode < 144 ? opcode / 16 * 16 : opcode;
        int count = counts.count(group_or_op) ? counts.at(group_or_op) : 0;
        std::vector<int> code{opcode};
        code.resize(size_t(1 + count), 0);
        // RETP marks the place where decoding must resume. If too few operand bytes were taken,
        // the zeros left over would list as extra LDCIS lines; if too many, the RETP would be
        // swallowed.
        code.push_back(0xA1);
        std::vector<std::string> lines = body(disassemble(program_of(code)).dlst);
        ASSERT_EQ(lines.size(), 4u) << opcode;
        char next[16];
        // With opcode 60 and its one operand byte, RETP is expected at 3000 + 1 + 1 = 3002.
        std::snprintf(next, sizeof next, "%04X: A1  ", 0x3000 + 1 + count);
        EXPECT_EQ(lines[2], next) << opcode;
        if (names.count(opcode)) {
            // Six blanks stand before the mnemonic, so the name begins at column 6.
            EXPECT_EQ(lines[1].substr(6, 5), names.at(opcode)) << opcode;
        }
    }
}

TEST(DisassemblerLines, StandardProcedureNames) {
    const char* names[] = {"WRI  ", "WRC  ", "WRS  ", "RDI  ", "RDL  ", "RDC  ",
                           "WLN  ", "NEW  ", "EOF  ", "RST  ", "ELN  ", "STP  ",
                           "ODD  ", "RSET ", "REWR ", "STATE", "CLOSE"};
    std::vector<int> code;
    // Goes two past the last named number, 16, to reach the fallback; FF then tests the far end of
    // the byte.
    for (int p = 0; p <= 18; ++p) code.insert(code.end(), {0xBD, p});
    code.insert(code.end(), {0xBD, 0xFF});
    std::vector<std::string> lines = body(disassemble(program_of(code)).dlst);
    ASSERT_EQ(lines.size(), 40u);
    for (int p = 0; p <= 16; ++p) EXPECT_EQ(lines[size_t(2 * p + 1)], std::string("      CSP  ") + names[p]);
    EXPECT_EQ(lines[35], "      CSP  11");  // no name above 16: the number
    EXPECT_EQ(lines[37], "      CSP  12");
    // The twentieth call follows 19 two-byte calls: 38 is 26 in hex.
    EXPECT_EQ(lines[38], "3026: BD  FF");
    EXPECT_EQ(lines[39], "      CSP  FF");
}

TEST(DisassemblerLines, WriteHexAndReportAddresses) {
    // Values outside 0 to 255 give two blanks, so the columns keep their width.
    const std::pair<int32_t, const char*> hex[] = {{0, "00"}, {9, "09"},  {10, "0A"}, {171, "AB"},
                                                   {255, "FF"}, {256, "  "}, {-1, "  "}};
    for (const auto& [value, text] : hex) EXPECT_EQ(quorix::objtools::WRITEHEX(value), text) << value;
    // Unlike WRITEHEX, this takes the low 16 bits of whatever it gets: -1 becomes FFFF and 12345
    // loses its leading 1.
    const std::pair<int32_t, const char*> words[] = {
        {0x3000, "3000"}, {0, "0000"}, {-1, "FFFF"}, {-32768, "8000"}, {0x12345, "2345"}};
    for (const auto& [value, text] : words) EXPECT_EQ(quorix::objtools::hex_word(value), text) << value;
}

// ------------------------------------------------------------ whole files

TEST(DisassemblerFiles, ListingAssemblerTextAndReport) {
    // Procedure 0 comes last in the file and yet names the program on the first listing line, so
    // the whole file has to be read before listing starts. A procedure record takes the address of
    // the code that follows it: sub gets 3000 and demo 3001.
    std::string obp = procedure_record(2, "sub") + code_records({0xA1}) + procedure_record(0, "demo") +
                      code_records({0x30, 0xBE, 0x02, 0xA1}) + "P9\n";
    Outputs out = disassemble(obp);
    ASSERT_TRUE(out.ok);
    // Number 1 is never defined but still gets a line, because the dump runs from 0 to the highest
    // number used. The .program line has five blanks in front here and six in the assembler text.
    EXPECT_EQ(out.dlst, HEADER1 +
                            "     .program demo    \n"
                            "3000: A1  \n"
                            "      RETP \n"
                            "3001: 30  \n"
                            "      MST0  00\n"
                            "3002: BE  02 \n"
                            "      CUP1 02 \n"
                            "3004: A1  \n"
                            "      RETP \n" +
                            header(2) +
                            "Procedure buffer\n"
                            "Number Address Name\n"
                            "-------------------\n"
                            "   0    3001   demo    \n"
                            "   1    0000   external routine\n"
                            "   2    3000   sub     \n");
    EXPECT_EQ(out.asmtext,
              "      .program demo    \n"
              "      RETP \n"
              "      MST0  00\n"
              "      CUP1 02 \n"
              "      RETP \n"
              "end.\n");
    EXPECT_EQ(out.errd, "t.obp disassembled for load address 3000\n");
}

TEST(DisassemblerFiles, FixupsAddressesAndBlankProgramName) {
    // UJP 0000 with its target planted as 0005; procedure 0 without a name.
    std::string obp = procedure_record(0, "") + code_records({0xB2, 0x00, 0x00, 0xA1, 0xA1, 0xA1}) +
                      fixup_record(1, 5) + "P9\n";
    Outputs out = disassemble(obp, 0x4000);
    ASSERT_TRUE(out.ok);
    std::vector<std::string> lines = body(out.dlst);
    // The fix-up offset counts from the start of the code, so offset 1 is the operand at 4001. The
    // bytes keep the relative target 0005, and only the comment adds the load address, giving
    // 4005.
    EXPECT_EQ(lines[0], "4000: B2  00 05 (* 4005 *)");
    EXPECT_EQ(lines[1], "      UJP  00 05 ");
    EXPECT_EQ(lines_of(out.dlst)[4], "     .program " + std::string(8, ' '));
    EXPECT_EQ(lines_of(out.asmtext)[0], "      .program " + std::string(8, ' '));
    // The blank name, not the address, makes this an external routine: the line shows 4000 and not
    // 0000.
    EXPECT_NE(out.dlst.find("   0    4000   external routine\n"), std::string::npos);
    EXPECT_EQ(out.errd, "t.obp disassembled for load address 4000\n");
}

// Unlike the loader's, the procedure table starts empty at every call.
TEST(DisassemblerFiles, ProcedureTableClearedAtEachCall) {
    // Leaves a name under number 1, which the second file does not define. If the table were kept,
    // "one" would turn up in the dump below.
    ASSERT_TRUE(disassemble(procedure_record(1, "one") + code_records({0xA1}) + procedure_record(0, "demo") +
                            code_records({0xA1}) + "P9\n")
                    .ok);
    Outputs out = disassemble(procedure_record(2, "two") + code_records({0xA1}) + procedure_record(0, "demo") +
                              code_records({0xA1}) + "P9\n");
    ASSERT_TRUE(out.ok);
    EXPECT_NE(out.dlst.find("-------------------\n"
                            "   0    3001   demo    \n"
                            "   1    0000   external routine\n"
                            "   2    3000   two     \n"),
              std::string::npos)
        << out.dlst;
}

TEST(DisassemblerFiles, ObjectFileWithoutCodeListsTheLoadAddress) {
    // Even with no code one instruction is listed, the byte 00 at the load address, which decodes
    // as LDCIS 00.
    Outputs out = disassemble(procedure_record(0, "e") + "P9\n");
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(body(out.dlst), (std::vector<std::string>{"3000: 00  ", "      LDCIS 00"}));
}

TEST(DisassemblerFiles, LowerCaseRecordLetterAndLineEnds) {
    std::string upper = procedure_record(0, "demo") + code_records({0xA0, 0x00, 0x05, 0xA1}) +
                        fixup_record(1, 0x0102) + "P9\n";
    Outputs expected = disassemble(upper);
    ASSERT_TRUE(expected.ok);
    // Makes sure the fix-up changed 00 05 to 01 02; otherwise the variants could agree with a
    // listing in which that record had no effect.
    ASSERT_NE(expected.dlst.find("3000: A0  01 02 "), std::string::npos);

    std::string lower, crlf, padded;
    for (const std::string& line : lines_of(upper)) {
        // Only the record letter becomes lower case; the rest of the record stays as it was.
        lower += "p" + line.substr(1) + "\n";
        crlf += line + "\r\n";
        // The padding works only for lines of at most 100 characters, which these short records
        // are.
        padded += line + std::string(100 - line.size(), ' ') + "\n";  // kept: the first 80
    }
    for (const std::string& variant : {lower, crlf, padded}) {
        Outputs out = disassemble(variant);
        EXPECT_TRUE(out.ok) << out.errd;
        EXPECT_EQ(out.dlst, expected.dlst);
        EXPECT_EQ(out.asmtext, expected.asmtext);
    }
    // Lines that are no record are skipped, and nothing after the end record is read.
    Outputs skipped = disassemble("; note\n\nP3xx\n" + upper + "P1010000\n");
    EXPECT_TRUE(skipped.ok);
    EXPECT_EQ(skipped.dlst, expected.dlst);
}

// ------------------------------------------------------------ paging

std::string returns(int count) { return program_of(std::vector<int>(size_t(count), 0xA1)); }

// Both ends are included and counted from 0, so instruction i stands at 3000 + i.
std::string returns_listing(int first, int last) {
    std::string text;
    char address[8];
    for (int i = first; i <= last; ++i) {
        std::snprintf(address, sizeof address, "%04X", 0x3000 + i);
        text += std::string(address) + ": A1  \n      RETP \n";
    }
    return text;
}

const std::string DUMP0 =
    "Procedure buffer\nNumber Address Name\n-------------------\n   0    3000   demo    \n";

TEST(DisassemblerPages, FiftyFourInstructionsFillPageOne) {
    Outputs out = disassemble(returns(54));
    // The new header comes as soon as the page is full and not when the next line needs it. The
    // dump then starts a page of its own, so page 2 holds nothing but its header. An instruction
    // counts once towards the 54 although it prints two lines.
    EXPECT_EQ(out.dlst, HEADER1 + "     .program demo    \n" + returns_listing(0, 53) + header(2) +
                            header(3) + DUMP0);
}

TEST(DisassemblerPages, TheFiftyFifthGoesToPageTwo) {
    Outputs out = disassemble(returns(55));
    // The 55th instruction has index 54, which is 36 in hex, so page 2 shows 3036.
    EXPECT_EQ(out.dlst, HEADER1 + "     .program demo    \n" + returns_listing(0, 53) + header(2) +
                            returns_listing(54, 54) + header(3) + DUMP0);
}

TEST(DisassemblerPages, ProcedureDumpCountsEveryLine) {
    // Number 99 is the highest a procedure may have, so the dump has 100 lines and must run over a
    // page end.
    Outputs out = disassemble(procedure_record(99, "last") + code_records({0xA1}) +
                              procedure_record(0, "demo") + code_records({0xA1}) + "P9\n");
    ASSERT_TRUE(out.ok);
    std::string dump = "Procedure buffer\nNumber Address Name\n-------------------\n";
    dump += "   0    3001   demo    \n";
    // Numbers are right-aligned in four columns, hence three blanks below 10 and two from 10 on.
    for (int n = 1; n <= 50; ++n)
        dump += std::string(n < 10 ? "   " : "  ") + std::to_string(n) + "    0000   external routine\n";
    dump += header(3);  // 3 titles and 51 procedures fill page 2
    for (int n = 51; n <= 98; ++n) dump += "  " + std::to_string(n) + "    0000   external routine\n";
    dump += "  99    3000   last    \n";
    EXPECT_EQ(out.dlst, HEADER1 + "     .program demo    \n" + returns_listing(0, 1) + header(2) + dump);
}

// ------------------------------------------------------------ failed reading

const std::string P4 = procedure_record(0, "demo");
const std::string CODE = code_records({0xA1});
const std::string TAIL = "Error in disassembler in loading object file t.obp\n";

struct Refusal {
    const char* what;
    std::string obp;
    int32_t load;
    std::string errd;
};

// Each case's report, and neither a listing nor an assembler text.
void expect_refused(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        Outputs out = disassemble(c.obp, c.load);
        EXPECT_FALSE(out.ok) << c.what;
        EXPECT_EQ(out.errd, c.errd) << c.what;
        EXPECT_EQ(out.dlst, "") << c.what;
        EXPECT_EQ(out.asmtext, "") << c.what;
    }
}

std::string checkerror(const std::string& line, int record) {
    return line + "\nLoading ended due to checkerror in record : " + std::to_string(record) + "\n" + TAIL;
}

TEST(DisassemblerFailures, ReportLinesAndEmptyListing) {
    expect_refused({
        {"failure record", P4 + CODE + "P1010000\n", 0x3000, checkerror("Checksum error in P1 record ", 3)},
        {"fix-up checksum", P4 + CODE + "P20001002AD5\nP9\n", 0x3000, checkerror("Checksum error in P2 record ", 3)},
        {"procedure checksum", "\nP400demo    DB\nP9\n", 0x3000, checkerror("Checksum error in P4 record ", 2)},
        {"count past the line", P4 + "P1FF00\nP9\n", 0x3000, checkerror("Checksum error in P1 record ", 2)},
        {"procedure number 100", procedure_record(100, "big") + "P9\n", 0x3000,
         checkerror("Procedure number out of range in P4 record ", 1)},
    });
}

// The reader's one line names the file as it was opened.
TEST(DisassemblerFailures, AFileWithoutAnEndRecordIsRefused) {
    for (const std::string& obp : {P4 + CODE, std::string()}) {
        Outputs out = disassemble(obp);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(out.errd, "End record missing in object file " + out.path + "\n" + TAIL);
        EXPECT_EQ(out.dlst + out.asmtext, "");
    }
}

// The store holds $0000-$7FFF.  Code that would fit there at a lower load
// address is refused for its load address, naming the record whose bytes
// first fall past $7FFF; only code larger than the whole store exhausts it.
TEST(DisassemblerFailures, LoadAddressOrProgramBeyondTheStore) {
    auto high = [](int record) {
        return checkerror("Load address too high for the disassembler's store (up to $7FFF)", record);
    };
    auto exhausted = [](int record) { return checkerror("Store exhausted in P1 record ", record); };
    // 30 code bytes a record after the procedure record on line 1: byte
    // number n lies on line (n + 29) / 30 + 1.
    const std::string STORESIZE = P4 + code_records(std::vector<int>(32768, 0xA1)) + "P9\n";
    const std::string TOOLARGE = P4 + code_records(std::vector<int>(32769, 0xA1)) + "P9\n";
    expect_refused({
        {"load address $8000", P4 + CODE + "P9\n", 0x8000, high(2)},
        {"load address $FFFF", P4 + CODE + "P9\n", 0xFFFF, high(2)},
        {"the console's $8000", P4 + CODE + "P9\n", -32768, high(2)},
        {"the console's $FFFF", P4 + CODE + "P9\n", -1, high(2)},
        {"third byte at $8000", P4 + code_records({0xA0, 0x00, 0x05}) + "P9\n", 0x7FFE, high(2)},
        {"second record past $7FFF", P4 + CODE + code_records({0xA0, 0x00, 0x05}) + "P9\n", 0x7FFE, high(3)},
        {"fix-up's second byte at $8000", P4 + code_records({0xA1, 0xA1}) + fixup_record(1, 0x1234) + "P9\n",
         0x7FFE, high(3)},
        {"fix-up far past its program", P4 + CODE + fixup_record(0xFFFF, 0x1234) + "P9\n", 0x3000,
         checkerror("Store exhausted in P2 record ", 3)},
        // byte 32513 is the first at $8000
        {"32 KiB at $0100", STORESIZE, 0x100, high(1085)},
        {"32 KiB and one byte at 0", TOOLARGE, 0, exhausted(1094)},
        {"32 KiB and one byte at $0100", TOOLARGE, 0x100, exhausted(1094)},
        {"a checksum error after code past $7FFF", P4 + CODE + "P1010000\n", 0x8000,
         checkerror("Checksum error in P1 record ", 3)},
        {"no room above the load address", P4 + CODE + "P9\n", INT32_MAX, exhausted(2)},
    });
}

TEST(DisassemblerFailures, StoreEdgesThatStillList) {
    Outputs top = disassemble(program_of({0xA0, 0x00, 0x05}), 0x7FFD);
    ASSERT_TRUE(top.ok) << top.errd;
    EXPECT_EQ(body(top.dlst)[0], "7FFD: A0  00 05 ");
    Outputs whole = disassemble(procedure_record(0, "demo") + code_records(std::vector<int>(32768, 0xA1)) + "P9\n", 0);
    EXPECT_TRUE(whole.ok) << whole.errd;
    EXPECT_EQ(whole.errd, "t.obp disassembled for load address 0000\n");
    Outputs procs = disassemble(procedure_record(99, "x") + "P9\n");
    EXPECT_TRUE(procs.ok) << procs.errd;
    // $8000 as the console's 16-bit number: the high byte shows as blanks.
    Outputs negative = disassemble(procedure_record(0, "e") + "P9\n", -32768);
    ASSERT_TRUE(negative.ok);
    EXPECT_EQ(body(negative.dlst)[0], "  00: 00  ");
    EXPECT_EQ(negative.errd, "t.obp disassembled for load address 8000\n");
}

// Decoding stops at the end of the loaded code: operand bytes beyond it read
// as 0, whatever an earlier run left in the store.
TEST(DisassemblerFailures, OperandsMissingAtTheEndReadAsZero) {
    // Fills the store from 3000 with other bytes. If they showed through, the next run would list
    // 12 34 instead of 12 00.
    ASSERT_TRUE(disassemble(program_of({0xA0, 0x12, 0x34, 0xBC, 0x03, 0x41, 0x42, 0x43})).ok);
    std::vector<std::string> lines = body(disassemble(program_of({0xA0, 0x12})).dlst);
    EXPECT_EQ(lines, (std::vector<std::string>{"3000: A0  12 00 ", "      LDC  12 00 "}));
    lines = body(disassemble(program_of({0xBC, 0x03, 0x41})).dlst);
    // The string claims three characters but only one was loaded; the two zeros after it print as
    // ^ like other control characters.
    EXPECT_EQ(lines, (std::vector<std::string>{"3000: BC   03 41 00 00", "      LCA  'A^^'"}));
}

// ------------------------------------------------------------ case table

TEST(DisassemblerCaseTable, OneLinePerWordThenDecodingGoesOn) {
    struct Case {
        const char* what;
        std::vector<int> code;
        std::vector<std::string> lines;
    };
    // After the opcode come three words, lowest label, highest label and else part, then one word
    // per label. Labels -1 to 1 thus need three words, and 0010 at load address 3000 is shown as
    // 3010. A zero word means no else part or an unused label. If the highest label is below the
    // lowest, no label words follow and decoding goes on at 3007. In the last case the code ends
    // after one byte of the first label word; the other byte reads as 0 and the table stops there.
    const Case cases[] = {
        {"labels -1 to 1, no else part",
         {0xB6, 0xFF, 0xFF, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x14, 0xA1},
         {"3000: B6  ", "      CAS  ", "3001: FF FF  (* lowest label -1 *)",
          "3003: 00 01  (* highest label 1 *)", "3005: 00 00  (* no else part *)",
          "3007: 00 10  (* -1: 3010 *)", "3009: 00 00  (* 0: not used *)", "300B: 00 14  (* 1: 3014 *)",
          "300D: A1  ", "      RETP "}},
        {"one label with an else part",
         {0x01, 0xB6, 0x00, 0x07, 0x00, 0x07, 0x01, 0x2C, 0x00, 0x0A, 0xA1},
         {"3000: 01  ", "      LDCIS 01", "3001: B6  ", "      CAS  ", "3002: 00 07  (* lowest label 7 *)",
          "3004: 00 07  (* highest label 7 *)", "3006: 01 2C  (* else 312C *)",
          "3008: 00 0A  (* 7: 300A *)", "300A: A1  ", "      RETP "}},
        {"highest below lowest: the three words alone",
         {0xB6, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0xA1},
         {"3000: B6  ", "      CAS  ", "3001: 00 05  (* lowest label 5 *)",
          "3003: 00 01  (* highest label 1 *)", "3005: 00 00  (* no else part *)", "3007: A1  ",
          "      RETP "}},
        {"a table longer than the code ends with it",
         {0xB6, 0x80, 0x00, 0x7F, 0xFF, 0x00, 0x00, 0x00},
         {"3000: B6  ", "      CAS  ", "3001: 80 00  (* lowest label -32768 *)",
          "3003: 7F FF  (* highest label 32767 *)", "3005: 00 00  (* no else part *)",
          "3007: 00 00  (* -32768: not used *)"}},
    };
    for (const Case& c : cases) {
        Outputs out = disassemble(program_of(c.code));
        ASSERT_TRUE(out.ok) << c.what;
        EXPECT_EQ(body(out.dlst), c.lines) << c.what;
    }
    // The assembler text carries the table words without their addresses.
    Outputs out = disassemble(program_of(cases[1].code));
    // The comments still show absolute addresses: else word 012C plus 3000 gives 312C.
    EXPECT_EQ(lines_of(out.asmtext),
              (std::vector<std::string>{"      .program demo    ", "      LDCIS 01", "      CAS  ",
                                        "      00 07  (* lowest label 7 *)", "      00 07  (* highest label 7 *)",
                                        "      01 2C  (* else 312C *)", "      00 0A  (* 7: 300A *)",
                                        "      RETP ", "end."}));
}

TEST(DisassemblerCaseTable, EveryTableWordCountsOnThePage) {
    // CAS with 50 labels: its line and 53 table words fill page 1, RETP goes to page 2.
    std::vector<int> code{0xB6, 0x00, 0x00, 0x00, 0x31, 0x00, 0x00};
    for (int i = 0; i < 50; ++i) code.insert(code.end(), {0x00, 0x00});
    code.push_back(0xA1);
    Outputs out = disassemble(program_of(code));
    ASSERT_TRUE(out.ok);
    std::vector<std::string> page1 = body(out.dlst);
    ASSERT_EQ(page1.size(), 2u + 53u);
    // The last word lies at 7 + 49 * 2 = 105, which is 69 in hex, and RETP follows at 306B.
    EXPECT_EQ(page1.back(), "3069: 00 00  (* 49: not used *)");
    EXPECT_NE(out.dlst.find("3069: 00 00  (* 49: not used *)\n" + header(2) + "306B: A1  \n      RETP \n" +
                            header(3)),
              std::string::npos);
}

// ------------------------------------------------------------ console line cut

TEST(DisassemblerCut, PiecesCutAt255Characters) {
    // The length has to fit the single count byte that follows the opcode, so 255 is the most this
    // can build.
    auto lca = [](int length) {
        std::vector<int> code{0xBC, length};
        code.insert(code.end(), size_t(length), 'A');
        return program_of(code);
    };
    // Yields the length and then the letters, three characters each. With 84 that makes 3 + 252 =
    // 255, the longest text the limit lets through whole.
    auto digits = [](int length) {
        char first[8];
        std::snprintf(first, sizeof first, " %02X", length);
        std::string text = first;
        for (int i = 0; i < length; ++i) text += " 41";
        return text;
    };
    struct Case {
        int length;
        size_t limit;
        std::string listed, assembler;
    };
    // The cut applies to the digits alone, so the listed line is longer by the 10 characters of
    // "3000: BC  ". For 85 and 250 the digits keep 84 letters and only the length in front
    // differs, 55 or FA. The mnemonic line is cut as a whole: 12 characters up to the opening
    // quote leave room for 243 letters, and the closing quote is lost. A limit of 0 cuts nothing.
    const Case cases[] = {
        {84, 255, "3000: BC  " + digits(84), "      LCA  '" + std::string(84, 'A') + "'"},
        {85, 255, "3000: BC  " + digits(84).replace(1, 2, "55"), "      LCA  '" + std::string(85, 'A') + "'"},
        {85, 0, "3000: BC  " + digits(85), "      LCA  '" + std::string(85, 'A') + "'"},
        {250, 255, "3000: BC  " + digits(84).replace(1, 2, "FA"), "      LCA  '" + std::string(243, 'A')},
        {250, 0, "3000: BC  " + digits(250), "      LCA  '" + std::string(250, 'A') + "'"},
    };
    for (const Case& c : cases) {
        Outputs out = disassemble(lca(c.length), 0x3000, c.limit);
        ASSERT_TRUE(out.ok) << c.length;
        std::vector<std::string> lines = body(out.dlst);
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], c.listed) << c.length << " " << c.limit;
        EXPECT_EQ(lines[1], c.assembler) << c.length << " " << c.limit;
        EXPECT_EQ(lines_of(out.asmtext)[1], c.assembler) << c.length << " " << c.limit;
    }
}

}  // namespace
