// CSP: the standard procedures of the stack code, on the machine's stack and
// the file layer's current file.
#include <cstdint>

#include "compiler/stackcode.h"
#include "interpreter/console.h"
#include "interpreter/filelayer.h"
#include "interpreter/machine.h"

namespace quorix::interpreter {

namespace {

using namespace stackcode;

// The n-th word of the stack, the top word being the first.
int32_t argument(int n) { return word_at(M.SP + 2 * n - 1); }
void drop(int words) { M.SP = cut16(M.SP + 2 * words); }
bool on_input() { return M.CURRENTFILE == INPUTFILE; }
bool is_digit(uint8_t ch) { return ch >= '0' && ch <= '9'; }

void blanks(int32_t count) {
    for (int32_t i = 0; i < count; ++i) WRITECHAR(' ');
}

// An output procedure ends with its characters on the screen.
void end_output() { console_flush(); }

void wri() {
    int32_t width = cut16(argument(1));
    int32_t value = cut16(argument(2));
    drop(2);
    uint8_t text[6];  // -32768 is the longest
    int k = 0;
    int32_t magnitude = value < 0 ? -value : value;
    do {
        text[k++] = static_cast<uint8_t>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (value < 0) text[k++] = '-';
    blanks(width - k);
    while (k > 0) WRITECHAR(text[--k]);
    end_output();
}

void wrc() {
    int32_t width = cut16(argument(1));
    uint8_t ch = static_cast<uint8_t>(CELL(M.SP + 3));
    drop(2);
    blanks(width - 1);
    WRITECHAR(ch);
    end_output();
}

void wrs() {
    int32_t length = cut16(argument(1));
    int32_t width = cut16(argument(2));
    int32_t address = cut16(argument(3));
    drop(3);
    if (width > 0) {
        int32_t shown = width > length ? length : width;  // cut to the width
        blanks(width - length);
        for (int32_t i = 0; i < shown; ++i) WRITECHAR(static_cast<uint8_t>(CELL(address + i)));
    }
    end_output();
}

void wln() {
    if (M.CURRENTFILE == OUTPUTFILE) {
        WRITECONSOLE(CONSOLE_CR);
        WRITECONSOLE(CONSOLE_LF);
    } else {
        WRITELNFILE(CURRENTRECORD());
    }
    end_output();
}

// One character of INPUT with the console's conventions applied to FILE's
// flags: CR ends the line, SUB the input; both read as a blank.
uint8_t console_char(FILERECORD& file) {
    uint8_t ch = READCONSOLE();
    if (ch == CONSOLE_CR) {
        file.EOLNFLAG = true;
        return ' ';
    }
    if (ch == CONSOLE_SUB) {
        file.EOFFLAG = file.EOLNFLAG = true;
        return ' ';
    }
    file.EOFFLAG = file.EOLNFLAG = false;
    return ch;
}

void rdc() {
    int32_t address = cut16(argument(1));
    drop(1);
    uint8_t ch = on_input() ? console_char(CURRENTRECORD()) : READCHAR();
    NOTESTORE(address, 1);
    CELL(address) = ch;
}

void rdl() {
    FILERECORD& file = CURRENTRECORD();
    if (!on_input()) {
        READLNFILE(file);
    } else if (file.EOLNFLAG) {
        file.EOLNFLAG = false;  // the line's CR has been taken already
    } else {
        for (;;) {
            uint8_t ch = READCONSOLE();
            if (ch == CONSOLE_CR) break;
            if (ch == CONSOLE_SUB) {
                file.EOFFLAG = file.EOLNFLAG = true;
                break;
            }
        }
    }
}

// An unsigned decimal number; the character that ends it is consumed.
int16_t read_number(FILERECORD& file) {
    uint16_t value = 0;
    bool seen = false;
    if (file.EOLNFLAG) return 0;
    for (;;) {
        uint8_t ch = READCHAR();
        if (on_input()) {
            if (ch == CONSOLE_CR) {
                file.EOLNFLAG = true;
                break;
            }
            if (ch == CONSOLE_SUB) {
                file.EOFFLAG = file.EOLNFLAG = true;
                break;
            }
            file.EOFFLAG = file.EOLNFLAG = false;
        }
        if (is_digit(ch)) {
            value = static_cast<uint16_t>(value * 10u + (ch - '0'));
            seen = true;
        } else if (ch != ' ' || seen) {
            break;
        }
        if (!on_input() && file.EOLNFLAG) break;  // that was the line's last character
    }
    return static_cast<int16_t>(value);
}

void rdi() {
    int32_t address = cut16(argument(1));
    drop(1);
    put_word_at(address, read_number(CURRENTRECORD()));
}

void new_() {
    int32_t size = cut16(argument(1));
    int32_t address = cut16(argument(2));
    drop(2);
    put_word_at(address, M.HP);
    M.HP = cut16(M.HP + size);
}

// eof and eoln: the direction is looked at before the status.
void end_test(bool FILERECORD::*flag) {
    FILERECORD& file = CURRENTRECORD();
    if (file.ISOUTPUT == 1) FILEERROR(NOT_INPUT, file);
    if (file.STATUS != FileStatus::OPEN) FILEERROR(NOT_OPEN, file);
    PUSH(file.*flag ? 1 : 0);
}

void rst() { M.HP = cut16(POP()); }

void stp() {
    M.RUNNING = false;
    if (M.DEBUGMODE) console_line("Quorix stopped");
    console_flush();
}

void odd() {
    NOTESTORE(M.SP + 1, 2);
    CELL(M.SP + 1) = static_cast<int16_t>(CELL(M.SP + 1) & 1);
    CELL(M.SP + 2) = 0;
}

void open_current(int32_t isoutput) {
    int32_t length = cut16(argument(1));
    int32_t address = cut16(argument(2));
    drop(2);
    FILERECORD& file = CURRENTRECORD();
    if (is_console_slot(file)) return;  // the console slots are never re-opened
    file.NAME.fill(' ');
    for (int32_t i = 0; i < length && i < NAMELENGTH; ++i)
        file.NAME[static_cast<size_t>(i + 1)] = static_cast<uint8_t>(CELL(address + i));
    file.ISOUTPUT = isoutput;
    OPENFILE(file);
}

void state() { PUSH(CURRENTRECORD().STATUS == FileStatus::OPEN ? 0 : 1); }

}  // namespace

void CALLSTANDARD() {
    switch (CELL(M.PC)) {
        case SP_WRI: wri(); break;
        case SP_WRC: wrc(); break;
        case SP_WRS: wrs(); break;
        case SP_RDI: rdi(); break;
        case SP_RDL: rdl(); break;
        case SP_RDC: rdc(); break;
        case SP_WLN: wln(); break;
        case SP_NEW: new_(); break;
        case SP_EOFTEST: end_test(&FILERECORD::EOFFLAG); break;
        case SP_RST: rst(); break;
        case SP_ELN: end_test(&FILERECORD::EOLNFLAG); break;
        case SP_STP: stp(); break;
        case SP_ODD: odd(); break;
        case SP_RSET: open_current(0); break;
        case SP_REWR: open_current(1); break;
        case SP_STATE: state(); break;
        case SP_CLOSE: CLOSEFILE(CURRENTRECORD()); break;
        default: break;  // not a standard procedure: nothing happens
    }
    M.PC = cut16(M.PC + 1);
}

}  // namespace quorix::interpreter
