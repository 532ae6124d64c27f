// Fixtures shared by the test programs: temporary folders, whole files, and
// a compilation of a source text through the tool context.
#pragma once
#include <string>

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

}  // namespace quorix::testing
