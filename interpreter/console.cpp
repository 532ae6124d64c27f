#include "interpreter/console.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

#include <vector>

#include "context/files.h"

namespace quorix::interpreter {

namespace {
std::vector<uint8_t> pending;
uint8_t inbuf[4096];
ssize_t inlen = 0, inpos = 0;
bool exhausted = false;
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

int console_get() {
    if (inpos >= inlen) {
        if (exhausted) return -1;
        console_flush();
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

bool console_getline(std::string& line) {
    line.clear();
    int ch = console_get();
    if (ch < 0) return false;
    while (ch >= 0 && ch != CONSOLE_LF && ch != CONSOLE_CR) {
        line.push_back(static_cast<char>(ch));
        ch = console_get();
    }
    if (ch == CONSOLE_CR) {
        int next = console_get();
        if (next >= 0 && next != CONSOLE_LF) --inpos;  // not part of this line end
    }
    return true;
}

void terminal_prepare() {}
void terminal_restore() {}

}  // namespace quorix::interpreter
