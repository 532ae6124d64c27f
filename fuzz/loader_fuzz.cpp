// The loader on arbitrary object-file text, at $3000 or at the address that
// a first line "@address" asks for (any 32-bit value, as the console loader
// passes it on unchecked).  A load either succeeds, with a memory image that
// spans the load address to the first free address, a table of 200 bytes
// and the two report lines, or fails with both outputs empty, the check
// error line naming a line of the file (or the line of the missing end
// record), and "Loading error" last.
#include <cstdlib>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"

namespace quorix::fuzz::loader_target {

void loaded(const LoaderRun& run, int32_t address) {
    std::vector<std::string> report = lines_of(run.errl);
    expect(run.proc.size() == 200, "the procedure table has 200 bytes");
    expect(report.size() >= 2, "a load reports the program and where its code went");
    const std::string& program = report[report.size() - 2];
    const std::string& placed = report.back();
    expect(starts_with(program, "Program ") && program.find(", number of procedures ") == 16,
           "the program line names the program and counts its procedures");
    const std::string head = "Code loaded at $" + hex4(address) + " to $";
    expect(starts_with(placed, head) && placed.size() == head.size() + 4,
           "the code line gives the load address and the first free address");
    long first_free = std::strtol(placed.substr(head.size()).c_str(), nullptr, 16);
    expect(address >= 0 && address <= 0xFFFF && long(run.bin.size()) == first_free - address + 1,
           "the memory image spans the load address to the first free address");
}

void refused(const LoaderRun& run, const std::string& text) {
    std::vector<std::string> report = lines_of(run.errl);
    expect(run.bin.empty() && run.proc.empty(), "a failed load leaves both outputs empty");
    expect(!report.empty() && report.back() == "Loading error", "a failed load ends its report with \"Loading error\"");
    expect(refusal_names_its_cause(run.errl, text, false),
           "a failed load names the record at fault or the missing end record");
}

void one(const uint8_t* data, size_t size) {
    prepare();
    std::string text = bytes_of(data, size);
    int32_t address = load_address_of(text);
    LoaderRun run = run_loader(text, address);
    if (run.ok)
        loaded(run, address);
    else
        refused(run, text);
}

}  // namespace quorix::fuzz::loader_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::loader_target::one)
