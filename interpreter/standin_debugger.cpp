// Stand-in until the debugger lands.
#include "interpreter/console.h"
#include "interpreter/machine.h"

namespace quorix::interpreter {
void DEBUGGER() { M.DEBUGMODE = false; }
void WRITEHEXBYTE(int32_t value) {
    const char* digits = "0123456789ABCDEF";
    console_put(static_cast<uint8_t>(digits[(value >> 4) & 15]));
    console_put(static_cast<uint8_t>(digits[value & 15]));
}
}  // namespace quorix::interpreter
