// The console programs' reading of hexadecimal address text (digits from
// the last character, every other character a zero digit, wrapping), and
// the one writer of hexadecimal text that the object tools share.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/hexvalue.h"
#include "objtools/hexwriter.h"

namespace {

using quorix::console::HEXTOVALUE;
using quorix::console::HEXTOVALUE16;

TEST(HexValue, ThirtyTwoBitTable) {
    struct Case {
        std::string text;
        int32_t value;
    };
    const Case cases[] = {
        {"3000", 0x3000},
        {"$3000", 0x3000},
        {" 3000", 0x3000},
        {"3 00", 0x3000},       // the blank is a zero digit
        {"a0f0", 0xA0F0},
        {"A0F0", 0xA0F0},
        {"-10", 0x10},
        {"G1", 1},
        {"12345678", 0x12345678},
        {"123456789", 0x23456789},  // only the last eight count
        {"FFFFFFFF", -1},
        {"ffffffff", -1},
        {"7FFFFFFF", 0x7FFFFFFF},
        {"80000000", INT32_MIN},
        {"FFFF", 0xFFFF},
        {"10000", 0x10000},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HEXTOVALUE(c.text), c.value) << '"' << c.text << '"';
}

TEST(HexValue, SixteenBitForm) {
    struct Case {
        std::string text;
        int16_t value;
    };
    const Case cases[] = {
        {"3000", 0x3000},
        {"$3000", 0x3000},
        {"12345", 0x2345},  // only the last four count
        {"FFFF", -1},
        {"8000", INT16_MIN},
        {"7fff", 0x7FFF},
        {"x1", 1},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(HEXTOVALUE16(c.text), c.value) << '"' << c.text << '"';
}

// Exactly so many digits for records and report lines; at least four, more
// when needed, for the linker's console lines.
TEST(HexWriter, DigitsAsAsked) {
    using quorix::objtools::hex_at_least;
    using quorix::objtools::hex_digits;
    struct Exact {
        uint32_t value;
        int digits;
        std::string text;
    };
    const Exact exact[] = {
        {0x12, 2, "12"},     {0x0, 2, "00"},      {0xAF, 4, "00AF"},
        {0x3064, 4, "3064"}, {0x1FFFF, 4, "FFFF"},  // only the low 16 bits
        {0xFE, 1, "E"},
    };
    for (const Exact& c : exact) EXPECT_EQ(hex_digits(c.value, c.digits), c.text) << c.value;
    struct AtLeast {
        int32_t value;
        std::string text;
    };
    const AtLeast at_least[] = {
        {0, "0000"}, {0x800, "0800"}, {0x9FFF, "9FFF"}, {0x10000, "10000"}, {0x12345, "12345"}, {-1, "FFFFFFFF"},
    };
    for (const AtLeast& c : at_least) EXPECT_EQ(hex_at_least(c.value, 4), c.text) << c.value;
}

}  // namespace
