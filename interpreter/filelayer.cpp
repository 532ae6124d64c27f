#include "interpreter/filelayer.h"

#include <memory>
#include <string>
#include <string_view>

#include "compiler/stackcode.h"
#include "interpreter/console.h"
#include "interpreter/machine.h"

namespace quorix::interpreter {

std::array<FILERECORD*, FILESLOTS + 1> FILETABLE{};

namespace {

// The records live for the whole run; a new run (or test) makes fresh ones.
std::array<std::unique_ptr<FILERECORD>, FILESLOTS + 1> records;

constexpr std::string_view REASONS[] = {
    "",
    " reading character, not opened for input or fatal error",
    " reading line, not opened for input or fatal error",
    " writing line, not opened for output or fatal error ",
    " writing character, not opened for output or fatal error",
    " not opened or fatal error",
    " output line exceeded ",
    " not input file",
};

void set_name(FILERECORD& file, std::string_view name) {
    file.NAME.fill(' ');
    for (size_t i = 0; i < name.size() && i < NAMELENGTH; ++i)
        file.NAME[i + 1] = static_cast<uint8_t>(name[i]);
}

// What a report shows for a file number that names no slot.
const FILERECORD& no_slot() {
    static FILERECORD blank;
    blank.NAME.fill(' ');
    return blank;
}

// The name without the blanks that pad it, which the file systems these
// programs were written for drop when a file is opened; the reports keep
// all 20 characters.
std::string host_name(const FILERECORD& file) {
    std::string name(file.NAME.begin() + 1, file.NAME.end());
    name.erase(name.find_last_not_of(' ') + 1);
    return name;
}

void write_pending_line(FILERECORD& file) {
    file.HOSTFILE.write(&file.BUFFER[1], static_cast<size_t>(file.POSITION));
    file.HOSTFILE.write(uint8_t('\n'));
    file.HOSTFILE.flush();  // a whole line reaches the host file at its end
    file.POSITION = 0;
}

}  // namespace

void INITFILES() {
    for (int i = 1; i <= FILESLOTS; ++i) {
        records[i] = std::make_unique<FILERECORD>();
        FILETABLE[i] = records[i].get();
        set_name(*FILETABLE[i], "");
        FILETABLE[i]->STATUS = FileStatus::CLOSED;
    }
    FILERECORD& input = *FILETABLE[stackcode::INPUTFILE];
    FILERECORD& output = *FILETABLE[stackcode::OUTPUTFILE];
    FILERECORD& keyboard = *FILETABLE[stackcode::KEYBOARDFILE];
    set_name(input, "INPUT");
    set_name(output, "OUTPUT");
    set_name(keyboard, "KEYBOARD");
    input.STATUS = output.STATUS = keyboard.STATUS = FileStatus::OPEN;
    // OUTPUT counts as opened for writing, so reading it or testing it for
    // an end is reported like any output file.
    output.ISOUTPUT = 1;
    M.CURRENTFILE = 0;
}

FILERECORD& CURRENTRECORD() {
    int32_t n = M.CURRENTFILE;
    if (n < 1 || n > FILESLOTS || FILETABLE[n] == nullptr) FILEERROR(NOT_OPEN, no_slot());
    return *FILETABLE[n];
}

bool is_console_slot(const FILERECORD& file) {
    for (int n : {stackcode::INPUTFILE, stackcode::OUTPUTFILE, stackcode::KEYBOARDFILE})
        if (FILETABLE[n] == &file) return true;
    return false;
}

void READLINE(FILERECORD& file) {
    file.POSITION = 0;
    file.LINELEN = 1;
    // Nothing left to load: the last line has been taken.
    if (file.HOSTFILE.eof()) file.EOFFLAG = true;
    while (!file.HOSTFILE.eoln() && file.LINELEN < LINEBUFFER) {
        file.BUFFER[file.LINELEN] = file.HOSTFILE.get();
        ++file.LINELEN;
    }
    file.EOLNFLAG = file.LINELEN == 1;
}

void OPENFILE(FILERECORD& file) {
    if (is_console_slot(file)) return;  // the console slots stay on the console
    if (file.STATUS == FileStatus::OPEN) {
        file.STATUS = FileStatus::CLOSED;
        file.HOSTFILE.close();  // the pending output line is dropped
    }
    for (int i = 1; i <= NAMELENGTH; ++i)
        if (file.NAME[i] == 0) FILEERROR(NOT_OPEN, file);  // the host would see a shorter name
    file.HOSTFILE.assign(host_name(file));
    if (file.ISOUTPUT == 1) {
        file.HOSTFILE.rewrite();
        file.POSITION = 0;
    } else {
        file.EOFFLAG = false;
        file.EOLNFLAG = false;
        file.HOSTFILE.reset();
        READLINE(file);
    }
    file.STATUS = FileStatus::OPEN;
}

void CLOSEFILE(FILERECORD& file) {
    if (is_console_slot(file) || file.STATUS != FileStatus::OPEN) return;
    if (file.ISOUTPUT == 1 && file.POSITION > 0) write_pending_line(file);
    file.STATUS = FileStatus::CLOSED;
    file.HOSTFILE.close();
}

uint8_t READFILECHAR(FILERECORD& file) {
    if (file.STATUS != FileStatus::OPEN) FILEERROR(NOT_OPEN, file);
    if (file.ISOUTPUT == 1) FILEERROR(READ_FROM_OUTPUT, file);
    if (file.EOFFLAG) {
        file.EOLNFLAG = true;
        return ' ';
    }
    if (file.EOLNFLAG) {  // the line end reads as one blank
        file.EOLNFLAG = false;
        file.HOSTFILE.readln();
        READLINE(file);
        return ' ';
    }
    ++file.POSITION;
    uint8_t ch = file.BUFFER[static_cast<size_t>(file.POSITION)];
    if (file.POSITION + 1 >= file.LINELEN) file.EOLNFLAG = true;
    return ch;
}

void READLNFILE(FILERECORD& file) {
    if (file.STATUS != FileStatus::OPEN) FILEERROR(NOT_OPEN, file);
    if (file.ISOUTPUT == 1) FILEERROR(READLN_FROM_OUTPUT, file);
    if (is_console_slot(file)) {  // KEYBOARD: on to the next console line
        uint8_t ch;
        do ch = READKEYBOARD();
        while (ch != CONSOLE_CR && ch != CONSOLE_SUB);
        return;
    }
    file.HOSTFILE.readln();
    READLINE(file);
}

void WRITEFILECHAR(FILERECORD& file, uint8_t ch) {
    if (file.STATUS != FileStatus::OPEN) FILEERROR(NOT_OPEN, file);
    if (file.ISOUTPUT != 1) FILEERROR(WRITE_TO_INPUT, file);
    ++file.POSITION;
    file.BUFFER[static_cast<size_t>(file.POSITION)] = ch;
    if (file.POSITION >= LINEBUFFER) FILEERROR(LINE_EXCEEDED, file);
}

void WRITELNFILE(FILERECORD& file) {
    if (file.STATUS != FileStatus::OPEN) FILEERROR(NOT_OPEN, file);
    if (file.ISOUTPUT != 1) FILEERROR(WRITELN_TO_INPUT, file);
    write_pending_line(file);
}

// Buffered; each output procedure flushes once at its end, and the console
// flushes before every read.
void WRITECONSOLE(uint8_t ch) { console_put(ch); }

uint8_t READCONSOLE() {
    int ch = console_get();
    return ch < 0 ? CONSOLE_SUB : static_cast<uint8_t>(ch);
}

uint8_t READKEYBOARD() { return READCONSOLE(); }

void WRITECHAR(uint8_t ch) {
    if (M.CURRENTFILE == stackcode::OUTPUTFILE)
        WRITECONSOLE(ch);
    else
        WRITEFILECHAR(CURRENTRECORD(), ch);
}

uint8_t READCHAR() {
    if (M.CURRENTFILE == stackcode::INPUTFILE) return READCONSOLE();
    if (M.CURRENTFILE == stackcode::KEYBOARDFILE) return READKEYBOARD();
    return READFILECHAR(CURRENTRECORD());
}

void FILEERROR(int reason, const FILERECORD& file) {
    console_line();
    console_line("Program terminated, fatal file processing error");
    console_text("File = ");
    for (int i = 1; i <= NAMELENGTH; ++i) console_put(file.NAME[i]);
    console_text(" reason =");
    console_line(std::string(reason >= 1 && reason <= 7 ? REASONS[reason] : REASONS[0]));
    console_flush();
    stop_run(1);
}

}  // namespace quorix::interpreter
