// The disassembler on arbitrary object-file text, at $3000 or at the address
// that a first line "@address" asks for, with its pieces whole (workbench)
// or cut at 255 characters (console program), by turns.  A run either lists
// the program, a page header first, the assembler text between its
// ".program" line and "end.", the procedure dump last, and reports one line,
// or fails with the listing and the assembler text empty and its report
// lines: the record at fault (or the missing end record), then the object
// file's name.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"

namespace quorix::fuzz::disassembler_target {

void listed(const DisassemblerRun& run, int32_t address) {
    std::vector<std::string> asmtext = lines_of(run.asmtext), listing = lines_of(run.lst);
    expect(run.errd == "f.obp disassembled for load address " + hex4(address) + "\n",
           "a disassembly reports one line with the load address");
    expect(asmtext.size() >= 3 && starts_with(asmtext.front(), "      .program ") &&
               asmtext.front().size() == 23 && asmtext.back() == "end.",
           "the assembler text stands between its program line and \"end.\"");
    for (size_t i = 1; i + 1 < asmtext.size(); ++i)
        expect(starts_with(asmtext[i], "      "), "every assembler line is indented by six blanks");
    expect(listing.size() >= 5 && listing[0].empty() &&
               starts_with(listing[1], "Quorix V1.0 Disassembler   f.obp"),
           "the listing begins with a page header");
    bool dump = false;
    for (const std::string& line : listing) dump = dump || line == "Procedure buffer";
    expect(dump, "the listing ends with the procedure dump");
}

void refused(const DisassemblerRun& run, const std::string& text) {
    std::vector<std::string> report = lines_of(run.errd);
    expect(run.lst.empty() && run.asmtext.empty(), "a failed disassembly writes no listing and no assembler text");
    expect(!report.empty() && report.back() == "Error in disassembler in loading object file f.obp",
           "a failed disassembly names the object file last");
    expect(refusal_names_its_cause(run.errd, text, false),
           "a failed disassembly names the record at fault or the missing end record");
}

void one(const uint8_t* data, size_t size) {
    prepare();
    std::string text = bytes_of(data, size);
    int32_t address = load_address_of(text);
    DisassemblerRun run = run_disassembler(text, address, size % 2 == 0 ? 0 : 255);
    if (run.ok)
        listed(run, address);
    else
        refused(run, text);
}

}  // namespace quorix::fuzz::disassembler_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::disassembler_target::one)
