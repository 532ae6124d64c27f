// Robustness of the declaration parts: random, mutated and truncated
// declarations always compile to a verdict, never a crash or a hang.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "tests/testsupport.h"

namespace {

using quorix::testing::compile_source;
using quorix::testing::ends_with;

// A compilation reached its verdict when the object file ends with the end
// record or the failure record and the error file says which.
void expect_verdict(const std::string& source) {
    auto r = compile_source(source);
    const std::string end = "P9\n", failed = "P1010000\n";
    EXPECT_TRUE(ends_with(r.obp, r.ok ? end : failed)) << source;
    EXPECT_EQ(r.ok, r.err.find("No compilation errors") != std::string::npos) << source;
}

// Stops the test program if a compilation never returns.
struct watchdog {
    // alarm has the system send SIGALRM after that many seconds, and its default action ends the
    // process, so a compilation that hangs cannot stall the run. The destructor cancels it. A
    // process has one alarm, so two watchdogs at once would overwrite each other.
    explicit watchdog(unsigned seconds) { alarm(seconds); }
    ~watchdog() { alarm(0); }
};

// Builds programs from the grammar of the declaration parts, with names and types that need not
// fit together. The seed settles the choices on one build, but another standard library may map
// the same numbers to other choices.
class generator {
public:
    explicit generator(uint32_t seed) : rng_(seed) {}

    std::string program() {
        std::string text = chance(3) ? "program fuzz;\n" : "";
        int parts = pick(1, 5);
        for (int i = 0; i < parts; ++i) text += part();
        // The procedure has a declaration part of its own, so that inner blocks are read too.
        text += chance(4) ? "procedure p;\n" + part() + "begin end;\n" : "";
        return text + "begin end.\n";
    }

    // A program with tokens dropped, doubled or replaced here and there.
    std::string mutated() {
        std::string text = program();
        int edits = pick(1, 4);
        for (int i = 0; i < edits; ++i) {
            // pick needs a text that is not empty. The shortest program has 25 characters and an
            // edit removes at most 6, so at least 7 are left before the fourth.
            size_t at = size_t(pick(0, int(text.size()) - 1));
            switch (pick(0, 2)) {
            // Positions are characters, so an edit may also split a word. erase and substr stop at
            // the end of the text when the count is too large.
            case 0: text.erase(at, size_t(pick(1, 6))); break;
            case 1: text.insert(at, " " + token() + " "); break;
            default: text.insert(at, text.substr(at, size_t(pick(1, 12)))); break;
            }
        }
        return text;
    }

    std::string truncated() {
        std::string text = program();
        // The length may be 0 or that of the whole text, so the empty source can occur as well.
        return text.substr(0, size_t(pick(0, int(text.size()))));
    }

    // Nothing but a stream of symbols of the declaration parts.
    std::string soup() {
        std::string text;
        int count = pick(1, 80);
        for (int i = 0; i < count; ++i) text += token() + (chance(8) ? "\n" : " ");
        return text;
    }

private:
    // Both ends are included, and lo must not be above hi.
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int one_in) { return pick(1, one_in) == 1; }
    template <size_t N>
    std::string any(const char* const (&words)[N]) { return words[pick(0, int(N) - 1)]; }

    std::string name() {
        // The names are few and some are predeclared, so that redeclared, self-referring and
        // undeclared names come up often.
        static const char* const names[] = {"a", "b", "c", "t", "p", "q", "r", "integer",
                                            "char", "boolean", "text", "nil", "true", "x"};
        return any(names);
    }

    std::string constant() {
        // Holds the ends of the 32-bit range, the empty string, and signs before names that may
        // not be numbers.
        static const char* const constants[] = {"0", "1", "63", "64", "-1", "32767", "$FFFF",
                                                "$7FFFFFFF", "-$80000000", "''", "'a'", "'z'",
                                                "'abcdefghi'", "a", "-a", "+c", "true", "nil"};
        return any(constants);
    }

    std::string simple_type() {
        switch (pick(0, 3)) {
        case 0: return name();
        // The bounds are drawn independently, so they may be reversed or of two types.
        case 1: return constant() + ".." + constant();
        case 2: return "(" + name() + ", " + name() + ")";
        default: return "1..10";
        }
    }

    std::string field_list(int depth) {
        std::string text;
        int fields = pick(0, 3);
        for (int i = 0; i < fields; ++i) text += (i ? "; " : "") + name() + ", " + name() + ": " + type(depth + 1);
        // Variants nest without a depth check of their own. One list in three has a case part,
        // with two variants on average, so a list leads to 2/3 of a further list and the nesting
        // dies out.
        if (chance(3)) {
            text += (fields ? "; " : "") + std::string("case ") + (chance(2) ? name() + ": " : "") + name() + " of ";
            int variants = pick(1, 3);
            for (int i = 0; i < variants; ++i)
                text += (i ? "; " : "") + constant() + ": (" + field_list(depth + 1) + ")";
        }
        return text;
    }

    std::string type(int depth) {
        // Ends the nesting: past depth 4 only types that contain no call back to this method are
        // built.
        if (depth > 4) return simple_type();
        switch (pick(0, 6)) {
        case 0: return "^" + name();
        case 1: return "set of " + simple_type();
        case 2: return "array [" + simple_type() + (chance(3) ? ", " + simple_type() : "") + "] of " + type(depth + 1);
        case 3: return "packed array [" + simple_type() + "] of " + type(depth + 1);
        case 4: return "record " + field_list(depth) + " end";
        default: return simple_type();
        }
    }

    std::string part() {
        std::string text;
        int count = pick(1, 4);
        // The kinds come in any order and may repeat, so parts out of order are covered.
        switch (pick(0, 2)) {
        case 0:
            text = "const\n";
            for (int i = 0; i < count; ++i) text += "  " + name() + " = " + constant() + ";\n";
            break;
        case 1:
            text = "type\n";
            for (int i = 0; i < count; ++i) text += "  " + name() + " = " + type(0) + ";\n";
            break;
        default:
            text = "var\n";
            for (int i = 0; i < count; ++i) text += "  " + name() + ", " + name() + ": " + type(0) + ";\n";
            break;
        }
        return text;
    }

    std::string token() {
        static const char* const tokens[] = {
            "const", "type", "var", "procedure", "function", "begin", "end", "record", "case",
            "of", "array", "set", "packed", "forward", "extern", ";", ":", ",", "=", "..", "^",
            "(", ")", "[", "]", "-", "+", ".", "''", "'ab'", "7", "$FFFF", "a", "integer", "text"};
        return any(tokens);
    }

    std::mt19937 rng_;
};

TEST(DeclarationFuzz, RandomMutatedAndTruncatedDeclarationsReachAVerdict) {
    watchdog dog(240);
    generator gen(20240611u);
    // 150 rounds of four sources make 600 compilations, all inside the one time limit.
    for (int i = 0; i < 150; ++i) {
        expect_verdict(gen.program());
        expect_verdict(gen.mutated());
        expect_verdict(gen.truncated());
        expect_verdict(gen.soup());
    }
}

// Inputs that once needed care: loops through pointer types, the empty
// string wherever a constant may stand, and nesting far beyond the limit.
TEST(DeclarationFuzz, Regressions) {
    watchdog dog(120);
    std::string deep_arrays = "var x:\n", deep_records = "type t =\n", deep_variants = "type v = record\n";
    // The nested records and variants are not closed by matching end symbols or brackets, so the
    // compiler meets the end of the source while still deep inside them.
    for (int i = 0; i < 3000; ++i) {
        deep_arrays += "array [1..1] of\n";
        deep_records += "record f:\n";
        deep_variants += "case boolean of true: (\n";
    }
    deep_arrays += "integer;\nbegin end.\n";
    deep_records += "char" + std::string(3000, ';') + "\nbegin end.\n";
    deep_variants += "x: char end;\nbegin end.\n";
    std::string deep_procedures, deep_procedures_with_parts;
    // No procedure has a body, so each heading lies inside the block of the one before it.
    for (int i = 0; i < 3000; ++i) {
        deep_procedures += "procedure p;\n";
        deep_procedures_with_parts +=
            "procedure p;\ntype r = record a: array [1..2] of integer end;\nvar x: r; y: set of 0..7;\n";
    }
    deep_procedures += "begin end.\n";
    deep_procedures_with_parts += "begin end.\n";

    // Assigning between looping pointer types makes the compiler compare them. The set and the
    // array over the whole 32-bit range have 2^32 values, one more than an unsigned 32-bit count
    // can hold. One source breaks off inside a record, and nine files numbered from 4 go past the
    // last file number, 7.
    const std::string sources[] = {
        "type p = ^p; q = ^q; var a: p; b: q;\nbegin a := b end.\n",
        "type a = ^b; b = ^a; c = ^c; var x: a; y: c;\nbegin x := y end.\n",
        "const e = ''; type s = e..e; var v: s;\nbegin end.\n",
        "type t = ''..'a'; u = record case char of '': () end;\nbegin end.\n",
        "const e = ''; var c: char; s: array [1..4] of char;\nbegin c := e; s := e; s := '' end.\n",
        "var s: set of -$80000000..$7FFFFFFF; a: array [-$80000000..$7FFFFFFF] of char;\nbegin end.\n",
        "type t = record case boolean of\n",
        "var f1, f2, f3, f4, f5, f6, f7, f8, f9: text;\nbegin end.\n",
        deep_arrays,
        deep_records,
        deep_variants,
        deep_procedures,
        deep_procedures_with_parts,
    };
    for (const auto& source : sources) expect_verdict(source);
}

}  // namespace
