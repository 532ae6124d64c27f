// The tool context's files, the base-name rule and the compile step's opener.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "context/toolcontext.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::context;
using quorix::testing::read_file;
using quorix::testing::temp_dir;
using quorix::testing::write_file;
namespace fs = std::filesystem;

class ContextFiles : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir = temp_dir();
};

std::vector<std::string> read_lines(const std::string& name) {
    TextFile f;
    f.assign(name);
    f.reset();
    std::vector<std::string> lines;
    while (!f.eof()) lines.push_back(f.readline());
    f.close();
    return lines;
}

TEST_F(ContextFiles, TextLinesEndWithLfOrCrLf) {
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {""}},
        {"ab\ncd\n", {"ab", "cd"}},
        {"ab\r\ncd\r\n", {"ab", "cd"}},
        {"ab\r\ncd", {"ab", "cd"}},    // last line without line end
        {"ab\ncd\r\n\n", {"ab", "cd", ""}},
        {"a\rb\r\r\n", {"a\rb\r"}},     // a CR not before LF is a character
    };
    for (const Case& c : cases) {
        write_file(path("t.txt"), c.content);
        EXPECT_EQ(read_lines(path("t.txt")), c.lines) << "content: " << c.content;
    }
}

TEST_F(ContextFiles, EolnEofAndCharactersAsPascalHasThem) {
    write_file(path("t.txt"), "ab\r\n\nc");
    TextFile f;
    f.assign(path("t.txt"));
    f.reset();
    EXPECT_FALSE(f.eoln());
    EXPECT_EQ(f.get(), 'a');
    EXPECT_EQ(f.get(), 'b');
    EXPECT_TRUE(f.eoln());
    EXPECT_FALSE(f.eof());
    EXPECT_EQ(f.peek(), ' ');
    EXPECT_EQ(f.get(), ' ');  // the line end reads as a blank and is passed
    EXPECT_TRUE(f.eoln());    // the empty second line
    f.readln();
    EXPECT_EQ(f.get(), 'c');
    EXPECT_TRUE(f.eoln());  // at the end of the file eoln holds too
    EXPECT_TRUE(f.eof());
    f.close();
}

TEST_F(ContextFiles, WritingUsesLfAndKeepsEveryByte) {
    write_file(path("out.txt"), "old contents that must go");
    TextFile f;
    f.assign(path("out.txt"));
    f.rewrite();
    f.write("P1");
    const uint8_t bytes[] = {'x', 0, 0xE9};
    f.write(bytes, 3);
    f.writeln();
    f.writeln("end");
    f.close();
    EXPECT_EQ(read_file(path("out.txt")), std::string("P1x\0\xE9\nend\n", 10));
}

// Output is held in blocks: every byte must arrive in order whether it came
// alone, in a piece that crosses a block's end or in one larger than a block.
TEST_F(ContextFiles, WritesAcrossOutputBlocksKeepEveryByteInOrder) {
    TextFile f;
    f.assign(path("big.txt"));
    f.rewrite();
    std::string expected;
    for (size_t piece : {1u, 7u, 65535u, 3u, 70000u, 1u, 65536u, 200000u, 2u}) {
        std::string text;
        for (size_t i = 0; i < piece; ++i) text.push_back(char('a' + (expected.size() + i) % 26));
        if (piece == 1)
            f.write(uint8_t(text[0]));
        else
            f.write(text);
        expected += text;
    }
    f.writeln();
    f.close();
    EXPECT_EQ(read_file(path("big.txt")), expected + "\n");
}

TEST_F(ContextFiles, ByteFilesInBlocks) {
    ByteFile out;
    out.assign(path("b.bin"));
    out.rewrite();
    const uint8_t data[] = {0, 1, 0xFF, 0x80, 10, 13};
    out.blockwrite(data, 4);
    out.blockwrite(data + 4, 2);
    out.close();
    ByteFile in;
    in.assign(path("b.bin"));
    in.reset();
    EXPECT_EQ(in.filesize(), 6u);
    uint8_t back[8] = {};
    EXPECT_EQ(in.blockread(back, 8), 6u);  // a short block at the end
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(data, data + 6));
    EXPECT_EQ(in.blockread(back, 8), 0u);
    in.close();
}

TEST_F(ContextFiles, FailuresRaiseIoErrorWithTheName) {
    TextFile missing;
    missing.assign(path("none.pas"));
    try {
        missing.reset();
        FAIL() << "opening a missing file passed";
    } catch (const IoError& e) {
        EXPECT_EQ(e.file(), path("none.pas"));
        EXPECT_EQ(e.reason(), "No such file or directory");
    }
    TextFile dirfile;
    dirfile.assign(dir);
    EXPECT_THROW(dirfile.reset(), IoError);
}

TEST_F(ContextFiles, FullDiskFailsOnCloseNotSilently) {
    TextFile text;
    text.assign("/dev/full");
    text.rewrite();
    text.writeln("P9");  // held in the buffer: the failure comes with the flush
    try {
        text.close();
        FAIL() << "closing onto a full device passed";
    } catch (const IoError& e) {
        EXPECT_EQ(e.file(), "/dev/full");
        EXPECT_EQ(e.reason(), "No space left on device");
    }
    EXPECT_FALSE(text.is_open());
    // More than a block of output fails while it is written, not only at close.
    TextFile many;
    many.assign("/dev/full");
    many.rewrite();
    EXPECT_THROW(for (int i = 0; i < 1 << 20; ++i) many.write(uint8_t('x')), IoError);
    EXPECT_THROW(many.close(), IoError);
    ByteFile bytes;
    bytes.assign("/dev/full");
    bytes.rewrite();
    const uint8_t b = 1;
    EXPECT_THROW(bytes.blockwrite(&b, 1), IoError);
    bytes.close();
}

TEST(BaseName, EverythingBeforeTheFirstDot) {
    const std::pair<std::string, std::string> cases[] = {
        {"prog.pas", "prog"},
        {"prog.obp", "prog"},
        {"work.old/prog.pas", "work"},
        {"./prog.pas", ""},
        {"../prog.pas", ""},
        {"prog.test.pas", "prog"},
        {"my.prog.pas", "my"},
        {"/tmp/q/prog.pas", "/tmp/q/prog"},
        {"demo.bin", "demo"},
        {"demo", "demo"},  // no "." at all: the whole name
        {"dir/demo", "dir/demo"},
        {"", ""},
    };
    for (const auto& [name, base] : cases) EXPECT_EQ(base_name(name), base) << name;
}

TEST_F(ContextFiles, CompileStepNamesOpensAndCloses) {
    write_file(path("prog.pas"), "begin end.\n");
    ToolContext& ctx = TOOLCONTEXT();
    ctx.SOURCEFILENAME = path("prog.pas");
    ASSERT_TRUE(open_compile_files(ctx));
    EXPECT_EQ(ctx.OBJECTFILENAME, path("prog.obp"));
    EXPECT_EQ(ctx.LISTFILENAME, path("prog.lst"));
    EXPECT_EQ(ctx.ERRORFILENAME, path("prog.err"));
    EXPECT_EQ(ctx.SOURCEFILE.readline(), "begin end.");
    ctx.ERRORFILE.writeln("x");
    close_compile_files(ctx);
    EXPECT_EQ(read_file(path("prog.err")), "x\n");
    EXPECT_EQ(read_file(path("prog.obp")), "");
    EXPECT_EQ(read_file(path("prog.lst")), "");
}

TEST_F(ContextFiles, SourceThatAnOutputWouldOverwriteIsRefusedUntouched) {
    write_file(path("x.obp"), "begin end.\n");
    write_file(path("y.pas"), "begin end.\n");
    fs::create_symlink(path("y.pas"), path("y.lst"));  // y.lst is the source itself
    ToolContext& ctx = TOOLCONTEXT();
    for (const char* source : {"x.obp", "y.pas"}) {
        ctx.SOURCEFILENAME = path(source);
        EXPECT_FALSE(open_compile_files(ctx)) << source;
        EXPECT_FALSE(ctx.SOURCEFILE.is_open());
        EXPECT_FALSE(ctx.OBJECTFILE.is_open());
        EXPECT_FALSE(ctx.LISTFILE.is_open());
        EXPECT_FALSE(ctx.ERRORFILE.is_open());
    }
    EXPECT_EQ(read_file(path("x.obp")), "begin end.\n");
    EXPECT_EQ(read_file(path("y.pas")), "begin end.\n");
    EXPECT_FALSE(fs::exists(path("x.lst")));
    EXPECT_FALSE(fs::exists(path("y.obp")));
}

}  // namespace
