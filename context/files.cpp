#include "context/files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorix::context {

namespace {

constexpr size_t OUTPUT_BLOCK = 1 << 16;

[[noreturn]] void fail(const std::string& file, int err) { throw IoError(file, std::strerror(err)); }

[[noreturn]] void fail(const std::string& file, const char* reason) { throw IoError(file, reason); }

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

void close_checked(const std::string& name, int& fd) {
    int rc = ::close(fd);
    fd = -1;
    if (rc != 0) fail(name, errno);
}

}  // namespace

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
            int err = errno;
            ::close(fd_);
            fd_ = -1;
            fail(name_, err);
        }
        if (n == 0) break;
        data_.insert(data_.end(), block, block + n);
    }
    mode_ = Mode::reading;
}

void TextFile::rewrite() {
    if (is_open()) fail(name_, "file is already open");
    fd_ = create_for_writing(name_);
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
        if (data_[pos_] == '\r') ++pos_;
        ++pos_;
    }
}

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
    fd_ = create_for_writing(name_);
}

void ByteFile::close() {
    if (!is_open()) fail(name_, "file not open");
    close_checked(name_, fd_);
}

size_t ByteFile::filesize() const {
    if (!is_open()) fail(name_, "file not open");
    struct stat st;
    if (::fstat(fd_, &st) != 0) fail(name_, errno);
    return static_cast<size_t>(st.st_size);
}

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

void console_write(const std::string& text) {
    write_all("standard output", STDOUT_FILENO, reinterpret_cast<const uint8_t*>(text.data()),
              text.size());
}

void console_writeln(const std::string& text) { console_write(text + "\n"); }

bool file_exists(const std::string& name) {
    struct stat st;
    return !name.empty() && ::stat(name.c_str(), &st) == 0;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace quorix::context
