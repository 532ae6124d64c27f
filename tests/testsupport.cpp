#include "tests/testsupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include "compiler/driver.h"
#include "compiler/state.h"
#include "context/toolcontext.h"

namespace quorix::testing {

namespace fs = std::filesystem;

std::string temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "quorix-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path);
}

namespace {

void open_step(const std::string& dir, const std::string& source, const std::string& name) {
    write_file(dir + "/" + name, source);
    auto& ctx = context::TOOLCONTEXT();
    ctx.SOURCEFILENAME = dir + "/" + name;
    if (!context::open_compile_files(ctx)) throw std::runtime_error("source is an output");
}

void close_step(std::string& obp, std::string& lst, std::string& err) {
    auto& ctx = context::TOOLCONTEXT();
    context::close_compile_files(ctx);
    obp = read_file(ctx.OBJECTFILENAME);
    lst = read_file(ctx.LISTFILENAME);
    err = read_file(ctx.ERRORFILENAME);
}

}  // namespace

CompileResult compile_source(const std::string& source, const std::string& name) {
    std::string dir = temp_dir();
    open_step(dir, source, name);
    CompileResult r;
    r.ok = compiler::COMPILEQUORIX(name);
    close_step(r.obp, r.lst, r.err);
    fs::remove_all(dir);
    return r;
}

SourceFixture::SourceFixture(const std::string& source, const std::string& name) {
    dir_ = temp_dir();
    open_step(dir_, source, name);
    open_ = true;
    compiler::INITIALIZE();
    compiler::SOURCENAME = name;
}

void SourceFixture::finish() {
    if (!open_) return;
    open_ = false;
    close_step(obp, lst, err);
}

SourceFixture::~SourceFixture() {
    try {
        finish();
    } catch (const std::exception&) {
        // a test that failed half-way may leave files half-written
    }
    fs::remove_all(dir_);
}

int run_command(const std::string& cmdline, const std::string& input, std::string& output) {
    std::string dir = temp_dir();
    std::string in = dir + "/stdin", out = dir + "/stdout";
    write_file(in, input);
    int status = std::system((cmdline + " <" + in + " >" + out + " 2>&1").c_str());
    output = read_file(out);
    fs::remove_all(dir);
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string program(const std::string& name) { return std::string(QUORIX_BIN_DIR) + "/" + name; }

}  // namespace quorix::testing
