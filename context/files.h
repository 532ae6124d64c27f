// Text and byte files that behave like the Pascal files the tools are written
// against.  Every failed open, read, write, flush or close throws IoError.
#pragma once
#include <signal.h>

#include <cstdint>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quorix::context {

// The one I/O error of the toolchain: a console program ends with exit code
// 217 when it escapes a tool.
class IoError : public std::runtime_error {
public:
    IoError(std::string file, std::string reason);
    const std::string& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::string file_;
    std::string reason_;
};

// The output of a step is written under a fresh name in the folder of its
// final name and takes that name only when the step commits it, so that a
// step that fails, throws or is interrupted leaves the file of that name as
// it was.  A name that leads to no regular file (a device, a pipe) is written
// in place: it keeps nothing that could be lost.
class StepOutput {
public:
    StepOutput() = default;
    StepOutput(const StepOutput&) = delete;
    StepOutput& operator=(const StepOutput&) = delete;
    ~StepOutput() { discard(); }

    // Answers the descriptor to write to; NAME may be a link or hold a folder.
    int create(const std::string& name);
    void commit(const std::string& name);  // NAME only names a failure
    void discard();

private:
    int slot_ = -1;  // the entry of the files that a signal removes; -1: written in place
};

// A line-oriented text file.  Reading accepts LF and CR LF line ends;
// writing ends lines with LF.  Opened either for reading or for writing.
class TextFile {
public:
    TextFile() = default;
    TextFile(const TextFile&) = delete;
    TextFile& operator=(const TextFile&) = delete;
    ~TextFile();

    void assign(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }
    void reset();    // open the assigned file for reading
    void rewrite();  // create the assigned file empty for writing
    // As rewrite, for an output of a step: it replaces the assigned file only
    // at commit, which close_step does.
    void rewrite_beside();
    void commit() { output_.commit(name_); }
    void discard() { output_.discard(); }
    void close();    // flushes; a failed flush or close throws
    void flush();    // pending output reaches the file now
    bool is_open() const { return mode_ != Mode::closed; }

    // Reading, as a Pascal text file: eoln() is true at a line end and at the
    // end of the file; get() at a line end yields the line end's blank.
    bool eof() const;
    bool eoln() const;
    uint8_t peek() const;
    uint8_t get();
    void readln();                    // skip past the next line end
    std::string readline();           // the rest of this line, then readln
    // The object readers' line: at most MAX characters of the current line
    // into INTO, the rest of the line and its end skipped.  LONGER tells
    // that characters were dropped.  With LONE_CR_ENDS a CR alone ends a
    // line as well.  Answers the number of characters stored.
    size_t readline_into(uint8_t* into, size_t max, bool lone_cr_ends, bool& longer);

    // Output collects in one fixed block that goes to the file when the
    // next write no longer fits, and at flush and close.  The writers of a
    // compilation call these once a character, so the common case is inline.
    void write(uint8_t ch) {
        if (mode_ == Mode::writing && pos_ < data_.size())
            data_[pos_++] = ch;
        else
            write_block(&ch, 1);
    }
    void write(const uint8_t* bytes, size_t count) {
        if (mode_ == Mode::writing && count <= data_.size() - pos_) {
            if (count > 0) std::memcpy(data_.data() + pos_, bytes, count);
            pos_ += count;
        } else {
            write_block(bytes, count);
        }
    }
    void write(std::string_view text) {
        write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    void writeln(std::string_view text = {}) {
        write(text);
        write(uint8_t('\n'));
    }

private:
    enum class Mode { closed, reading, writing };
    void start_writing(int fd);
    void write_block(const uint8_t* bytes, size_t count);
    void flush_buffer();
    bool at_line_end() const;

    std::string name_;
    Mode mode_ = Mode::closed;
    int fd_ = -1;
    std::vector<uint8_t> data_;  // whole input, or the output block
    size_t pos_ = 0;             // next character to read, or bytes pending
    StepOutput output_;
};

// A file of 8-bit records, read and written in blocks.
class ByteFile {
public:
    ByteFile() = default;
    ByteFile(const ByteFile&) = delete;
    ByteFile& operator=(const ByteFile&) = delete;
    ~ByteFile();

    void assign(const std::string& name) { name_ = name; }
    const std::string& name() const { return name_; }
    void reset();
    void rewrite();
    void rewrite_beside();  // as TextFile's
    void commit() { output_.commit(name_); }
    void discard() { output_.discard(); }
    void close();
    bool is_open() const { return fd_ >= 0; }

    size_t filesize() const;                        // in bytes
    size_t blockread(uint8_t* into, size_t count);  // returns bytes read
    void blockwrite(const uint8_t* from, size_t count);

private:
    std::string name_;
    int fd_ = -1;
    StepOutput output_;
};

// While one lives, the signals that end a program wait, so that a step's
// outputs take their names all or none.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Ends a step: closes every open file given, in order, even after a failed
// close, so that no output loses what it still held; then commits every
// output together, or after a failure none, and raises the first failure.
template <typename... Files>
void close_step(Files&... files) {
    std::exception_ptr first;
    auto close_one = [&first](auto& file) {
        if (!file.is_open()) return;
        try {
            file.close();
        } catch (const IoError&) {
            if (!first) first = std::current_exception();
        }
    };
    (close_one(files), ...);
    if (!first) {
        SignalsHeld held;
        try {
            (files.commit(), ...);
        } catch (const IoError&) {
            first = std::current_exception();
        }
    }
    if (first) {
        (files.discard(), ...);
        std::rethrow_exception(first);
    }
}

// Standard output of the console programs: every write is checked, and a
// failed one throws IoError naming "standard output".
void console_write(const std::string& text);
void console_writeln(const std::string& text = std::string());

bool file_exists(const std::string& name);
// True when both names exist and denote one file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace quorix::context
