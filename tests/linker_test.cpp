// The linker on hand-made parts: where each part lands, the header patch,
// the program binary, the paper tape's records, and the placements that
// leave the 64 KiB memory.  Every tape is read back by the tests' own reader
// and must rebuild the program binary.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "context/toolcontext.h"
#include "objtools/linker.h"
#include "tests/testsupport.h"

namespace {

using quorix::context::TOOLCONTEXT;
using quorix::testing::PaperTape;
using quorix::testing::read_file;
using quorix::testing::read_paper_tape;
using quorix::testing::standin_interpreter;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

struct Parts {
    std::string interpreter = standin_interpreter();
    std::string table = std::string(200, '\0');
    std::string image;
    int32_t interpreter_start = 0x2000, load_address = 0x3000, upper_memory = 0x9FFF;
};

struct Linked {
    bool ok = false;
    std::string binary, tape;
};

// Writes the parts to a fresh folder, opens the link step's files in the
// tool context as a front-end does, links, closes and reads the outputs.
Linked link(const Parts& parts) {
    std::string dir = temp_dir();
    auto& ctx = TOOLCONTEXT();
    ctx.INTERPRETERFILENAME = dir + "/interp.bin";
    ctx.BINFILENAME = dir + "/prog.bin";
    ctx.PROCFILENAME = dir + "/prog.proc";
    ctx.PROGRAMFILENAME = dir + "/out.bin";
    ctx.PAPERTAPEFILENAME = dir + "/out.pap";
    write_file(ctx.INTERPRETERFILENAME, parts.interpreter);
    write_file(ctx.BINFILENAME, parts.image);
    write_file(ctx.PROCFILENAME, parts.table);
    for (auto [file, name] : {std::pair{&ctx.INTERPRETERFILE, ctx.INTERPRETERFILENAME},
                              std::pair{&ctx.PROCFILE, ctx.PROCFILENAME},
                              std::pair{&ctx.BINFILE, ctx.BINFILENAME}}) {
        file->assign(name);
        file->reset();
    }
    ctx.PROGRAMFILE.assign(ctx.PROGRAMFILENAME);
    ctx.PROGRAMFILE.rewrite();
    ctx.PAPERTAPEFILE.assign(ctx.PAPERTAPEFILENAME);
    ctx.PAPERTAPEFILE.rewrite();
    ctx.INTERPRETERSTART = parts.interpreter_start;
    ctx.LOADADDRESS = parts.load_address;
    ctx.UPPERMEMORY = parts.upper_memory;
    Linked out;
    out.ok = quorix::objtools::QUORIXLINKER();
    for (auto* file : {&ctx.INTERPRETERFILE, &ctx.PROCFILE, &ctx.BINFILE, &ctx.PROGRAMFILE}) file->close();
    ctx.PAPERTAPEFILE.close();
    out.binary = read_file(ctx.PROGRAMFILENAME);
    out.tape = read_file(ctx.PAPERTAPEFILENAME);
    fs::remove_all(dir);
    return out;
}

// The tape of a successful link, read independently, is the program binary
// from the interpreter start on.
void expect_tape_is_binary(const Linked& linked, int32_t start) {
    PaperTape tape;
    ASSERT_NO_THROW(tape = read_paper_tape(linked.tape)) << linked.tape;
    EXPECT_EQ(tape.bytes, linked.binary);
    if (!linked.binary.empty()) {
        EXPECT_EQ(tape.start, start);
    }
}

std::string bytes_from(int first, int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s.push_back(char(first + i));
    return s;
}

std::string line(const std::string& tape, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) start = tape.find('\n', start) + 1;
    return tape.substr(start, tape.find('\n', start) - start);
}

size_t line_count(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

TEST(Linker, DefaultsWithAHundredAndOneByteImage) {
    Parts parts;
    parts.image = bytes_from(0, 101);  // $3000..$3064
    for (int i = 0; i < 100; ++i) parts.table.replace(size_t(2 * i), 2, "\x12\x30");
    Linked linked = link(parts);
    ASSERT_TRUE(linked.ok);
    ASSERT_EQ(linked.binary.size(), 4197u);  // $2000..$3064
    EXPECT_EQ(linked.binary.substr(5, 2), "\xFF\x9F");  // upper memory $9FFF
    EXPECT_EQ(linked.binary.substr(9, 2), "\x64\x30");  // program end $3064
    EXPECT_EQ(linked.binary.substr(0x1000), parts.image);

    // 174 records of 24 bytes and one of 21; the header sits in the first.
    ASSERT_EQ(line_count(linked.tape), 176u);
    EXPECT_EQ(line(linked.tape, 0),
              ";182000" "0001020304" "FF9F" "0708" "6430" "0B0C0D0E0F1011121314151617" "0360");
    EXPECT_EQ(line(linked.tape, 174), ";153050" "505152535455565758595A5B5C5D5E5F6061626364" "07F7");
    EXPECT_EQ(line(linked.tape, 175), ";0000AF00AF");
    expect_tape_is_binary(linked, 0x2000);
}

TEST(Linker, RecordSumCoversCountAndBothAddressBytes) {
    Parts parts;
    parts.interpreter = std::string(47, '\0');
    parts.load_address = 0x202F;
    parts.image = std::string(1, '\0');  // the program ends at $202F
    Linked linked = link(parts);
    ASSERT_TRUE(linked.ok);
    EXPECT_EQ(linked.tape, ";182000" "0000000000" "FF9F" "0000" "2F20" "00000000000000000000000000" "0225\n"
                           ";182018" + std::string(48, '0') + "0050\n"
                           ";0000020002\n");
    expect_tape_is_binary(linked, 0x2000);
}

TEST(Linker, ProcedureTableAreaAndHeaderOverTheInterpreterImage) {
    Parts parts;
    parts.table = bytes_from(0x30, 200);
    parts.image = "\x77";
    Linked linked = link(parts);
    ASSERT_TRUE(linked.ok);
    std::string expected = standin_interpreter();
    expected.replace(0xF00, 200, parts.table);  // $F00..$FC7; $FC8..$FFF stay
    expected.replace(5, 2, "\xFF\x9F");
    expected.replace(9, 2, std::string("\x00\x30", 2));  // program end $3000
    EXPECT_EQ(linked.binary, expected + "\x77");
    expect_tape_is_binary(linked, 0x2000);
}

TEST(Linker, ProgramEndBelowTheInterpreterStartGivesAnEmptyBinary) {
    Parts parts;
    parts.load_address = 0x1000;
    parts.image = std::string(16, '\x55');  // ends at $100F
    Linked linked = link(parts);
    ASSERT_TRUE(linked.ok);
    EXPECT_EQ(linked.binary, "");
    EXPECT_EQ(linked.tape, ";0000000000\n");
    expect_tape_is_binary(linked, 0x2000);
}

// Parts of these sizes, each byte telling which part it came from.
Parts parts_of(int32_t interpreter_start, size_t interpreter, size_t table, int32_t load_address, size_t image) {
    Parts parts;
    parts.interpreter_start = interpreter_start;
    parts.interpreter = standin_interpreter(interpreter);
    parts.table = std::string(table, '\x21');
    parts.load_address = load_address;
    parts.image = std::string(image, '\x42');
    return parts;
}

// Each row is at the edge of what can run, or one byte past it; a refused
// link says why and writes nothing.
TEST(Linker, PartsThatCannotRunAreRefused) {
    struct Case {
        const char* what;
        size_t interpreter, table;
        int32_t load_address;
        size_t image;
        const char* refusal;  // empty: linked
    };
    const Case cases[] = {
        {"table from a failed load", 4096, 0, 0x3000, 101, "Procedure table too short: 0 of 200 bytes"},
        {"table one byte short", 4096, 199, 0x3000, 101, "Procedure table too short: 199 of 200 bytes"},
        {"table of 200 bytes, program right after the image", 4096, 200, 0x3000, 101, ""},
        {"longer table", 4096, 201, 0x3000, 101, ""},
        {"image from a failed load", 4096, 200, 0x3000, 0, "Memory image is empty"},
        {"image of one byte", 4096, 200, 0x3000, 1, ""},
        {"program on the image's last byte", 4096, 200, 0x2FFF, 101,
         "Interpreter image $2000 to $2FFF overlaps program $2FFF to $3063"},
        {"image over the program's start", 0x1001, 200, 0x3000, 101,
         "Interpreter image $2000 to $3000 overlaps program $3000 to $3064"},
        {"program over the header", 4096, 200, 0x2000, 16,
         "Interpreter image $2000 to $2FFF overlaps program $2000 to $200F"},
        // A short image still owns its header and its table area.
        {"header of a short image", 4, 200, 0x200A, 1,
         "Interpreter image $2000 to $200A overlaps program $200A to $200A"},
        {"program after the header", 4, 200, 0x200B, 1, ""},
        {"program ends below the table", 48, 200, 0x2030, 0xED0, ""},
        {"program over the table's first byte", 48, 200, 0x2030, 0xED1,
         "Procedure table $2F00 to $2FC7 overlaps program $2030 to $2F00"},
        {"program starts on the table's last byte", 48, 200, 0x2FC7, 1,
         "Procedure table $2F00 to $2FC7 overlaps program $2FC7 to $2FC7"},
        {"program after the table", 48, 200, 0x2FC8, 1, ""},
    };
    for (const Case& c : cases) {
        Parts parts = parts_of(0x2000, c.interpreter, c.table, c.load_address, c.image);
        EXPECT_EQ(quorix::objtools::link_refusal(0x2000, c.load_address, c.interpreter, c.table, c.image),
                  c.refusal)
            << c.what;
        Linked linked = link(parts);
        bool refused = *c.refusal != '\0';
        EXPECT_EQ(linked.ok, !refused) << c.what;
        if (refused) {
            EXPECT_EQ(linked.binary, "") << c.what;
            EXPECT_EQ(linked.tape, "") << c.what;
        } else {
            EXPECT_EQ(linked.binary.size(), size_t(c.load_address) + c.image - 0x2000) << c.what;
            expect_tape_is_binary(linked, 0x2000);
        }
    }
}

// Each row is at the edge of the memory or one byte past it.
TEST(Linker, PlacementsMustStayInTheMemory) {
    struct Case {
        const char* what;
        int32_t interpreter_start;
        size_t interpreter, table;
        int32_t load_address;
        size_t image;
        bool ok;
        size_t binary;
    };
    const Case cases[] = {
        {"image ends at $FFFF", 0xF000, 11, 200, 0xFFFF, 1, true, 0x1000},
        {"image one byte past", 0xF000, 11, 200, 0xFFFF, 2, false, 0},
        {"table ends at $FFFF", 0xF038, 11, 200, 0x1000, 1, true, 0},
        {"table one byte past", 0xF039, 11, 200, 0x1000, 1, false, 0},
        {"table area beyond the memory", 0xF500, 11, 200, 0x3000, 16, false, 0},
        {"interpreter one byte past", 0xF000, 0x1001, 200, 0x1000, 1, false, 0},
        {"interpreter start negative", -1, 0, 200, 0x3000, 1, false, 0},
        {"load address negative", 0x2000, 16, 200, -1, 1, false, 0},
        {"load address $10000", 0x2000, 16, 200, 0x10000, 1, false, 0},
        {"whole memory after the table", 0x0000, 16, 200, 0x0FC8, 0xF038, true, 0x10000},
        {"image larger than the memory", 0x2000, 16, 200, 0x3000, 70000, false, 0},
    };
    for (const Case& c : cases) {
        Parts parts = parts_of(c.interpreter_start, c.interpreter, c.table, c.load_address, c.image);
        std::string refusal =
            quorix::objtools::link_refusal(c.interpreter_start, c.load_address, c.interpreter, c.table, c.image);
        EXPECT_EQ(refusal.empty(), c.ok) << c.what << ": " << refusal;
        if (!c.ok) {
            EXPECT_EQ(refusal, "Parts do not fit in memory $0000 to $FFFF") << c.what;
        }
        Linked linked = link(parts);
        EXPECT_EQ(linked.ok, c.ok) << c.what;
        EXPECT_EQ(linked.binary.size(), c.binary) << c.what;
        if (c.ok) {
            expect_tape_is_binary(linked, c.interpreter_start);
        } else {
            EXPECT_EQ(linked.tape, "") << c.what;
        }
    }
}

// The reader itself must refuse what the linker must never write.
TEST(PaperTapeReader, FindsEveryKindOfFault) {
    const char* bad[] = {
        "",                                              // no last record
        ";0000000000",                                   // no line end
        ";0000010001\n",                                 // count says one record
        ";0000000001\n",                                 // count sum wrong
        ";012000420064\n;0000010001\n",                  // data sum wrong: 1+$20+0+$42 = $63
        ";012000420063\r\n;0000010001\n",                // CR in a line
        ";0120004a0063\n;0000010001\n",                  // lower-case digit
        ";012000420063\n;012001420064\n;0000020002\n",  // short record before another
        ";012000420063\n;012005420068\n;0000020002\n",  // address gap
        ";012000420063\n;0000010001\n;0000000000\n",    // records after the last
    };
    for (const char* text : bad) EXPECT_THROW(read_paper_tape(text), std::runtime_error) << text;
    PaperTape good = read_paper_tape(";012000420063\n;0000010001\n");
    EXPECT_EQ(good.start, 0x2000);
    EXPECT_EQ(good.bytes, "\x42");
    EXPECT_EQ(good.records, 1);
}

}  // namespace
