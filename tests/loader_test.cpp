// The loader on small object files written by hand: the memory image, the
// procedure table and the report lines, for good files, bad records and
// addresses at and past the store's end.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "context/toolcontext.h"
#include "objtools/loader.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;
using namespace std::string_literals;

// Hand-made records; each one's values and checksum add up to 255 mod 256.
const std::string MAIN = "P400PROG    47\n";   // procedure 0, "PROG    "
const std::string SUB5 = "P405SUB     70\n";   // procedure 5, "SUB     "
const std::string SUB1 = "P401A       DD\n";   // procedure 1, "A       "
const std::string CODE12 = "P10212EB\n";       // one code byte $12
const std::string CODE34 = "P10234C9\n";       // one code byte $34
const std::string CODE55 = "P10255A8\n";       // one code byte $55
const std::string FIXUP = "P200100123CB\n";    // $0123 at location $0010
const std::string END = "P9\n";

std::string repeat(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// "12 34 00" as the three bytes.
std::string bytes(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 3) out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A procedure table of 200 bytes with ENTRIES set and every other entry 0.
std::string table(const std::map<int, int>& entries) {
    std::string t(200, '\0');
    for (auto [number, address] : entries) {
        t[size_t(2 * number)] = char(address & 0xFF);
        t[size_t(2 * number + 1)] = char(address >> 8);
    }
    return t;
}

std::string loaded(const std::string& from, const std::string& to) {
    return "Code loaded at $" + from + " to $" + to + "\n" +
           "Program binary and Procedure table created for prog.obp at $" + from + "\n";
}

std::string failed(const std::string& lines, int record) {
    return lines + "Loading ended due to checkerror in record : " + std::to_string(record) +
           "\nLoading error\nLoad error\n";
}

const std::string P1CHECK = "Checksum error in P1 record \n";
const std::string P2CHECK = "Checksum error in P2 record \n";
const std::string P4CHECK = "Checksum error in P4 record \n";
const std::string P1STORE = "Store exhausted in P1 record \n";
// A file that ends before its end record: one line, then the usual verdict.
const std::string ENDMISSING = "End record missing in object file prog.obp\nLoading error\nLoad error\n";

struct Case {
    const char* what;
    std::string address;  // the console's address argument
    std::string obp;
    std::string errl;     // the whole error file, the console's verdict line last
    std::string image;    // empty after a failed load
    std::string proc;     // empty after a failed load
};

// Every case runs in a process of its own: the store and the table start
// at zero only in a fresh process.
void run_case(const Case& c) {
    std::string dir = temp_dir();
    write_file(dir + "/prog.obp", c.obp);
    std::string out;
    int code = run_command("cd '" + dir + "' && '" + program("cquorixloader") + "' prog.obp " + c.address, "", out);
    EXPECT_EQ(code, 0) << c.what << "\n" << out;
    EXPECT_EQ(read_file(dir + "/prog.errl"), c.errl) << c.what;
    EXPECT_EQ(read_file(dir + "/prog.bin"), c.image) << c.what;
    EXPECT_EQ(read_file(dir + "/prog.proc"), c.proc) << c.what;
    fs::remove_all(dir);
}

TEST(Loader, GoodObjectFiles) {
    const std::string main_line = "Program PROG    , number of procedures 1\n";
    std::string hundred;  // bytes 0 to 99
    for (int i = 0; i < 100; ++i) hundred.push_back(char(i));
    std::vector<uint8_t> hundred_bytes(hundred.begin(), hundred.end());
    const std::string sixty_three = "P140" + repeat("01", 63) + "80" + "ZZZZZZZZ\n";  // 140 characters
    const Case cases[] = {
        {"procedure record and end only: one byte", "", MAIN + END, main_line + loaded("3000", "3000"),
         bytes("00"), table({{0, 0x3000}})},
        {"100 code bytes", "", MAIN + quorix::testing::code_records(hundred_bytes) + END,
         main_line + loaded("3000", "3064"), hundred + bytes("00"), table({{0, 0x3000}})},
        {"skipped lines: lower-case p, P3, plain text, empty line", "",
         MAIN + "p10212EB\nP3 no record\nplain text\n\n" + CODE55 + "\n" + END, main_line + loaded("3000", "3001"),
         bytes("55 00"), table({{0, 0x3000}})},
        {"procedures 0 and 5 only", "", SUB5 + CODE12 + MAIN + CODE34 + END,
         "Program PROG    , number of procedures 6\n" + loaded("3000", "3002"), bytes("12 34 00"),
         table({{0, 0x3001}, {5, 0x3000}})},
        {"fix-up at $0010, high byte first, not relocated", "",
         MAIN + "P113" + repeat("AA", 18) + "F8\n" + FIXUP + END, main_line + loaded("3000", "3012"),
         repeat("\xAA", 16) + bytes("01 23 00"), table({{0, 0x3000}})},
        {"fix-up relative to the load address $4000", "4000",
         MAIN + "P113" + repeat("AA", 18) + "F8\n" + FIXUP + END,
         main_line + "Code loaded at $4000 to $4012\n"
                     "Program binary and Procedure table created for prog.obp at $4000\n",
         repeat("\xAA", 16) + bytes("01 23 00"), table({{0, 0x4000}})},
        {"entry $3012 written low byte first", "", "P113" + repeat("AA", 18) + "F8\n" + MAIN + CODE12 + END,
         main_line + loaded("3000", "3013"), repeat("\xAA", 18) + bytes("12 00"), table({{0, 0x3012}})},
        {"highest procedure number 99", "", "P463PROG    E4\n" + END,
         "Program \0\0\0\0\0\0\0\0, number of procedures 100\n"s + loaded("3000", "3000"), bytes("00"),
         table({{99, 0x3000}})},
        {"140-character line: its first 132 characters load", "", MAIN + sixty_three + CODE12 + END,
         main_line + loaded("3000", "3040"), repeat("\x01", 63) + bytes("12 00"), table({{0, 0x3000}})},
        {"nothing after the end record is read", "", MAIN + END + "P1010000\n" + CODE12,
         main_line + loaded("3000", "3000"), bytes("00"), table({{0, 0x3000}})},
        {"CR LF line ends", "", "P400PROG    47\r\nP10212EB\r\nP9\r\n", main_line + loaded("3000", "3001"),
         bytes("12 00"), table({{0, 0x3000}})},
        {"a CR alone ends no line", "", "P400PROG    47\rP10212EB\nP9\n", main_line + loaded("3000", "3000"),
         bytes("00"), table({{0, 0x3000}})},
        {"last code byte at 65495 still fits", "FFC0", MAIN + "P118" + repeat("00", 23) + "E7\n" + END,
         main_line + "Code loaded at $FFC0 to $FFD7\n"
                     "Program binary and Procedure table created for prog.obp at $FFC0\n",
         repeat(std::string(1, '\0'), 24), table({{0, 0xFFC0}})},
    };
    for (const Case& c : cases) run_case(c);
}

TEST(Loader, FailedLoadsLeaveEmptyOutputs) {
    const std::string p1_past_132 = "P142" + repeat("01", 65) + "7C" + "ZZZZ\n";  // 140 characters
    const Case cases[] = {
        {"failure record", "", MAIN + "P1010000\n", failed(P1CHECK, 2), "", ""},
        {"no end record", "", MAIN + CODE12, ENDMISSING, "", ""},
        {"an empty file", "", "", ENDMISSING, "", ""},
        {"bad code checksum on line 3, skipped line counted", "", MAIN + "no record\nP10234C8\n" + END,
         failed(P1CHECK, 3), "", ""},
        {"bad fix-up checksum", "", MAIN + CODE12 + "P200100123CA\n" + END, failed(P2CHECK, 3), "", ""},
        {"bad procedure checksum", "", CODE12 + "P400PROG    46\n" + END, failed(P4CHECK, 2), "", ""},
        {"lower-case hex digits are no hex digits", "", MAIN + "P10212eb\n" + END, failed(P1CHECK, 2), "", ""},
        {"code leaves the load pointer at 65496", "FFC0", MAIN + "P119" + repeat("00", 24) + "E6\n" + END,
         failed(P1STORE, 2), "", ""},
        {"exhausted with a bad checksum too: both lines", "FFC0",
         MAIN + "P119" + repeat("00", 24) + "E5\n" + END, failed(P1CHECK + P1STORE, 2), "", ""},
        {"code past $FFFF", "FFF0", MAIN + "P11F" + repeat("00", 30) + "E0\n" + END, failed(P1STORE, 2), "",
         ""},
        {"fix-up whose second byte lies past $FFFF", "FFF0", MAIN + "P2000F0123CC\n" + END,
         failed("Store exhausted in P2 record \n", 2), "", ""},
        {"load address $10000", "10000", MAIN + END, failed(P1STORE, 0), "", ""},
        {"load address -1", "FFFFFFFF", MAIN + END, failed(P1STORE, 0), "", ""},
        {"procedure number 100", "", "P464PROG    E3\n" + END,
         failed("Procedure number out of range in P4 record \n", 1), "", ""},
        {"record fields past the 132 characters kept", "", MAIN + p1_past_132 + END, failed(P1CHECK, 2), "",
         ""},
        // "&F" counts 16 x (38 - 55) + 15 = -257: its checksum pair would lie
        // before the line, and zeros read there would pass, (16383 + 257) mod 256 = 0.
        {"code record with a count below zero", "", MAIN + "P1&F\n" + END, failed(P1CHECK, 2), "", ""},
        // Each short record below would pass if the characters an earlier
        // line left behind were read as its missing fields.
        {"code record shorter than its fields", "", MAIN + "xxxxxxEB\nP10212\n" + END, failed(P1CHECK, 3),
         "", ""},
        {"fix-up record shorter than its fields", "", MAIN + "abcdefgh23CB\nP2001001\n" + END,
         failed(P2CHECK, 3), "", ""},
        {"procedure record shorter than its fields", "", "abcdefgh    47\nP400PROG\n" + END,
         failed(P4CHECK, 2), "", ""},
    };
    for (const Case& c : cases) run_case(c);
}

// The store and the table are never cleared: a second load in one process
// writes what the first left wherever its own records set nothing.
TEST(Loader, SecondLoadKeepsWhatTheFirstLeft) {
    auto& ctx = quorix::context::TOOLCONTEXT();
    std::string dir = temp_dir();
    auto load = [&](const std::string& obp, int32_t address, std::string& errl, std::string& image,
                    std::string& proc) {
        write_file(dir + "/prog.obp", obp);
        ctx.LOADADDRESS = address;
        ctx.OBJECTFILE.assign(dir + "/prog.obp");
        ctx.OBJECTFILE.reset();
        ctx.BINFILE.assign(dir + "/prog.bin");
        ctx.BINFILE.rewrite();
        ctx.PROCFILE.assign(dir + "/prog.proc");
        ctx.PROCFILE.rewrite();
        ctx.ERRORFILE.assign(dir + "/prog.errl");
        ctx.ERRORFILE.rewrite();
        bool ok = quorix::objtools::QUORIXBINLOADER();
        EXPECT_TRUE(ctx.OBJECTFILE.is_open() && ctx.BINFILE.is_open() && ctx.PROCFILE.is_open() &&
                    ctx.ERRORFILE.is_open());
        ctx.OBJECTFILE.close();
        ctx.BINFILE.close();
        ctx.PROCFILE.close();
        ctx.ERRORFILE.close();
        errl = read_file(dir + "/prog.errl");
        image = read_file(dir + "/prog.bin");
        proc = read_file(dir + "/prog.proc");
        return ok;
    };
    std::string errl, image, proc;
    ASSERT_TRUE(load(SUB1 + CODE12 + MAIN + CODE34 + END, 0x3000, errl, image, proc));
    EXPECT_EQ(errl, "Program PROG    , number of procedures 2\nCode loaded at $3000 to $3002\n");
    EXPECT_EQ(image, bytes("12 34 00"));

    ASSERT_TRUE(load(MAIN + END, 0x3001, errl, image, proc));
    EXPECT_EQ(errl, "Program PROG    , number of procedures 1\nCode loaded at $3001 to $3001\n");
    EXPECT_EQ(image, bytes("34"));  // left by the first load at the first free address
    ASSERT_EQ(proc.size(), 200u);
    EXPECT_EQ(proc.substr(0, 4), bytes("01 30 00 30"));  // entry 1 is the first load's
    fs::remove_all(dir);
}

}  // namespace
