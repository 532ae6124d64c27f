// The workbench's check of its address fields on arbitrary text.  It
// answers yes with a value from 0 to $FFFF, or no with the value 0; a text
// without "$" is judged as the same text after "$"; one to four hexadecimal
// digits, with or without "$", are taken at their value (as the console's
// reader reads them); and a text without any hexadecimal digit is refused.
#include <string>

#include "console/hexvalue.h"
#include "fuzz/fuzzsupport.h"
#include "workbench/form.h"

namespace quorix::fuzz::validatehexword_target {

using workbench::VALIDATEHEXWORD;

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool all_hex_digits(const std::string& text) {
    for (char c : text)
        if (!is_hex_digit(c)) return false;
    return true;
}

void one(const uint8_t* data, size_t size) {
    std::string text = bytes_of(data, size);
    int32_t value = -1;
    bool ok = VALIDATEHEXWORD(value, text);
    if (ok)
        expect(value >= 0 && value <= 0xFFFF, "an accepted text holds a value from 0 to $FFFF");
    else
        expect(value == 0, "a refused text leaves the value 0");

    if (text.find('$') == std::string::npos) {
        int32_t dollar_value = -1;
        bool dollar_ok = VALIDATEHEXWORD(dollar_value, "$" + text);
        expect(dollar_ok == ok && dollar_value == value, "a text without \"$\" is judged as with it");
    }
    std::string digits = !text.empty() && text[0] == '$' ? text.substr(1) : text;
    if (!digits.empty() && digits.size() <= 4 && all_hex_digits(digits))
        expect(ok && value == console::HEXTOVALUE(digits), "one to four hexadecimal digits are taken at their value");
    bool any_digit = false;
    for (char c : text) any_digit = any_digit || is_hex_digit(c);
    if (!any_digit) expect(!ok, "a text without a hexadecimal digit is refused");
}

}  // namespace quorix::fuzz::validatehexword_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::validatehexword_target::one)
