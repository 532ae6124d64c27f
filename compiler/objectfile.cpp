// The code buffer and the records of the object file.
#include "compiler/objectfile.h"

#include "context/toolcontext.h"

namespace quorix::compiler {

namespace {

constexpr int32_t CODEBUFSIZE = MAXCODE + 1;

context::TextFile& objectfile() { return context::TOOLCONTEXT().OBJECTFILE; }

// The record's values and its checksum add up to 255 modulo 256.
int32_t checksum() { return static_cast<int32_t>((16383u - static_cast<uint32_t>(SUMCHECK)) & 0xFFu); }

uint8_t hexdigit(uint32_t nibble) { return static_cast<uint8_t>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }

void write_fixup_record(int32_t location, int32_t value) {
    auto& obj = objectfile();
    obj.write("P2");
    SUMCHECK = 0;
    HEXOUT(location >> 8);
    HEXOUT(location);
    HEXOUT(value >> 8);
    HEXOUT(value);
    HEXOUT(checksum());
    obj.writeln();
}

}  // namespace

void BYTEGEN(int32_t BYTE) {
    if (ICN >= CODEBUFSIZE) WRITEOUT();
    CODEBUF[size_t(ICN)] = static_cast<uint8_t>(BYTE & 0xFF);
    ++ICN;
}

void ADDRGEN(int32_t ADDR) {
    uint32_t word = static_cast<uint32_t>(ADDR) & 0xFFFFu;  // 16-bit two's complement
    BYTEGEN(static_cast<int32_t>(word >> 8));
    BYTEGEN(static_cast<int32_t>(word & 0xFFu));
}

void GENUJPENT(int32_t FOP, int32_t WORD) {
    BYTEGEN(FOP);
    ADDRGEN(WORD);
}

void PLANTADDRESS(int32_t LOCATION, int32_t VALUE) {
    if (VALUE == 0) return;  // the operand was emitted as 0
    int32_t offset = LOCATION - int32_t(IC);
    // Both bytes must still be in the buffer to be changed there.
    if (offset >= 0 && offset + 1 < ICN) {
        CODEBUF[size_t(offset)] = static_cast<uint8_t>((VALUE >> 8) & 0xFF);
        CODEBUF[size_t(offset + 1)] = static_cast<uint8_t>(VALUE & 0xFF);
        return;
    }
    WRITEOUT();  // every byte of the operand precedes its fix-up
    write_fixup_record(LOCATION, VALUE);
}

void WRITEOUT() {
    if (ICN > 0) {
        auto& obj = objectfile();
        obj.write("P1");
        SUMCHECK = 0;
        HEXOUT(ICN + 1);
        for (int32_t i = 0; i < ICN; ++i) HEXOUT(CODEBUF[size_t(i)]);
        HEXOUT(checksum());
        obj.writeln();
    }
    IC = static_cast<ADDRRANGE>(IC + ICN);
    ICN = 0;
}

// One pair holds one byte: a larger value is written as its low 8 bits, and
// the checksum counts what was written.
void HEXOUT(int32_t WORD) {
    uint32_t byte = static_cast<uint32_t>(WORD) & 0xFFu;
    SUMCHECK += static_cast<int32_t>(byte);
    auto& obj = objectfile();
    obj.write(hexdigit(byte >> 4));
    obj.write(hexdigit(byte & 0xFu));
}

void write_procedure_record(int32_t number, const ALPHA& name) {
    WRITEOUT();  // the procedure starts at the next code byte, address IC
    auto& obj = objectfile();
    SUMCHECK = 0;
    obj.write("P4");
    HEXOUT(number);
    for (uint8_t ch : name) {
        obj.write(ch);
        SUMCHECK += ch;
    }
    HEXOUT(checksum());
    obj.writeln();
}

void write_failure_record() { objectfile().writeln("P1010000"); }

void write_end_record() { objectfile().writeln("P9"); }

}  // namespace quorix::compiler
