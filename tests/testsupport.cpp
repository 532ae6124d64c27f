/*
 * Gives the tests a real compilation in a temporary folder, and separate readers and writers for
 * what it produces. Sources go through the global tool context: the files are opened, the compiler
 * or one of its phases runs, and the files are closed before the outputs are read back into
 * strings. Since that context and the compiler's tables are global, fixtures are used one after
 * another, not side by side. Object records are decoded into code bytes or built from expected
 * values, and paper tapes are read strictly, the first fault throwing.
 */
#include "tests/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include "compiler/declarations.h"
#include "compiler/driver.h"
#include "compiler/listing.h"
#include "compiler/scanner.h"
#include "compiler/state.h"
#include "context/toolcontext.h"

namespace quorix::testing {

namespace fs = std::filesystem;

// The lines of TEXT, a last line without its line end included.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Stepping past the line end means that a final one adds no empty line: "a" with one line
        // end gives one line, with two it gives "a" and an empty line.
        start = end + 1;
    }
    return lines;
}

std::string temp_dir() {
    std::string pattern = (fs::temp_directory_path() / "quorix-test-XXXXXX").string();
    // mkdtemp replaces the six X in place, so PATTERN itself becomes the folder's path. Removing
    // the folder is left to the caller.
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
    // Closing comes first, so that the outputs are complete on disk when they are read back.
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
    // Cleared before closing, so that a throw from close_step cannot make the destructor close the
    // files a second time.
    open_ = false;
    close_step(obp, lst, err);
}

SourceFixture::~SourceFixture() {
    // An exception leaving a destructor would end the whole test program, so it is swallowed and
    // the folder is still removed.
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
    // The redirections are appended to CMDLINE, so in a pipeline or a list they bind to its last
    // command. Standard error is joined after standard output has been redirected, which puts both
    // into the one file.
    int status = std::system((cmdline + " <" + in + " >" + out + " 2>&1").c_str());
    output = read_file(out);
    fs::remove_all(dir);
    // system() returns a wait status, which must be taken apart to get the exit code. A shell that
    // could not be started or did not exit normally gives -1.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::string program(const std::string& name) { return std::string(QUORIX_BIN_DIR) + "/" + name; }

namespace {


}  // namespace

// TEXT may have at most 40 characters: the difference is unsigned and would wrap to a huge count
// for 41.
std::string text40(const std::string& text) { return text + std::string(40 - text.size(), ' '); }

bool ends_with(const std::string& text, const std::string& tail) {
    // The length is tested first because the subtraction would wrap for a TEXT shorter than TAIL.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::vector<int> error_numbers(const std::string& err) {
    std::vector<int> numbers;
    // Counted from 0, the blanks are columns 0 to 10, the number 11 to 13 and " = " 14 to 16,
    // hence the minimum length of 17. stoi skips leading blanks, so "  6" gives 6.
    for (const std::string& line : lines_of(err))
        if (line.size() >= 17 && line.compare(0, 11, std::string(11, ' ')) == 0 && line.compare(14, 3, " = ") == 0)
            numbers.push_back(std::stoi(line.substr(11, 3)));
    return numbers;
}

namespace {

const compiler::SETOFSYS BLOCKFSYS = compiler::BLOCKBEGSYS + compiler::STATBEGSYS;

// The const, type and var parts from the current symbol on.
void declaration_parts() {
    using namespace compiler;
    while (SY == CONSTSY || SY == TYPESY || SY == VARSY) {
        // INSYMBOL replaces SY, so the kind of part is kept first. The loop takes parts in any
        // order and repeatedly, which lets a test put a const part after a type part.
        SYMBOL part = SY;
        INSYMBOL();
        if (part == CONSTSY) CONSTDECLARATION(BLOCKFSYS);
        if (part == TYPESY) TYPEDECLARATION(BLOCKFSYS);
        if (part == VARSY) VARDECLARATION(BLOCKFSYS);
    }
}

}  // namespace

// Parsing happens here, so a test can look into the compiler's tables as soon as the fixture
// exists.
DeclarationFixture::DeclarationFixture(const std::string& text) : fixture_(text + "\nbegin end.\n") {
    compiler::BEGINLINE();
    compiler::INSYMBOL();
    declaration_parts();
}

void DeclarationFixture::inner_block() {
    using namespace compiler;
    EXPECT_EQ(SY, BEGINSY);
    INSYMBOL();
    // The new block gets an empty scope, one more level and addresses that start again at
    // LCAFTERMARKSTACK. This has to be in place before its parts are read, since their names and
    // variables are entered under it.
    ++TOP;
    DISPLAY[TOP] = nullptr;
    SAVETOP = TOP;
    ++LEVEL;
    LC = LCAFTERMARKSTACK;
    declaration_parts();
}

std::vector<int> DeclarationFixture::errors() {
    // ENDLINE still writes to the error file, so it must run before finish() closes the files. For
    // the same reason errors() is called once, as a test's last use of the fixture.
    compiler::ENDLINE();
    fixture_.finish();
    return error_numbers(fixture_.err);
}

namespace {

// The value of the hex pair at AT.
int pair_value(const std::string& line, size_t at) { return std::stoi(line.substr(at, 2), nullptr, 16); }

}  // namespace

ObjectCode decode_object(const std::string& obp) {
    ObjectCode o;
    for (const std::string& line : lines_of(obp)) {
        if (line.rfind("P1", 0) == 0) {
            // The count includes the checksum byte, so a count of 5 means four data bytes. The
            // checksum itself is not checked.
            int count = pair_value(line, 2);
            for (int i = 0; i + 1 < count; ++i) o.code.push_back(pair_value(line, 4 + 2 * size_t(i)));
        } else if (line.rfind("P2", 0) == 0) {
            size_t at = size_t(pair_value(line, 2) * 256 + pair_value(line, 4));
            // The value replaces two bytes, high byte first. at() throws if the location lies
            // beyond the code read so far, so a fix-up has to follow the code it changes.
            o.code.at(at) = pair_value(line, 6);
            o.code.at(at + 1) = pair_value(line, 8);
        } else if (line.rfind("P4", 0) == 0) {
            int number = pair_value(line, 2);
            o.procs.emplace_back(number, line.substr(4, 8));
            o.start[number] = o.code.size();
        }
    }
    return o;
}

std::vector<int> procedure_code(const std::string& obp, int number) {
    ObjectCode o = decode_object(obp);
    size_t from = o.start.at(number), to = o.code.size();
    // The end is the nearest start above FROM, whatever the order of the numbers. The procedure
    // placed last runs to the end of the code, and an unknown NUMBER throws in the lookup above.
    for (const auto& [n, at] : o.start)
        if (at > from && at < to) to = at;
    return std::vector<int>(o.code.begin() + long(from), o.code.begin() + long(to));
}

namespace {

std::string hex_pair(uint32_t value) {
    static const char* digits = "0123456789ABCDEF";
    return {digits[(value >> 4) & 15], digits[value & 15]};
}

// For procedure 1 named "p" the sum is 1 + 112 + 7 * 32 = 337, which is 81 modulo 256, and 255 -
// 81 = 174 is written as AE.
std::string checksum_pair(uint32_t sum) { return hex_pair(255 - sum % 256); }

}  // namespace

std::string procedure_record(int number, std::string name) {
    // Pads a short name with blanks and cuts a long one to 8 characters; the blanks count in the
    // sum.
    name.resize(8, ' ');
    uint32_t sum = uint32_t(number);
    for (uint8_t ch : name) sum += ch;
    return "P4" + hex_pair(uint32_t(number)) + name + checksum_pair(sum) + "\n";
}

std::string code_records(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (size_t first = 0; first < bytes.size(); first += 30) {
        size_t count = std::min<size_t>(30, bytes.size() - first);
        uint32_t sum = uint32_t(count + 1);
        std::string line = "P1" + hex_pair(uint32_t(count + 1));
        for (size_t i = first; i < first + count; ++i) {
            line += hex_pair(bytes[i]);
            sum += bytes[i];
        }
        out += line + checksum_pair(sum) + "\n";
    }
    return out;
}

std::string code_records(const std::vector<int>& bytes) {
    std::vector<uint8_t> low;
    for (int b : bytes) low.push_back(uint8_t(b));
    return code_records(low);
}

// An exact match for a braced list, which would otherwise fit both vector overloads equally well
// and be ambiguous.
std::string code_records(std::initializer_list<uint8_t> bytes) { return code_records(std::vector<uint8_t>(bytes)); }

std::string fixup_record(uint32_t location, uint32_t value) {
    uint32_t sum = (location >> 8) + (location & 255) + (value >> 8) + (value & 255);
    return "P2" + hex_pair(location >> 8) + hex_pair(location) + hex_pair(value >> 8) + hex_pair(value) +
           checksum_pair(sum) + "\n";
}

std::string standin_interpreter(size_t size) {
    std::string image(size, '\0');
    // Since 251 does not divide 256, a shift by 256 bytes shows too: byte 256 is 5, not 0.
    for (size_t i = 0; i < size; ++i) image[i] = char(i % 251);
    return image;
}

namespace {

[[noreturn]] void tape_fault(size_t line, const std::string& what) {
    throw std::runtime_error("paper tape line " + std::to_string(line) + ": " + what);
}

// The value of DIGITS upper-case hex digits at AT of LINE.
uint32_t tape_hex(const std::string& line, size_t at, size_t digits, size_t number) {
    if (at + digits > line.size()) tape_fault(number, "record too short");
    uint32_t value = 0;
    for (size_t i = at; i < at + digits; ++i) {
        char c = line[i];
        if (c >= '0' && c <= '9') value = value * 16 + uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F') value = value * 16 + uint32_t(c - 'A' + 10);
        else tape_fault(number, std::string("not an upper-case hex digit: ") + c);
    }
    return value;
}

}  // namespace

PaperTape read_paper_tape(const std::string& text) {
    PaperTape tape;
    if (text.empty() || text.back() != '\n') tape_fault(0, "tape does not end with a line end");
    std::vector<std::string> lines = lines_of(text);
    uint32_t next_address = 0;
    bool short_seen = false;
    for (size_t n = 1; n <= lines.size(); ++n) {
        const std::string& line = lines[n - 1];
        if (line.empty() || line[0] != ';') tape_fault(n, "record does not begin with ;");
        uint32_t count = tape_hex(line, 1, 2, n);
        // A count of 0 marks the closing record: the semicolon, 2 digits of count, 4 for the
        // number of data records and 4 for the sum of that number's two bytes, 11 characters in
        // all.
        if (count == 0) {
            if (n != lines.size()) tape_fault(n, "records after the last record");
            if (line.size() != 11) tape_fault(n, "last record is not 11 characters");
            uint32_t records = tape_hex(line, 3, 4, n);
            if (records != uint32_t(tape.records)) tape_fault(n, "record count differs");
            if (tape_hex(line, 7, 4, n) != (records >> 8) + (records & 0xFF)) tape_fault(n, "bad count sum");
            return tape;
        }
        if (count > 24) tape_fault(n, "more than 24 data bytes");
        if (short_seen) tape_fault(n, "a short record is not the last data record");
        // Remembered for the next round: a data record after one of fewer than 24 bytes is a
        // fault, while the closing record is still accepted.
        short_seen = count < 24;
        // Seven characters precede the data and four follow it, so a full record has 7 + 48 + 4 =
        // 59. A carriage return before the line end would make it 60 and fail here.
        if (line.size() != 7 + 2 * count + 4) tape_fault(n, "length does not match the count");
        uint32_t address = tape_hex(line, 3, 4, n);
        if (tape.records == 0) tape.start = int32_t(address);
        else if (address != next_address) tape_fault(n, "address does not follow the last record");
        // The sum is compared unreduced: its largest value, 24 + 255 + 255 + 24 * 255 = 6654, fits
        // the four digits.
        uint32_t sum = count + (address >> 8) + (address & 0xFF);
        for (size_t i = 0; i < count; ++i) {
            uint32_t byte = tape_hex(line, 7 + 2 * i, 2, n);
            sum += byte;
            tape.bytes.push_back(char(byte));
        }
        if (tape_hex(line, 7 + 2 * count, 4, n) != sum) tape_fault(n, "bad record sum");
        next_address = address + count;
        ++tape.records;
    }
    tape_fault(lines.size(), "no last record");
}

}  // namespace quorix::testing
