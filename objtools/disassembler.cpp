// The disassembler: reads an object file into a 32 KiB store of its own and
// lists the code from the load address to the end of the loaded code, one
// instruction at a time, as a paged listing (".dlst"), an assembler text
// (".asm") and a report line (".errd").
#include "objtools/disassembler.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "compiler/stackcode.h"
#include "context/toolcontext.h"
#include "objtools/hexwriter.h"
#include "objtools/objectreader.h"

namespace quorix::objtools {

namespace {

namespace sc = quorix::stackcode;
using context::TOOLCONTEXT;

constexpr int32_t MAXSTORE = 32767;
constexpr int32_t MAXPROC = 99;
constexpr int32_t MAXPAGE = 56;
constexpr int32_t STRGLGTH = 8;
constexpr int32_t GROUPS = sc::LEVELGROUPS;
constexpr int32_t FIRSTPLAIN = sc::FIRSTPLAIN;

// 80-character lines, "p" as good as "P", no store test of the loader's kind:
// the store's own bounds refuse what would leave it.
constexpr ReaderRules RULES{.maxline = 80,
                            .lower_p = true,
                            .lone_cr_ends_line = false,
                            .short_record_fails = false,
                            .cut_code_to_byte = true,
                            .exhausted_after = -1};

struct PROCINFO {
    int32_t PROCADDRESS = 0;
    std::array<uint8_t, STRGLGTH> PROCNAME{};
};

struct INSTRUCT {
    std::string_view NAME;  // 5 characters, blank padded
    int32_t ARG = 0;        // operand bytes shown; LCA_STRING_OPERAND marks a string
};

// The disassembler's module state, in one place.
struct Disassembler {
    std::array<uint8_t, MAXSTORE + 1> STORE{};
    int32_t PC = 0, DPC = 0;
    std::array<PROCINFO, MAXPROC + 1> PROCBUFFER{};
    int32_t PROCF = 0, RECNR = 0;
    FILESTATUS FSTATUS = CORRECT;
    std::array<INSTRUCT, GROUPS> GRINSTRUCTION{};
    std::array<INSTRUCT, 256 - FIRSTPLAIN> INSTRUCTION{};  // indexed by opcode - 144
    std::array<std::string_view, sc::MAXSTANDARDPROCEDURES + 1> STANDARDPROC{}, STANDARDCPROC{};
    int32_t LISTLINES = 0, LISTPAGES = 0;
    std::string OBJECTLINEPRE, OBJECTLINE, ASSEMBLERLINE;
    size_t output_cut = 0;
};

Disassembler D;

// ------------------------------------------------------------ reading

// A program that the load address pushes past the store's end would fit
// lower down, so it is the load address that is refused: such bytes are not
// stored, and reading goes on to find out whether the whole program fits in
// the store at all.  Only code larger than the store exhausts it.
constexpr const char* LOADADDRESSHIGH = "Load address too high for the disassembler's store (up to $7FFF)";

class StoreTarget : public LoadTarget {
public:
    explicit StoreTarget(int32_t loadaddress) : loadaddress_(loadaddress) {}
    // The reader whose record numbers a refusal names.
    void serve(const ObjectReader& reader) { reader_ = &reader; }

    bool put_code(int32_t address, int32_t value) override {
        if (!in_store(address, 1)) return fits_lower(address, 1);
        D.STORE[size_t(address)] = uint8_t(value & 0xFF);
        return true;
    }
    bool put_word(int32_t location, int32_t value) override {
        if (!in_store(location, 2)) return fits_lower(location, 2);
        D.STORE[size_t(location)] = uint8_t((value / 256) & 0xFF);
        D.STORE[size_t(location) + 1] = uint8_t((value % 256) & 0xFF);
        return true;
    }
    bool put_procedure(int32_t number, const std::array<uint8_t, SHLEN>& name,
                       int32_t address) override {
        if (number < 0 || number > MAXPROC) return false;
        PROCINFO& entry = D.PROCBUFFER[size_t(number)];
        std::copy(name.begin(), name.end(), entry.PROCNAME.begin());
        entry.PROCADDRESS = address;
        return true;
    }
    void message(const std::string& line) override { TOOLCONTEXT().ERRORFILE.writeln(line); }

    // The record whose bytes first fell past the store, or 0.
    int32_t pushed_out_record = 0;

private:
    static bool in_store(int64_t address, int64_t size) {
        return address >= 0 && address + size - 1 <= MAXSTORE;
    }
    // SIZE bytes at ADDRESS would lie in the store with the program loaded
    // at address 0.  The load pointer runs on past them, so it must have room
    // for a whole store's worth above the load address.
    bool fits_lower(int32_t address, int64_t size) {
        if (loadaddress_ > INT32_MAX - (MAXSTORE + 1)) return false;
        if (!in_store(int64_t(address) - loadaddress_, size)) return false;
        if (pushed_out_record == 0) pushed_out_record = reader_->RECNR;
        return true;
    }

    int64_t loadaddress_;
    const ObjectReader* reader_ = nullptr;
};

void LOADER(int32_t loadaddress) {
    for (PROCINFO& entry : D.PROCBUFFER) {
        entry.PROCNAME.fill(' ');
        entry.PROCADDRESS = 0;
    }
    D.PC = loadaddress;
    StoreTarget target(loadaddress);
    ObjectReader reader(RULES, target);
    target.serve(reader);
    reader.LOAD(TOOLCONTEXT().OBJECTFILE, D.PC, loadaddress);
    D.FSTATUS = reader.FSTATUS;
    D.RECNR = reader.RECNR;
    D.PROCF = reader.PROCF;
    if (D.FSTATUS != CHECKERROR && target.pushed_out_record > 0) {
        target.message(LOADADDRESSHIGH);
        target.message(checkerror_line(target.pushed_out_record));
        D.FSTATUS = CHECKERROR;
        D.RECNR = target.pushed_out_record;
    }
}

// ------------------------------------------------------------ tables

void FILLGRINSTRUCTION(int32_t index, std::string_view name, int32_t count) {
    D.GRINSTRUCTION[size_t(index)] = {name, count};
}

void FILLINSTRUCT(int32_t index, std::string_view name, int32_t count) {
    D.INSTRUCTION[size_t(index - FIRSTPLAIN)] = {name, count};
}

void FILLINSTRUCTIONS() {
    for (int32_t group = 0; group < GROUPS; ++group) {
        uint8_t opcode = uint8_t(group * 16);
        FILLGRINSTRUCTION(group, sc::padded_mnemonic(opcode), sc::OPTABLE[opcode].operands);
    }
    for (int32_t opcode = FIRSTPLAIN; opcode <= 255; ++opcode)
        FILLINSTRUCT(opcode, sc::padded_mnemonic(uint8_t(opcode)),
                     sc::OPTABLE[size_t(opcode)].operands);
    for (size_t p = 0; p < D.STANDARDPROC.size(); ++p) {
        D.STANDARDPROC[p] = sc::padded_standardproc(uint8_t(p));
        D.STANDARDCPROC[p] = sc::STANDARDPROCS[p].description;
    }
}

// ------------------------------------------------------------ text pieces

char NIBBLETOHEX(int32_t nibble) { return "0123456789ABCDEF"[nibble & 15]; }

// An address as its high and its low byte, each through WRITEHEX: what is
// not a 16-bit address shows blanks where its bytes are not 0..255.
std::string hex_address(int64_t address) {
    return WRITEHEX(int32_t(address / 256)) + WRITEHEX(int32_t(address % 256));
}

// A blank, then VALUE through WRITEHEX.  Built by appending: GCC 12 at -O3
// warns falsely about a literal placed before a string temporary.
std::string blank_hex(int32_t value) {
    std::string text(1, ' ');
    text += WRITEHEX(value);
    return text;
}

std::string right_aligned(int32_t value, size_t width) {
    std::string digits = std::to_string(value);
    return digits.size() >= width ? digits : std::string(width - digits.size(), ' ') + digits;
}

// Appends to one of the instruction's output pieces, which the console
// program cuts at its string length.
void append(std::string& piece, std::string_view text) {
    piece += text;
    if (D.output_cut > 0 && piece.size() > D.output_cut) piece.resize(D.output_cut);
}

// The byte at ADDRESS as decoding sees it: only the loaded code counts, so
// operand bytes missing at its end read as 0 and nothing outside the store
// is touched.
uint8_t code_byte(int64_t address) {
    if (address < 0 || address > MAXSTORE || address >= D.PC) return 0;
    return D.STORE[size_t(address)];
}

int32_t code_word(int64_t address) { return code_byte(address) * 256 + code_byte(address + 1); }

// DPC moved on by COUNT bytes, without running past the largest address.
void advance(int32_t& dpc, int64_t count) {
    dpc = int32_t(std::min<int64_t>(int64_t(dpc) + count, INT32_MAX));
}

std::string program_name() {
    const auto& name = D.PROCBUFFER[0].PROCNAME;
    return std::string(name.begin(), name.end());
}

// ------------------------------------------------------------ the listing

std::string header_line() {
    auto& ctx = TOOLCONTEXT();
    return "Quorix V1.0 Disassembler   " + ctx.OBJECTFILENAME + "               Page " +
           right_aligned(D.LISTPAGES, 4);
}

// Counts one entry of the listing; a full page gets the next page's header.
void ENDLINELIST() {
    auto& list = TOOLCONTEXT().LISTFILE;
    ++D.LISTLINES;
    if (D.LISTLINES > MAXPAGE) {
        list.writeln();
        list.writeln(header_line());
        list.writeln();
        list.writeln();
        ++D.LISTPAGES;
        D.LISTLINES = 3;
    }
}

// opcodes 0..143: group name, short operand, then the group's operand bytes
void WRITELEVELINSTRUCTION(int32_t opcode, int32_t& dpc) {
    const INSTRUCT& row = D.GRINSTRUCTION[size_t(opcode / 16)];
    append(D.ASSEMBLERLINE, row.NAME);
    append(D.ASSEMBLERLINE, blank_hex(opcode % 16));
    for (int32_t i = 1; i <= row.ARG; ++i) {
        std::string text = blank_hex(code_byte(int64_t(dpc) + i));
        append(D.OBJECTLINE, text);
        append(D.ASSEMBLERLINE, text);
    }
    advance(dpc, 1 + row.ARG);
}

// LCA's operand: the length byte L, then L characters
void PRSTRINGLCA(int32_t& count, int32_t dpc) {
    int32_t length = code_byte(int64_t(dpc) + 1);
    append(D.OBJECTLINE, blank_hex(length));
    std::string text = "'";
    for (int32_t i = 1; i <= length; ++i) {
        uint8_t ch = code_byte(int64_t(dpc) + 1 + i);
        append(D.OBJECTLINE, blank_hex(ch));
        text += ch < 31 ? '^' : char(ch);
    }
    append(D.ASSEMBLERLINE, text + "'");
    count = length + 1;
}

// A number without a standard procedure shows itself instead of a name.
std::string standard_proc_text(uint8_t p) {
    if (p > sc::MAXSTANDARDPROCEDURES) return WRITEHEX(p);
    return std::string(D.STANDARDPROC[p]);
}

// opcodes 144..255: name, then the operand bytes as the row counts them
void WRITEINSTRUCTION(int32_t opcode, int32_t& dpc) {
    const INSTRUCT& row = D.INSTRUCTION[size_t(opcode - FIRSTPLAIN)];
    int32_t count = row.ARG;
    append(D.ASSEMBLERLINE, row.NAME);
    if (count == sc::LCA_STRING_OPERAND) {
        PRSTRINGLCA(count, dpc);
    } else if (opcode != sc::CSP) {
        for (int32_t i = 1; i <= count; ++i) {
            std::string text = WRITEHEX(code_byte(int64_t(dpc) + i)) + " ";
            append(D.ASSEMBLERLINE, text);
            append(D.OBJECTLINE, text);
        }
    }
    if (opcode == sc::FJP || opcode == sc::UJP) {
        int64_t target = int64_t(code_word(int64_t(dpc) + 1)) + TOOLCONTEXT().LOADADDRESS;
        append(D.OBJECTLINE, "(* " + hex_address(target) + " *)");
    }
    if (opcode == sc::CSP) {
        uint8_t p = code_byte(int64_t(dpc) + 1);
        append(D.ASSEMBLERLINE, standard_proc_text(p));
        append(D.OBJECTLINE, WRITEHEX(p));
    }
    advance(dpc, 1 + count);
}

// What one word of a case table means: K counts the words from the table's
// first, LOWEST is the table's lowest label.
std::string case_word_meaning(int32_t k, int32_t word, int32_t lowest) {
    auto target = [&] { return hex_address(int64_t(word) + TOOLCONTEXT().LOADADDRESS); };
    if (k == 0) return "lowest label " + std::to_string(int16_t(uint16_t(word)));
    if (k == 1) return "highest label " + std::to_string(int16_t(uint16_t(word)));
    if (k == 2) return word == 0 ? "no else part" : "else " + target();
    std::string label = std::to_string(lowest + k - 3) + ": ";
    return label + (word == 0 ? "not used" : target());
}

// One line for each word of the table after CAS, in the listing and in the
// assembler text, so that decoding goes on at the first byte after it.  A
// table that claims more words than the loaded code holds ends with the code.
void list_case_table(int32_t& dpc) {
    auto& ctx = TOOLCONTEXT();
    int64_t table = dpc;
    int32_t lowest = int16_t(uint16_t(code_word(table)));
    int32_t highest = int16_t(uint16_t(code_word(table + 2)));
    int32_t words = 3 + std::max(0, highest - lowest + 1);
    for (int32_t k = 0; k < words && table + 2 * k < D.PC; ++k) {
        int64_t address = table + 2 * k;
        int32_t word = code_word(address);
        std::string text = WRITEHEX(word / 256) + " " + WRITEHEX(word % 256) + "  (* " +
                           case_word_meaning(k, word, lowest) + " *)";
        ctx.LISTFILE.writeln(hex_address(address) + ": " + text);
        ctx.ASMFILE.writeln("      " + text);
        ENDLINELIST();
        advance(dpc, 2);
    }
}

// One instruction at DPC: its two listing lines and its assembler line.
void disassemble_one() {
    auto& ctx = TOOLCONTEXT();
    uint8_t opcode = code_byte(D.DPC);
    D.OBJECTLINEPRE.clear();
    append(D.OBJECTLINEPRE, hex_address(D.DPC) + ": " + WRITEHEX(opcode) + "  ");
    D.OBJECTLINE.clear();
    D.ASSEMBLERLINE.clear();
    append(D.ASSEMBLERLINE, "      ");
    if (sc::is_level(opcode))
        WRITELEVELINSTRUCTION(opcode, D.DPC);
    else
        WRITEINSTRUCTION(opcode, D.DPC);
    ctx.LISTFILE.writeln(D.OBJECTLINEPRE + D.OBJECTLINE);
    ctx.LISTFILE.writeln(D.ASSEMBLERLINE);
    ctx.ASMFILE.writeln(D.ASSEMBLERLINE);
    ENDLINELIST();
    if (opcode == sc::CAS) list_case_table(D.DPC);
}

void DISASSEMBLE() {
    auto& ctx = TOOLCONTEXT();
    D.DPC = ctx.LOADADDRESS;
    ENDLINELIST();
    ctx.ASMFILE.writeln("      .program " + program_name());
    ctx.LISTFILE.writeln("     .program " + program_name());
    do {
        disassemble_one();
    } while (D.DPC < D.PC);
    ctx.ASMFILE.writeln("end.");
}

std::string procedure_line(int32_t number) {
    const PROCINFO& entry = D.PROCBUFFER[size_t(number)];
    std::string line(1, ' ');
    line += right_aligned(number, 3) + "    " + hex_word(entry.PROCADDRESS);
    if (entry.PROCNAME[0] == ' ') return line + "   external routine";
    return line + "   " + std::string(entry.PROCNAME.begin(), entry.PROCNAME.end());
}

void DUMPPROCEDUREBUFFER() {
    auto& list = TOOLCONTEXT().LISTFILE;
    D.LISTLINES = MAXPAGE + 1;
    ENDLINELIST();
    for (const char* title : {"Procedure buffer", "Number Address Name", "-------------------"}) {
        list.writeln(title);
        ENDLINELIST();
    }
    for (int32_t number = 0; number <= D.PROCF; ++number) {
        list.writeln(procedure_line(number));
        ENDLINELIST();
    }
}

}  // namespace

std::string WRITEHEX(int32_t value) {
    if (value < 0 || value > 255) return "  ";
    return {NIBBLETOHEX(value / 16), NIBBLETOHEX(value % 16)};
}

std::string hex_word(int32_t value) { return hex_digits(uint32_t(value), 4); }

void set_output_cut(size_t limit) { D.output_cut = limit; }

bool QUORIXDISASSEMBLER() {
    auto& ctx = TOOLCONTEXT();
    D.LISTPAGES = 1;
    D.LISTLINES = MAXPAGE + 1;  // the first ENDLINELIST writes page 1's header
    FILLINSTRUCTIONS();
    D.PC = ctx.LOADADDRESS;
    LOADER(ctx.LOADADDRESS);
    if (D.FSTATUS == CHECKERROR) {
        ctx.ERRORFILE.writeln("Error in disassembler in loading object file " + ctx.OBJECTFILENAME);
        return false;
    }
    DISASSEMBLE();
    DUMPPROCEDUREBUFFER();
    ctx.ERRORFILE.writeln(ctx.OBJECTFILENAME + " disassembled for load address " +
                          hex_word(ctx.LOADADDRESS));
    return true;
}

}  // namespace quorix::objtools
