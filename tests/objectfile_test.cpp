// The code buffer and the object records: code, fix-up, procedure, end, failure.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "compiler/objectfile.h"
#include "compiler/stackcode.h"
#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using namespace quorix::compiler;
using quorix::testing::SourceFixture;
namespace stackcode = quorix::stackcode;

// The object file that a sequence of calls writes.
std::string object_of(const std::function<void()>& calls) {
    SourceFixture f("", "test.pas");
    // The calls name no fixture: they work on shared compiler state such as IC, ICN and SUMCHECK,
    // so they must run while f is alive. The expected records count on locations starting at 0 for
    // each new fixture.
    calls();
    f.finish();
    return f.obp;
}

void bytes(int from, int to) {
    for (int b = from; b <= to; ++b) BYTEGEN(b);
}

// "000102..." for the bytes FROM to TO.
std::string pairs(int from, int to) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    // The high digit comes first: 29 gives 1 and 13, so "1D". Bytes must stay within 0 to 255, or
    // the shift indexes past the 16 digits.
    for (int b = from; b <= to; ++b) s += {digits[b >> 4], digits[b & 15]};
    return s;
}

TEST(ObjectRecords, RecordsWorkedByHand) {
    struct Case {
        const char* what;
        std::function<void()> calls;
        std::string obp;
    };
    // In a P1 record the count covers the code bytes and the checksum, and the checksum brings the
    // sum of all values to 255 modulo 256. For ENT 0: 04 + B5 + 00 + 00 is 185, and 255 - 185 =
    // 70, hex 46. A P2 record holds a location and the word to store there. In a P4 record the
    // name is padded to 8 characters, whose codes count in the sum.
    const Case cases[] = {
        {"ENT 0 flushed alone", [] { GENUJPENT(stackcode::ENT, 0); WRITEOUT(); }, "P104B5000046\n"},
        {"the same three bytes one by one", [] { BYTEGEN(0xB5); BYTEGEN(0); BYTEGEN(0); WRITEOUT(); },
         "P104B5000046\n"},
        {"planted after the flush: a fix-up",
         [] { GENUJPENT(stackcode::UJP, 0); WRITEOUT(); PLANTADDRESS(1, 0x2A); },
         "P104B2000049\nP20001002AD4\n"},
        {"planted in the buffer: no fix-up",
         [] { GENUJPENT(stackcode::UJP, 0); PLANTADDRESS(1, 0x1234); WRITEOUT(); }, "P104B2123403\n"},
        {"planting 0 writes nothing", [] { GENUJPENT(stackcode::UJP, 0); WRITEOUT(); PLANTADDRESS(1, 0); },
         "P104B2000049\n"},
        {"words high byte first, two's complement",
         [] { ADDRGEN(-5); ADDRGEN(65535); ADDRGEN(0x1234); WRITEOUT(); }, "P107FFFBFFFF1234BA\n"},
        {"a byte keeps its low 8 bits", [] { BYTEGEN(0x1FF); BYTEGEN(-1); WRITEOUT(); }, "P103FFFFFE\n"},
        {"an empty buffer writes no record", [] { WRITEOUT(); WRITEOUT(); }, ""},
        {"main program named demo", [] { write_procedure_record(0, make_alpha("demo")); },
         "P400demo    DA\n"},
        {"main program without a heading", [] { write_procedure_record(0, make_alpha("")); },
         "P400        FF\n"},
        {"procedure 5", [] { write_procedure_record(5, make_alpha("abc")); }, "P405abc     34\n"},
        {"a procedure record flushes the code before it",
         [] { BYTEGEN(1); write_procedure_record(1, make_alpha("p")); }, "P10201FC\nP401p       AE\n"},
        {"end and failure records", [] { write_end_record(); write_failure_record(); }, "P9\nP1010000\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(object_of(c.calls), c.obp) << c.what;
}

TEST(ObjectRecords, BufferFlushesAt30And31Bytes) {
    // 30 bytes 00..1D: count 1F; the sum 31 + 435 = 466 gives checksum 2D.
    std::string full = "P11F" + pairs(0, 29) + "2D\n";
    EXPECT_EQ(object_of([] { bytes(0, 29); WRITEOUT(); }), full);
    EXPECT_EQ(object_of([] {
                  bytes(0, 29);
                  EXPECT_EQ(ICN, 30);  // a full buffer waits for the next byte
                  BYTEGEN(30);
                  // IC counts the bytes already flushed and ICN those still in the buffer, so the
                  // 31st byte moves 30 into IC and is itself the one byte pending.
                  EXPECT_EQ(IC, 30);
                  EXPECT_EQ(ICN, 1);
                  WRITEOUT();
                  EXPECT_EQ(IC, 31);
                  EXPECT_EQ(ICN, 0);
              }),
              full + "P1021EDF\n");
}

TEST(ObjectRecords, OperandAcrossTwoRecordsIsFixedUpAfterBoth) {
    // Bytes 00..1C, then a word at location 1D whose low byte opens the next record.
    std::string obp = object_of([] {
        bytes(0, 28);
        ADDRGEN(0);
        // The high byte at location 29 has already gone out in the first record, so the word can't
        // be patched in the buffer. The pending low byte is flushed first, which keeps the fix-up
        // behind both halves, and the WRITEOUT after it adds nothing.
        PLANTADDRESS(29, 0x0102);
        WRITEOUT();
    });
    EXPECT_EQ(obp, "P11F" + pairs(0, 28) + "004A\nP10200FD\nP2001D0102DF\n");
}

TEST(ObjectRecords, PlantingAWordWhoseLowByteIsNotYetEmittedStaysInBounds) {
    // Only the high byte (the 30th) exists; the buffer is not written past its end.
    std::string obp = object_of([] {
        bytes(0, 29);
        // Location 29 is still in the buffer but location 30 doesn't exist yet. The planting
        // itself flushes the 30 bytes, as no WRITEOUT is called here, and leaves both halves to a
        // fix-up.
        PLANTADDRESS(29, 0x1234);
    });
    EXPECT_EQ(obp, "P11F" + pairs(0, 29) + "2D\nP2001D12349C\n");
}

TEST(ObjectRecords, HexoutWritesUpperCasePairsAndSums) {
    std::string obp = object_of([] {
        // Cleared so that the sum covers just these five values: 0 + 9 + 10 + 171 + 255 = 445,
        // which also shows that SUMCHECK isn't reduced modulo 256 as it grows.
        SUMCHECK = 0;
        for (int v : {0, 9, 10, 171, 255}) HEXOUT(v);
        EXPECT_EQ(SUMCHECK, 445);
    });
    EXPECT_EQ(obp, "00090AABFF");
}

}  // namespace
