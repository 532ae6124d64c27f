#include "objtools/objectreader.h"

namespace quorix::objtools {

namespace {
constexpr const char* P1CHECK = "Checksum error in P1 record ";
constexpr const char* P2CHECK = "Checksum error in P2 record ";
constexpr const char* P4CHECK = "Checksum error in P4 record ";
constexpr const char* P2STORE = "Store exhausted in P2 record ";
constexpr const char* P4NUMBER = "Procedure number out of range in P4 record ";
}  // namespace

std::string checkerror_line(int32_t RECNR) {
    return "Loading ended due to checkerror in record : " + std::to_string(RECNR);
}

std::string endmissing_line(const std::string& FILENAME) {
    return "End record missing in object file " + FILENAME;
}

void ObjectReader::GETLINE(context::TextFile& file, int32_t& length, FILESTATUS& status) {
    if (file.eof()) {
        status = ENDOFFILE;
        return;
    }
    ++RECNR;
    bool longer = false;
    // Stored from index 1, so that positions in a record count from 1.
    length = static_cast<int32_t>(
        file.readline_into(LINE.data() + 1, rules_.maxline, rules_.lone_cr_ends_line, longer));
    if (longer) status = OVERFLOWBUFFER;
}

// No character is refused: "1F" gives 31, but a blank counts 32 - 55 = -23, so two blanks give
// -391.
int32_t ObjectReader::PACKHEX(int32_t p) const {
    auto digit = [&](int32_t at) -> int32_t {
        if (at < 1 || static_cast<size_t>(at) > rules_.maxline) return 0;  // callers test fields_fit
        int32_t code = LINE[static_cast<size_t>(at)];
        return code >= '0' && code <= '9' ? code - '0' : code - 55;
    };
    return 16 * digit(p) + digit(p + 1);
}

bool ObjectReader::fields_fit(int32_t last) const {
    int32_t limit = rules_.short_record_fails ? LINELENGTH : static_cast<int32_t>(rules_.maxline);
    return last <= limit;
}

// The remainder takes the dividend's sign, as C++'s % does.
bool ObjectReader::checksum_passes() const { return (16383 - CHECKSUM) % 256 == RCHECKSUM; }

void ObjectReader::fail(const char* line) {
    target_.message(line);
    LOADERROR = true;
    FSTATUS = CHECKERROR;
}

// code record = "P1" count {data} checksum
void ObjectReader::LOADP1(int32_t& PC) {
    if (!fields_fit(4)) return fail(P1CHECK);
    int32_t count = PACKHEX(3);
    // A count below zero would put the checksum pair before the line's start.
    if (count < 0 || !fields_fit(2 * count + 4)) return fail(P1CHECK);
    CHECKSUM = count;
    // The count includes the checksum byte: $0A means nine data bytes at positions 5..22 and the
    // checksum at 23 and 24. A count of 0 reads itself as the checksum, 0 against an expected 255,
    // and fails.
    for (int32_t i = 1; i <= count - 1; ++i) {
        int32_t value = PACKHEX(2 * i + 3);
        if (rules_.cut_code_to_byte) value &= 0xFF;
        if (!target_.put_code(PC, value)) return fail(P1STORE);
        CHECKSUM += value;
        ++PC;
    }
    RCHECKSUM = PACKHEX(2 * count + 3);
    if (!checksum_passes()) fail(P1CHECK);
    // Tested even after a checksum failure, so one record can report both.
    if (rules_.exhausted_after >= 0 && PC > rules_.exhausted_after) fail(P1STORE);
}

// fix-up record = "P2" location-high location-low value-high value-low checksum
void ObjectReader::LOADP2(int32_t FIXUPBASE) {
    if (!fields_fit(12)) return fail(P2CHECK);
    // A 32-bit load address as the base may carry the sum past 32 bits.
    int64_t location = int64_t{256} * PACKHEX(3) + PACKHEX(5) + FIXUPBASE;
    CHECKSUM = PACKHEX(3) + PACKHEX(5);
    int32_t value = 256 * PACKHEX(7) + PACKHEX(9);
    CHECKSUM += PACKHEX(7) + PACKHEX(9);
    if (location != static_cast<int32_t>(location) ||
        !target_.put_word(static_cast<int32_t>(location), value))
        return fail(P2STORE);
    RCHECKSUM = PACKHEX(11);
    if (!checksum_passes()) fail(P2CHECK);
}

// procedure record = "P4" number name(8 characters) checksum
void ObjectReader::LOADP4(int32_t PC) {
    if (!fields_fit(14)) return fail(P4CHECK);
    ++PROCCOUNT;
    int32_t number = PACKHEX(3);
    CHECKSUM = number;
    std::array<uint8_t, SHLEN> name{};
    for (int32_t i = 0; i < SHLEN; ++i) {
        name[static_cast<size_t>(i)] = LINE[static_cast<size_t>(i + 5)];
        CHECKSUM += name[static_cast<size_t>(i)];
    }
    // The current load pointer becomes the entry address, so this record must precede the
    // procedure's code.
    if (!target_.put_procedure(number, name, PC)) return fail(P4NUMBER);
    if (number > PROCF) PROCF = number;
    RCHECKSUM = PACKHEX(13);
    if (!checksum_passes()) fail(P4CHECK);
}

void ObjectReader::LOAD(context::TextFile& file, int32_t& PC, int32_t FIXUPBASE) {
    FSTATUS = CORRECT;
    RECNR = 0;
    PROCCOUNT = 0;
    PROCF = 0;
    LOADERROR = false;
    bool ended = false;
    do {
        GETLINE(file, LINELENGTH, FSTATUS);
        CHECKSUM = 0;
        // An empty line is no record; a one-character line reads its second
        // character from what an earlier line left, unless records must fit.
        int32_t shortest = rules_.short_record_fails ? 2 : 1;
        if (FSTATUS == ENDOFFILE || LINELENGTH < shortest) continue;
        uint8_t first = LINE[1];
        if (!(first == 'P' || (rules_.lower_p && first == 'p'))) continue;
        switch (LINE[2]) {
        case '1': LOADP1(PC); break;
        case '2': LOADP2(FIXUPBASE); break;
        case '4': LOADP4(PC); break;
        case '9':
            FSTATUS = ENDOFFILE;
            ended = true;
            break;
        default: break;
        }
    } while (FSTATUS != ENDOFFILE && FSTATUS != CHECKERROR);
    if (FSTATUS == CHECKERROR) {
        target_.message(checkerror_line(RECNR));
    } else if (!ended) {
        target_.message(endmissing_line(file.name()));
        LOADERROR = true;
        FSTATUS = CHECKERROR;
    }
}

}  // namespace quorix::objtools
