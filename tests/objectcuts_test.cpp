// The three readers of object files (cquorixloader, cquorixdis, cquorixint)
// on a compiled program cut short at every line end and inside its records,
// and on files that are no object file at all: each refuses every file that
// ends before its end record, and all three load the whole file.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/testsupport.h"

namespace {

using quorix::testing::compile_source;
using quorix::testing::lines_of;
using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

// Two procedures, code records of 30 bytes and a fix-up record.
const std::string SOURCE = "program cuts;\n"
                           "var i, s: integer;\n"
                           "procedure add(n: integer);\n"
                           "begin\n"
                           "  if odd(n) then s := s + n else s := s + 2 * n\n"
                           "end;\n"
                           "begin\n"
                           "  s := 0;\n"
                           "  for i := 1 to 20 do add(i);\n"
                           "  while s > 100 do s := s - 7;\n"
                           "  writeln(s)\n"
                           "end.\n";

const std::string ENDMISSING = "End record missing in object file prog.obp";

struct Readings {
    std::string loader, errl;  // console, error file
    std::string dis, errd;
    int interpreter = 0;  // exit code; 124 when it did not end in time
    std::string run;      // its console
};

// OBP as prog.obp, read by each of the three console programs in a folder of its own.
Readings read_by_all(const std::string& obp) {
    std::string dir = temp_dir();
    write_file(dir + "/prog.obp", obp);
    auto in_dir = [&](const std::string& command) { return "cd '" + dir + "' && " + command; };
    Readings r;
    run_command(in_dir("'" + program("cquorixloader") + "' prog.obp"), "", r.loader);
    r.errl = read_file(dir + "/prog.errl");
    run_command(in_dir("'" + program("cquorixdis") + "' prog.obp"), "", r.dis);
    r.errd = read_file(dir + "/prog.errd");
    r.interpreter = run_command(in_dir("timeout 10 '" + program("cquorixint") + "' prog.obp"), "", r.run);
    fs::remove_all(dir);
    return r;
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// Each reader's usual failure; LINE, when given, is a line of each one's report.
void expect_refused(const Readings& r, const std::string& line) {
    EXPECT_TRUE(has(r.loader, "Load error, see prog.errl")) << r.loader;
    EXPECT_TRUE(has(r.errl, "Loading error\n")) << r.errl;
    EXPECT_TRUE(has(r.dis, "prog.obp disassembly errors, see prog.errd")) << r.dis;
    EXPECT_TRUE(has(r.errd, "Error in disassembler in loading object file prog.obp\n")) << r.errd;
    EXPECT_EQ(r.interpreter, 1) << r.run;
    if (line.empty()) return;
    for (const std::string* report : {&r.errl, &r.errd, &r.run})
        EXPECT_TRUE(has(*report, line + "\n")) << *report;
}

struct Cut {
    std::string what;
    std::string obp;
    std::string line;  // the reason every reader gives, or "" when theirs may differ
};

// Every prefix that ends at a line end, and every line cut after 1, 2 and 3
// characters, in its middle and before its last character (the cut ones
// also as a line of their own: "P11" then a line end).
std::vector<Cut> cuts_of(const std::string& obp) {
    std::vector<std::string> lines = lines_of(obp);
    std::vector<Cut> cuts;
    std::string before;
    for (size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        std::string at = "line " + std::to_string(n + 1);
        cuts.push_back({"the lines before " + at, before, ENDMISSING});
        for (size_t keep : std::set<size_t>{1, 2, 3, line.size() / 2, line.size() - 1}) {
            if (keep == 0 || keep >= line.size()) continue;
            std::string part = line.substr(0, keep);
            cuts.push_back({at + " cut to \"" + part + "\"", before + part, ""});
            cuts.push_back({at + " cut to the line \"" + part + "\"", before + part + "\n", ""});
        }
        before += line + "\n";
    }
    return cuts;
}

TEST(ObjectCuts, EveryCutOfACompiledProgramIsRefusedByAllThree) {
    auto compiled = compile_source(SOURCE, "prog.pas");
    ASSERT_TRUE(compiled.ok) << compiled.err;
    ASSERT_TRUE(quorix::testing::ends_with(compiled.obp, "\nP9\n"));
    ASSERT_TRUE(has(compiled.obp, "\nP2")) << "a fix-up record among the cuts";
    for (const Cut& cut : cuts_of(compiled.obp)) {
        SCOPED_TRACE(cut.what);
        expect_refused(read_by_all(cut.obp), cut.line);
    }
    // Whole, and with the last line end gone, the file loads; Free Pascal
    // prints 96 for the program.
    for (const std::string& obp : {compiled.obp, compiled.obp.substr(0, compiled.obp.size() - 1)}) {
        Readings whole = read_by_all(obp);
        EXPECT_TRUE(has(whole.loader, "Program binary and Procedure table created for prog.obp at $3000"))
            << whole.loader;
        EXPECT_TRUE(has(whole.dis, "prog.obp disassembled for load address 3000")) << whole.dis;
        EXPECT_EQ(whole.interpreter, 0);
        EXPECT_TRUE(has(whole.run, "96")) << whole.run;
    }
}

// A failed compilation's file ends with the failure record, which every
// reader refuses for its checksum, whole or cut.
TEST(ObjectCuts, AFailedCompilationIsRefusedWholeAndCut) {
    auto failed = compile_source("program bad; begin x := 1 end.\n", "prog.pas");
    ASSERT_FALSE(failed.ok);
    ASSERT_TRUE(quorix::testing::ends_with(failed.obp, "P1010000\n"));
    expect_refused(read_by_all(failed.obp), "Checksum error in P1 record ");
    for (const Cut& cut : cuts_of(failed.obp)) {
        SCOPED_TRACE(cut.what);
        expect_refused(read_by_all(cut.obp), cut.line);
    }
}

TEST(ObjectCuts, FilesThatAreNoObjectFile) {
    std::minstd_rand random(22);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise.push_back(char(random() % 256));
    // No line of it, a CR ending lines too, may begin with an end record.
    for (size_t at = 0; at + 1 < noise.size(); ++at) {
        bool starts_line = at == 0 || noise[at - 1] == '\n' || noise[at - 1] == '\r';
        ASSERT_FALSE(starts_line && (noise[at] | 0x20) == 'p' && noise[at + 1] == '9') << at;
    }
    const Cut files[] = {
        {"an empty file", "", ENDMISSING},
        {"a source given as object file", SOURCE, ENDMISSING},
        {"20,000 bytes of noise", noise, ""},
    };
    for (const Cut& file : files) {
        SCOPED_TRACE(file.what);
        expect_refused(read_by_all(file.obp), file.line);
    }
}

}  // namespace
