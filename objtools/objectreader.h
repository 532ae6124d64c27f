// The reading rules that the loader, the disassembler and the host
// interpreter share: lines, hex pairs, the record checksum and the record
// handlers.  Each reader states how it differs in ReaderRules and says what
// a record does to its own store and table through a LoadTarget.
#pragma once
#include <array>
#include <cstdint>
#include <string>

#include "context/files.h"

namespace quorix::objtools {

enum FILESTATUS : uint8_t { CORRECT, ENDOFFILE, OVERFLOWBUFFER, CHECKERROR };

constexpr int32_t SHLEN = 8;        // name characters in a procedure record
constexpr size_t LONGESTLINE = 132; // the longest line any reader keeps

// The report of a code record that leaves the store, which also ends a load
// whose load address lies outside it.
constexpr const char* P1STORE = "Store exhausted in P1 record ";

// The line that ends a reading stopped by the record numbered RECNR.
std::string checkerror_line(int32_t RECNR);

// The one line of a reading refused because the file FILENAME ended before
// its end record: cut short, still being written, or no object file at all.
std::string endmissing_line(const std::string& FILENAME);

struct ReaderRules {
    size_t maxline;           // characters of a line kept: 132 or 80
    bool lower_p;             // a line beginning with "p" is a record too
    bool lone_cr_ends_line;   // a CR alone ends a line, as LF and CR LF do
    bool short_record_fails;  // a record longer than its line fails its checksum;
                              // otherwise positions up to maxline keep what earlier
                              // lines left there
    bool cut_code_to_byte;    // a code value is stored (and summed) as its low 8 bits
    int32_t exhausted_after;  // a P1 record leaving the load pointer above this
                              // exhausts the store; negative: no such test
};

// What the records do to one reader's store and procedure table.
class LoadTarget {
public:
    virtual ~LoadTarget() = default;
    // False when the store cannot take a byte at ADDRESS, which ends the
    // reading; a store may also take, without keeping, a byte outside it.
    virtual bool put_code(int32_t address, int32_t value) = 0;
    // A fix-up's word, high byte first at LOCATION; false, as for a code
    // byte, when the store cannot take either byte (nothing is then written).
    virtual bool put_word(int32_t location, int32_t value) = 0;
    // A procedure record: name characters and entry address of NUMBER;
    // false when NUMBER is beyond the table (nothing is then written).
    virtual bool put_procedure(int32_t number, const std::array<uint8_t, SHLEN>& name,
                               int32_t address) = 0;
    // One report line (the loader's error file, or the console).
    virtual void message(const std::string& line) = 0;
};

class ObjectReader {
public:
    ObjectReader(const ReaderRules& rules, LoadTarget& target) : rules_(rules), target_(target) {}

    // Reads FILE to its end record, its end or its first failed record.  PC
    // is the load pointer (the first free address afterwards); FIXUPBASE is
    // added to every fix-up location.  A failed record writes its line and
    // then "Loading ended due to checkerror in record : " RECNR; a file that
    // ends before its end record fails with the one endmissing_line.  Both
    // leave FSTATUS at CHECKERROR and set LOADERROR; the success report is
    // each reader's own.
    void LOAD(context::TextFile& file, int32_t& PC, int32_t FIXUPBASE);

    void GETLINE(context::TextFile& file, int32_t& length, FILESTATUS& status);
    // The hex pair at positions P and P+1 of LINE: digits 0-9, and code - 55
    // for any other character, without an error.
    int32_t PACKHEX(int32_t p) const;

    bool LOADERROR = false;   // a failed record or an exhausted store
    int32_t PROCCOUNT = 0;    // procedure records read
    int32_t PROCF = 0;        // highest procedure number read
    int32_t RECNR = 0, LINELENGTH = 0, CHECKSUM = 0, RCHECKSUM = 0;
    FILESTATUS FSTATUS = CORRECT;
    // Positions 1..maxline; never cleared, as a line leaves it.
    std::array<uint8_t, LONGESTLINE + 1> LINE{};

private:
    void LOADP1(int32_t& PC);
    void LOADP2(int32_t FIXUPBASE);
    void LOADP4(int32_t PC);
    bool fields_fit(int32_t last) const;  // positions up to LAST can be read
    bool checksum_passes() const;
    void fail(const char* line);

    ReaderRules rules_;
    LoadTarget& target_;
};

}  // namespace quorix::objtools
