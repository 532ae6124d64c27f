// The linker on arbitrary interpreter images, procedure tables and memory
// images at arbitrary addresses.  The input is a flag byte, the interpreter
// start, the load address and the upper memory (each two bytes, or four for
// a full 32-bit value when its flag bit is set, low byte first), the sizes
// of the interpreter image and of the procedure table (two bytes each), and
// then the bytes of the three files in that order, the memory image taking
// what is left.
//
// A link whose parts all fit in the 64 KiB memory is never refused.  A link
// that was made writes the program binary from the interpreter start to the
// program end with the header patched and the memory image in place, and a
// paper tape that reads back to exactly that program binary.
#include <algorithm>
#include <string>

#include "context/toolcontext.h"
#include "fuzz/fuzzsupport.h"
#include "objtools/linker.h"

namespace quorix::fuzz::linker_target {

struct Input {
    int32_t start = 0, load = 0, upper = 0;
    std::string interpreter, table, image;
};

class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t number(size_t width) {
        uint32_t value = 0;
        for (size_t i = 0; i < width; ++i) value |= uint32_t(next()) << (8 * i);
        return value;
    }
    std::string take(size_t count) {
        count = std::min(count, size_ - at_);
        std::string part(reinterpret_cast<const char*>(data_ + at_), count);
        at_ += count;
        return part;
    }
    std::string rest() { return take(size_ - at_); }

private:
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    const uint8_t* data_;
    size_t size_, at_ = 0;
};

Input input_of(const uint8_t* data, size_t size) {
    Bytes bytes(data, size);
    Input in;
    uint32_t flags = bytes.number(1);
    auto address = [&](int bit) { return int32_t(bytes.number(flags & (1u << bit) ? 4 : 2)); };
    in.start = address(0);
    in.load = address(1);
    in.upper = address(2);
    size_t interpreter = bytes.number(2), table = bytes.number(2);
    in.interpreter = bytes.take(interpreter);
    in.table = bytes.take(table);
    in.image = bytes.rest();
    return in;
}

struct Output {
    bool ok = false;
    std::string program, tape;
};

Output link(const Input& in) {
    auto& ctx = context::TOOLCONTEXT();
    put_file(path("i.img"), in.interpreter);
    put_file(path("m.proc"), in.table);
    put_file(path("m.bin"), in.image);
    ctx.INTERPRETERSTART = in.start;
    ctx.LOADADDRESS = in.load;
    ctx.UPPERMEMORY = in.upper;
    ctx.INTERPRETERFILE.assign("i.img");
    ctx.INTERPRETERFILE.reset();
    ctx.PROCFILE.assign("m.proc");
    ctx.PROCFILE.reset();
    ctx.BINFILE.assign("m.bin");
    ctx.BINFILE.reset();
    ctx.PROGRAMFILE.assign("o.bin");
    ctx.PROGRAMFILE.rewrite();
    ctx.PAPERTAPEFILE.assign("o.pap");
    ctx.PAPERTAPEFILE.rewrite();
    Output out;
    out.ok = objtools::QUORIXLINKER();
    ctx.INTERPRETERFILE.close();
    ctx.PROCFILE.close();
    ctx.BINFILE.close();
    ctx.PROGRAMFILE.close();
    ctx.PAPERTAPEFILE.close();
    out.program = get_file(path("o.bin"));
    out.tape = get_file(path("o.pap"));
    return out;
}

bool in_memory(int64_t address) { return address >= 0 && address <= 0xFFFF; }

// Every byte a part or the header patch places lies in the memory.
bool fits(const Input& in) {
    auto part = [](int64_t at, size_t size) { return size == 0 || (in_memory(at) && in_memory(at + int64_t(size) - 1)); };
    return in_memory(in.start) && in_memory(in.load) && in_memory(int64_t(in.start) + 10) &&
           part(in.start, in.interpreter.size()) && part(int64_t(in.start) + 0xF00, in.table.size()) &&
           part(in.load, in.image.size());
}

// The parts fit, the table is whole, there is a program, and neither the
// interpreter image with its header nor the table shares a byte with it.
bool runs(const Input& in) {
    if (!fits(in) || in.table.size() < 200 || in.image.empty()) return false;
    int64_t first = in.load, last = first + int64_t(in.image.size()) - 1;
    auto apart = [&](int64_t at, size_t size) { return at + int64_t(size) - 1 < first || at > last; };
    return apart(in.start, std::max<size_t>(in.interpreter.size(), 11)) &&
           apart(int64_t(in.start) + 0xF00, in.table.size());
}

// ------------------------------------------------------------ paper tape

int hexdigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;  // lower case is no digit of a tape
}

// The value of the COUNT upper-case hex digits at AT, or -1.
long hexfield(const std::string& line, size_t at, size_t count) {
    if (at + count > line.size()) return -1;
    long value = 0;
    for (size_t i = at; i < at + count; ++i) {
        int d = hexdigit(line[i]);
        if (d < 0) return -1;
        value = value * 16 + d;
    }
    return value;
}

// The tape read as a KIM-1 reader reads it: each data record's count,
// address, bytes and 16-bit sum, then the last record with the count of
// data records; what the records carry comes back in address order.
std::string read_back(const std::string& tape, int32_t start) {
    std::vector<std::string> lines = lines_of(tape);
    expect(!tape.empty() && tape.back() == '\n', "every tape record ends its line");
    std::string bytes;
    long records = 0, next = start;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        long count = hexfield(line, 1, 2), address = hexfield(line, 3, 4);
        expect(!line.empty() && line[0] == ';' && count >= 1 && count <= 24,
               "a data record opens with \";\" and a count of 1 to 24 bytes");
        expect(line.size() == 7 + 2 * size_t(count) + 4, "a data record holds its count of bytes and a sum");
        expect(address == (next & 0xFFFF), "data records follow one another in address order");
        expect(count == 24 || i + 2 == lines.size(), "only the last data record is short");
        long sum = count + address / 256 + address % 256;
        for (long k = 0; k < count; ++k) {
            long byte = hexfield(line, 7 + 2 * size_t(k), 2);
            expect(byte >= 0, "data bytes are upper-case hex pairs");
            bytes.push_back(char(byte));
            sum += byte;
        }
        expect(hexfield(line, 7 + 2 * size_t(count), 4) == (sum & 0xFFFF), "a data record's sum is right");
        next += count;
        ++records;
    }
    const std::string& last = lines.back();
    expect(last.size() == 11 && starts_with(last, ";00") && hexfield(last, 3, 4) == records &&
               hexfield(last, 7, 4) == records / 256 + records % 256,
           "the last record counts the data records");
    return bytes;
}

// ------------------------------------------------------------ the program

void made(const Input& in, const Output& out) {
    int64_t end = int64_t(in.load) + int64_t(in.image.size()) - 1;
    size_t expected = end >= in.start ? size_t(end - in.start + 1) : 0;
    expect(out.program.size() == expected, "the program binary spans the interpreter start to the program end");
    auto at = [&](int64_t address) { return uint8_t(out.program[size_t(address - in.start)]); };
    auto holds = [&](int64_t address) { return address >= in.start && address <= end; };
    // The header patch comes last; everything else of the memory image stands.
    for (size_t i = 0; i < in.image.size(); ++i) {
        int64_t address = in.load + int64_t(i), offset = address - in.start;
        if (holds(address) && offset != 5 && offset != 6 && offset != 9 && offset != 10)
            expect(at(address) == uint8_t(in.image[i]), "the memory image stands at the load address");
    }
    const std::pair<int, int64_t> fields[] = {{5, in.upper}, {9, end}};
    for (const auto& [offset, value] : fields) {
        if (holds(in.start + offset)) expect(at(in.start + offset) == uint8_t(value % 256), "a header field's low byte");
        if (holds(in.start + offset + 1))
            expect(at(in.start + offset + 1) == uint8_t(value / 256), "a header field's high byte");
    }
    expect(read_back(out.tape, in.start) == out.program, "the paper tape reads back to the program binary");
}

void one(const uint8_t* data, size_t size) {
    prepare();
    Input in = input_of(data, size);
    Output out = link(in);
    expect(out.ok == runs(in), "a link is made exactly when its parts fit in the memory and can run");
    if (out.ok) made(in, out);
}

}  // namespace quorix::fuzz::linker_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::linker_target::one)
