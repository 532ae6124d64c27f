#include "console/hexvalue.h"

namespace quorix::console {

namespace {
// Lower-case letters count as upper-case ones; the digit 0 and every
// character that is no digit add nothing.
uint32_t digit_value(uint8_t c) {
    if (c >= '1' && c <= '9') return uint32_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    return 0;
}

// Weights 1, 16, 256 ... from the last character, wrapping at 32 bits.
uint32_t hex_sum(const std::string& text) {
    uint32_t value = 0, weight = 1;
    for (auto it = text.rbegin(); it != text.rend(); ++it) {
        value += digit_value(uint8_t(*it)) * weight;
        weight *= 16;
    }
    return value;
}
}  // namespace

int32_t HEXTOVALUE(const std::string& text) { return static_cast<int32_t>(hex_sum(text)); }

int16_t HEXTOVALUE16(const std::string& text) {
    return static_cast<int16_t>(static_cast<uint16_t>(hex_sum(text) & 0xFFFF));
}

}  // namespace quorix::console
