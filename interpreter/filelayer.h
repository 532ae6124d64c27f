// The file layer: seven slots through which a running program reaches the
// console (INPUT, OUTPUT, KEYBOARD) and up to four host text files.  Disk
// files are buffered a line at a time; misuse of a file ends the run with the
// fatal file error report.
#pragma once
#include <array>
#include <cstdint>

#include "context/files.h"

namespace quorix::interpreter {

constexpr int FILESLOTS = 7;
constexpr int NAMELENGTH = 20;    // a program's file name, padded with blanks
constexpr int LINEBUFFER = 132;   // BUFFER[1..132]
constexpr int MAXFILELINE = 131;  // characters a disk line holds, in and out

enum class FileStatus : uint8_t { CLOSED, OPEN };

// Arrays are indexed from 1 as the layer describes them; element 0 is unused.
struct FILERECORD {
    context::TextFile HOSTFILE;
    std::array<uint8_t, NAMELENGTH + 1> NAME{};
    int32_t ISOUTPUT = 0;  // 1 after rewrite, 0 after reset
    int16_t POSITION = 0;  // input: characters taken; output: characters pending
    std::array<uint8_t, LINEBUFFER + 1> BUFFER{};
    int16_t LINELEN = 1;   // characters of the input line + 1
    FileStatus STATUS = FileStatus::CLOSED;
    bool EOFFLAG = false;
    bool EOLNFLAG = false;
};

extern std::array<FILERECORD*, FILESLOTS + 1> FILETABLE;  // slots 1..7

// The reasons of FILEERROR.
enum FileErrorReason : int {
    READ_FROM_OUTPUT = 1,
    READLN_FROM_OUTPUT = 2,
    WRITELN_TO_INPUT = 3,
    WRITE_TO_INPUT = 4,
    NOT_OPEN = 5,
    LINE_EXCEEDED = 6,
    NOT_INPUT = 7,
};

// The record of the current file; a number outside 1..7 is a fatal error
// (reason 5), never an index outside the table.
FILERECORD& CURRENTRECORD();
// INPUT, OUTPUT and KEYBOARD have no host file of their own.
bool is_console_slot(const FILERECORD& file);

void OPENFILE(FILERECORD& file);
void CLOSEFILE(FILERECORD& file);
void READLINE(FILERECORD& file);
uint8_t READFILECHAR(FILERECORD& file);
void READLNFILE(FILERECORD& file);
void WRITEFILECHAR(FILERECORD& file, uint8_t ch);
void WRITELNFILE(FILERECORD& file);
void WRITECONSOLE(uint8_t ch);
uint8_t READCONSOLE();
uint8_t READKEYBOARD();
void WRITECHAR(uint8_t ch);
uint8_t READCHAR();
[[noreturn]] void FILEERROR(int reason, const FILERECORD& file);

}  // namespace quorix::interpreter
