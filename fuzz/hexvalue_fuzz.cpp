// The console programs' reader of hexadecimal address text on arbitrary
// text.  It never fails; besides that, its value follows from the values of
// single characters alone: splitting a text anywhere, the value is the left
// part's value shifted by four bits per character of the right part, plus
// the right part's value, all in 32 bits.  The case of letters does not
// matter, and the 16-bit form is the low half of the 32-bit value.
#include <string>

#include "console/hexvalue.h"
#include "fuzz/fuzzsupport.h"

namespace quorix::fuzz::hexvalue_target {

using console::HEXTOVALUE;
using console::HEXTOVALUE16;

// One character as a digit: "1" to "9" and "A" to "F" in either case count,
// every other character is a zero digit.
uint32_t digit(uint8_t c) {
    if (c >= '1' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10u;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10u;
    return 0;
}

uint32_t value32(const std::string& text) { return static_cast<uint32_t>(HEXTOVALUE(text)); }

uint32_t shifted(uint32_t value, size_t digits) {
    return digits >= 8 ? 0 : value << (4 * digits);
}

std::string with_case(std::string text, bool upper) {
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (!upper && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return text;
}

void one(const uint8_t* data, size_t size) {
    std::string text = bytes_of(data, size);
    uint32_t whole = value32(text);
    if (size > 0) {
        size_t cut = data[0] % (size + 1);
        std::string left = text.substr(0, cut), right = text.substr(cut);
        expect(whole == shifted(value32(left), right.size()) + value32(right),
               "the value of a text is its left part's shifted past the right part, plus the right part's");
        expect(value32(text.substr(size - 1)) == digit(data[size - 1]),
               "a one-character text is worth its digit");
    } else {
        expect(whole == 0, "the empty text is worth 0");
    }
    if (size > 8) expect(whole == value32(text.substr(size - 8)), "only the last eight characters count");
    expect(value32("$" + text) == whole, "a leading dollar sign does no harm");
    expect(value32(with_case(text, true)) == whole && value32(with_case(text, false)) == whole,
           "the case of letters does not matter");
    // The 16-bit form reads a short string: for longer texts its tail is
    // not the text's own.
    if (size <= 255)
        expect(HEXTOVALUE16(text) == static_cast<int16_t>(static_cast<uint16_t>(whole & 0xFFFF)),
               "the 16-bit form is the low half of the 32-bit value");
}

}  // namespace quorix::fuzz::hexvalue_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::hexvalue_target::one)
