// The interpreter's reader of object files: records written by hand (the
// tests' own record writer), loaded into the store from address 0, with
// the reader's report lines on the console.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "context/files.h"
#include "tests/console_capture.h"

namespace {

using namespace quorix::interpreter;
using quorix::testing::code_records;
using quorix::testing::ConsoleCapture;
using quorix::testing::fixup_record;
using quorix::testing::procedure_record;
using quorix::testing::temp_dir;
using quorix::testing::write_file;

struct Loaded {
    std::string output;
    bool failed;
    std::string path;  // of the object file, removed again
};

// Loads TEXT as the start-up does: a cleared store, PC 0.
Loaded load(const std::string& text, bool debug = false) {
    std::string dir = temp_dir(), path = dir + "/t.obp";
    write_file(path, text);
    M = Machine{};
    M.DEBUGMODE = debug;
    CLEARSTORE();
    M.PC = 0;
    OBJECTFILE.assign(path);
    OBJECTFILE.reset();
    Loaded loaded;
    {
        ConsoleCapture console;
        LOAD();
        OBJECTFILE.close();
        loaded = {console.output(), M.LOADERROR, path};
    }
    std::filesystem::remove_all(dir);
    return loaded;
}

// A record with the values written as hex pairs and its checksum: the
// values and the checksum add up to 255 modulo 256.
std::string record(const std::string& tag, const std::vector<int>& values) {
    // Two hex digits and the terminating zero; the mask with 255 keeps each value to two digits.
    char pair[3];
    std::string line = tag;
    int sum = 0;
    for (int v : values) {
        std::snprintf(pair, sizeof pair, "%02X", v & 255);
        line += pair;
        sum += v;
    }
    // For the values 1 and 0 the sum is 1 and the checksum 254, written FE; a sum of 255 gives 00.
    // The outer mask keeps the result within one byte.
    std::snprintf(pair, sizeof pair, "%02X", (255 - sum % 256) & 255);
    return line + pair + "\n";
}

// The reader adds the number of the failing record, counted from 1, and a line end.
const std::string ENDED = "Loading ended due to checkerror in record : ";

TEST(InterpreterLoad, CodeFixupsAndProceduresFromAddressZero) {
    Loaded l = load(procedure_record(0, "main") + code_records({10, 0, 0, 20}) + procedure_record(1, "second") +
                    code_records({30}) + fixup_record(1, 0x1234) + "P9\n");
    EXPECT_FALSE(l.failed);
    EXPECT_EQ(l.output, "");
    EXPECT_EQ(M.PC, 5);
    std::vector<int16_t> code(M.STORE.begin(), M.STORE.begin() + 6);
    // The fix-up at address 1 puts the high byte 12 there and the low byte 34 at address 2, over
    // the two zeros loaded as placeholders. The sixth value lies past the five loaded bytes and is
    // still 0.
    EXPECT_EQ(code, (std::vector<int16_t>{10, 0x12, 0x34, 20, 30, 0}));
    EXPECT_EQ(M.PROCCOUNT, 2);
    EXPECT_EQ(M.PROCBUFFER[0].PROCADDRESS, 0);
    // A procedure's address is the load pointer when its record is read: four code bytes precede
    // "second", so it gets 4.
    EXPECT_EQ(M.PROCBUFFER[1].PROCADDRESS, 4);
    EXPECT_EQ(std::string(M.PROCBUFFER[1].PROCNAME.begin(), M.PROCBUFFER[1].PROCNAME.begin() + 8), "second  ");
    EXPECT_EQ(M.STORE[31996], 48) << "the bootstrap stays";
}

TEST(InterpreterLoad, AFileWithoutAnEndRecordIsRefused) {
    Loaded l = load(procedure_record(0, "p") + code_records({1, 2, 3}));
    EXPECT_TRUE(l.failed);
    EXPECT_EQ(l.output, "End record missing in object file " + l.path + "\n");
}

TEST(InterpreterLoad, NothingAfterTheEndRecordIsRead) {
    // The P1 record after P9 has a wrong checksum (1 and 0 need FE), so reading on would set the
    // failure flag as well as move PC.
    Loaded l = load(code_records({1}) + "P9\n" + "P1010000\n" + code_records({2}));
    EXPECT_FALSE(l.failed);
    EXPECT_EQ(M.PC, 1);
}

// Every line counts in the record number, records or not.
TEST(InterpreterLoad, SkippedAndEmptyLinesAreCountedInTheRecordNumber) {
    const std::string lines = "a comment line\n"
                              "p1020101FB\n"  // a lower-case p is no record
                              "P3020101FB\n"  // nor is a P3
                              "\n" +
                              code_records({7}) + "P1020701FF\n";
    Loaded l = load(lines);
    EXPECT_TRUE(l.failed);
    // Four skipped lines and one good record come first, which makes the bad record number 6. Its
    // values 2, 7 and 1 add up to 10 and need F5, not FF.
    EXPECT_EQ(l.output, "Checksum error in P1 record \n" + ENDED + "6\n");
    EXPECT_EQ(M.STORE[0], 7);
    EXPECT_EQ(M.STORE[1], 7) << "the bytes are in the store before the checksum is tested";
}

TEST(InterpreterLoad, LineEndsLfCrLfAndCr) {
    const std::string records =
        procedure_record(0, "p") + code_records({1, 2}) + "\n" + code_records({3}) + "P9\n";
    for (const std::string& end : {std::string("\n"), std::string("\r\n"), std::string("\r")}) {
        SCOPED_TRACE(end == "\n" ? "LF" : end == "\r\n" ? "CR LF" : "CR");
        std::string text;
        // Each line feed becomes the line end under test. The empty line among the records shows
        // that two line ends in a row do no harm.
        for (char ch : records) text += ch == '\n' ? end : std::string(1, ch);
        Loaded l = load(text);
        EXPECT_FALSE(l.failed);
        EXPECT_EQ(M.PC, 3);
        EXPECT_EQ(M.STORE[2], 3);
    }
}

TEST(InterpreterLoad, ALineLongerThan132CharactersCountsWithItsFirst132) {
    std::string line = code_records({5, 6});
    line.pop_back();
    Loaded l = load(line + std::string(200, 'x') + "\n" + code_records({7}) + "P9\n");
    EXPECT_FALSE(l.failed);
    EXPECT_EQ(M.PC, 3);
}

TEST(InterpreterLoad, TheFailureLineOfAFailedCompilation) {
    Loaded l = load(procedure_record(0, "p") + code_records({1}) + "P1010000\n");
    EXPECT_TRUE(l.failed);
    EXPECT_EQ(l.output, "Checksum error in P1 record \n" + ENDED + "3\n");
}

TEST(InterpreterLoad, WrongChecksumsOfFixupAndProcedureRecords) {
    Loaded fixup = load(code_records({0, 0, 0}) + "P2000112340A\n");
    EXPECT_EQ(fixup.output, "Checksum error in P2 record \n" + ENDED + "2\n");
    EXPECT_EQ(M.STORE[1], 0x12) << "the patch is made before the checksum is tested";
    Loaded procedure = load("P400main    00\n");
    EXPECT_EQ(procedure.output, "Checksum error in P4 record \n" + ENDED + "1\n");
}

// 32000 - PC < 40 after a code record: the load pointer past 31960.
TEST(InterpreterLoad, StoreExhaustedAfterACodeRecord) {
    std::vector<uint8_t> fits(31960, 1), over(31961, 1);
    Loaded ok = load(code_records(fits) + "P9\n");
    EXPECT_FALSE(ok.failed);
    EXPECT_EQ(M.PC, 31960);
    Loaded exhausted = load(code_records(over));
    EXPECT_TRUE(exhausted.failed);
    EXPECT_EQ(exhausted.output, "Store exhausted in P1 record \n" + ENDED + "1066\n");
}

TEST(InterpreterLoad, ARecordWithAWrongChecksumThatAlsoExhaustsTheStoreGivesBothLines) {
    std::vector<uint8_t> most(31950, 1);
    std::string last = code_records({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});  // to 31961
    // Changes the last checksum digit, the character before the line feed, to one that is surely
    // different. The 31950 bytes before it leave 50 free, so the store limit is first crossed in
    // this same record.
    last[last.size() - 2] = last[last.size() - 2] == '0' ? '1' : '0';
    Loaded l = load(code_records(most) + last);
    EXPECT_TRUE(l.failed);
    EXPECT_EQ(l.output, "Checksum error in P1 record \nStore exhausted in P1 record \n" + ENDED + "1066\n");
}

// Records that would reach past the line, the store or the table are a
// check error of that record.
TEST(InterpreterLoad, RecordsBeyondTheLineTheStoreOrTheTable) {
    struct Case {
        const char* what;
        std::string text;
        std::string line;
    };
    std::vector<int> count65(65, 1);
    count65[0] = 65;  // 64 data bytes: positions up to 134
    std::vector<int> fifty(51, 2);
    fifty[0] = 51;
    const std::vector<Case> cases = {
        {"a code record longer than the line", record("P1", count65), "Checksum error in P1 record "},
        {"code bytes past 32000", code_records(std::vector<uint8_t>(31955, 1)) + record("P1", fifty),
         "Store exhausted in P1 record "},
        {"a fix-up of 32000 and 32001", fixup_record(32000, 5), "Store exhausted in P2 record "},
        {"a fix-up at 65535", fixup_record(65535, 5), "Store exhausted in P2 record "},
        {"procedure number 101", procedure_record(101, "far"), "Procedure number out of range in P4 record "},
        {"procedure number 255", procedure_record(255, "far"), "Procedure number out of range in P4 record "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l = load(c.text + code_records({1}));
        EXPECT_TRUE(l.failed);
        size_t lines = static_cast<size_t>(std::count(c.text.begin(), c.text.end(), '\n'));
        EXPECT_EQ(l.output, c.line + "\n" + ENDED + std::to_string(lines) + "\n");
    }
    Loaded last = load(procedure_record(100, "last") + "P9\n");
    EXPECT_FALSE(last.failed) << "entry 100 is in the table";
    EXPECT_EQ(M.PROCBUFFER[100].PROCNAME[0], 'l');
}

TEST(InterpreterLoad, EveryProcedureRecordCounts) {
    Loaded l = load(procedure_record(0, "p") + procedure_record(1, "a") + code_records({1}) +
                    procedure_record(1, "b") + code_records({2}) + "P9\n");
    EXPECT_FALSE(l.failed);
    EXPECT_EQ(M.PROCCOUNT, 3);
    EXPECT_EQ(M.PROCBUFFER[1].PROCADDRESS, 1);
    EXPECT_EQ(M.PROCBUFFER[1].PROCNAME[0], 'b');
}

TEST(InterpreterLoad, DebugModeNamesTheMainProgram) {
    Loaded l = load(procedure_record(1, "sub") + procedure_record(0, "prog") + code_records({1}) + "P9\n", true);
    EXPECT_EQ(l.output, "Program prog     Loaded \n");
    Loaded nameless = load(code_records({1}) + "P9\n", true);
    EXPECT_EQ(nameless.output, "Program " + std::string(8, '\0') + " Loaded \n");
    Loaded quiet = load(procedure_record(0, "prog") + code_records({1}) + "P9\n", false);
    EXPECT_EQ(quiet.output, "");
    Loaded failed = load("P1010000\n", true);
    EXPECT_EQ(failed.output, "Checksum error in P1 record \n" + ENDED + "1\n");
}

}  // namespace
