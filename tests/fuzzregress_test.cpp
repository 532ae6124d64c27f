// Every input that a fuzz target found to crash, hang or break a promise is
// kept under tests/fuzzregress/<target>/ and runs here through the target's
// own entry, with the target's promises checked as the fuzzer checks them;
// the targets' seed inputs (fuzz/corpus/<target>/ and the files that
// fuzz/seeds.txt names) run along, so that the promises hold for the
// ordinary programs as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/testsupport.h"

// The fuzz targets themselves, built here without libFuzzer.
#include "fuzz/fuzzsupport.cpp"
#include "fuzz/toolruns.cpp"
#include "fuzz/compiler_fuzz.cpp"
#include "fuzz/debugger_fuzz.cpp"
#include "fuzz/disassembler_fuzz.cpp"
#include "fuzz/hexvalue_fuzz.cpp"
#include "fuzz/interpreter_fuzz.cpp"
#include "fuzz/linker_fuzz.cpp"
#include "fuzz/loader_fuzz.cpp"
#include "fuzz/objload_fuzz.cpp"
#include "fuzz/rundiff_fuzz.cpp"
#include "fuzz/validatehexword_fuzz.cpp"

namespace {

namespace fs = std::filesystem;
using quorix::testing::read_file;

struct Target {
    const char* name;
    void (*one)(const uint8_t*, size_t);
};

const Target TARGETS[] = {
    {"compiler", quorix::fuzz::compiler_target::one},
    {"debugger", quorix::fuzz::debugger_target::one},
    {"disassembler", quorix::fuzz::disassembler_target::one},
    {"hexvalue", quorix::fuzz::hexvalue_target::one},
    {"interpreter", quorix::fuzz::interpreter_target::one},
    {"linker", quorix::fuzz::linker_target::one},
    {"loader", quorix::fuzz::loader_target::one},
    {"objload", quorix::fuzz::objload_target::one},
    {"rundiff", quorix::fuzz::rundiff_target::one},
    {"validatehexword", quorix::fuzz::validatehexword_target::one},
};

// The files of DIR whose extension is EXTENSION, or all of them for "".
void add_files(std::vector<fs::path>& files, const fs::path& dir, const std::string& extension) {
    if (!fs::is_directory(dir)) return;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.is_regular_file() && (extension.empty() || entry.path().extension() == extension))
            files.push_back(entry.path());
}

std::vector<fs::path> inputs_of(const std::string& target) {
    const fs::path root(QUORIX_SOURCE_DIR);
    std::vector<fs::path> files;
    for (const char* folder : {"tests/fuzzregress", "fuzz/corpus"}) add_files(files, root / folder / target, "");
    // Lines of TARGET FOLDER EXTENSION, with comments that begin with "#".
    std::istringstream seeds(read_file((root / "fuzz/seeds.txt").string()));
    std::string line;
    while (std::getline(seeds, line)) {
        std::istringstream fields(line);
        std::string name, folder, extension;
        if (line.starts_with("#") || !(fields >> name >> folder >> extension) || name != target) continue;
        add_files(files, root / folder, extension);
    }
    std::sort(files.begin(), files.end());
    return files;
}

class KeptInputs : public ::testing::TestWithParam<Target> {};

TEST_P(KeptInputs, KeepEveryPromise) {
    quorix::fuzz::set_throw_on_broken(true);
    std::vector<fs::path> files = inputs_of(GetParam().name);
    ASSERT_FALSE(files.empty()) << "no seed inputs for " << GetParam().name;
    for (const fs::path& file : files) {
        std::string bytes = read_file(file.string());
        try {
            GetParam().one(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        } catch (const quorix::fuzz::Broken& broken) {
            ADD_FAILURE() << file << ": " << broken.what();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FuzzTargets, KeptInputs, ::testing::ValuesIn(TARGETS),
                         [](const ::testing::TestParamInfo<Target>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
