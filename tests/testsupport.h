// Fixtures shared by the test programs: temporary folders, whole files, a
// compilation of a source text through the tool context, and the tests' own
// reader of error files and reader and writer of object files.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quorix::testing {

// A fresh empty folder under the system's temporary folder.
std::string temp_dir();
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& text);

struct CompileResult {
    bool ok = false;
    std::string obp, lst, err;
};

// Writes SOURCE to a fresh folder as NAME, opens the compile step's files in
// the tool context, runs COMPILEQUORIX(NAME as given) and returns the files.
CompileResult compile_source(const std::string& source, const std::string& name = "test.pas");

// For unit tests of one phase: the source is open in the tool context and
// INITIALIZE has run; nothing has been read yet.  The destructor closes the
// files; finish() closes them early and loads the outputs.
class SourceFixture {
public:
    explicit SourceFixture(const std::string& source, const std::string& name = "test.pas");
    ~SourceFixture();
    SourceFixture(const SourceFixture&) = delete;
    SourceFixture& operator=(const SourceFixture&) = delete;
    void finish();
    std::string obp, lst, err;  // valid after finish()

private:
    std::string dir_;
    bool open_ = false;
};

// Runs a shell command line, standard input taken from INPUT; returns the
// exit code and leaves standard output (and error) in OUTPUT.
int run_command(const std::string& cmdline, const std::string& input, std::string& output);

// Path of a built program, e.g. program("cquorix8j6").
std::string program(const std::string& name);

// A message text as the table stores it: padded with blanks to 40 characters.
std::string text40(const std::string& text);

bool ends_with(const std::string& text, const std::string& tail);

// The lines of TEXT, a last line without its line end included.
std::vector<std::string> lines_of(const std::string& text);

// The numbers of the message lines of an error file, in order: 11 blanks,
// the number in 3 columns, " = ".
std::vector<int> error_numbers(const std::string& err);

// Declaration parts read straight from a source text, without a program
// heading; "begin end." follows them so that the last part can end.
class DeclarationFixture {
public:
    explicit DeclarationFixture(const std::string& text);
    // The parts after the next "begin" go into a new block's scope and frame.
    void inner_block();
    // Reports the current line, closes the files and reads the error file.
    std::vector<int> errors();

private:
    SourceFixture fixture_;
};

// An object file read back as code, independently of the compiler's writer:
// the bytes of the code records at their addresses, fix-ups applied, and
// each procedure record's number and name in the order written, with the
// address its code starts at.
struct ObjectCode {
    std::vector<int> code;
    std::vector<std::pair<int, std::string>> procs;
    std::map<int, size_t> start;
};

ObjectCode decode_object(const std::string& obp);

// The code of procedure NUMBER, from its ENT up to the next procedure.
std::vector<int> procedure_code(const std::string& obp, int number);

// Expected object records written from hand-listed values, for comparing
// with the compiler's object file byte for byte.  Every record's values and
// its checksum add up to 255 modulo 256; a value is written as the two
// upper-case hex digits of its low byte.
std::string procedure_record(int number, std::string name);
// BYTES as consecutive code records of at most 30 data bytes; none for none.
// Tests list their bytes as either width, or as a braced list.
std::string code_records(const std::vector<uint8_t>& bytes);
std::string code_records(const std::vector<int>& bytes);
std::string code_records(std::initializer_list<uint8_t> bytes);
std::string fixup_record(uint32_t location, uint32_t value);

// A stand-in for the target interpreter image, which comes from outside the
// toolchain: SIZE bytes, byte i being i mod 251, so that a block placed at a
// wrong offset shows.
std::string standin_interpreter(size_t size = 4096);

// The tests' own reader of KIM-1 paper tapes.  It checks every record's form
// (upper-case digits, LF line ends, 24 data bytes in all but the last data
// record, consecutive addresses), every record's 16-bit sum and the final
// record's count and sum, and throws std::runtime_error naming the first
// fault.  START is the first record's address (-1 for a tape without data).
struct PaperTape {
    int32_t start = -1;
    std::string bytes;
    int records = 0;
};
PaperTape read_paper_tape(const std::string& text);

}  // namespace quorix::testing
