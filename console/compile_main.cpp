// cquorix8j6: compiles one Quorix source file from the command line.
#include <cstdlib>
#include <iostream>
#include <string>

#include "compiler/driver.h"
#include "context/toolcontext.h"

namespace {

using quorix::context::TOOLCONTEXT;

bool SHOWERRORS = false;

[[noreturn]] void finish(int code) {
    std::cout.flush();
    std::exit(code);
}

bool is_help_switch(const std::string& name) {
    return name == "?" || name == "h" || name == "H" || name == "/h" || name == "-h";
}

// The prompt's answer is one whole line; a CR before its LF is no part of it.
std::string read_name() {
    std::cout << "Quorix source> " << std::flush;
    std::string name;
    std::getline(std::cin, name);
    if (!name.empty() && name.back() == '\r') name.pop_back();
    return name;
}

void GETARGUMENTS(int argc, char** argv) {
    std::string name = argc < 2 ? read_name() : std::string(argv[1]);
    if (is_help_switch(name)) {
        std::cout << "Syntax: cquorix8j6 <sourcefile> [V]\n"
                  << "produces sourcefile.err (status) and sourcefile.obp (object) files\n"
                  << "V shows errors on console\n";
        finish(1);
    }
    if (!quorix::context::file_exists(name)) {
        std::cout << "No such file " << name << '\n';
        finish(1);
    }
    auto& ctx = TOOLCONTEXT();
    ctx.SOURCEFILENAME = name;
    if (!quorix::context::open_compile_files(ctx)) {
        std::cout << "Source file " << name << " would be overwritten by its own output; not compiled\n";
        finish(1);
    }
    std::string second = argc >= 3 ? std::string(argv[2]) : std::string();
    SHOWERRORS = second == "v" || second == "V";
}

void SHOWERRORFILE() {
    auto& errorfile = TOOLCONTEXT().ERRORFILE;
    errorfile.assign(TOOLCONTEXT().ERRORFILENAME);
    errorfile.reset();
    while (!errorfile.eof()) std::cout << errorfile.readline() << '\n';
    errorfile.close();
}

int run(int argc, char** argv) {
    std::cout << "Quorix compiler V8j6\n";
    GETARGUMENTS(argc, argv);
    auto& ctx = TOOLCONTEXT();
    bool ok = quorix::compiler::COMPILEQUORIX(ctx.SOURCEFILENAME);
    std::cout << (ok ? "Compile OK" : "Compile errors, see error file") << '\n';
    quorix::context::close_compile_files(ctx);
    if (SHOWERRORS) SHOWERRORFILE();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        int code = run(argc, argv);
        std::cout.flush();
        return code;
    } catch (const quorix::context::IoError& e) {
        std::cout << "I/O error on " << e.file() << ": " << e.reason() << std::endl;
        return 217;
    }
}
