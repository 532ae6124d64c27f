// Every program in examples/ compiles with the console compiler's verdict
// "Compile OK".
#include <gtest/gtest.h>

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

// Collects the example sources and compiles a copy of each in one temporary folder, which keeps
// the compiler's output out of examples/. Directory order is unspecified, which does no harm since
// each program is judged separately.
std::vector<fs::path> examples() {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(QUORIX_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".pas") paths.push_back(e.path());
    return paths;
}

TEST(Examples, EveryOneCompilesOK) {
    std::vector<fs::path> paths = examples();
    // Without this an empty folder would pass, as the loop would check nothing.
    ASSERT_FALSE(paths.empty());
    std::string dir = temp_dir();
    for (const fs::path& source : paths) {
        fs::path copy = fs::path(dir) / source.filename();
        fs::copy_file(source, copy);
        std::string out;
        int code = run_command("cd '" + dir + "' && '" + program("cquorix8j6") + "' '" +
                                   copy.filename().string() + "'",
                               "", out);
        EXPECT_EQ(code, 0) << source;
        std::string base = copy.stem().string();
        // Checked besides the exit code; on failure the error file is shown, so it must be read
        // before the folder goes.
        EXPECT_NE(out.find("Compile OK"), std::string::npos)
            << source << "\n" << out << read_file((fs::path(dir) / (base + ".err")).string());
    }
    fs::remove_all(dir);
}

}  // namespace
