#include "interpreter/debugger.h"

#include <string>

#include "compiler/stackcode.h"
#include "interpreter/console.h"

namespace quorix::interpreter {

int16_t TOFFSET = 0;

namespace {

// The run has met an instruction that the machine could not carry out.
bool fault_seen = false;

// An instruction that the run loop hands to another part leaves its opcode
// in IR; an unknown opcode, CAP and CUP2 switch debug mode on, so the
// debugger opens right after them, or the run ends with them.
bool after_fault() {
    return M.IR > stackcode::LASTINSTRUCTION || M.IR == stackcode::CAP || M.IR == stackcode::CUP2;
}

// Standard input ran out while the debugger waited: the run ends as after X.
struct input_ended {};

constexpr const char* HELP[] = {
    "  B = Breakpoint commands",        "  C = Show stack contents",
    "  D = Display store",              "  E = Show stack contents",
    "  G = Continue without debugger",  "  H = Show heappointer",
    "  I = Insert in store",            "  M = Show markpointer",
    "  N = Next instruction executed",  "  P = Show programcounter",
    "  S = Show stackpointer",          "  T = Show procedure table",
    "  X = Exit interpreter",
};

constexpr const char* BREAKHELP[] = {
    "  C = Clear all breakpoints",
    "  D = Show  all breakpoints",
    "  S = Set breakpoint",
};

// A prompt has no line end, so it is flushed to be visible while the debugger waits.
void prompt(const char* text) {
    console_text(text);
    console_flush();
}

std::string answer() {
    std::string line;
    if (!console_getline(line)) throw input_ended{};
    return line;
}

// The first character of an answer line, upper case; an empty line is no
// command at all.
uint8_t command() {
    // The 0 for an empty line matches no command letter: the main dialogue just prompts again,
    // while the break dialogue ends.
    std::string line = answer();
    if (line.empty()) return 0;
    uint8_t ch = static_cast<uint8_t>(line[0]);
    return ch >= 'a' && ch <= 'z' ? static_cast<uint8_t>(ch - 'a' + 'A') : ch;
}

// Writes high byte, then low byte: 4660 gives 18 and 52, shown as 1234.
void four_digits(int32_t address) {
    WRITEHEXBYTE(address / 256);
    WRITEHEXBYTE(address % 256);
}

void register_line(const char* label, int32_t value) {
    console_text(label);
    four_digits(value);
}

// One line of C and D: the address, the cell and the first marker that holds.
void cell_line(int32_t address) {
    four_digits(address);
    console_text(" = ");
    // The address may come straight from the user, and READHEX turns 8000 to FFFF into negative
    // numbers, so the range is checked before the store is indexed.
    if (address >= 0 && address <= MAXSTORE)
        WRITEHEXBYTE(M.STORE[static_cast<size_t>(address)]);
    else
        console_text("??");  // outside the store
    if (address == M.SP)
        console_text("   <---- stackpointer");
    else if (address == M.MP)
        console_text("   <---- markpointer");
    else if (address == M.MS)
        console_text("   <---- marksave pointer");
    else if (address == M.HP)
        console_text("   <---- heappointer");
    console_line();
}

void show_help() {
    console_line();
    console_line("Available debug commands :");
    console_line();
    for (const char* line : HELP) console_line(line);
}

void show_stack() {
    console_line("Stack contents :");
    // At most 21 cells, from six below the stack pointer to fourteen above it; reaching FREESLOT
    // ends the listing early.
    for (int32_t a = M.SP - 6; a <= M.SP + 14 && a != FREESLOT; ++a) cell_line(a);
}

void display_store() {
    prompt("Start = ");
    int32_t start = READHEX();
    prompt("End   = ");
    int32_t end = READHEX();
    // The counter is wider than the 16-bit answers, so an end of 7FFF still stops the loop. A
    // start above the end lists nothing.
    for (int32_t a = start; a <= end; ++a) cell_line(a);
}

void insert_in_store() {
    prompt("Address = ");
    int32_t address = READHEX();
    prompt("Value = ");
    int16_t value = READHEX();
    if (address > 0 && address < MAXSTORE) {
        NOTESTORE(address, 1);
        M.STORE[static_cast<size_t>(address)] = value;
    } else {
        console_line("Address out of range");
    }
}

void procedure_table() {
    // The second condition keeps the index inside the table whatever PROCCOUNT holds.
    for (int32_t i = 0; i < M.PROCCOUNT && i <= MAXPROCENTRY; ++i) {
        const PROCINFO& entry = M.PROCBUFFER[static_cast<size_t>(i)];
        // Unsigned, so that an address from 8000 up splits into two plain bytes without a minus
        // sign; the low byte is shown first.
        uint16_t address = static_cast<uint16_t>(entry.PROCADDRESS);
        four_digits(TOFFSET);
        console_text(": ");
        WRITEHEXBYTE(address & 0xFF);
        console_put(' ');
        WRITEHEXBYTE(address >> 8);
        console_text(i < 10 ? " , number =  " : " , number = ");
        console_text(std::to_string(i));
        console_text(" , name = ");
        for (int k = 0; k < 8; ++k) console_put(entry.PROCNAME[static_cast<size_t>(k)]);
        console_line();
        // Two per entry, one for each address byte shown.
        TOFFSET = cut16(TOFFSET + 2);
    }
}

void clear_breakpoints() {
    for (int slot = 1; slot <= BREAKSLOTS; ++slot) M.BREAKPOINTS[slot] = FREESLOT;
    M.BREAKACTIVE = false;
    // Called last, once the slots and BREAKACTIVE agree; set_breakpoint keeps the same order.
    BREAKPOINTS_CHANGED();
}

void show_breakpoints() {
    console_line();
    for (int slot = 1; slot <= BREAKSLOTS; ++slot) {
        console_text("Breakpoint " + std::to_string(slot) + " = ");
        if (M.BREAKPOINTS[slot] == FREESLOT)
            console_text("clear");
        else
            four_digits(M.BREAKPOINTS[slot]);
        console_line();
    }
}

void set_breakpoint() {
    prompt("Address of breakpoint = ");
    int16_t address = READHEX();
    int16_t slot;
    // The number indexes BREAKPOINTS, so the question repeats until it fits. An empty or
    // non-hexadecimal answer reads as 0 and is asked again.
    do {
        prompt("Breakpoint number = ");
        slot = READHEX();
    } while (slot < 1 || slot > BREAKSLOTS);
    M.BREAKPOINTS[slot] = address;
    M.BREAKACTIVE = true;
    BREAKPOINTS_CHANGED();
}

// Carries out one command; false when the dialogue ends with it.
bool debug_command(uint8_t cmd) {
    switch (cmd) {
        case '?': show_help(); break;
        case 'B': BREAKCOMMAND(); break;
        case 'C': show_stack(); break;
        case 'D': display_store(); break;
        // G, N and X all leave the dialogue: G also clears DEBUGMODE, X clears RUNNING, and N
        // changes neither.
        case 'G': M.DEBUGMODE = false; return false;
        case 'H': register_line("Heap  = ", M.HP); break;
        case 'I': insert_in_store(); break;
        case 'M': register_line("Markp = ", M.MP); break;
        case 'N': return false;
        case 'P': register_line("PC    = ", M.PC); break;
        case 'S': register_line("Stack = ", M.SP); break;
        case 'T': procedure_table(); break;
        case 'X': M.RUNNING = false; return false;
        default: break;  // E and unknown characters do nothing
    }
    return true;
}

uint8_t hex_character(int32_t digit) {
    // A value above 255 gives a first character beyond F, as the byte wraps.
    return static_cast<uint8_t>(digit < 10 ? '0' + digit : 'A' + (digit - 10));
}

int32_t hex_digit(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

}  // namespace

// A negative value is written as a minus sign and its magnitude: -18 gives -12.
void WRITEHEXBYTE(int32_t value) {
    if (value < 0) {
        console_put('-');
        value = -value;
    }
    console_put(hex_character(value / 16));
    console_put(hex_character(value % 16));
}

// LENGTH is one past the last character, counted from 1, and is capped to stay within TEXT. Digits
// shift in from the right modulo 65536, so only the last four count: 12345 gives $2345, and FFFF
// gives -1. Without any digit the result is 0.
int16_t PARSEHEX(const HexText& text, int32_t length) {
    if (length > ALPHALENGTH + 1) length = ALPHALENGTH + 1;
    auto at = [&text](int32_t p) { return text[static_cast<size_t>(p - 1)]; };
    int32_t p = 1;
    uint16_t value = 0;
    while (p < length && at(p) == ' ') ++p;
    while (p < length) {
        int32_t digit = hex_digit(at(p));
        ++p;
        if (digit < 0) break;
        value = static_cast<uint16_t>(value * 16u + static_cast<uint32_t>(digit));
    }
    return static_cast<int16_t>(value);
}

int16_t READHEX() {
    HexText buffer;
    buffer.fill(' ');
    std::string line = answer();  // the rest of a longer line is dropped
    size_t count = line.size() < buffer.size() ? line.size() : buffer.size();
    for (size_t i = 0; i < count; ++i) buffer[i] = static_cast<uint8_t>(line[i]);
    // The count plus one is the length PARSEHEX expects: 1F has two characters, is passed as 3 and
    // gives 31.
    return PARSEHEX(buffer, static_cast<int32_t>(count) + 1);
}

void BREAKCOMMAND() {
    for (;;) {
        prompt("Break subcommand > ");
        uint8_t cmd = command();
        // Only ? asks again; any other answer, known or not, returns to the main prompt after at
        // most one action.
        if (cmd != '?') {
            if (cmd == 'C') clear_breakpoints();
            if (cmd == 'D') show_breakpoints();
            if (cmd == 'S') set_breakpoint();
            return;
        }
        console_line();
        console_line("Available Break commands :");
        console_line();
        for (const char* line : BREAKHELP) console_line(line);
        console_line();
    }
}

bool run_faulted() { return fault_seen || after_fault(); }

void DEBUGGER() {
    if (after_fault()) fault_seen = true;
    try {
        bool going_on = true;
        while (going_on) {
            console_line();
            register_line("PC    = ", M.PC);
            console_line();
            prompt("Q-Debug > ");
            going_on = debug_command(command());
        }
    } catch (const input_ended&) {
        M.RUNNING = false;
    }
}

}  // namespace quorix::interpreter
