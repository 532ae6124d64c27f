// The tool context's files, the base-name rule and the compile step's opener.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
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

// Exercises the text and byte file classes, the base-name rule and the opening of the compile
// step's files by direct calls, with the file tests working in a temporary folder that is removed
// afterwards. A file object is used in a fixed order: assign a name, reset to read or rewrite to
// write, transfer, close. Failures arrive as an IoError that carries the file name and the
// system's reason. The compile-step tests use the context from TOOLCONTEXT(): the source name is
// set first, and open_compile_files derives the output names from it or answers false.
class ContextFiles : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(dir); }
    std::string path(const std::string& name) const { return dir + "/" + name; }
    std::string dir = temp_dir();
};

// End of file is tested before each line, so an empty file gives no lines, and a line end at the
// very end of the file does not add an empty one.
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
    // Only the CR directly before an LF belongs to the line end: of the two CRs that end the last
    // example, the first stays in the line.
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
    // The position is already at the end of the empty line, so this passes just that line end and
    // arrives at the c.
    f.readln();
    EXPECT_EQ(f.get(), 'c');
    EXPECT_TRUE(f.eoln());  // at the end of the file eoln holds too
    EXPECT_TRUE(f.eof());
    f.close();
}

TEST_F(ContextFiles, WritingUsesLfAndKeepsEveryByte) {
    // The old text is longer than the 10 bytes written below, so anything rewrite failed to
    // discard would show up at the end.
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
    // The length is given because the text contains a zero byte, at which a string built from the
    // bare literal would stop.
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
    // The values 10 and 13 are among the data because a byte file must not treat them as line
    // ends.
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
    // Reading on at the end of the file answers 0 and raises no error.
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
    // A directory exists under its name but cannot be read as a file, so the failure has to come
    // from reset and not from a later read.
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
    // Directories get no special treatment: the first dot of the whole string decides, so
    // work.old/prog.pas gives work, and a path starting with a dot gives an empty name.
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
    // The expected names hold only if the folder's own path has no dot, since the base name would
    // otherwise be cut inside it.
    ctx.SOURCEFILENAME = path("prog.pas");
    ASSERT_TRUE(open_compile_files(ctx));
    EXPECT_EQ(ctx.OBJECTFILENAME, path("prog.obp"));
    EXPECT_EQ(ctx.LISTFILENAME, path("prog.lst"));
    EXPECT_EQ(ctx.ERRORFILENAME, path("prog.err"));
    EXPECT_EQ(ctx.SOURCEFILE.readline(), "begin end.");
    ctx.ERRORFILE.writeln("x");
    // The files have to be closed before they are read back, because written text may still sit in
    // a buffer.
    close_compile_files(ctx);
    EXPECT_EQ(read_file(path("prog.err")), "x\n");
    EXPECT_EQ(read_file(path("prog.obp")), "");
    EXPECT_EQ(read_file(path("prog.lst")), "");
}

TEST_F(ContextFiles, SourceThatAnOutputWouldOverwriteIsRefusedUntouched) {
    write_file(path("x.obp"), "begin end.\n");
    write_file(path("y.pas"), "begin end.\n");
    // The names differ but lead to the same file, so comparing names would not catch this clash,
    // whereas x.obp collides by name alone.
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
    // No other output may have been created before the refusal, not even one whose own name was
    // free.
    EXPECT_FALSE(fs::exists(path("x.lst")));
    EXPECT_FALSE(fs::exists(path("y.obp")));
}

// A step's output takes its name only at commit, through links, keeping
// an existing file's permissions; without commit nothing changes.
TEST_F(ContextFiles, StepOutputTakesItsNameOnlyAtCommit) {
    struct Case {
        const char* what;
        std::string name, written;  // the name given, and the file that receives the text
        std::function<void()> make;
        fs::perms perms;
    };
    const fs::perms fresh = fs::perms(0666 & ~[] {
        mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }());
    const Case cases[] = {
        {"new file", "out.txt", "out.txt", [] {}, fresh},
        {"existing file keeps its mode", "out.txt", "out.txt",
         [this] {
             write_file(path("out.txt"), "old\n");
             fs::permissions(path("out.txt"), fs::perms(0640));
         },
         fs::perms(0640)},
        {"name with a folder", "sub/out.txt", "sub/out.txt", [this] { fs::create_directory(path("sub")); }, fresh},
        {"link to a file", "link.txt", "target.txt",
         [this] {
             write_file(path("target.txt"), "old\n");
             fs::permissions(path("target.txt"), fs::perms(0600));
             fs::create_symlink("target.txt", path("link.txt"));
         },
         fs::perms(0600)},
        {"link that leads nowhere yet", "link.txt", "sub/new.txt",
         [this] {
             fs::create_directory(path("sub"));
             fs::create_symlink("sub/new.txt", path("link.txt"));
         },
         fresh},
    };
    auto contents = [this] {
        std::vector<std::string> all;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            all.push_back(e.path().string() + (e.is_symlink()   ? " link"
                                               : e.is_regular_file() ? ": " + read_file(e.path().string())
                                                                     : ""));
        std::sort(all.begin(), all.end());
        return all;
    };
    for (const Case& c : cases) {
        for (bool commit : {false, true}) {
            fs::remove_all(dir);
            fs::create_directory(dir);
            c.make();
            std::vector<std::string> before = contents();
            {
                TextFile out;
                out.assign(path(c.name));
                out.rewrite_beside();
                out.writeln("new");
                if (commit) close_step(out);
            }
            if (!commit) {
                EXPECT_EQ(contents(), before) << c.what;
                continue;
            }
            EXPECT_EQ(read_file(path(c.written)), "new\n") << c.what;
            EXPECT_EQ(fs::status(path(c.written)).permissions(), c.perms) << c.what;
            EXPECT_EQ(fs::is_symlink(path(c.name)), c.name != c.written) << c.what;
            before.erase(std::remove_if(before.begin(), before.end(),
                                        [&](const std::string& e) { return e.rfind(path(c.written) + ":", 0) == 0; }),
                         before.end());
            before.push_back(path(c.written) + ": new\n");
            std::sort(before.begin(), before.end());
            EXPECT_EQ(contents(), before) << c.what;  // nothing else beside it
        }
    }
}

TEST_F(ContextFiles, StepOutputThatCannotBeMadeFailsAtOnce) {
    fs::create_directory(path("folder"));
    fs::create_symlink("other.txt", path("link.txt"));
    TextFile other;
    other.assign(path("other.txt"));
    other.rewrite_beside();
    struct Case {
        std::string name, reason;
    };
    const Case cases[] = {
        {"", "No such file or directory"},
        {path("folder"), "Is a directory"},
        {path("folder/"), "Is a directory"},
        {path("nodir/out.txt"), "No such file or directory"},
        {path("link.txt"), "file is already an output of this step"},  // leads to other.txt
    };
    for (const Case& c : cases) {
        TextFile out;
        out.assign(c.name);
        try {
            out.rewrite_beside();
            ADD_FAILURE() << c.name << " was made";
        } catch (const IoError& e) {
            EXPECT_EQ(e.file(), c.name);
            EXPECT_EQ(e.reason(), c.reason) << c.name;
        }
    }
    // Sixteen outputs may be under way at once, far more than a step has.
    std::vector<ByteFile> many(16);
    for (size_t i = 0; i < many.size(); ++i) {
        many[i].assign(path("many" + std::to_string(i)));
        if (i < 15) {
            EXPECT_NO_THROW(many[i].rewrite_beside()) << i;
        } else {
            EXPECT_THROW(many[i].rewrite_beside(), IoError);
        }
    }
}

// One output that cannot be written keeps every output of the step from
// taking its name; a device is written in place and stays the device.
TEST_F(ContextFiles, StepOutputsTakeTheirNamesTogether) {
    for (const char* name : {"a.txt", "b.txt"}) write_file(path(name), "old\n");
    fs::create_symlink("/dev/full", path("c.txt"));
    TextFile a, c;
    ByteFile b;
    a.assign(path("a.txt"));
    b.assign(path("b.txt"));
    c.assign(path("c.txt"));
    a.rewrite_beside();
    b.rewrite_beside();
    c.rewrite_beside();
    a.writeln("new");
    const uint8_t bytes[] = {'n', 'e', 'w'};
    b.blockwrite(bytes, sizeof bytes);
    c.writeln("new");
    EXPECT_THROW(close_step(a, b, c), IoError);
    EXPECT_EQ(read_file(path("a.txt")), "old\n");
    EXPECT_EQ(read_file(path("b.txt")), "old\n");
    EXPECT_TRUE(fs::is_symlink(path("c.txt")));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
    fs::remove(path("c.txt"));
    for (TextFile* f : {&a, &c}) f->rewrite_beside();
    b.rewrite_beside();
    a.writeln("new");
    b.blockwrite(bytes, sizeof bytes);
    close_step(a, b, c);
    EXPECT_EQ(read_file(path("a.txt")), "new\n");
    EXPECT_EQ(read_file(path("b.txt")), "new");
    EXPECT_EQ(read_file(path("c.txt")), "");
}

}  // namespace
