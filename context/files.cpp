#include "context/files.h"

#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace quorix::context {

namespace {

// 65536 bytes: the size of one read in reset, and the amount of pending text at which write
// empties the buffer.
constexpr size_t OUTPUT_BLOCK = 1 << 16;

[[noreturn]] void fail(const std::string& file, int err) { throw IoError(file, std::strerror(err)); }

[[noreturn]] void fail(const std::string& file, const char* reason) { throw IoError(file, reason); }

// A directory can be opened read-only without an error, so it is refused here with EISDIR instead
// of failing later at the first read.
int open_for_reading(const std::string& name) {
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail(name, errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        fail(name, err);
    }
    return fd;
}

int create_for_writing(const std::string& name) {
    int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(name, errno);
    return fd;
}

// The system may accept only part of a block: if 60 of 100 bytes are taken, the next round offers
// the remaining 40. An interrupted call is repeated with nothing advanced.
void write_all(const std::string& name, int fd, const uint8_t* bytes, size_t count) {
    while (count > 0) {
        ssize_t n = ::write(fd, bytes, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name, errno);
        }
        bytes += n;
        count -= static_cast<size_t>(n);
    }
}

// The descriptor is forgotten before the result is tested. After a failed close its number may
// already belong to another file, and the destructor must not close that one.
void close_checked(const std::string& name, int& fd) {
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail(name, errno);
}

// The outputs of the step under way, by the fresh names they are written
// under: what a signal or an uncaught exception removes before the program
// ends.  The handler reads only the fixed arrays, never the strings.
constexpr size_t MAXPENDING = 16;
constexpr int LINKDEPTH = 40;  // links followed before a name counts as a loop

struct PendingOutputs {
    struct Slot {
        volatile sig_atomic_t used = 0;
        char fresh[PATH_MAX] = {};
    };
    std::array<Slot, MAXPENDING> slots;
    std::array<std::string, MAXPENDING> finals;  // the canonical final names
    unsigned long made = 0;                      // fresh names taken so far
    bool guarded = false;
    std::terminate_handler terminate_before = nullptr;
};

PendingOutputs& PENDING() {
    static PendingOutputs pending;
    return pending;
}

void remove_pending() {
    for (auto& slot : PENDING().slots)
        if (slot.used) ::unlink(slot.fresh);
}

// Installed with SA_RESETHAND, so raising the signal again ends the program
// as the signal would have.
extern "C" void remove_pending_and_end(int sig) {
    remove_pending();
    ::raise(sig);
}

void remove_pending_and_terminate() {
    remove_pending();
    if (PENDING().terminate_before) PENDING().terminate_before();
    std::abort();
}

// A signal that the program ignores, or handles itself, is left to it.
void guard_pending() {
    auto& pending = PENDING();
    if (pending.guarded) return;
    pending.guarded = true;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before {};
        if (::sigaction(sig, nullptr, &before) != 0) continue;
        if ((before.sa_flags & SA_SIGINFO) || before.sa_handler != SIG_DFL) continue;
        struct sigaction ours {};
        ours.sa_handler = remove_pending_and_end;
        sigemptyset(&ours.sa_mask);
        ours.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &ours, nullptr);
    }
    pending.terminate_before = std::set_terminate(remove_pending_and_terminate);
}

// The name that writing to NAME would create or replace: its links followed
// as the system follows them, a link that leads nowhere included.
std::string follow_links(const std::string& name) {
    std::string target = name;
    for (int depth = 0; depth < LINKDEPTH; ++depth) {
        struct stat st;
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
        std::string text(size_t(st.st_size) + 1, '\0');
        ssize_t n = ::readlink(target.c_str(), text.data(), text.size());
        if (n < 0) fail(name, errno);
        text.resize(size_t(n));
        if (text.empty()) fail(name, ENOENT);
        target = text.front() == '/' ? text : target.substr(0, target.rfind('/') + 1) + text;
    }
    fail(name, ELOOP);
}

// The folder part of NAME in canonical form, with its last part appended.
std::string canonical_name(const std::string& name, const std::string& target) {
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    char real[PATH_MAX];
    if (!::realpath(folder.c_str(), real)) fail(name, errno);
    std::string canonical = real;
    if (canonical.back() != '/') canonical += '/';
    return canonical + target.substr(slash + 1);
}

int open_in_place(const std::string& name, const std::string& target) {
    int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) fail(name, errno);
    return fd;
}

size_t free_slot(const std::string& name, const std::string& final_name) {
    auto& pending = PENDING();
    for (size_t i = 0; i < MAXPENDING; ++i)
        if (pending.slots[i].used && pending.finals[i] == final_name)
            fail(name, "file is already an output of this step");
    for (size_t i = 0; i < MAXPENDING; ++i)
        if (!pending.slots[i].used) return i;
    fail(name, "too many outputs pending");
}

}  // namespace

// A file that exists keeps its permissions, as a file created over it
// would.  A folder that may not be written to still lets a file in it that
// may be written be replaced, as a plain creation would, only in place.
int StepOutput::create(const std::string& name) {
    discard();
    if (name.empty()) fail(name, ENOENT);
    std::string target = follow_links(name);
    if (target.back() == '/') fail(name, EISDIR);
    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT) fail(name, errno);
    if (exists && S_ISDIR(st.st_mode)) fail(name, EISDIR);
    if (exists && !S_ISREG(st.st_mode)) return open_in_place(name, target);
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) fail(name, errno);
    std::string final_name = canonical_name(name, target);
    size_t slot = free_slot(name, final_name);
    auto& pending = PENDING();
    std::string folder = final_name.substr(0, final_name.rfind('/') + 1);
    for (;;) {
        std::string fresh = folder + ".quorix-" + std::to_string(::getpid()) + "-" + std::to_string(++pending.made);
        if (fresh.size() >= PATH_MAX) fail(name, ENAMETOOLONG);
        int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0 && exists && (errno == EACCES || errno == EPERM)) return open_in_place(name, target);
        if (fd < 0) fail(name, errno);
        if (exists && ::fchmod(fd, st.st_mode & 07777) != 0) {
            int err = errno;
            ::close(fd);
            ::unlink(fresh.c_str());
            fail(name, err);
        }
        guard_pending();
        std::memcpy(pending.slots[slot].fresh, fresh.c_str(), fresh.size() + 1);
        pending.finals[slot] = final_name;
        pending.slots[slot].used = 1;
        slot_ = int(slot);
        return fd;
    }
}

void StepOutput::commit(const std::string& name) {
    if (slot_ < 0) return;
    auto& pending = PENDING();
    auto& slot = pending.slots[size_t(slot_)];
    if (::rename(slot.fresh, pending.finals[size_t(slot_)].c_str()) != 0) {
        int err = errno;
        discard();
        fail(name, err);
    }
    slot.used = 0;
    slot_ = -1;
}

// Removed before the entry is freed, so that a signal in between finds it.
void StepOutput::discard() {
    if (slot_ < 0) return;
    auto& slot = PENDING().slots[size_t(slot_)];
    ::unlink(slot.fresh);
    slot.used = 0;
    slot_ = -1;
}

SignalsHeld::SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

// The base class is built first, so the message is put together while both strings are still
// intact; only then are they moved into the members.
IoError::IoError(std::string file, std::string reason)
    : std::runtime_error(file + ": " + reason), file_(std::move(file)), reason_(std::move(reason)) {}

TextFile::~TextFile() {
    if (fd_ >= 0) ::close(fd_);  // an unclosed file is abandoned, not reported
}

void TextFile::reset() {
    if (is_open()) fail(name_, "file is already open");
    fd_ = open_for_reading(name_);
    data_.clear();
    pos_ = 0;
    uint8_t block[OUTPUT_BLOCK];
    for (;;) {
        ssize_t n = ::read(fd_, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Kept before close, which may change errno.
            int err = errno;
            ::close(fd_);
            fd_ = -1;
            fail(name_, err);
        }
        if (n == 0) break;
        data_.insert(data_.end(), block, block + n);
    }
    // Set only once the whole input is in memory, so a failed read leaves the file closed and free
    // to be opened again.
    mode_ = Mode::reading;
}

void TextFile::rewrite() {
    if (is_open()) fail(name_, "file is already open");
    output_.discard();
    start_writing(create_for_writing(name_));
}

void TextFile::rewrite_beside() {
    if (is_open()) fail(name_, "file is already open");
    start_writing(output_.create(name_));
}

void TextFile::start_writing(int fd) {
    fd_ = fd;
    data_.assign(OUTPUT_BLOCK, 0);
    pos_ = 0;
    mode_ = Mode::writing;
}

void TextFile::close() {
    if (mode_ == Mode::closed) fail(name_, "file not open");
    Mode was = mode_;
    mode_ = Mode::closed;
    if (was == Mode::writing) {
        try {
            flush_buffer();
        } catch (...) {
            ::close(fd_);
            fd_ = -1;
            throw;
        }
    }
    data_.clear();
    pos_ = 0;
    close_checked(name_, fd_);
}

// The end of the data counts as a line end, and a CR only when LF follows: in "A\r\nB" position 1
// is a line end, in "A\rB" it is an ordinary character.
bool TextFile::at_line_end() const {
    if (pos_ >= data_.size()) return true;
    if (data_[pos_] == '\n') return true;
    return data_[pos_] == '\r' && pos_ + 1 < data_.size() && data_[pos_ + 1] == '\n';
}

bool TextFile::eof() const {
    if (mode_ != Mode::reading) fail(name_, "file not open for input");
    return pos_ >= data_.size();
}

bool TextFile::eoln() const {
    if (mode_ != Mode::reading) fail(name_, "file not open for input");
    return at_line_end();
}

uint8_t TextFile::peek() const {
    if (mode_ != Mode::reading) fail(name_, "file not open for input");
    return at_line_end() ? ' ' : data_[pos_];
}

// Reading "A\r\nB" yields "A", a blank and "B", the CR LF pair passing as one character. At the
// end of the file it yields blanks without moving, so loops must test eof().
uint8_t TextFile::get() {
    uint8_t ch = peek();
    if (pos_ < data_.size()) {
        if (data_[pos_] == '\r' && at_line_end()) ++pos_;
        ++pos_;
    }
    return ch;
}

void TextFile::readln() {
    if (mode_ != Mode::reading) fail(name_, "file not open for input");
    while (!at_line_end()) ++pos_;
    if (pos_ < data_.size()) {
        // The scan stopped at a line end, so a CR here is certain to have its LF behind it and
        // both are skipped.
        if (data_[pos_] == '\r') ++pos_;
        ++pos_;
    }
}

// Gives an empty string for a blank line and at the end of the file alike; only eof() tells them
// apart.
std::string TextFile::readline() {
    if (mode_ != Mode::reading) fail(name_, "file not open for input");
    std::string line;
    while (!at_line_end()) line.push_back(static_cast<char>(data_[pos_++]));
    readln();
    return line;
}

size_t TextFile::readline_into(uint8_t* into, size_t max, bool lone_cr_ends, bool& longer) {
    if (mode_ != Mode::reading) fail(name_, "file not open for input");
    const uint8_t* begin = data_.data() + pos_;
    const size_t rest = data_.size() - pos_;
    // The line's characters end at its LF, less a CR just before it, or at
    // the end of the file; with LONE_CR_ENDS at the first CR as well.
    const void* lf = rest > 0 ? std::memchr(begin, '\n', rest) : nullptr;
    size_t length = lf ? size_t(static_cast<const uint8_t*>(lf) - begin) : rest;
    size_t next = lf ? length + 1 : rest;
    if (lone_cr_ends) {
        const void* cr = length > 0 ? std::memchr(begin, '\r', length) : nullptr;
        if (cr) {
            length = size_t(static_cast<const uint8_t*>(cr) - begin);
            next = length + 1 < rest && begin[length + 1] == '\n' ? length + 2 : length + 1;
        }
    } else if (lf && length > 0 && begin[length - 1] == '\r') {
        --length;
    }
    const size_t count = length < max ? length : max;
    if (count > 0) std::memcpy(into, begin, count);
    longer = length > max;
    pos_ += next;
    return count;
}

// The inline writers come here when the block is full or the file is not
// open for output.
void TextFile::write_block(const uint8_t* bytes, size_t count) {
    if (mode_ != Mode::writing) fail(name_, "file not open for output");
    flush_buffer();
    if (count >= data_.size()) {
        write_all(name_, fd_, bytes, count);
        return;
    }
    std::memcpy(data_.data(), bytes, count);
    pos_ = count;
}

void TextFile::flush() {
    if (mode_ != Mode::writing) fail(name_, "file not open for output");
    flush_buffer();
}

void TextFile::flush_buffer() {
    write_all(name_, fd_, data_.data(), pos_);
    pos_ = 0;
}

ByteFile::~ByteFile() {
    if (fd_ >= 0) ::close(fd_);
}

void ByteFile::reset() {
    if (is_open()) fail(name_, "file is already open");
    fd_ = open_for_reading(name_);
}

void ByteFile::rewrite() {
    if (is_open()) fail(name_, "file is already open");
    output_.discard();
    fd_ = create_for_writing(name_);
}

void ByteFile::rewrite_beside() {
    if (is_open()) fail(name_, "file is already open");
    fd_ = output_.create(name_);
}

void ByteFile::close() {
    if (!is_open()) fail(name_, "file not open");
    close_checked(name_, fd_);
}

// The size of the file as it is now, whatever the current read position.
size_t ByteFile::filesize() const {
    if (!is_open()) fail(name_, "file not open");
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(name_, errno);
    return static_cast<size_t>(st.st_size);
}

// Short reads are continued, so a result below COUNT means the end of the file was reached, not
// that more would come.
size_t ByteFile::blockread(uint8_t* into, size_t count) {
    if (!is_open()) fail(name_, "file not open");
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(fd_, into + done, count - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(name_, errno);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return done;
}

void ByteFile::blockwrite(const uint8_t* from, size_t count) {
    if (!is_open()) fail(name_, "file not open");
    write_all(name_, fd_, from, count);
}

// Writes to the descriptor directly, past the stdio buffer, so text appears at once but is not
// ordered with pending printf output.
void console_write(const std::string& text) {
    write_all("standard output", STDOUT_FILENO, reinterpret_cast<const uint8_t*>(text.data()),
              text.size());
}

void console_writeln(const std::string& text) { console_write(text + "\n"); }

// True for a directory too; open_for_reading is what refuses one.
bool file_exists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

// Compares device and inode, so "a.obp", "./a.obp" and a link to it count as one file however they
// are spelled.
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quorix::context
