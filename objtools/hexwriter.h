// Upper-case hexadecimal text: the one writer of the object tools and their
// console programs, so that report lines, paper-tape records and verdicts
// spell a number alike.
#pragma once
#include <cstdint>
#include <string>

namespace quorix::objtools {

// The low 4 x DIGITS bits of VALUE as exactly DIGITS digits, leading zeros
// kept: a byte as 2, an address or a 16-bit sum as 4.
inline std::string hex_digits(uint32_t value, int digits) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string text(static_cast<size_t>(digits), '0');
    for (size_t i = text.size(); i > 0; --i, value >>= 4) text[i - 1] = DIGITS[value & 0xFu];
    return text;
}

// At least DIGITS digits, more when the value needs them; a negative value
// shows its 32-bit pattern.
inline std::string hex_at_least(int32_t value, int digits) {
    uint32_t bits = static_cast<uint32_t>(value);
    int needed = 1;
    while (needed < 8 && (bits >> (4 * needed)) != 0) ++needed;
    return hex_digits(bits, needed > digits ? needed : digits);
}

}  // namespace quorix::objtools
