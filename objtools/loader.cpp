// The loader: the code records placed from the load address on in a 64 KiB
// store, the fix-ups applied, the procedure records entered in a table of
// 100 entries; then the loaded part of the store and the table written out.
#include "objtools/loader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "context/toolcontext.h"
#include "objtools/hexwriter.h"
#include "objtools/objectreader.h"

namespace quorix::objtools {

namespace {

using context::TOOLCONTEXT;

constexpr int32_t MAXSTORE = 65535;
constexpr size_t MAXLINE = 132;
constexpr int32_t MAXPROC = 99;
constexpr size_t ALPHALENGTH = 80;
// A code record may not leave fewer than this many bytes above the load pointer.
constexpr int32_t STORERESERVE = 40;

// 132-character lines, only an upper-case "P" starts a record, and a record
// must fit in its own line.
constexpr ReaderRules RULES{.maxline = MAXLINE,
                            .lower_p = false,
                            .lone_cr_ends_line = false,
                            .short_record_fails = true,
                            .cut_code_to_byte = true,
                            .exhausted_after = MAXSTORE - STORERESERVE};

struct PROCINFO {
    int32_t PROCADDRESS = 0;
    std::array<uint8_t, ALPHALENGTH> PROCNAME{};  // positions 1..8 (here 0..7) are ever written
};

// The loader's module state.  STORE and PROCBUFFER are never cleared: a
// second load in one process keeps what the first left where it sets nothing.
struct Loader {
    std::array<uint8_t, MAXSTORE + 1> STORE{};
    std::array<PROCINFO, MAXPROC + 1> PROCBUFFER{};
    int32_t PC = 0;
    int32_t PROCF = 0;
    bool LOADERROR = false;
};

Loader L;

bool in_store(int32_t address) { return address >= 0 && address <= MAXSTORE; }

class StoreTarget : public LoadTarget {
public:
    bool put_code(int32_t address, int32_t value) override {
        if (!in_store(address)) return false;
        L.STORE[size_t(address)] = uint8_t(value & 0xFF);
        return true;
    }
    // Patched high byte first, as word operands are, and not relocated.
    bool put_word(int32_t location, int32_t value) override {
        if (!in_store(location) || !in_store(location + 1)) return false;
        L.STORE[size_t(location)] = uint8_t((value / 256) & 0xFF);
        L.STORE[size_t(location) + 1] = uint8_t((value % 256) & 0xFF);
        return true;
    }
    bool put_procedure(int32_t number, const std::array<uint8_t, SHLEN>& name,
                       int32_t address) override {
        if (number < 0 || number > MAXPROC) return false;
        PROCINFO& entry = L.PROCBUFFER[size_t(number)];
        std::copy(name.begin(), name.end(), entry.PROCNAME.begin());
        entry.PROCADDRESS = address;
        return true;
    }
    void message(const std::string& line) override { TOOLCONTEXT().ERRORFILE.writeln(line); }
};

void write_success_report() {
    auto& ctx = TOOLCONTEXT();
    const auto& name = L.PROCBUFFER[0].PROCNAME;
    ctx.ERRORFILE.writeln("Program " + std::string(name.begin(), name.begin() + SHLEN) +
                          ", number of procedures " + std::to_string(L.PROCF + 1));
    ctx.ERRORFILE.writeln("Code loaded at $" + hex_digits(uint32_t(ctx.LOADADDRESS), 4) + " to $" +
                          hex_digits(uint32_t(L.PC), 4));
}

// A load address beyond the store would place every byte outside it; the
// load ends before its first record, as an exhausted store ends it.
void refuse_load_address() {
    auto& errors = TOOLCONTEXT().ERRORFILE;
    errors.writeln(P1STORE);
    errors.writeln("Loading ended due to checkerror in record : 0");
    L.LOADERROR = true;
}

void LOAD() {
    if (!in_store(L.PC)) return refuse_load_address();
    StoreTarget target;
    ObjectReader reader(RULES, target);
    reader.LOAD(TOOLCONTEXT().OBJECTFILE, L.PC, TOOLCONTEXT().LOADADDRESS);
    L.PROCF = reader.PROCF;
    L.LOADERROR = reader.LOADERROR;
    if (!L.LOADERROR) write_success_report();
}

// From the load address up to and including the first free address.
void write_image() {
    int32_t first = TOOLCONTEXT().LOADADDRESS;
    int32_t last = std::min(L.PC, MAXSTORE);
    TOOLCONTEXT().BINFILE.blockwrite(L.STORE.data() + first, size_t(last - first + 1));
}

// 200 bytes: each entry address low byte first.
void write_table() {
    std::array<uint8_t, 2 * (MAXPROC + 1)> bytes{};
    for (size_t CNT = 0; CNT <= size_t(MAXPROC); ++CNT) {
        int32_t ADDRESS = L.PROCBUFFER[CNT].PROCADDRESS;
        bytes[2 * CNT] = uint8_t(ADDRESS & 0xFF);
        bytes[2 * CNT + 1] = uint8_t((ADDRESS >> 8) & 0xFF);
    }
    TOOLCONTEXT().PROCFILE.blockwrite(bytes.data(), bytes.size());
}

}  // namespace

bool QUORIXBINLOADER() {
    L.PC = TOOLCONTEXT().LOADADDRESS;
    L.PROCF = 0;
    L.LOADERROR = false;
    LOAD();
    if (L.LOADERROR) {
        TOOLCONTEXT().ERRORFILE.writeln("Loading error");
        return false;
    }
    write_image();
    write_table();
    return true;
}

}  // namespace quorix::objtools
