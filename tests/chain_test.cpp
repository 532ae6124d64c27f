// Every program in examples/ through the whole chain of console programs:
// compiled, loaded at $3000 and linked with a stand-in interpreter image at
// $2000.  Each step's output is checked against the one before it, read
// independently: the object file's code against the memory image and the
// procedure table, those and the interpreter image against the program
// binary, and the binary against its paper tape.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/testsupport.h"

namespace {

using quorix::testing::decode_object;
using quorix::testing::ObjectCode;
using quorix::testing::PaperTape;
using quorix::testing::program;
using quorix::testing::read_file;
using quorix::testing::read_paper_tape;
using quorix::testing::run_command;
using quorix::testing::standin_interpreter;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

constexpr int LOAD = 0x3000;

std::vector<fs::path> examples() {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(QUORIX_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".pas") paths.push_back(e.path());
    return paths;
}

std::string hex4(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", unsigned(value));
    return text;
}

class Chain : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(dir); }

    // Runs TOOL in the folder with ARGS; answers its console output.
    std::string step(const std::string& tool, const std::string& args) {
        std::string out;
        int code = run_command("cd '" + dir + "' && '" + program(tool) + "' " + args, "", out);
        EXPECT_EQ(code, 0) << tool << " " << args << "\n" << out;
        return out;
    }
    std::string file(const std::string& name) const { return read_file(dir + "/" + name); }

    // The memory image is the object code with the byte at the first free
    // address after it; the table holds each procedure's absolute start.
    void check_load(const std::string& name, const ObjectCode& code) {
        std::string image = file(name + ".bin");
        ASSERT_EQ(image.size(), code.code.size() + 1) << name;
        for (size_t i = 0; i < code.code.size(); ++i)
            ASSERT_EQ(uint8_t(image[i]), code.code[i]) << name << " at " << i;
        EXPECT_EQ(image.back(), '\0') << name;
        std::string table(200, '\0');
        for (const auto& [number, at] : code.start) {
            table[size_t(2 * number)] = char((LOAD + int(at)) % 256);
            table[size_t(2 * number + 1)] = char((LOAD + int(at)) / 256);
        }
        EXPECT_EQ(file(name + ".proc"), table) << name;
        int end = LOAD + int(code.code.size());
        EXPECT_NE(file(name + ".errl").find("Code loaded at $3000 to $" + hex4(end) + "\n"), std::string::npos)
            << name;
    }

    // Interpreter image, its table area and header, then the memory image,
    // which begins right after the 4096-byte interpreter image.
    void check_link(const std::string& name) {
        std::string image = file(name + ".bin");
        int end = LOAD + int(image.size()) - 1;
        std::string expected = standin_interpreter();
        expected.replace(0xF00, 200, file(name + ".proc"));
        expected[5] = '\xFF';
        expected[6] = '\x9F';
        expected[9] = char(end % 256);
        expected[10] = char(end / 256);
        std::string binary = file(name + ".prg");
        EXPECT_EQ(binary, expected + image) << name;
        PaperTape tape;
        ASSERT_NO_THROW(tape = read_paper_tape(file(name + ".pap"))) << name;
        EXPECT_EQ(tape.start, 0x2000) << name;
        EXPECT_EQ(tape.bytes, binary) << name;
        EXPECT_EQ(size_t(tape.records), (binary.size() + 23) / 24) << name;
    }

    std::string dir = temp_dir();
};

TEST_F(Chain, EveryExampleBecomesAProgramBinaryAndAPaperTape) {
    std::vector<fs::path> paths = examples();
    ASSERT_FALSE(paths.empty());
    write_file(dir + "/interp.bin", standin_interpreter());
    for (const fs::path& source : paths) {
        std::string name = source.stem().string();
        fs::copy_file(source, fs::path(dir) / source.filename());
        std::string compiled = step("cquorix8j6", name + ".pas");
        ASSERT_NE(compiled.find("Compile OK"), std::string::npos) << name << "\n" << compiled;
        EXPECT_EQ(step("cquorixloader", name + ".obp"),
                  "Program binary and Procedure table created for " + name + ".obp at $3000\n");
        check_load(name, decode_object(file(name + ".obp")));
        EXPECT_EQ(step("cquorixlinker", name + ".bin 3000 interp.bin 2000 " + name + ".prg 9FFF"),
                  "Quorix linker V8J6\n"
                  "Linker for: " + name + ".bin 3000 interp.bin 2000 " + name + ".prg " + name + ".pap\n"
                  "Program binary and papertape " + name + ".prg at $2000\n");
        check_link(name);
    }
}

}  // namespace
