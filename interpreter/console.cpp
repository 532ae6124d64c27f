#include "interpreter/console.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <termios.h>
#include <unistd.h>

#include <vector>

#include "context/files.h"

namespace quorix::interpreter {

namespace {
std::vector<uint8_t> pending;
uint8_t inbuf[4096];
ssize_t inlen = 0, inpos = 0;
bool exhausted = false;
// Off a terminal the last byte handed on was a CR: an LF that comes next
// completes its CR LF and is dropped when it arrives.  Looking for it at the
// CR would hold a line until one more byte came down a pipe.
bool after_cr = false;

// The terminal's settings as we found them; `prepared` while ours are in force.
struct termios saved;
volatile sig_atomic_t prepared = 0;
// Set while standard input is a terminal in our settings: Enter then reaches
// us as LF and is handed on as CR.
bool tty_input = false;

// SIGPIPE too: a reader of our output that stops ends us by it.
const int ENDING_SIGNALS[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE};

void restore_and_reraise(int sig) {
    if (prepared) ::tcsetattr(0, TCSANOW, &saved);
    prepared = 0;
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

bool buffered_input() { return inpos < inlen; }
}  // namespace

void console_put(uint8_t ch) {
    pending.push_back(ch);
    if (pending.size() >= 4096) console_flush();
}

void console_text(const std::string& text) {
    for (char c : text) console_put(static_cast<uint8_t>(c));
}

void console_line(const std::string& text) {
    console_text(text);
    console_put(CONSOLE_LF);
}

void console_flush() {
    size_t done = 0;
    while (done < pending.size()) {
        ssize_t n = ::write(1, pending.data() + done, pending.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            pending.clear();
            throw context::IoError("standard output", std::strerror(errno));
        }
        done += static_cast<size_t>(n);
    }
    pending.clear();
}

namespace {
int read_byte() {
    // Whatever was written must be visible before the console is read.
    if (!pending.empty()) console_flush();
    if (!buffered_input()) {
        if (exhausted) return -1;
        for (;;) {
            inlen = ::read(0, inbuf, sizeof inbuf);
            if (inlen < 0 && errno == EINTR) continue;
            break;
        }
        inpos = 0;
        if (inlen <= 0) {
            inlen = 0;
            exhausted = true;
            return -1;
        }
    }
    return inbuf[inpos++];
}
}  // namespace

// On a terminal Enter arrives as LF and every LF is one line end.  A pipe
// or a file may end its lines with LF, CR LF or CR, and each reaches the
// reader as the CR that ends a typed line.
int console_get() {
    int ch = read_byte();
    if (tty_input) return ch == CONSOLE_LF ? CONSOLE_CR : ch;
    if (after_cr && ch == CONSOLE_LF) ch = read_byte();
    after_cr = ch == CONSOLE_CR;
    return ch == CONSOLE_LF ? CONSOLE_CR : ch;
}

bool console_getline(std::string& line) {
    line.clear();
    int ch = console_get();
    if (ch < 0) return false;
    while (ch >= 0 && ch != CONSOLE_CR) {
        line.push_back(static_cast<char>(ch));
        ch = console_get();
    }
    return true;
}

void console_forget_input() {
    inlen = inpos = 0;
    exhausted = false;
    after_cr = false;
}

// Canonical input with its editing and echo kept; Ctrl-Z ends the line at
// once and arrives as SUB instead of suspending us.
void terminal_prepare() {
    if (prepared || !::isatty(0) || ::tcgetattr(0, &saved) != 0) return;
    struct termios ours = saved;
    ours.c_lflag |= ICANON;
    ours.c_iflag |= ICRNL;
    ours.c_iflag &= static_cast<tcflag_t>(~(INLCR | IGNCR));
    ours.c_cc[VEOL] = CONSOLE_SUB;
    ours.c_cc[VSUSP] = _POSIX_VDISABLE;
    for (int sig : ENDING_SIGNALS) std::signal(sig, restore_and_reraise);
    static bool registered = false;
    if (!registered) std::atexit(terminal_restore);
    registered = true;
    if (::tcsetattr(0, TCSADRAIN, &ours) != 0) return;
    prepared = 1;
    tty_input = true;
}

void terminal_restore() {
    tty_input = false;
    if (!prepared) return;
    prepared = 0;
    ::tcsetattr(0, TCSADRAIN, &saved);
    for (int sig : ENDING_SIGNALS) std::signal(sig, SIG_DFL);
}

}  // namespace quorix::interpreter
