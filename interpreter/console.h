// The interpreter's console: one buffered, checked standard output and one
// standard input read byte by byte, shared by the prompt, the running
// program and the debugger.
#pragma once
#include <cstdint>
#include <string>

namespace quorix::interpreter {

constexpr uint8_t CONSOLE_CR = 13, CONSOLE_LF = 10, CONSOLE_SUB = 26;

void console_put(uint8_t ch);
void console_text(const std::string& text);
// A message line, ended with the host's line end.
void console_line(const std::string& text = std::string());
// Everything written so far reaches standard output; a failure throws IoError.
void console_flush();
// The next byte of standard input, or -1 once it is exhausted.  A line end
// arrives as one CR: Enter on a terminal, LF, CR LF or CR off one.
int console_get();
// One whole line of standard input without its line end; false once
// standard input is exhausted and nothing was read.
bool console_getline(std::string& line);
// Forgets buffered input and the end of input, for tests that put another
// file on standard input.
void console_forget_input();

// On a terminal: Enter arrives as CR, Ctrl-Z as SUB; restored by
// terminal_restore, which is safe to call more than once.
void terminal_prepare();
void terminal_restore();

}  // namespace quorix::interpreter
