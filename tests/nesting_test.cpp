// Nesting depth: generated programs at the depth limit compile cleanly, one
// level past it they are refused with the nesting error and never crash,
// and a chain of "else if" arms takes no depth at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using quorix::compiler::MAXDEPTH;
using quorix::compiler::NESTINGERROR;
using namespace quorix::testing;

const std::string HEADING =
    "program deep;\n"
    "var i: integer; b: boolean; a: array [1..2] of integer;\n"
    "function f(k: integer): integer; begin f := k end;\n";

// OPEN LEVELS times, then INNER, then CLOSE LEVELS times; a line end now and
// then keeps every line within the 120 characters that are read.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int levels) {
    std::string text;
    for (int l = 0; l < levels; ++l) text += open + "\n";
    text += inner;
    for (int l = 0; l < levels; ++l) text += close + (l % 10 == 9 ? "\n" : "");
    return text;
}

struct construct {
    const char* name;
    std::string prefix, open, inner, close;  // the prefix stands once, before the nesting
    bool declaration;  // a type of the var part instead of a statement of the body
    int others;        // levels counted besides the nested ones, worked out by hand
};

// The main block is one level; so is each structured statement, each factor
// and each type.  A loop's condition and bounds are a factor one level below
// the loop; the innermost factor or type counts as well.
const construct CONSTRUCTS[] = {
    {"compound", "", "begin", "", "end ", false, 1},
    {"while", "", "while b do", "", "", false, 2},
    {"repeat", "", "repeat", "", "until b ", false, 2},
    {"for", "", "for i := 1 to 2 do", "", "", false, 2},
    {"if", "", "if b then", "", "", false, 2},
    {"parentheses", "i := ", "(", "1", ")", false, 2},
    {"function arguments", "i := ", "f(", "1", ")", false, 2},
    {"indexes", "i := ", "a[", "1", "]", false, 2},
    {"not", "b := ", "not", " b", "", false, 2},
    {"array types", "", "array [1..1] of", "integer", "", true, 2},
};

std::string program_of(const construct& c, int levels) {
    std::string text = c.prefix + nested(c.open, c.inner, c.close, levels);
    if (c.declaration) return "program deep;\nvar x:\n" + text + ";\nbegin end.\n";
    return HEADING + "begin\n" + text + "\nend.\n";
}

int errors_numbered(const CompileResult& r, int number) {
    int count = 0;
    for (int n : error_numbers(r.err)) count += n == number;
    return count;
}

TEST(Nesting, AtTheLimitCompilesAndOnePastIsTheNestingError) {
    for (const construct& c : CONSTRUCTS) {
        SCOPED_TRACE(c.name);
        const int at_limit = MAXDEPTH - c.others;
        CompileResult r = compile_source(program_of(c, at_limit));
        EXPECT_TRUE(r.ok) << r.err.substr(0, 400);
        EXPECT_TRUE(error_numbers(r.err).empty());
        r = compile_source(program_of(c, at_limit + 1));
        EXPECT_FALSE(r.ok);
        // The refused construct is skipped (a loop's two bounds are two refused
        // factors); what follows it may bring more errors.
        std::vector<int> errors = error_numbers(r.err);
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors[0], NESTINGERROR) << r.err.substr(0, 400);
        EXPECT_NE(r.err.find("181 = Nesting too deep" + std::string(24, ' ') + "\n"), std::string::npos);
    }
}

// Far past the limit the refusal is still one error a refused construct,
// after which the rest of the program is read as before.
TEST(Nesting, FarPastTheLimitIsRefusedNotACrash) {
    for (const construct& c : CONSTRUCTS) {
        SCOPED_TRACE(c.name);
        CompileResult r = compile_source(program_of(c, 3 * MAXDEPTH));
        EXPECT_FALSE(r.ok);
        EXPECT_GE(errors_numbered(r, NESTINGERROR), 1);
        EXPECT_TRUE(ends_with(r.obp, "P1010000\n"));
    }
}

// The figures a user may rely on, all in one program: a thousand nested
// loops around a thousand nested parentheses.
TEST(Nesting, ThousandsOfLevelsTogetherCompile) {
    std::string body = nested("while b do", "i := " + nested("(", "1", ")", 1000), "", 1000);
    CompileResult r = compile_source(HEADING + "begin\n" + body + "\nend.\n");
    EXPECT_TRUE(r.ok) << r.err.substr(0, 400);
}

// A dispatch of ARMS arms written as an "else if" chain, or with each else
// part in its own begin ... end, which the descent nests level by level.
// Long arms write enough code that their exits are planted by fix-up records.
std::string dispatch(int arms, bool wrapped, bool long_arms = true) {
    std::string text = HEADING + "begin\n";
    for (int k = 0; k < arms; ++k) {
        std::string number = std::to_string(k);
        if (k > 0) text += wrapped ? "else begin\n" : "else\n";
        text += "if i = " + number + " then " +
                (long_arms ? "writeln('arm number " + number + " of the chain', i:3, a[1]:3, a[2]:3)\n"
                           : "i := " + number + "\n");
    }
    text += "else i := -1\n";
    for (int k = 1; k < arms; ++k) text += wrapped ? "end\n" : "";
    return text + "end.\n";
}

TEST(Nesting, ElseIfChainTakesNoDepthAndEmitsTheNestedCode) {
    CompileResult chain = compile_source(dispatch(5000, false));
    EXPECT_TRUE(chain.ok) << chain.err.substr(0, 400);
    EXPECT_TRUE(compile_source(dispatch(30000, false, false)).ok);
    // Begin ... end adds no code, so the nested form must give the same file.
    CompileResult small_chain = compile_source(dispatch(300, false));
    CompileResult small_nested = compile_source(dispatch(300, true));
    ASSERT_TRUE(small_nested.ok);
    EXPECT_NE(small_chain.obp.find("\nP2"), std::string::npos);
    EXPECT_EQ(small_chain.obp, small_nested.obp);
}

// The end check of every statement on the way out: after the innermost arm
// the symbol "begin" follows where ";" should, so the assignment and each of
// the three if-statements that enclose it report error 6.
TEST(Nesting, ElseIfChainChecksTheEndOfEveryNestedStatement) {
    CompileResult r = compile_source(HEADING +
                                     "begin\nif b then i := 1 else if b then i := 2 else if b then i := 3\n"
                                     "begin end\nend.\n");
    EXPECT_EQ(error_numbers(r.err), (std::vector<int>{6, 6, 6, 6}));
}

// The console compiler runs on its own small stack; the compilation still
// has the stack for the deepest program.
TEST(Nesting, ConsoleCompilerTakesTheLimit) {
    std::string dir = temp_dir();
    const construct& calls = CONSTRUCTS[6];
    write_file(dir + "/deep.pas", program_of(calls, MAXDEPTH - calls.others));
    write_file(dir + "/past.pas", program_of(calls, MAXDEPTH - calls.others + 1));
    std::string output;
    EXPECT_EQ(run_command("cd " + dir + " && " + program("cquorix8j6") + " deep.pas", "", output), 0);
    EXPECT_EQ(output, "Quorix compiler V8j6\nCompile OK\n");
    EXPECT_EQ(run_command("cd " + dir + " && " + program("cquorix8j6") + " past.pas", "", output), 0);
    EXPECT_EQ(output, "Quorix compiler V8j6\nCompile errors, see error file\n");
    EXPECT_NE(read_file(dir + "/past.err").find("181 = Nesting too deep"), std::string::npos);
}

}  // namespace
