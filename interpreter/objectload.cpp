// The interpreter's reader of the object file: the shared reader, with the
// code placed in the store from address 0 and the messages on the console.
#include "context/files.h"
#include "interpreter/console.h"
#include "interpreter/machine.h"
#include "objtools/objectreader.h"

namespace quorix::interpreter {

context::TextFile OBJECTFILE;

namespace {

using objtools::SHLEN;

constexpr objtools::ReaderRules INTERPRETERRULES{
    .maxline = 132,
    .lower_p = false,
    .lone_cr_ends_line = true,
    .short_record_fails = false,
    .cut_code_to_byte = false,
    .exhausted_after = MAXSTORE - STACKRESERVE,
};

// Every record that would reach past the store or entry 100 of the table is
// refused, and the reader makes it a check error of that record.
class StoreTarget final : public objtools::LoadTarget {
public:
    bool put_code(int32_t address, int32_t value) override {
        if (static_cast<uint32_t>(address) > static_cast<uint32_t>(MAXSTORE)) return false;
        M.STORE[static_cast<size_t>(address)] = static_cast<int16_t>(value);
        return true;
    }
    // A word operand lies high byte first in the code.
    bool put_word(int32_t location, int32_t value) override {
        if (static_cast<uint32_t>(location) > static_cast<uint32_t>(MAXSTORE - 1)) return false;
        int16_t v = cut16(value);
        M.STORE[static_cast<size_t>(location)] = high_of(v);
        M.STORE[static_cast<size_t>(location) + 1] = low_of(v);
        return true;
    }
    bool put_procedure(int32_t number, const std::array<uint8_t, SHLEN>& name,
                       int32_t address) override {
        if (static_cast<uint32_t>(number) > static_cast<uint32_t>(MAXPROCENTRY)) return false;
        PROCINFO& entry = M.PROCBUFFER[static_cast<size_t>(number)];
        for (size_t i = 0; i < name.size(); ++i) entry.PROCNAME[i] = name[i];
        entry.PROCADDRESS = cut16(address);
        return true;
    }
    void message(const std::string& line) override { console_line(line); }
};

void report_loaded() {
    console_text("Program ");
    for (int32_t i = 0; i < SHLEN; ++i) console_put(M.PROCBUFFER[0].PROCNAME[static_cast<size_t>(i)]);
    console_line(" Loaded ");
}

}  // namespace

void LOAD() {
    StoreTarget target;
    objtools::ObjectReader reader(INTERPRETERRULES, target);
    int32_t pc = M.PC;
    reader.LOAD(OBJECTFILE, pc, 0);
    M.PC = cut16(pc);
    M.PROCCOUNT = reader.PROCCOUNT;
    if (reader.FSTATUS == objtools::CHECKERROR) {
        M.LOADERROR = true;
        return;
    }
    if (M.DEBUGMODE) report_loaded();
}

}  // namespace quorix::interpreter
