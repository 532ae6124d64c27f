// The workbench's openers and closers of each step's files in the tool
// context.  An opener answers false when the step's input is missing or one
// of its files does not open; a closer skips files that are not open.
#pragma once
#include <string>

namespace quorix::workbench {

// A file of that name exists; a directory is no file.
bool file_present(const std::string& name);

bool OPENFILESCOMPILE(const std::string& SOURCEFILENAME);
// Why OPENFILESCOMPILE last answered false: "NAME: REASON".
extern std::string OPENFAILURE;
bool OPENFILESLOAD();
bool OPENFILESDISASSEMBLER(const std::string& OBJECTFILENAME);

// The link's opener in two halves, so that a link can be refused between
// them, before any output exists: the three inputs opened; then the program
// file and the paper tape created.
bool open_link_inputs();
bool create_link_outputs();

void CLOSEFILESCOMPILE();
void CLOSEFILESLOAD();
void CLOSEFILESDISASSEMBLER();
void CLOSEFILESLINK();

// After an I/O error ended a step: every file of the context still open is
// closed without a word, so the next step can open it again, and no output
// of the failed step takes its name.
void abandon_open_files();

}  // namespace quorix::workbench
