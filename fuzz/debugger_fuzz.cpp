// The debugger on arbitrary command input: one program, compiled once from
// the source below, runs in debug mode with the input as standard input,
// which the debugger's dialogue and the program's own reads share.  The run
// ends with one of the console program's exit codes; and since only G lets
// the program run on without asking, an input without any G ends the run
// once it is used up, long before the target's bound.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"

namespace quorix::fuzz::debugger_target {

constexpr long BOUND = 20000;

// Procedures, recursion, the heap, a loop and a read of the console.
const char* const PROGRAM = R"(program probe;
type link = ^node;
     node = record value: integer; next: link end;
var list, p: link; i, n: integer; c: char;
function fact(k: integer): integer;
begin
  if k <= 1 then fact := 1 else fact := k * fact(k - 1)
end;
begin
  list := nil;
  for i := 1 to 5 do
  begin
    new(p); p^.value := fact(i); p^.next := list; list := p
  end;
  read(c);
  n := 0;
  while list <> nil do begin n := n + list^.value; list := list^.next end;
  writeln('sum ', n, ' ', c)
end.
)";

const std::string& program_object() {
    static const std::string object = compiled(PROGRAM);
    return object;
}

void one(const uint8_t* data, size_t size) {
    prepare();
    require_sandbox();
    std::string input = bytes_of(data, size);
    ProgramRun run = run_program(program_object(), input, true, BOUND);
    expect(run.loaded, "the probe program loads");
    expect(run.code == 0 || run.code == 1 || run.code == 217, "a run ends with exit code 0, 1 or 217");
    if (input.find_first_of("Gg") == std::string::npos)
        expect(!run.bounded, "without G the run ends when the commands are used up");
}

}  // namespace quorix::fuzz::debugger_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::debugger_target::one)
