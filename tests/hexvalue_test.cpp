// The console programs' reading of hexadecimal address text: digits from
// the last character, every other character a zero digit, wrapping.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/hexvalue.h"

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

}  // namespace
