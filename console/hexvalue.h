// The console programs' reader of hexadecimal address text: it never fails
// and never checks a range.  Digits count from the last character; every
// other character counts as a zero digit.
#pragma once
#include <cstdint>
#include <string>

namespace quorix::console {

// 32-bit and wrapping: only the last eight characters can count.
int32_t HEXTOVALUE(const std::string& text);

// The disassembler's form: signed 16-bit, only the last four characters count.
int16_t HEXTOVALUE16(const std::string& text);

}  // namespace quorix::console
