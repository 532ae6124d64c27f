// The tests' own readers and writers of error and object files, against
// files worked out by hand: every other test trusts them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/testsupport.h"

namespace {

using namespace quorix::testing;

TEST(RecordBuilders, RecordsWorkedByHand) {
    // 'demo' is 421 and four blanks 128: 549 mod 256 = 37, 255 - 37 = $DA.
    // The fix-up 1, $2A adds up to 43, $D4; $0123, $4567 to 208, $2F.
    // 31 bytes of 1: a full record (count $1F, 31 + 30 = 61, $C2), then one
    // of a single byte (2 + 1 = 3, $FC).
    std::string thirty_ones;
    for (int i = 0; i < 30; ++i) thirty_ones += "01";
    const std::pair<std::string, std::string> cases[] = {
        {procedure_record(0, "demo"), "P400demo    DA\n"},
        {procedure_record(1, "p"), "P401p       AE\n"},
        {fixup_record(1, 0x2A), "P20001002AD4\n"},
        {fixup_record(0x0123, 0x4567), "P2012345672F\n"},
        {code_records(std::vector<uint8_t>{}), ""},
        {code_records({0xB5, 0x00, 0x00, 0xA1}), "P105B50000A1A4\n"},
        {code_records(std::vector<uint8_t>(31, 1)), "P11F" + thirty_ones + "C2\nP10201FC\n"},
    };
    for (const auto& [built, expected] : cases) EXPECT_EQ(built, expected);
}

TEST(ObjectDecoder, CodeFixUpsAndProcedures) {
    // Procedure 1 "p" (ENT 0 0, RETP), the program "pr", a fix-up of p's
    // ENT operand to $002A, and an end record without its line end.
    const std::string obp =
        "P401p       AE\nP105B50000A1A4\nP400pr      5D\nP108B5000030BE01A1B2\nP20001002AD4\nP9";
    ObjectCode o = decode_object(obp);
    const std::vector<std::pair<int, std::string>> procs = {{1, "p       "}, {0, "pr      "}};
    EXPECT_EQ(o.procs, procs);
    EXPECT_EQ(procedure_code(obp, 1), (std::vector<int>{0xB5, 0x00, 0x2A, 0xA1}));
    EXPECT_EQ(procedure_code(obp, 0), (std::vector<int>{0xB5, 0x00, 0x00, 0x30, 0xBE, 0x01, 0xA1}));
}

TEST(ErrorNumbers, OnlyTheErrorFilesMessageLines) {
    // The echo, the mark line and the listing's form with 13 blanks are no
    // message lines; the last line may lack its line end.
    const std::string message = " = Identifier not declared" + std::string(17, ' ');
    const std::string err = "Compilation of t.pas\n\n    1: x := y\n **** ^104,6\n" + std::string(11, ' ') + "104" +
                            message + "\n" + std::string(13, ' ') + "104" + message + "\n" + std::string(11, ' ') +
                            "  6" + message;
    EXPECT_EQ(error_numbers(err), (std::vector<int>{104, 6}));
    EXPECT_EQ(error_numbers(""), std::vector<int>{});
}

}  // namespace
