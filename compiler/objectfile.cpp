// The code buffer and the records of the object file.
#include "compiler/objectfile.h"

#include <array>

#include "context/toolcontext.h"

namespace quorix::compiler {

namespace {

constexpr int32_t CODEBUFSIZE = MAXCODE + 1;

context::TextFile& objectfile() { return context::TOOLCONTEXT().OBJECTFILE; }

// The record's values and its checksum add up to 255 modulo 256.
int32_t checksum() { return static_cast<int32_t>((16383u - static_cast<uint32_t>(SUMCHECK)) & 0xFFu); }

uint8_t hexdigit(uint32_t nibble) { return static_cast<uint8_t>(nibble < 10 ? '0' + nibble : 'A' + nibble - 10); }

// One pair at AT: the low 8 bits of WORD, counted in SUMCHECK as written.
uint8_t* put_pair(uint8_t* at, int32_t WORD) {
    uint32_t byte = static_cast<uint32_t>(WORD) & 0xFFu;
    SUMCHECK += static_cast<int32_t>(byte);
    at[0] = hexdigit(byte >> 4);
    at[1] = hexdigit(byte & 0xFu);
    return at + 2;
}

// A record is put together here and reaches the file in one write: the
// file's writers are far too dear to be called twice a hex pair.
class record {
public:
    explicit record(const char* kind) {
        text_[0] = static_cast<uint8_t>(kind[0]);
        text_[1] = static_cast<uint8_t>(kind[1]);
        end_ = text_.data() + 2;
        SUMCHECK = 0;
    }
    void pair(int32_t value) { end_ = put_pair(end_, value); }
    void character(uint8_t ch) {
        *end_++ = ch;
        SUMCHECK += ch;
    }
    // The checksum pair, and the line goes out.
    void finish() {
        pair(checksum());
        auto& obj = objectfile();
        obj.write(text_.data(), size_t(end_ - text_.data()));
        obj.writeln();
    }

private:
    std::array<uint8_t, 2 + 2 * (MAXCODE + 3)> text_;  // the longest record: a full code record
    uint8_t* end_;
};

void write_fixup_record(int32_t location, int32_t value) {
    record r("P2");
    r.pair(location >> 8);
    r.pair(location);
    r.pair(value >> 8);
    r.pair(value);
    r.finish();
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
        record r("P1");
        r.pair(ICN + 1);
        for (int32_t i = 0; i < ICN; ++i) r.pair(CODEBUF[size_t(i)]);
        r.finish();
    }
    IC = static_cast<ADDRRANGE>(IC + ICN);
    ICN = 0;
}

// One pair holds one byte: a larger value is written as its low 8 bits, and
// the checksum counts what was written.
void HEXOUT(int32_t WORD) {
    uint8_t digits[2];
    put_pair(digits, WORD);
    objectfile().write(digits, 2);
}

void write_procedure_record(int32_t number, const ALPHA& name) {
    WRITEOUT();  // the procedure starts at the next code byte, address IC
    record r("P4");
    r.pair(number);
    for (uint8_t ch : name) r.character(ch);
    r.finish();
}

void write_failure_record() { objectfile().writeln("P1010000"); }

void write_end_record() { objectfile().writeln("P9"); }

}  // namespace quorix::compiler
