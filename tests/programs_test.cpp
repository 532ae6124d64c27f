// Golden programs: every tests/programs/NAME.pas is compiled by cquorix8j6
// in a fresh folder, and each of NAME.obp, NAME.lst and NAME.err that stands
// beside it must equal the compiler's file byte for byte.  An absent
// expected file is not compared; NAME.out waits for a runner that executes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport.h"

namespace {

using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::run_command;
using quorix::testing::temp_dir;
namespace fs = std::filesystem;

const fs::path PROGRAMS = fs::path(QUORIX_SOURCE_DIR) / "tests" / "programs";
const char* const COMPARED[] = {".obp", ".lst", ".err"};

// The base names of the golden sources, sorted so the cases keep one order.
std::vector<std::string> golden_programs() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(PROGRAMS))
        if (e.path().extension() == ".pas") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A gtest case name may hold letters, digits and underscores only.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = info.param;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

// The first line at which two texts part, for a short failure message.
std::string first_difference(const std::string& expected, const std::string& actual) {
    size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    size_t line_start = at == 0 ? std::string::npos : expected.rfind('\n', at - 1);
    line_start = line_start == std::string::npos ? 0 : line_start + 1;
    int line = 1 + static_cast<int>(std::count(expected.begin(), expected.begin() + line_start, '\n'));
    auto line_of = [line_start](const std::string& text) {
        if (line_start >= text.size()) return std::string("<end of file>");
        return text.substr(line_start, text.find('\n', line_start) - line_start);
    };
    return "line " + std::to_string(line) + "\n  expected: [" + line_of(expected) + "]\n  actual:   [" +
           line_of(actual) + "]";
}

class Golden : public ::testing::TestWithParam<std::string> {
protected:
    void TearDown() override { fs::remove_all(dir); }
    std::string dir = temp_dir();
};

TEST_P(Golden, CompilerFilesMatchExpected) {
    const std::string base = GetParam();
    const std::string source = base + ".pas";
    ASSERT_TRUE(fs::exists(program("cquorix8j6"))) << "build the cquorix8j6 target first";
    fs::copy_file(PROGRAMS / source, fs::path(dir) / source);

    std::string out;
    int code = run_command("cd '" + dir + "' && '" + program("cquorix8j6") + "' '" + source + "'", "", out);
    ASSERT_EQ(code, 0) << out;

    int compared = 0;
    for (const char* ext : COMPARED) {
        fs::path expected = PROGRAMS / (base + ext);
        if (!fs::exists(expected)) continue;
        ++compared;
        fs::path actual = fs::path(dir) / (base + ext);
        ASSERT_TRUE(fs::exists(actual)) << actual << " was not written";
        std::string want = read_file(expected.string()), got = read_file(actual.string());
        EXPECT_TRUE(want == got) << base << ext << " differs at " << first_difference(want, got);
    }
    EXPECT_GT(compared, 0) << source << " has no expected file beside it";
}

INSTANTIATE_TEST_SUITE_P(Programs, Golden, ::testing::ValuesIn(golden_programs()), case_name);

}  // namespace
