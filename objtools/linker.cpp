// The linker: the interpreter image, the procedure table and the memory
// image placed in one image of the target memory, the interpreter header
// patched, and the span from the interpreter start to the program end
// written as the program binary and again as a KIM-1 paper tape.
#include "objtools/linker.h"

#include <cstdint>
#include <string>
#include <vector>

#include "context/toolcontext.h"
#include "objtools/hexwriter.h"

namespace quorix::objtools {

namespace {

using context::ByteFile;
using context::TOOLCONTEXT;

constexpr int64_t MEMORYTOP = 0xFFFF;       // highest address of the target memory
constexpr int32_t PROCTABLEAREA = 0xF00;    // offset of the interpreter's procedure table
constexpr size_t PROCTABLESIZE = 200;       // the loader's table: 100 addresses of 2 bytes
constexpr int32_t UPPERMEMORYFIELD = 5;     // header offsets, low byte first
constexpr int32_t PROGRAMENDFIELD = 9;
constexpr int32_t HEADERLENGTH = 11;        // the header's last patched byte is at +10
constexpr int32_t RECORDLENGTH = 24;        // data bytes of a full paper-tape record

using Memory = std::vector<uint8_t>;

bool address_in_memory(int64_t address) { return address >= 0 && address <= MEMORYTOP; }

// An empty part places nothing, wherever it would start.
bool part_fits(int64_t start, size_t size) {
    return size == 0 || (address_in_memory(start) && start + int64_t(size) - 1 <= MEMORYTOP);
}

// An empty part may start anywhere, even past the memory: it reads nothing.
void read_part(ByteFile& file, Memory& MEMORY, int32_t start, size_t size) {
    if (size == 0) return;
    if (file.blockread(MEMORY.data() + start, size) != size)
        throw context::IoError(file.name(), "read past the end of the file");
}

// Pascal's mod and div on the 32-bit values, kept as bytes.
void patch_word(Memory& MEMORY, int32_t at, int32_t value) {
    MEMORY[size_t(at)] = static_cast<uint8_t>(value % 256);
    MEMORY[size_t(at) + 1] = static_cast<uint8_t>(value / 256);
}

// ";", count, address, data bytes and the 16-bit sum of count, both address
// bytes and the data; then ";00", the record count and its byte sum.
void CONVERTTOPAPERTAPE(const Memory& MEMORY, int32_t MEMBEGIN, int32_t MEMEND) {
    auto& tape = TOOLCONTEXT().PAPERTAPEFILE;
    int32_t left = MEMEND - MEMBEGIN + 1, position = MEMBEGIN, address = MEMBEGIN, records = 0;
    while (left > 0) {
        ++records;
        int32_t count = left > RECORDLENGTH - 1 ? RECORDLENGTH : left;
        left -= count;
        uint32_t sum = uint32_t(count) + uint32_t(address / 256) + uint32_t(address % 256);
        // Appended piece by piece: GCC 12 at -O3 warns wrongly about ";" + string.
        std::string line = ";";
        line += hex_digits(uint32_t(count), 2);
        line += hex_digits(uint32_t(address), 4);
        address += count;
        for (int32_t i = 0; i < count; ++i) {
            uint8_t byte = MEMORY[size_t(position++)];
            sum += byte;
            line += hex_digits(byte, 2);
        }
        tape.writeln(line + hex_digits(sum, 4));
    }
    uint32_t count_sum = uint32_t(records / 256 + records % 256);
    std::string last = ";00";
    last += hex_digits(uint32_t(records), 4);
    tape.writeln(last + hex_digits(count_sum, 4));
}

// The console hands addresses over unchecked, so every byte a part or the
// header patch would place must lie in the memory before anything is read.
bool parts_fit(int64_t start, int32_t LOADADDRESS, size_t interpreter, size_t table, size_t image) {
    return part_fits(start, HEADERLENGTH) && part_fits(start, interpreter) &&
           part_fits(start + PROCTABLEAREA, table) && address_in_memory(LOADADDRESS) &&
           part_fits(LOADADDRESS, image);
}

std::string span(int64_t first, int64_t last) {
    // Appended piece by piece, as the tape's lines are, for GCC 12 at -O3.
    std::string text = "$";
    text += hex_digits(uint32_t(first), 4);
    text += " to $";
    text += hex_digits(uint32_t(last), 4);
    return text;
}

// The line for a part that shares an address with the program; empty when
// it shares none.
std::string overlap(const char* part, int64_t first, int64_t last, int64_t program, int64_t end) {
    if (last < program || first > end) return "";
    return std::string(part) + " " + span(first, last) + " overlaps program " + span(program, end);
}

}  // namespace

std::string link_refusal(int32_t INTERPRETERSTART, int32_t LOADADDRESS, size_t interpreter, size_t table,
                         size_t image) {
    int64_t start = INTERPRETERSTART;
    if (!parts_fit(start, LOADADDRESS, interpreter, table, image))
        return "Parts do not fit in memory $0000 to $FFFF";
    if (table < PROCTABLESIZE)
        return "Procedure table too short: " + std::to_string(table) + " of " + std::to_string(PROCTABLESIZE) +
               " bytes";
    if (image == 0) return "Memory image is empty";
    int64_t end = LOADADDRESS + int64_t(image) - 1;
    size_t head = interpreter > size_t(HEADERLENGTH) ? interpreter : size_t(HEADERLENGTH);
    std::string why = overlap("Interpreter image", start, start + int64_t(head) - 1, LOADADDRESS, end);
    if (why.empty())
        why = overlap("Procedure table", start + PROCTABLEAREA, start + PROCTABLEAREA + int64_t(table) - 1,
                      LOADADDRESS, end);
    return why;
}

std::string link_refusal() {
    auto& ctx = TOOLCONTEXT();
    return link_refusal(ctx.INTERPRETERSTART, ctx.LOADADDRESS, ctx.INTERPRETERFILE.filesize(),
                        ctx.PROCFILE.filesize(), ctx.BINFILE.filesize());
}

bool QUORIXLINKER() {
    auto& ctx = TOOLCONTEXT();
    if (!link_refusal().empty()) return false;
    size_t interpreter = ctx.INTERPRETERFILE.filesize();
    size_t table = ctx.PROCFILE.filesize();
    size_t image = ctx.BINFILE.filesize();

    Memory MEMORY(size_t(MEMORYTOP) + 1, 0);
    // The table overwrites the interpreter image's bytes there, and the
    // header patch overwrites both.
    read_part(ctx.INTERPRETERFILE, MEMORY, ctx.INTERPRETERSTART, interpreter);
    read_part(ctx.PROCFILE, MEMORY, ctx.INTERPRETERSTART + PROCTABLEAREA, table);
    read_part(ctx.BINFILE, MEMORY, ctx.LOADADDRESS, image);
    int32_t ENDADDRESS = ctx.LOADADDRESS + int32_t(image) - 1;
    patch_word(MEMORY, ctx.INTERPRETERSTART + PROGRAMENDFIELD, ENDADDRESS);
    patch_word(MEMORY, ctx.INTERPRETERSTART + UPPERMEMORYFIELD, ctx.UPPERMEMORY);

    if (ENDADDRESS >= ctx.INTERPRETERSTART)
        ctx.PROGRAMFILE.blockwrite(MEMORY.data() + ctx.INTERPRETERSTART,
                                   size_t(ENDADDRESS - ctx.INTERPRETERSTART + 1));
    CONVERTTOPAPERTAPE(MEMORY, ctx.INTERPRETERSTART, ENDADDRESS);
    return true;
}

}  // namespace quorix::objtools
