// The compiler on arbitrary source text: a whole compilation into files of
// the process's own folder.  Whatever the text, the compilation ends with
// its closing lines and its end or failure record, the verdict, the error
// file, the listing and the object file agree, and every reader of object
// files accepts what a clean compilation wrote and refuses what a failed one
// wrote.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"

namespace quorix::fuzz::compiler_target {

// " Quorix Compilation : ", the count in 4 columns, " errors ".
bool is_count_line(const std::string& line) {
    const std::string head = " Quorix Compilation : ", tail = " errors ";
    return line.size() >= head.size() + 4 + tail.size() && starts_with(line, head) &&
           line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

void closing_lines(const Compilation& c) {
    std::vector<std::string> obp = lines_of(c.obp), lst = lines_of(c.lst), err = lines_of(c.err);
    expect(!obp.empty() && obp.back() == (c.ok ? "P9" : "P1010000"),
           "the object file ends with the end record after success, the failure record after failure");
    expect(err.size() >= 2 && err.front() == "Compilation of f.pas", "the error file opens with its title");
    expect(!lst.empty(), "the listing is written");
    if (c.ok) {
        expect(err.back() == "No compilation errors f.pas", "a clean error file ends with its verdict");
        expect(lst.back() == " Quorix Compilation successful", "a clean listing ends with its verdict");
    } else {
        expect(err[err.size() - 2] == "Compilation errors f.pas" && is_count_line(err.back()),
               "a failed error file ends with its verdict and its count");
        expect(lst.back() == err.back(), "a failed listing ends with the error file's count line");
    }
}

void one(const uint8_t* data, size_t size) {
    prepare();
    Compilation c = compile(bytes_of(data, size));
    closing_lines(c);
    readers_agree(c.obp, c.ok);
}

}  // namespace quorix::fuzz::compiler_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::compiler_target::one)
