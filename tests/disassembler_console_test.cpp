// cquorixdis run as a program in a fresh folder: arguments and the 16-bit
// address reader, the prompt, help, missing files, failed creations, the
// verdicts, long names and the I/O error exit.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "console/hexvalue.h"
#include "tests/programfolder.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::code_records;
using quorix::testing::procedure_record;
using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

// Runs the cquorixdis program on small object files in a temporary folder and checks its exit
// code, its exact console text and the files it leaves. Each run through the fixture refreshes the
// captured output, so the checks on it must come before the next run. Expected texts are joined
// from the banner, prompt and verdict pieces defined here. The closing test goes further: it
// compiles the example sources, loads them and compares the parsed listing byte by byte with the
// loader's binary image.
const std::string BANNER = "Disassembler for Quorix 8J6\n";
const std::string USAGE = "cquorixdis <objectfile>[<loadaddress in hex>]\n";
const std::string PROMPT = "Quorix object file to load> ";
// Four code bytes, LDC 00 05 and RETP, so at load address 3000 they fill 3000 to 3003.
const std::string PROG = procedure_record(0, "demo") + code_records({0xA0, 0x00, 0x05, 0xA1}) + "P9\n";

class DisConsole : public quorix::testing::ProgramFolder {
protected:
    DisConsole() : ProgramFolder("cquorixdis") {}
    // The success line alone; the name is fixed, so it fits just those tests that pass prog.obp.
    std::string verdict(const std::string& address) const {
        return BANNER + "prog.obp disassembled for load address " + address + "\n";
    }
};

TEST(HexValue16, LastFourCharactersAsASigned16BitNumber) {
    // Characters that are no hex digit count as a zero digit instead of ending the number: "3 00"
    // gives 3000, "-10" gives 0010 and "G1" gives 01. Only the last four characters matter, so
    // "12345" gives 2345. From 8000 up the result turns negative: A0F0 is 41200, and 41200 - 65536
    // = -24336, which is -5F10 in hex.
    const std::pair<const char*, int16_t> cases[] = {
        {"3000", 0x3000}, {"$3000", 0x3000}, {" 3000", 0x3000}, {"3 00", 0x3000},
        {"a0f0", int16_t(-0x5F10)}, {"12345", 0x2345}, {"123456789", 0x6789}, {"FFFF", -1},
        {"ffff", -1}, {"8000", -32768}, {"7FFF", 32767}, {"-10", 0x10}, {"G1", 1}, {"", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(quorix::console::HEXTOVALUE16(text), value) << '"' << text << '"';
}

TEST_F(DisConsole, ArgumentRunWritesThreeFiles) {
    write_file(path("prog.obp"), PROG);
    EXPECT_EQ(run("prog.obp"), 0);
    EXPECT_EQ(out, verdict("3000"));
    // Comparing the whole set also catches a stray extra file, not just a missing one.
    EXPECT_EQ(files(), (std::set<std::string>{"prog.obp", "prog.asm", "prog.dlst", "prog.errd"}));
    EXPECT_EQ(read_file(path("prog.errd")), "prog.obp disassembled for load address 3000\n");
    EXPECT_EQ(read_file(path("prog.asm")),
              "      .program demo    \n      LDC  00 05 \n      RETP \nend.\n");
    EXPECT_NE(read_file(path("prog.dlst")).find("Quorix V1.0 Disassembler   prog.obp               Page    1\n"),
              std::string::npos);
}

TEST_F(DisConsole, LoadAddressArgument) {
    write_file(path("prog.obp"), PROG);
    const std::pair<const char*, const char*> cases[] = {
        {"prog.obp 4000", "4000"}, {"prog.obp '$4000'", "4000"}, {"prog.obp 4000 x", "3000"},
        {"prog.obp 12345", "2345"}, {"prog.obp 0x10", "0010"},   {"prog.obp 7ffc", "7FFC"},
    };
    for (const auto& [args, address] : cases) {
        EXPECT_EQ(run(args), 0) << args;
        EXPECT_EQ(out, verdict(address)) << args;
        EXPECT_NE(read_file(path("prog.dlst")).find(std::string(address) + ": A0  00 05 "), std::string::npos)
            << args;
    }
    // $8000 and up are negative 16-bit numbers; with $7FFD the fourth byte
    // would lie at $8000.  Each is the load address's fault, not the program's.
    for (const char* address : {"8000", "FFFF", "7FFD"}) {
        EXPECT_EQ(run(std::string("prog.obp ") + address), 0) << address;
        EXPECT_EQ(out, BANNER + "prog.obp disassembly errors, see prog.errd\n") << address;
        EXPECT_EQ(read_file(path("prog.errd")),
                  "Load address too high for the disassembler's store (up to $7FFF)\n"
                  "Loading ended due to checkerror in record : 2\n"
                  "Error in disassembler in loading object file prog.obp\n")
            << address;
    }
}

TEST_F(DisConsole, PromptWithoutArguments) {
    write_file(path("prog.obp"), PROG);
    // Each answer pairs with the result at the same index below. "\n" is an empty line and "" is
    // input that ends at once; both end as a missing file. The last answer shows that a carriage
    // return before the line end is not taken as part of the name.
    const std::pair<std::string, int> answers[] = {
        {"?\n", 1}, {"nothere\n", 1}, {"\n", 1}, {"", 1}, {"prog.obp\n", 0}, {"prog.obp\r\n", 0}};
    const std::string results[] = {USAGE, "No such file\n", "No such file\n", "No such file\n",
                                   "prog.obp disassembled for load address 3000\n",
                                   "prog.obp disassembled for load address 3000\n"};
    for (size_t i = 0; i < std::size(answers); ++i) {
        EXPECT_EQ(run("", answers[i].first), answers[i].second) << answers[i].first;
        // The result follows the prompt on the same line, because piped input is not echoed and
        // brings no line break of its own.
        EXPECT_EQ(out, BANNER + PROMPT + results[i]) << answers[i].first;
    }
}

TEST_F(DisConsole, HelpSwitchesAndMissingFileTouchNothing) {
    // The question mark is quoted so that the shell does not treat it as a file pattern. In "h
    // 4000" the first argument alone decides, so an address after it changes nothing.
    for (const char* sw : {"'?'", "h", "H", "/h", "-h", "h 4000"}) {
        EXPECT_EQ(run(sw), 1) << sw;
        EXPECT_EQ(out, BANNER + USAGE) << sw;
    }
    // Near misses of the help switches are taken as file names: -H is one of them although both H
    // and -h ask for help.
    for (const char* other : {"-H", "help", "nothere.obp", "nothere.obp 4000"}) {
        EXPECT_EQ(run(other), 1) << other;
        EXPECT_EQ(out, BANNER + "No such file\n") << other;
    }
    EXPECT_TRUE(files().empty());
}

TEST_F(DisConsole, FailedDisassemblyIsNoFailureOfTheProgram) {
    write_file(path("prog.obp"), procedure_record(0, "demo") + "P1010000\n");
    // Exit code 0 means that the program did its work; whether the object file was good shows only
    // in the verdict and the error file.
    EXPECT_EQ(run("prog.obp"), 0);
    EXPECT_EQ(out, BANNER + "prog.obp disassembly errors, see prog.errd\n");
    EXPECT_EQ(read_file(path("prog.errd")),
              "Checksum error in P1 record \nLoading ended due to checkerror in record : 2\n"
              "Error in disassembler in loading object file prog.obp\n");
    EXPECT_EQ(read_file(path("prog.dlst")), "");
    EXPECT_EQ(read_file(path("prog.asm")), "");
}

TEST_F(DisConsole, OutputsThatCannotBeCreated) {
    write_file(path("prog.obp"), PROG);
    write_file(path("prog.asm"), "kept\n");
    fs::create_directory(path("prog.dlst"));  // the second creation fails, the third is not tried
    EXPECT_EQ(run("prog.obp"), 1);
    EXPECT_EQ(out, BANNER + "Error opening files\n");
    EXPECT_EQ(files(), (std::set<std::string>{"prog.obp", "prog.asm", "prog.dlst"}));
    EXPECT_EQ(read_file(path("prog.asm")), "kept\n");  // the first creation took no name
}

TEST_F(DisConsole, OutputsNeverOverwriteTheObjectFileOrEachOther) {
    struct Case {
        const char* what;
        std::string object;  // the argument
        std::string link, target;
    };
    const Case cases[] = {
        {"object named like its listing", "x.dlst", "", ""},
        {"object named like its assembler text", "x.asm", "", ""},
        {"an output linked to the object file", "x.obp", "x.errd", "x.obp"},
        {"two outputs one file", "x.obp", "x.errd", "x.asm"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::create_directory(dir);
        write_file(path(c.object), PROG);
        if (!c.link.empty()) {
            write_file(path("x.asm"), "kept\n");
            fs::create_symlink(c.target, path(c.link));
        }
        EXPECT_EQ(run(c.object), 1) << c.what;
        EXPECT_EQ(out, BANNER + "Error opening files\n") << c.what;
        EXPECT_EQ(read_file(path(c.object)), PROG) << c.what;
        if (!c.link.empty()) {
            EXPECT_EQ(read_file(path("x.asm")), "kept\n") << c.what;
        }
    }
    // A link that leads nowhere but to the assembler text's name.
    fs::remove_all(dir);
    fs::create_directory(dir);
    write_file(path("x.obp"), PROG);
    fs::create_symlink("x.asm", path("x.errd"));
    EXPECT_EQ(run("x.obp"), 1);
    EXPECT_EQ(out, BANNER + "Error opening files\n");
    EXPECT_EQ(files(), (std::set<std::string>{"x.obp", "x.errd"}));
    EXPECT_EQ(read_file(path("x.obp")), PROG);
}

TEST_F(DisConsole, LongStringOperandCutAt255Characters) {
    std::vector<int> code{0xBC, 85};
    code.insert(code.end(), 85, 'A');
    write_file(path("prog.obp"), procedure_record(0, "demo") + code_records(code) + "P9\n");
    EXPECT_EQ(run("prog.obp"), 0);
    // The length 85 is 55 in hex. Each byte takes three characters, so the length and 84 letters
    // make 3 + 84 * 3 = 255, exactly the limit.
    std::string digits = " 55";
    for (int i = 0; i < 84; ++i) digits += " 41";  // the 85th byte's digits are cut off
    EXPECT_NE(read_file(path("prog.dlst")).find("\n3000: BC  " + digits + "\n      LCA  '" +
                                                std::string(85, 'A') + "'\n"),
              std::string::npos);
}

// Names are used whole: an object path of 288 characters through five
// folders, given or typed, and base names whose output names reach 255
// characters.  One character more and ".dlst" and ".errd" cannot be created:
// that is said before any file is touched, the compiler's ".err" beside the
// object file among them.
TEST_F(DisConsole, NamesAreUsedWholeOrRefusedBeforeAnyFileIsTouched) {
    std::string deep;
    for (char letter : std::string("abcde")) deep += std::string(55, letter) + "/";
    const std::string n250(250, 'n'), n251(251, 'n');
    struct Case {
        const char* what;
        std::string folder;  // below the test's folder, ending in "/"
        std::string base;    // of the object file, in that folder
        bool asked;          // the name typed at the prompt rather than given
        std::string obp;
        std::string out;     // after the banner and the prompt
        std::set<std::string> files;  // in the folder afterwards
    };
    const std::string TOOLONG = "File name too long: ";
    const Case cases[] = {
        {"a 288-character path", deep, "prog", false, PROG, deep + "prog.obp disassembled for load address 3000\n",
         {"prog.obp", "prog.err", "prog.asm", "prog.dlst", "prog.errd"}},
        {"a 288-character path typed", "t" + deep, "prog", true, PROG,
         "t" + deep + "prog.obp disassembled for load address 3000\n",
         {"prog.obp", "prog.err", "prog.asm", "prog.dlst", "prog.errd"}},
        {"a failed run names the whole error file", "f" + deep, "prog", false,
         procedure_record(0, "demo") + "P1010000\n",
         "f" + deep + "prog.obp disassembly errors, see " + "f" + deep + "prog.errd\n",
         {"prog.obp", "prog.err", "prog.asm", "prog.dlst", "prog.errd"}},
        {"a 250-character base name", "b250/", n250, false, PROG,
         "b250/" + n250 + ".obp disassembled for load address 3000\n",
         {n250 + ".obp", n250 + ".err", n250 + ".asm", n250 + ".dlst", n250 + ".errd"}},
        {"a 251-character base name", "b251/", n251, false, PROG,
         TOOLONG + "b251/" + n251 + ".dlst\nError opening files\n", {n251 + ".obp", n251 + ".err"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::create_directories(path(c.folder));
        write_file(path(c.folder + c.base + ".obp"), c.obp);
        write_file(path(c.folder + c.base + ".err"), "the compiler's error file\n");
        const std::string name = c.folder + c.base + ".obp";
        bool refused = c.out.starts_with(TOOLONG);
        EXPECT_EQ(c.asked ? run("", name + "\n") : run("'" + name + "'"), refused ? 1 : 0);
        EXPECT_EQ(out, BANNER + (c.asked ? PROMPT : "") + c.out);
        std::set<std::string> files;
        for (const auto& entry : fs::directory_iterator(path(c.folder)))
            files.insert(entry.path().filename().string());
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(read_file(path(c.folder + c.base + ".err")), "the compiler's error file\n");
        if (!refused && c.obp == PROG) {
            EXPECT_EQ(read_file(path(c.folder + c.base + ".errd")),
                      name + " disassembled for load address 3000\n");
        }
    }
}

TEST_F(DisConsole, FailedFileOperationEndsWith217) {
    fs::create_directory(path("dir.obp"));  // exists, but cannot be read as a file
    EXPECT_EQ(run("dir.obp"), 217);
    EXPECT_EQ(out, BANNER + "I/O error on dir.obp: Is a directory\n");
    // A listing that cannot be written out is the one line; no other output
    // takes its name.
    write_file(path("prog.obp"), PROG);
    fs::create_symlink("/dev/full", path("prog.dlst"));
    EXPECT_EQ(run("prog.obp"), 217);
    EXPECT_EQ(out, BANNER + "I/O error on prog.dlst: No space left on device\n");
    EXPECT_EQ(files(), (std::set<std::string>{"dir.obp", "prog.obp", "prog.dlst"}));
}

// ------------------------------------------------------------ the whole chain

struct ListedLine {
    int address = 0;
    std::vector<int> bytes;
    std::string comment;  // the text between "(* " and " *)", if any
};

// The listing's lines that begin with an address: instructions and case-table
// words, with the bytes they show (opcode first) and their comment.
std::vector<ListedLine> listed_lines(const std::string& dlst) {
    std::vector<ListedLine> lines;
    std::istringstream in(dlst);
    std::string line;
    while (std::getline(in, line)) {
        // The length test must stand first, because compare throws when its start lies beyond the
        // end of the line. Titles, headers, assembler lines and the procedure dump have no ": " at
        // columns 4 and 5 and drop out here.
        if (line.size() < 6 || line.compare(4, 2, ": ") != 0 || line[0] == ' ') continue;
        ListedLine entry;
        entry.address = std::stoi(line.substr(0, 4), nullptr, 16);
        size_t open = line.find("(* ");
        // The 6 takes off "(* " in front and " *)" behind, so the comment must end the line. In
        // "3009: B1  00 20 (* 3020 *)" the mark is at 16 and the size is 26, which leaves 4
        // characters, "3020".
        if (open != std::string::npos) entry.comment = line.substr(open + 3, line.size() - open - 6);
        std::istringstream tokens(line.substr(6, open == std::string::npos ? std::string::npos : open - 6));
        std::string token;
        while (tokens >> token) entry.bytes.push_back(std::stoi(token, nullptr, 16));
        lines.push_back(entry);
    }
    return lines;
}

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
    return text;
}

// Every example compiles, loads and disassembles; the listed lines tile the
// loader's image from the load address to the end of the code, show its bytes,
// and the jump comments add the load address to the operand.
TEST_F(DisConsole, ListingAgreesWithTheLoadersImage) {
    std::vector<fs::path> objects;
    for (const auto& e : fs::directory_iterator(fs::path(QUORIX_SOURCE_DIR) / "examples")) {
        if (e.path().extension() != ".pas") continue;
        // Work on copies, so that the compiler, loader and disassembler put their outputs in the
        // test folder and not among the sources.
        fs::copy_file(e.path(), path(e.path().filename().string()));
        std::string compiled;
        ASSERT_EQ(run_command("cd '" + dir + "' && '" + program("cquorix8j6") + "' '" +
                                  e.path().filename().string() + "'",
                              "", compiled),
                  0);
        ASSERT_NE(compiled.find("Compile OK"), std::string::npos) << e.path();
        objects.push_back(e.path().stem().string() + ".obp");
    }
    // Without this check an empty examples folder would let the loops below pass without testing
    // anything.
    ASSERT_FALSE(objects.empty());
    for (const fs::path& obp : objects) {
        // The second address has a nonzero low byte, so a jump comment that added only the high
        // byte of the load address would be found out.
        for (int load : {0x3000, 0x1234}) {
            std::string where = obp.string() + " at " + hex4(load);
            std::string loaded;
            ASSERT_EQ(run_command("cd '" + dir + "' && '" + program("cquorixloader") + "' " + obp.string() +
                                      " " + hex4(load),
                                  "", loaded),
                      0);
            ASSERT_NE(loaded.find("Program binary and Procedure table created"), std::string::npos) << where;
            ASSERT_EQ(run(obp.string() + " " + hex4(load)), 0);
            ASSERT_EQ(out, BANNER + obp.string() + " disassembled for load address " + hex4(load) + "\n");
            std::string base = obp.stem().string();
            std::string image = read_file(path(base + ".bin"));
            // The image holds one byte more than the listed code: with 10 bytes at 3000 the code
            // ends at 3008 and the end is 3009.
            int end = load + int(image.size()) - 1;  // the first free address
            int next = load;
            for (const ListedLine& line : listed_lines(read_file(path(base + ".dlst")))) {
                // Each line must start where the one before ended, which rules out gaps, overlaps
                // and repeated lines.
                ASSERT_EQ(line.address, next) << where;
                for (size_t i = 0; i < line.bytes.size(); ++i)
                    ASSERT_EQ(line.bytes[i], uint8_t(image.at(size_t(next - load) + i))) << where << " " << hex4(next);
                // The size test keeps out case-table words, which have two bytes and may happen to
                // begin with B1 or B2.
                bool jump = line.bytes.size() == 3 && (line.bytes[0] == 0xB1 || line.bytes[0] == 0xB2);
                if (jump) {
                    EXPECT_EQ(line.comment, hex4(line.bytes[1] * 256 + line.bytes[2] + load)) << where;
                }
                // This relies on each line showing all its bytes. An example with a string of 85
                // bytes or more would have its digits cut and put the next address out of step.
                next += int(line.bytes.size());
            }
            EXPECT_EQ(next, end) << where;
        }
    }
}

}  // namespace
