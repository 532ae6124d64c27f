// Robustness of whole programs: the examples mutated in many ways, and
// programs made from a small random grammar of routines, statements and
// expressions, always compile to a verdict on which the result, the error
// file, the listing and the object file agree; never a crash or a hang.
// Programs made well typed must compile cleanly, and the same programs with
// one known fault must be refused with that fault's error number.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "compiler/state.h"
#include "tests/testsupport.h"

namespace {

using quorix::testing::CompileResult;
using quorix::testing::compile_source;
using quorix::testing::ends_with;
using quorix::testing::error_numbers;
using quorix::testing::read_file;
namespace fs = std::filesystem;

// ---------------------------------------------------------------- verdicts

// The last line of a text whose lines all end with a line feed.
std::string last_line(const std::string& text) {
    if (!ends_with(text, "\n")) return "<no line end>";
    std::string lines = text.substr(0, text.size() - 1);
    size_t end = lines.rfind('\n');
    return end == std::string::npos ? lines : lines.substr(end + 1);
}

// " Quorix Compilation : ", the error count right-aligned in 4 columns, " errors ".
bool is_count_line(const std::string& line) {
    const std::string head = " Quorix Compilation : ", tail = " errors ";
    if (line.size() < head.size() + 4 + tail.size()) return false;
    if (line.compare(0, head.size(), head) != 0 || !ends_with(line, tail)) return false;
    std::string count = line.substr(head.size(), line.size() - head.size() - tail.size());
    size_t digits = count.find_first_not_of(' ');
    if (digits == std::string::npos || (count.size() > 4 && digits > 0)) return false;
    return std::all_of(count.begin() + long(digits), count.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numbers of the listing's message lines: 13 blanks, the number in 3
// columns, " = ".
std::vector<int> listed_error_numbers(const std::string& lst) {
    std::vector<int> numbers;
    size_t start = 0;
    while (start < lst.size()) {
        size_t end = lst.find('\n', start);
        if (end == std::string::npos) end = lst.size();
        std::string line = lst.substr(start, end - start);
        if (line.size() >= 19 && line.compare(0, 13, std::string(13, ' ')) == 0 && line.compare(16, 3, " = ") == 0)
            numbers.push_back(std::stoi(line.substr(13, 3)));
        start = end + 1;
    }
    return numbers;
}

// The count of a failed compilation agrees with its messages: each counted
// error has one, except that a line's tenth and later errors share one 200;
// a failure without a counted error is a premature end.
std::string count_fault(const CompileResult& r) {
    std::string line = last_line(r.err);
    int count = std::stoi(line.substr(line.find(':') + 1));
    std::vector<int> messages = error_numbers(r.err);
    bool shared = std::find(messages.begin(), messages.end(), 200) != messages.end();
    if (shared ? count < int(messages.size()) : count != int(messages.size()))
        return "the count line disagrees with the messages";
    if (count == 0 && r.err.find("\nPremature end of source file\n") == std::string::npos)
        return "a failure with no error and no premature end";
    return "";
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The values of the hex pairs of LINE from FROM on, or none when a pair is
// no upper-case hex number.
bool hex_pairs(const std::string& line, size_t from, std::vector<int>& values) {
    if ((line.size() - from) % 2 != 0) return false;
    for (size_t at = from; at < line.size(); at += 2) {
        int high = hex_value(line[at]), low = hex_value(line[at + 1]);
        if (high < 0 || low < 0) return false;
        values.push_back(high * 16 + low);
    }
    return true;
}

// Every record of an object file is well formed and its values and checksum
// add up to 255 modulo 256; a fix-up follows the code it patches; a clean
// compilation has one procedure record a number, the main program's last.
std::string object_fault(const std::string& obp, bool clean) {
    std::vector<std::string> lines;
    for (size_t start = 0, end; start < obp.size(); start = end + 1) {
        end = obp.find('\n', start);
        if (end == std::string::npos) return "an object line without its end";
        lines.push_back(obp.substr(start, end - start));
    }
    int64_t code = 0;
    std::vector<int> procedures;
    for (const std::string& line : lines) {
        if (line == "P9" || line == "P1010000") continue;
        std::vector<int> values;
        if (line.size() < 4 || line[0] != 'P') return "no record: " + line;
        size_t values_from = line[1] == '4' ? 12 : 2;
        if (line[1] == '4') {
            if (line.size() != 14 || !hex_pairs(line.substr(0, 4), 2, values)) return "a bad procedure record: " + line;
            procedures.push_back(values[0]);
            for (size_t c = 4; c < 12; ++c) values.push_back(uint8_t(line[c]));
        }
        if (!hex_pairs(line, values_from, values)) return "a record of no hex pairs: " + line;
        int sum = 0;
        for (int v : values) sum += v;
        if (sum % 256 != 255) return "a wrong checksum: " + line;
        if (line[1] == '1') {
            if (values[0] < 2 || values[0] > 31 || int(values.size()) != values[0] + 1)
                return "a bad code record: " + line;
            code += values[0] - 1;
        } else if (line[1] == '2') {
            if (values.size() != 5) return "a bad fix-up record: " + line;
            // Code addresses are 16 bits: past 64 KiB of code the order cannot be told.
            if (code < 65536 && values[0] * 256 + values[1] + 2 > code) return "a fix-up before its code: " + line;
        } else if (line[1] != '4') {
            return "an unknown record: " + line;
        }
    }
    if (!clean) return "";
    if (obp.find("P1010000") != std::string::npos) return "a failure record in a clean compilation";
    std::vector<int> sorted = procedures;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) return "a procedure number twice";
    if (procedures.empty() || procedures.back() != 0) return "the main program's record is not the last";
    return "";
}

// What is wrong with the verdict of a compilation, or "" when the four
// outputs agree: the error file's last line says whether it succeeded.
std::string verdict_fault(const CompileResult& r) {
    bool clean = last_line(r.err).rfind("No compilation errors ", 0) == 0;
    if (r.ok != clean) return "the result and the error file disagree";
    if (!ends_with(r.obp, clean ? "P9\n" : "P1010000\n")) return "the object file ends wrongly";
    std::string tail = last_line(r.lst);
    if (clean && tail != " Quorix Compilation successful") return "the listing lacks the success line";
    if (!clean && !is_count_line(tail)) return "the listing lacks the count line";
    if (!clean && last_line(r.err) != tail) return "the error file's count line differs from the listing's";
    if (error_numbers(r.err) != listed_error_numbers(r.lst)) return "the listing and the error file report differently";
    if (clean && !error_numbers(r.err).empty()) return "a success with error messages";
    std::string object = object_fault(r.obp, clean);
    if (!object.empty()) return object;
    return clean ? "" : count_fault(r);
}

// Shown with a failed expectation: enough of the source to rebuild it.
std::string shown(const std::string& source) {
    return "\n--- source ---\n" + source + "\n--------------";
}

CompileResult expect_verdict(const std::string& source) {
    CompileResult r = compile_source(source);
    std::string fault = verdict_fault(r);
    EXPECT_EQ(fault, "") << shown(source) << "\n" << r.err;
    return r;
}

// Stops the test program if a compilation never returns.
struct watchdog {
    explicit watchdog(unsigned seconds) { alarm(seconds); }
    ~watchdog() { alarm(0); }
};

// ---------------------------------------------------------------- mutations

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Length of the fragment that starts at AT: a run of blanks, a word, a number,
// a string, a comment or an operator of one or two characters.
size_t fragment_length(const std::string& text, size_t at) {
    auto run = [&](size_t from, auto pred) {
        size_t end = from;
        while (end < text.size() && pred(text[end])) ++end;
        return end - at;
    };
    char c = text[at];
    char next = at + 1 < text.size() ? text[at + 1] : '\0';
    if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
        return run(at, [](char x) { return x == ' ' || x == '\n' || x == '\t' || x == '\r'; });
    if (is_letter(c)) return run(at, [](char x) { return is_letter(x) || is_digit(x); });
    if (is_digit(c)) return run(at, is_digit);
    if (c == '$') return run(at + 1, is_hex);
    if (c == '\'') {
        size_t end = at + 1;
        while (end < text.size() && (text[end] != '\'' || (end + 1 < text.size() && text[end + 1] == '\'')))
            end += text[end] == '\'' ? 2 : 1;
        return std::min(end + 1, text.size()) - at;
    }
    if (c == '{') return std::min(text.find('}', at), text.size() - 1) + 1 - at;
    if (c == '(' && next == '*') return std::min(text.find("*)", at + 2), text.size() - 2) + 2 - at;
    std::string two = text.substr(at, 2);
    if (two == ":=" || two == ".." || two == "<=" || two == ">=" || two == "<>") return 2;
    return 1;
}

// The text cut into fragments whose concatenation gives it back.
std::vector<std::string> fragments_of(const std::string& text) {
    std::vector<std::string> fragments;
    for (size_t at = 0; at < text.size();) {
        size_t length = fragment_length(text, at);
        fragments.push_back(text.substr(at, length));
        at += length;
    }
    return fragments;
}

std::string joined(const std::vector<std::string>& fragments) {
    std::string text;
    for (const auto& p : fragments) text += p;
    return text;
}

// The compiler reads 120 characters of a line: longer lines are broken
// at a blank outside strings.
std::string wrapped(const std::string& text) {
    std::string result;
    size_t column = 0;
    for (const std::string& fragment : fragments_of(text)) {
        bool blank = fragment[0] == ' ';
        if (blank && column > 90) {
            result += "\n";
            column = 0;
            continue;
        }
        result += fragment;
        size_t newline = fragment.rfind('\n');
        column = newline == std::string::npos ? column + fragment.size() : fragment.size() - newline - 1;
    }
    return result;
}

class mutator {
public:
    explicit mutator(uint32_t seed) : rng_(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // One to four edits on whole symbols: deleted, doubled, swapped with the
    // next symbol, or replaced by a symbol of the language.
    std::string symbols_edited(const std::string& text) {
        std::vector<std::string> fragments = fragments_of(text);
        int edits = pick(1, 4);
        for (int e = 0; e < edits; ++e) {
            std::vector<size_t> symbols = symbol_indices(fragments);
            if (symbols.empty()) break;
            size_t k = size_t(pick(0, int(symbols.size()) - 1));
            size_t at = symbols[k];
            switch (pick(0, 3)) {
            case 0: fragments.erase(fragments.begin() + long(at)); break;
            case 1: {
                std::string twin = fragments[at];
                fragments.insert(fragments.begin() + long(at), twin);
                break;
            }
            case 2:
                if (k + 1 < symbols.size()) std::swap(fragments[at], fragments[symbols[k + 1]]);
                break;
            default: fragments[at] = language_symbol(); break;
            }
        }
        return joined(fragments);
    }

    // One to three stray characters inserted anywhere: any byte, a tab, a
    // carriage return, a lone quote, an opened or a closed comment.
    std::string bytes_inserted(const std::string& text) {
        static const char* const strays[] = {"\t", "\r", "'", "\"", "{", "(*", "}", "*)", "\r\n", "''", "$", "\n\n"};
        std::string result = text;
        int count = pick(1, 3);
        for (int i = 0; i < count; ++i) {
            size_t at = size_t(pick(0, int(result.size())));
            int kind = pick(0, 2);
            std::string stray = kind == 0 ? std::string(1, char(pick(0, 255)))
                                          : strays[pick(0, int(std::size(strays)) - 1)];
            result.insert(at, stray);
        }
        return result;
    }

    // A stream of symbols of the language, lines broken here and there.
    std::string soup() {
        std::string text;
        int count = pick(1, 120);
        for (int i = 0; i < count; ++i) text += language_symbol() + (pick(0, 9) == 0 ? "\n" : " ");
        return text;
    }

private:
    static std::vector<size_t> symbol_indices(const std::vector<std::string>& fragments) {
        std::vector<size_t> indices;
        for (size_t i = 0; i < fragments.size(); ++i) {
            char c = fragments[i][0];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') indices.push_back(i);
        }
        return indices;
    }

    std::string language_symbol() {
        static const char* const symbols[] = {
            "program", "const", "type", "var", "procedure", "function", "forward", "extern", "begin",
            "end", "if", "then", "else", "case", "of", "otherwise", "while", "do", "repeat", "until",
            "for", "to", "downto", "array", "packed", "record", "set", "not", "and", "or", "div",
            "mod", "in", "nil", "true", "false", "integer", "char", "boolean", "text", "write",
            "writeln", "read", "readln", "new", "release", "reset", "rewrite", "close", "eof",
            "eoln", "status", "exit", "halt", "ord", "chr", "odd", "succ", "pred", "readmem",
            "writemem", "input", "output", "keyboard", ":=", ";", ":", ",", ".", "..", "^", "(",
            ")", "[", "]", "=", "<>", "<", "<=", ">", ">=", "+", "-", "*", "/", "0", "1", "32767",
            "32768", "$FFFF", "'x'", "''", "'abc'", "x", "i"};
        return symbols[pick(0, int(std::size(symbols)) - 1)];
    }

    std::mt19937 rng_;
};

std::vector<std::string> example_sources() {
    std::vector<fs::path> paths;
    for (const auto& e : fs::directory_iterator(fs::path(QUORIX_SOURCE_DIR) / "examples"))
        if (e.path().extension() == ".pas") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());  // the same order, so the same mutations, every run
    std::vector<std::string> sources;
    for (const auto& p : paths) sources.push_back(read_file(p.string()));
    return sources;
}

// ---------------------------------------------------------------- generated programs

// The types the generated programs use; every one has a global variable.
enum class ty {
    integer, range, chr, boolean, colour, str8, vector, grid, node, link, digits, flags, pair, crowd, tally,
    palette, letter
};

const char* type_name(ty t) {
    static const char* const names[] = {"integer", "index", "char", "boolean", "colour", "str8",
                                        "vector",  "grid",  "node", "link",    "digits", "flags", "pair",
                                        "crowd",   "tally", "palette", "letter"};
    return names[int(t)];
}

const char* const global_declarations =
    "program gen;\n"
    "const lim = 10; zero = 0; first = 'a'; word = 'abcdefgh';\n"
    "type index = 1..10;\n"
    "  colour = (red, green, blue);\n"
    "  str8 = packed array [1..8] of char;\n"
    "  vector = array [1..10] of integer;\n"
    "  grid = array [1..3, 1..4] of integer;\n"
    "  digits = set of 0..63;\n"
    "  link = ^node;\n"
    "  node = record\n"
    "    key: integer; tag: char; next: link;\n"
    "    vals: array [1..3] of integer; name: str8; marks: digits;\n"
    "    case up: boolean of\n"
    "      true: (hue: colour);\n"
    "      false: (mark: char)\n"
    "  end;\n"
    "  flags = array [colour] of boolean;\n"
    "  pair = record lo, hi: char end;\n"
    "  crowd = array [1..4] of node;\n"
    "  tally = array ['a'..'z'] of integer;\n"
    "  palette = array [-3..3] of colour;\n"
    "  letter = first..'z';\n";

// The globals; a leading array of 300 bytes puts the others beyond the
// displacements that a byte operand reaches.
std::string global_variables(bool far) {
    return std::string("var ") + (far ? "pad: array [1..150] of integer;\n  " : "") +
           "i, j, k: integer; n: index; c, d: char; b, e: boolean; col: colour;\n"
           "  s, t: str8; a: vector; g: grid; rec: node; p, q: link;\n"
           "  ds, es: digits; fl: flags; f: text; duo: pair;\n"
           "  roster: crowd; counts: tally; shade: palette; ltr: letter;\n";
}

struct variable {
    std::string name;
    ty type;
    bool by_reference;  // a var parameter: no for-loop control variable
};

struct routine {
    std::string name;
    bool function = false;
    ty result = ty::integer;
    std::vector<variable> params;
};

// A program whose every statement and expression is well typed by
// construction, with one faulty statement where asked; or, careless, one
// that mixes types, miscounts arguments and runs into the limits.
class program_maker {
public:
    explicit program_maker(uint32_t seed) : rng_(seed) {}

    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(int one_in) { return pick(1, one_in) == 1; }

    std::string program() { return make(false).first; }

    // The same grammar, careless of types, argument counts and limits.
    std::string careless_program() {
        careless_ = true;
        std::string text = make(false).first;
        careless_ = false;
        return text;
    }

    // A program with one faulty statement in its main body, and the error
    // that the fault must draw.
    std::pair<std::string, int> faulty() { return make(true); }

private:
    std::pair<std::string, int> make(bool with_fault) {
        scopes_.clear();
        functions_.clear();
        routines_made_ = 0;
        scopes_.push_back(scope{globals(), {}});
        std::string text = std::string(global_declarations) + global_variables(chance(3));
        int count = pick(0, 4);
        for (int r = 0; r < count; ++r) text += routine_declaration(1);
        std::vector<std::string> body = statements(1, pick(2, 8));
        int expected = 0;
        if (with_fault) {
            auto [statement, error] = fault();
            body.insert(body.begin() + pick(0, int(body.size())), statement);
            expected = error;
        }
        text += "begin\n" + joined_statements(body, "  ") + "\nend.\n";
        return {wrapped(text), expected};
    }

    struct scope {
        std::vector<variable> variables;
        std::vector<routine> routines;
    };

    static std::vector<variable> globals() {
        return {{"i", ty::integer, false}, {"j", ty::integer, false}, {"k", ty::integer, false},
                {"n", ty::range, false},   {"c", ty::chr, false},     {"d", ty::chr, false},
                {"b", ty::boolean, false}, {"e", ty::boolean, false}, {"col", ty::colour, false},
                {"s", ty::str8, false},    {"t", ty::str8, false},    {"a", ty::vector, false},
                {"g", ty::grid, false},    {"rec", ty::node, false},  {"p", ty::link, false},
                {"q", ty::link, false},    {"ds", ty::digits, false}, {"es", ty::digits, false},
                {"fl", ty::flags, false},  {"duo", ty::pair, false},   {"roster", ty::crowd, false},
                {"counts", ty::tally, false}, {"shade", ty::palette, false}, {"ltr", ty::letter, false}};
    }

    template <size_t N>
    std::string any(const char* const (&words)[N]) { return words[pick(0, int(N) - 1)]; }

    // Visible variables of type T, inner declarations hiding outer ones.
    std::vector<variable> visible(ty t) const {
        std::vector<variable> found;
        std::vector<std::string> hidden;
        for (auto sc = scopes_.rbegin(); sc != scopes_.rend(); ++sc)
            for (const variable& v : sc->variables) {
                if (std::find(hidden.begin(), hidden.end(), v.name) != hidden.end()) continue;
                hidden.push_back(v.name);
                if (v.type == t) found.push_back(v);
            }
        return found;
    }

    std::vector<routine> visible_routines(bool functions, ty result) const {
        std::vector<routine> found;
        for (const scope& sc : scopes_)
            for (const routine& r : sc.routines)
                if (r.function == functions && (!functions || r.result == result)) found.push_back(r);
        return found;
    }

    std::string plain(ty t) {
        std::vector<variable> vs = visible(t);
        return vs[size_t(pick(0, int(vs.size()) - 1))].name;
    }

    // A letter constant within 'a'..'z', or a char computed at run time.
    std::string letter_index(int depth) {
        if (chance(2)) return std::string("'") + char('a' + pick(0, 25)) + "'";
        return chance(2) ? designator(ty::chr, depth + 1) : "chr(" + int_expr(depth + 1, true) + ")";
    }

    // A constant index within LO..HI, or one computed at run time.
    std::string index(int lo, int hi, int depth) {
        switch (pick(0, 2)) {
        case 0: return std::to_string(pick(lo, hi));
        case 1: return designator(ty::integer, depth + 1);
        default:
            return "(" + int_expr(depth + 1, false) + " mod " + std::to_string(hi - lo + 1) +
                   (lo < 0 ? " - " : " + ") + std::to_string(lo < 0 ? -lo : lo) + ")";
        }
    }

    // A variable of type T: a name, or an element, a field or a pointer's target.
    std::string designator(ty t, int depth) {
        if (careless_ && chance(10)) {
            static const char* const selectors[] = {"^", ".key", "[1]", "[i, j]", ".next^", "[0]", ".", "["};
            return proper_designator(any_type(), depth) + any(selectors);
        }
        return proper_designator(t, depth);
    }

    std::string proper_designator(ty t, int depth) {
        if (depth > 3 || chance(2)) {
            if (t == ty::node && chance(3)) return plain(ty::link) + "^";
            return plain(t);
        }
        switch (t) {
        case ty::integer:
            switch (pick(0, 4)) {
            case 0: return designator(ty::vector, depth + 1) + "[" + index(1, 10, depth) + "]";
            case 1: return designator(ty::grid, depth + 1) + "[" + index(1, 3, depth) + ", " + index(1, 4, depth) + "]";
            case 2: return designator(ty::node, depth + 1) + ".key";
            case 3: return designator(ty::tally, depth + 1) + "[" + letter_index(depth) + "]";
            default: return designator(ty::node, depth + 1) + ".vals[" + index(1, 3, depth) + "]";
            }
        case ty::chr:
            if (chance(3)) return designator(ty::str8, depth + 1) + "[" + index(1, 8, depth) + "]";
            if (chance(4)) return designator(ty::node, depth + 1) + ".name[" + index(1, 8, depth) + "]";
            if (chance(2)) return designator(ty::pair, depth + 1) + (chance(2) ? ".lo" : ".hi");
            return designator(ty::node, depth + 1) + (chance(2) ? ".tag" : ".mark");
        case ty::boolean:
            if (chance(2)) return designator(ty::node, depth + 1) + ".up";
            return designator(ty::flags, depth + 1) + "[" + colour_expr(depth + 1) + "]";
        case ty::colour:
            if (chance(2)) return designator(ty::palette, depth + 1) + "[" + index(-3, 3, depth) + "]";
            return designator(ty::node, depth + 1) + ".hue";
        case ty::node:
            if (chance(2)) return designator(ty::crowd, depth + 1) + "[" + index(1, 4, depth) + "]";
            return designator(ty::link, depth + 1) + "^";
        case ty::str8: return designator(ty::node, depth + 1) + ".name";
        case ty::digits: return designator(ty::node, depth + 1) + ".marks";
        case ty::link: return designator(ty::node, depth + 1) + ".next";
        default: return plain(t);
        }
    }

    std::string call_of(const routine& r, int depth) {
        size_t count = r.params.size();
        if (careless_ && chance(3)) count = size_t(pick(0, int(count) + 2));
        if (count == 0) return r.name + (careless_ && chance(4) ? "()" : "");
        std::string text = r.name + "(";
        for (size_t i = 0; i < count; ++i)
            text += (i ? ", " : "") +
                    (i < r.params.size() ? argument(r.params[i], depth) : expr(any_type(), depth + 1));
        return text + ")";
    }

    ty any_type() { return ty(pick(0, int(ty::letter))); }

    std::string argument(const variable& param, int depth) {
        if (param.by_reference) return designator(param.type, depth + 1);
        switch (param.type) {
        case ty::str8: return chance(3) ? "'zyxwvuts'" : designator(ty::str8, depth + 1);
        case ty::vector: case ty::grid: case ty::node: case ty::flags: case ty::pair: case ty::crowd:
        case ty::tally: case ty::palette:
            return designator(param.type, depth + 1);
        default: return expr(param.type, depth + 1);
        }
    }

    // A call of a visible function with result type T, or "" when there is none.
    std::string function_call(ty t, int depth) {
        std::vector<routine> fs = visible_routines(true, t);
        if (fs.empty() || depth > 3) return "";
        return call_of(fs[size_t(pick(0, int(fs.size()) - 1))], depth);
    }

    std::string leaf_or_call(const std::string& leaf, ty t, int depth) {
        std::string call = chance(3) ? function_call(t, depth) : "";
        return call.empty() ? leaf : call;
    }

    // EXACT: of the type integer itself, as chr and odd want it; a sum
    // takes the type of its right operand, so a subrange can come through.
    std::string int_expr(int depth, bool exact) {
        if (depth > 3) return chance(2) ? std::to_string(pick(0, 300)) : plain(ty::integer);
        switch (pick(0, 11)) {
        case 0: return std::to_string(pick(0, 999));
        case 1: return chance(2) ? "lim" : "$" + std::string(1, "0123456789ABCDEF"[pick(0, 15)]) + "F";
        case 2: return designator(exact || chance(2) ? ty::integer : ty::range, depth + 1);
        case 3: return "ord(" + any_ordinal(depth + 1) + ")";
        case 4: return leaf_or_call(plain(ty::integer), exact || chance(2) ? ty::integer : ty::range, depth);
        case 5: return "(-" + int_expr(depth + 1, exact) + ")";
        case 6: return std::string(chance(2) ? "succ(" : "pred(") + int_expr(depth + 1, exact) + ")";
        case 7: return "status(f)";
        default: {
            static const char* const ops[] = {" + ", " - ", " * ", " div ", " mod ", " / "};
            return "(" + int_expr(depth + 1, false) + any(ops) + int_expr(depth + 1, exact) + ")";
        }
        }
    }

    std::string any_ordinal(int depth) {
        switch (pick(0, 4)) {
        case 0: return int_expr(depth, false);
        case 1: return char_expr(depth);
        case 2: return colour_expr(depth);
        case 3: return bool_expr(depth);
        default: return ptr_expr(depth);
        }
    }

    std::string char_literal() { return std::string("'") + "abcxyz09 #"[pick(0, 9)] + "'"; }

    std::string char_expr(int depth) {
        if (depth > 3) return chance(2) ? char_literal() : plain(ty::chr);
        switch (pick(0, 5)) {
        case 0: return chance(3) ? "first" : char_literal();
        case 1: return designator(chance(4) ? ty::letter : ty::chr, depth + 1);
        case 2: return "chr(" + int_expr(depth + 1, true) + ")";
        case 3: return std::string(chance(2) ? "succ(" : "pred(") + char_expr(depth + 1) + ")";
        default: return leaf_or_call(plain(ty::chr), ty::chr, depth);
        }
    }

    std::string colour_expr(int depth) {
        static const char* const colours[] = {"red", "green", "blue"};
        if (depth > 3) return any(colours);
        switch (pick(0, 3)) {
        case 0: return any(colours);
        case 1: return designator(ty::colour, depth + 1);
        case 2: return std::string(chance(2) ? "succ(" : "pred(") + colour_expr(depth + 1) + ")";
        default: return leaf_or_call(plain(ty::colour), ty::colour, depth);
        }
    }

    std::string ptr_expr(int depth) {
        if (depth > 3 || chance(4)) return chance(2) ? "nil" : plain(ty::link);
        return leaf_or_call(designator(ty::link, depth + 1), ty::link, depth);
    }

    std::string str_expr(int depth) {
        switch (pick(0, 3)) {
        case 0: return "word";
        case 1: return "'abcdefgh'";
        default: return designator(ty::str8, depth + 1);
        }
    }

    std::string set_element(int depth) {
        switch (pick(0, 2)) {
        case 0: return std::to_string(pick(0, 63));
        case 1: return designator(ty::integer, depth + 1);
        default: return "(" + int_expr(depth + 1, false) + " mod 64)";
        }
    }

    std::string set_expr(int depth) {
        if (depth > 3) return plain(ty::digits);
        switch (pick(0, 3)) {
        case 0: return designator(ty::digits, depth + 1);
        case 1: {
            std::string text = "[";
            int count = pick(0, 5);
            for (int i = 0; i < count; ++i) text += (i ? ", " : "") + set_element(depth);
            return text + "]";
        }
        default: {
            static const char* const ops[] = {" + ", " - ", " * "};
            return "(" + set_expr(depth + 1) + any(ops) + set_expr(depth + 1) + ")";
        }
        }
    }

    std::string relation(int depth) {
        static const char* const all[] = {" = ", " <> ", " < ", " <= ", " > ", " >= "};
        static const char* const equality[] = {" = ", " <> "};
        static const char* const inclusion[] = {" = ", " <> ", " <= ", " >= "};
        switch (pick(0, 7)) {
        case 0: return "(" + int_expr(depth + 1, false) + any(all) + int_expr(depth + 1, false) + ")";
        case 1: return "(" + char_expr(depth + 1) + any(all) + char_expr(depth + 1) + ")";
        case 2: return "(" + colour_expr(depth + 1) + any(all) + colour_expr(depth + 1) + ")";
        case 3: return "(" + bool_expr(depth + 1) + any(all) + bool_expr(depth + 1) + ")";
        case 4: return "(" + ptr_expr(depth + 1) + any(equality) + ptr_expr(depth + 1) + ")";
        case 5: return "(" + str_expr(depth + 1) + any(all) + str_expr(depth + 1) + ")";
        case 6: return "(" + set_expr(depth + 1) + any(inclusion) + set_expr(depth + 1) + ")";
        default: return "(" + int_expr(depth + 1, false) + " in " + set_expr(depth + 1) + ")";
        }
    }

    std::string bool_expr(int depth) {
        static const char* const tests[] = {"true", "false", "eof", "eoln", "eof(f)", "eoln(input)"};
        if (depth > 3) return chance(2) ? any(tests) : plain(ty::boolean);
        switch (pick(0, 7)) {
        case 0: return any(tests);
        case 1: return designator(ty::boolean, depth + 1);
        case 2: case 3: return relation(depth);
        case 4:
            return "(" + bool_expr(depth + 1) + (chance(2) ? " and " : " or ") + bool_expr(depth + 1) + ")";
        case 5: return "not " + bool_expr(depth + 1);
        case 6: return "odd(" + int_expr(depth + 1, true) + ")";
        default: return leaf_or_call(plain(ty::boolean), ty::boolean, depth);
        }
    }

    std::string expr(ty t, int depth) {
        if (careless_ && chance(6)) {
            if (chance(4)) return careless_call(depth);
            t = any_type();
        }
        switch (t) {
        case ty::integer: case ty::range: return int_expr(depth, false);
        case ty::chr: case ty::letter: return char_expr(depth);
        case ty::boolean: return bool_expr(depth);
        case ty::colour: return colour_expr(depth);
        case ty::link: return ptr_expr(depth);
        case ty::digits: return set_expr(depth);
        case ty::str8: return str_expr(depth);
        default: return designator(t, depth);
        }
    }

    // ------------------------------------------------------------ statements

    std::string assignment(int depth) {
        static const ty targets[] = {ty::integer, ty::integer, ty::range,  ty::chr,   ty::boolean,
                                     ty::colour,  ty::str8,    ty::vector, ty::grid,  ty::node,
                                     ty::link,    ty::digits,  ty::flags,  ty::pair,  ty::crowd,
                                     ty::tally,   ty::palette, ty::letter};
        if (!functions_.empty() && chance(4)) {
            const routine& fn = functions_[size_t(pick(0, int(functions_.size()) - 1))];
            return fn.name + " := " + expr(fn.result, depth);
        }
        ty t = targets[pick(0, int(std::size(targets)) - 1)];
        std::string target = designator(t, depth);
        if (t == ty::str8 && chance(3)) {
            static const char* const others[] = {"'ab'", "'abcdefg'", "'abcdefghijkl'"};
            // A char goes into a string only as a constant, which has an address.
            return target + " := " + (chance(2) ? any(others) : chance(2) ? char_literal() : "first");
        }
        return target + " := " + expr(t, depth);
    }

    std::string procedure_call(int depth) {
        std::vector<routine> ps = visible_routines(false, ty::integer);
        if (ps.empty()) return assignment(depth);
        return call_of(ps[size_t(pick(0, int(ps.size()) - 1))], depth);
    }

    std::string write_item(int depth) {
        std::string item;
        switch (pick(0, 3)) {
        case 0: item = int_expr(depth + 1, false); break;
        case 1: item = char_expr(depth + 1); break;
        case 2: item = str_expr(depth + 1); break;
        default: item = "'a string'"; break;
        }
        if (item[0] == '-' || item[0] == '+') item = "(" + item + ")";  // no sign may start an item
        return chance(3) ? item + ":" + int_expr(depth + 1, false) : item;
    }

    std::string io_statement(int depth) {
        switch (pick(0, 7)) {
        case 0: case 1: {
            std::string text = chance(2) ? "writeln" : "write";
            int count = pick(0, 3);
            if (count == 0) return text + (chance(2) ? "" : "(f)");
            text += chance(4) ? "(f, " : "(";
            for (int i = 0; i < count; ++i) text += (i ? ", " : "") + write_item(depth);
            return text + ")";
        }
        case 2: {
            static const ty readable[] = {ty::integer, ty::range, ty::chr, ty::letter};
            std::string text = chance(2) ? "readln(" : "read(";
            if (chance(4)) text += "input, ";
            int count = pick(1, 3);
            for (int i = 0; i < count; ++i) text += (i ? ", " : "") + designator(readable[pick(0, 3)], depth + 1);
            return text + ")";
        }
        case 3: return chance(2) ? "rewrite(f, 'out.txt')" : "reset(f, 'in.txt')";
        case 4: return "close(f)";
        case 5: return "new(" + designator(ty::link, depth + 1) + ")";
        case 6: return "release(" + designator(ty::link, depth + 1) + ")";
        default: return chance(2) ? "readln" : "writeln";
        }
    }

    std::string for_statement(int depth) {
        static const ty ordinals[] = {ty::integer, ty::range, ty::chr, ty::colour, ty::boolean, ty::letter};
        for (int tries = 0; tries < 8; ++tries) {
            ty t = ordinals[pick(0, int(std::size(ordinals)) - 1)];
            std::vector<variable> vs = visible(t);
            vs.erase(std::remove_if(vs.begin(), vs.end(), [](const variable& v) { return v.by_reference; }), vs.end());
            if (vs.empty()) continue;
            const variable& v = vs[size_t(pick(0, int(vs.size()) - 1))];
            return "for " + v.name + " := " + expr(t, depth + 1) + (chance(2) ? " to " : " downto ") +
                   expr(t, depth + 1) + " do " + statement(depth + 1);
        }
        return assignment(depth);
    }

    std::string case_label(ty t, std::vector<std::string>& used) {
        static const char* const colours[] = {"red", "green", "blue"};
        for (;;) {
            std::string label = t == ty::chr || t == ty::letter ? char_literal()
                                : t == ty::colour ? any(colours)
                                                  : std::to_string(pick(-5, 20));
            if (std::find(used.begin(), used.end(), label) == used.end()) {
                used.push_back(label);
                return label;
            }
        }
    }

    std::string case_statement(int depth) {
        static const ty selectors[] = {ty::integer, ty::range, ty::chr, ty::colour, ty::letter};
        ty t = selectors[pick(0, int(std::size(selectors)) - 1)];
        size_t room = t == ty::colour ? 3 : 10;  // distinct labels to be had
        std::string text = "case " + expr(t, depth + 1) + " of\n";
        std::vector<std::string> used;
        int arms = pick(1, 4);
        for (int arm = 0; arm < arms && used.size() < room; ++arm) {
            int labels = pick(1, 2);
            std::string line = "  ";
            for (int l = 0; l < labels && used.size() < room; ++l) line += (l ? ", " : "") + case_label(t, used);
            text += line + ": " + statement(depth + 1) + (arm + 1 < arms || chance(3) ? ";\n" : "\n");
        }
        if (chance(2)) text += std::string(chance(2) ? "else " : "otherwise ") + statement(depth + 1) + "\n";
        return text + "end";
    }

    std::string statement(int depth) {
        if (careless_ && chance(10)) return careless_statement(depth);
        if (depth > 4) return chance(2) ? assignment(depth) : "";
        switch (pick(0, 15)) {
        case 0: case 1: case 2: case 3: return assignment(depth);
        case 4: case 5: return procedure_call(depth);
        case 6: case 7: return io_statement(depth);
        case 8:
            return "if " + bool_expr(depth + 1) + " then " + statement(depth + 1) +
                   (chance(2) ? " else " + statement(depth + 1) : "");
        case 9: return "while " + bool_expr(depth + 1) + " do " + statement(depth + 1);
        case 10:
            return "repeat\n" + joined_statements(statements(depth + 1, pick(1, 3)), "    ") + "\n  until " +
                   bool_expr(depth + 1);
        case 11: return for_statement(depth);
        case 12: return case_statement(depth);
        case 13: return "begin\n" + joined_statements(statements(depth + 1, pick(0, 3)), "    ") + "\n  end";
        case 14: return chance(4) ? (chance(2) ? "exit" : "halt") : "";
        default: return assignment(depth);
        }
    }

    std::vector<std::string> statements(int depth, int count) {
        std::vector<std::string> list;
        for (int s = 0; s < count; ++s) list.push_back(statement(depth));
        return list;
    }

    static std::string joined_statements(const std::vector<std::string>& list, const std::string& indent) {
        std::string text;
        for (size_t s = 0; s < list.size(); ++s) text += (s ? ";\n" : "") + indent + list[s];
        return text;
    }

    // ------------------------------------------------------------ careless parts

    // A standard routine with arguments of any number and type.
    std::string careless_call(int depth) {
        static const char* const names[] = {"ord",  "chr",   "odd",   "succ",   "pred",    "eof",    "eoln",
                                            "status", "readmem", "new", "release", "reset", "rewrite", "close",
                                            "read", "readln", "write", "writeln", "exit",  "halt",   "writemem"};
        std::string text = any(names);
        int count = pick(-1, 3);
        if (count < 0) return text;
        text += "(";
        for (int i = 0; i < count; ++i) {
            text += (i ? ", " : "") + (chance(4) ? std::string("f") : expr(any_type(), depth + 2));
            if (chance(6)) text += ":" + int_expr(depth + 2, false);
        }
        return text + ")";
    }

    // Statements at the limits: wide case tables, nesting past the depth
    // limit, long strings, constants at the edge of 16 bits.
    std::string careless_statement(int depth) {
        switch (pick(0, 9)) {
        case 0: return careless_call(depth);
        case 1: {
            static const char* const labels[] = {"32767", "-32767", "-32768", "0", "30000", "-1", "$7FFF", "$FFFF"};
            return "case i of " + any(labels) + ": ; " + any(labels) + ", " + any(labels) + ": i := 0 end";
        }
        case 2: {
            int levels = pick(150, 260);
            std::string text = "i := ";
            for (int l = 0; l < levels; ++l) text += "( ";
            text += "1";
            for (int l = 0; l < levels; ++l) text += " )";
            return text;
        }
        case 3: {
            std::string text;
            int levels = pick(150, 260);
            for (int l = 0; l < levels; ++l) text += l % 3 == 0 ? "begin " : l % 3 == 1 ? "if b then " : "while b do ";
            text += "i := 0";
            for (int l = 0; l < levels; l += 3) text += " end";
            return text;
        }
        case 4: return "write('" + std::string(size_t(pick(9, 100)), 'w') + "')";
        case 5: return "s := '" + std::string(size_t(pick(0, 100)), 'v') + "'";
        case 6: {
            static const char* const numbers[] = {"32767", "32768", "$FFFF", "$10000", "65536", "99999", "-32768"};
            return "i := " + any(numbers);
        }
        case 7: {
            std::string text = "i := a[";
            int levels = pick(60, 120);
            for (int l = 0; l < levels; ++l) text += "a[ ";
            text += "1";
            for (int l = 0; l <= levels; ++l) text += " ]";
            return text;
        }
        case 8: return "ds := [" + std::to_string(pick(-3, 70)) + ", " + int_expr(depth + 1, false) + ", 'a']";
        default: return "f := f";
        }
    }

    // ------------------------------------------------------------ routines

    std::string fresh_name() { return "r" + std::to_string(++routines_made_); }

    // Parameter and local names may hide globals, which the scopes track.
    std::string local_name() {
        static const char* const names[] = {"x", "y", "z", "w", "i", "c", "s", "p", "cnt", "ch"};
        return any(names);
    }

    std::vector<variable> parameters() {
        static const ty types[] = {ty::integer, ty::range, ty::chr,  ty::boolean, ty::colour, ty::str8,
                                   ty::vector,  ty::grid,  ty::node, ty::link,    ty::digits, ty::flags, ty::pair,
                                   ty::crowd,   ty::tally, ty::palette, ty::letter};
        std::vector<variable> params;
        // Sets take 8 bytes a slot: 33 of them put the later slots beyond 255.
        if (chance(8))
            for (int i = 1; i <= 33; ++i) params.push_back({"z" + std::to_string(i), ty::digits, false});
        int count = pick(0, 4);
        for (int i = 0; i < count; ++i) {
            std::string name = local_name();
            bool taken = std::any_of(params.begin(), params.end(), [&](const variable& v) { return v.name == name; });
            if (!taken) params.push_back({name, types[pick(0, int(std::size(types)) - 1)], chance(3)});
        }
        return params;
    }

    // One section a parameter, which also gives each its own "var".
    static std::string parameter_list(const std::vector<variable>& params) {
        if (params.empty()) return "";
        std::string text = "(";
        for (size_t i = 0; i < params.size(); ++i)
            text += std::string(i ? "; " : "") + (params[i].by_reference ? "var " : "") + params[i].name + ": " +
                    type_name(params[i].type);
        return text + ")";
    }

    std::string heading(const routine& r) {
        return std::string(r.function ? "function " : "procedure ") + r.name + parameter_list(r.params) +
               (r.function ? std::string(": ") + type_name(r.result) : "") + ";\n";
    }

    routine new_routine() {
        static const ty results[] = {ty::integer, ty::range, ty::chr, ty::boolean, ty::colour, ty::link, ty::letter};
        routine r;
        r.name = fresh_name();
        r.function = chance(2);
        r.result = results[pick(0, int(std::size(results)) - 1)];
        r.params = parameters();
        return r;
    }

    // A routine's declarations and body, compiled in its own scope.
    std::string block_of(const routine& r, int level) {
        scopes_.push_back(scope{r.params, {}});
        if (r.function) functions_.push_back(r);
        std::string text;
        if (careless_ && chance(3))  // records open scopes of their own; file variables are few
            text += "type loc = record a: integer; b: record c: char; d: link end end;\nvar lf: text; lr: loc;\n";
        std::vector<variable> locals;
        int count = pick(0, 2);
        for (int l = 0; l < count; ++l) {
            static const ty types[] = {ty::integer, ty::chr, ty::boolean, ty::str8, ty::node, ty::link, ty::pair};
            std::string name = local_name();
            auto named = [&](const variable& v) { return v.name == name; };
            bool taken = std::any_of(r.params.begin(), r.params.end(), named) ||
                         std::any_of(locals.begin(), locals.end(), named);
            if (!taken) locals.push_back({name, types[pick(0, int(std::size(types)) - 1)], false});
        }
        if (!locals.empty()) {
            text += "var ";
            for (const variable& v : locals) text += v.name + ": " + type_name(v.type) + "; ";
            text += "\n";
        }
        scopes_.back().variables.insert(scopes_.back().variables.end(), locals.begin(), locals.end());
        if (level < (careless_ ? 14 : 3) && chance(careless_ ? 2 : 3)) text += routine_declaration(level + 1);
        text += "begin\n" + joined_statements(statements(2, pick(1, 4)), "  ") + "\nend;\n";
        if (r.function) functions_.pop_back();
        scopes_.pop_back();
        return text;
    }

    // A plain routine, one declared forward and completed later, or an extern one.
    std::string routine_declaration(int level) {
        routine r = new_routine();
        int kind = pick(0, 5);
        if (kind == 0) {
            static const char* const addresses[] = {"$2000", "4096", "$FFFF", "32767", "99999", "x", "-1", ""};
            scopes_.back().routines.push_back(r);
            std::string address = careless_ ? any(addresses) : chance(2) ? "$2000" : "4096";
            return heading(r) + "extern = " + address + ";\n";
        }
        if (kind == 1) {
            scopes_.back().routines.push_back(r);
            std::string text = heading(r) + "forward;\n";
            if (level < 3) text += routine_declaration(level + 1);  // may call the forward routine
            if (careless_ && chance(4)) return text;  // the body never follows
            if (careless_ && chance(4)) return text + heading(r) + "forward;\n";
            // The body's heading names the routine alone; a careless one repeats it all.
            std::string body_heading = (r.function ? "function " : "procedure ") + r.name + ";\n";
            if (careless_ && chance(4)) body_heading = heading(r);
            return text + body_heading + block_of(r, level);
        }
        std::string text = heading(r);
        scopes_.back().routines.push_back(r);  // visible in its own body
        return text + block_of(r, level);
    }

    // ------------------------------------------------------------ faults

    // A statement of the main body with one fault, and the error it draws.
    std::pair<std::string, int> fault() {
        std::vector<routine> ps = visible_routines(false, ty::integer);
        ps.erase(std::remove_if(ps.begin(), ps.end(), [](const routine& r) { return r.params.empty(); }), ps.end());
        if (!ps.empty() && chance(3)) return faulty_call(ps[size_t(pick(0, int(ps.size()) - 1))]);
        static const std::pair<const char*, int> faults[] = {
            {"b := 1", 129},                     // an integer is no boolean
            {"i := 'x'", 129},                   // a char is no integer
            {"p := 1", 129},                     // nor a pointer
            {"ds := [c]", 129},                  // a set of char is no set of 0..63
            {"b := (s = 'abc')", 129},           // strings of different lengths
            {"b := (p < q)", 131},               // pointers are not ordered
            {"b := (rec < rec)", 131},           // nor are records
            {"b := (ds < es)", 132},             // sets are not ordered by <
            {"b := (i in i)", 130},              // in needs a set
            {"b := not i", 135},                 // not needs a boolean
            {"i := (b + 1)", 134},               // + of a boolean and an integer
            {"i := (-b)", 134},                  // a negated boolean
            {"ds := [64]", 169},                 // a set element beyond 63
            {"write(b)", 177},                   // a boolean cannot be written
            {"writeln(i, col)", 177},            // nor an enumeration
            {"write(p)", 116},                   // nor a pointer
            {"read(ds)", 116},                   // a set cannot be read
            {"read(col)", 177},                  // nor an enumeration
            {"c := chr(c)", 125},                // chr of a char
            {"c := chr(n)", 125},                // chr takes the type integer itself
            {"b := odd(n)", 125},                // and so does odd
            {"i := ord(s)", 125},                // ord of an array
            {"release(i)", 125},                 // release of a non-pointer
            {"new(i)", 116},                     // new of a non-pointer
            {"zq := 1", 104},                    // an undeclared name
            {"if i then i := 0", 144},           // a condition that is no boolean
            {"while c do c := 'a'", 144},        //
            {"repeat i := 0 until i", 144},      //
            {"for p := nil to nil do i := 0", 143},       // a pointer as control variable
            {"for i := 'a' to 'z' do j := 0", 145},       // bounds of another type
            {"case i of 1: j := 0; 1: j := 1 end", 156},  // a label twice
            {"case c of 1: j := 0 end", 147},             // a label of another type
            {"a[11] := 0", 174},                 // a constant index out of bounds
            {"i := rec.nokey", 152},             // no such field
            {"i := i[1]", 138},                  // brackets after a non-array
            {"i := i.key", 140},                 // a field of a non-record
            {"i := i^", 141},                    // a non-pointer dereferenced
            {"odd := true", 150},                // assignment to a standard function
            {"rewrite(f, 'x')", 23},             // a one-character name is a char
            {"close(i)", 22},                    // close of a non-file
            {"writemem(1)", 178},                // no translation
        };
        const auto& [statement, error] = faults[pick(0, int(std::size(faults)) - 1)];
        return {statement, error};
    }

    // A call with one argument too few, a wrong value argument, or a value
    // where a variable must stand.
    std::pair<std::string, int> faulty_call(const routine& r) {
        size_t at = size_t(pick(0, int(r.params.size()) - 1));
        const variable& param = r.params[at];
        int kind = pick(0, 2);
        std::vector<std::string> args;
        for (size_t i = 0; i < r.params.size(); ++i) args.push_back(argument(r.params[i], 2));
        int error = 126;
        if (kind == 0) {
            args.pop_back();
        } else if (param.by_reference) {
            args[at] = "7";
            error = 154;
        } else if (param.type == ty::integer || param.type == ty::range) {
            args[at] = "'x'";
            error = 142;
        } else if (param.type == ty::str8 || param.type == ty::vector || param.type == ty::grid ||
                   param.type == ty::node || param.type == ty::flags || param.type == ty::pair ||
                   param.type == ty::crowd || param.type == ty::tally || param.type == ty::palette) {
            args[at] = "i";
            error = 142;
        } else {
            args[at] = "7";
            error = 142;
        }
        std::string text = r.name;
        if (!args.empty()) {
            text += "(";
            for (size_t i = 0; i < args.size(); ++i) text += (i ? ", " : "") + args[i];
            text += ")";
        }
        return {text, error};
    }

    std::mt19937 rng_;
    std::vector<scope> scopes_;
    std::vector<routine> functions_;  // whose result the statements may assign
    bool careless_ = false;
    int routines_made_ = 0;
};

// ---------------------------------------------------------------- tests

// The check itself: a clean and a failed compilation written by hand pass
// it, and each kind of disagreement planted in them is caught.
TEST(ProgramFuzz, VerdictCheckCatchesEachDisagreement) {
    const CompileResult clean{true, "P400        FF\nP1030102F9\nP200000005FA\nP9\n",
                              "    1: begin end.\n\n Quorix Compilation successful\n",
                              "Compilation of t.pas\nNo compilation errors t.pas\n"};
    const std::string message = "104 = Identifier not declared" + std::string(17, ' ') + "\n";
    const CompileResult failed{false, "P400        FF\nP1030102F9\nP1010000\n",
                               "    1: x\n **** ^104\n" + std::string(13, ' ') + message +
                                   "\n Quorix Compilation :    1 errors \n",
                               "Compilation of t.pas\n\n    1: x\n **** ^104\n" + std::string(11, ' ') + message +
                                   "Compilation errors t.pas\n Quorix Compilation :    1 errors \n"};
    EXPECT_EQ(verdict_fault(clean), "");
    EXPECT_EQ(verdict_fault(failed), "");
    auto with = [](CompileResult r, auto change) {
        change(r);
        return r;
    };
    auto replaced = [](std::string text, const std::string& old, const std::string& by) {
        return text.replace(text.find(old), old.size(), by);
    };
    const std::pair<CompileResult, std::string> cases[] = {
        {with(clean, [](CompileResult& r) { r.ok = false; }), "the result and the error file disagree"},
        {with(clean, [&](CompileResult& r) { r.obp = replaced(r.obp, "P9", "P1010000"); }),
         "the object file ends wrongly"},
        {with(clean, [&](CompileResult& r) { r.obp = replaced(r.obp, "02F9", "02F8"); }),
         "a wrong checksum: P1030102F8"},
        {with(clean, [&](CompileResult& r) { r.obp = replaced(r.obp, "P200000005FA", "P200010005F9"); }),
         "a fix-up before its code: P200010005F9"},
        {with(clean, [&](CompileResult& r) { r.obp = replaced(r.obp, "P400", "P401"); }),
         "a wrong checksum: P401        FF"},
        {with(clean, [&](CompileResult& r) { r.lst = replaced(r.lst, "successful", "successful "); }),
         "the listing lacks the success line"},
        {with(failed, [&](CompileResult& r) { r.err = replaced(r.err, "   1 errors", "   2 errors"); }),
         "the error file's count line differs from the listing's"},
        {with(failed, [&](CompileResult& r) {
             r.err = replaced(r.err, "   1 errors", "   2 errors");
             r.lst = replaced(r.lst, "   1 errors", "   2 errors");
         }),
         "the count line disagrees with the messages"},
        {with(failed, [&](CompileResult& r) { r.lst = replaced(r.lst, " 104 = ", " 105 = "); }),
         "the listing and the error file report differently"},
        {with(failed, [&](CompileResult& r) {
             r.err = replaced(r.err, message, "");
             r.lst = replaced(r.lst, message, "");
             r.err = replaced(r.err, "   1 errors", "   0 errors");
             r.lst = replaced(r.lst, "   1 errors", "   0 errors");
         }),
         "a failure with no error and no premature end"},
    };
    for (const auto& [result, fault] : cases) EXPECT_EQ(verdict_fault(result), fault) << result.obp << result.err;
}

TEST(ProgramFuzz, ExamplesWithSymbolsEditedReachAVerdict) {
    watchdog dog(120);
    mutator m(20240612u);
    for (const std::string& source : example_sources())
        for (int i = 0; i < 60; ++i) expect_verdict(m.symbols_edited(source));
}

TEST(ProgramFuzz, ExamplesWithStrayBytesReachAVerdict) {
    watchdog dog(120);
    mutator m(20240613u);
    for (const std::string& source : example_sources())
        for (int i = 0; i < 40; ++i) expect_verdict(m.bytes_inserted(source));
}

TEST(ProgramFuzz, ExamplesCutShortReachAVerdict) {
    watchdog dog(120);
    std::vector<std::string> sources = example_sources();
    ASSERT_FALSE(sources.empty());
    for (const std::string& source : sources) {
        for (size_t cut = 0; cut < source.size(); cut += 5) expect_verdict(source.substr(0, cut));
        EXPECT_TRUE(expect_verdict(source).ok) << shown(source);
    }
}

TEST(ProgramFuzz, GeneratedProgramsCompileCleanly) {
    watchdog dog(120);
    program_maker maker(7001u);
    for (int i = 0; i < 250; ++i) {
        std::string source = maker.program();
        CompileResult r = expect_verdict(source);
        EXPECT_TRUE(r.ok) << shown(source) << "\n" << r.err;
    }
}

TEST(ProgramFuzz, GeneratedProgramsWithOneFaultAreRefused) {
    watchdog dog(120);
    program_maker maker(7002u);
    for (int i = 0; i < 200; ++i) {
        auto [source, error] = maker.faulty();
        CompileResult r = expect_verdict(source);
        EXPECT_FALSE(r.ok) << shown(source);
        std::vector<int> numbers = error_numbers(r.err);
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), error), numbers.end())
            << "error " << error << " expected" << shown(source) << "\n" << r.err;
    }
}

// Each source is compiled again after the next one: nothing of a
// compilation may show through in the one after it.
TEST(ProgramFuzz, CarelessProgramsReachAVerdictAndCompileAlikeTwice) {
    watchdog dog(120);
    program_maker maker(7005u);
    std::string previous;
    CompileResult first;
    for (int i = 0; i < 200; ++i) {
        std::string source = maker.careless_program();
        CompileResult r = expect_verdict(source);
        if (!previous.empty()) {
            CompileResult again = compile_source(previous);
            EXPECT_TRUE(again.obp == first.obp && again.lst == first.lst && again.err == first.err)
                << shown(previous);
        }
        previous = source;
        first = r;
    }
}

// Random symbols as the statement part, after a declaration part that
// gives the names something to find, and as whole sources.
TEST(ProgramFuzz, SymbolSoupReachesAVerdict) {
    watchdog dog(120);
    mutator m(7006u);
    const std::string head = std::string(global_declarations) + global_variables(false) + "begin\n";
    for (int i = 0; i < 300; ++i) {
        expect_verdict(head + m.soup() + "\nend.\n");
        expect_verdict(m.soup());
    }
}

// Whole programs at the edges where a slip would read a missing list or a
// stale type, write past a table or recurse without end; each reaches the
// verdict worked out for it, with the error it must report (0: none in
// particular), and its files agree.
TEST(ProgramFuzz, EdgeProgramsReachTheirVerdicts) {
    watchdog dog(120);
    auto nested = [](const std::string& open, const std::string& inner, const std::string& close, int levels) {
        std::string text;
        for (int l = 0; l < levels; ++l) text += open + (l % 10 == 9 ? "\n" : "");
        text += inner;
        for (int l = 0; l < levels; ++l) text += close + (l % 10 == 9 ? "\n" : "");
        return text;
    };
    const int past_limit = quorix::compiler::MAXDEPTH + 10;
    std::string far_lines = "var i: integer;\nbegin\n" + std::string(10500, '\n') + "i := 1\nend.\n";
    std::string far_errors = "var i: integer;\nbegin\n" + std::string(10500, '\n');
    for (int e = 0; e < 11; ++e) far_errors += "zz := " + std::to_string(e) + "; ";
    far_errors += "\nend.\n";
    struct edge {
        std::string source;
        bool ok;
        int error;
    };
    const edge cases[] = {
        // The empty string wherever a string may stand: it has no characters to walk.
        {"var s: packed array [1..4] of char; b: boolean; f: text;\n"
         "begin s := ''; write(''); write('':3); b := '' = ''; b := '' < ''; rewrite(f, '') end.\n",
         true, 0},
        // readmem pushes nothing and has no translation.
        {"var i: integer;\nbegin i := readmem + 1 end.\n", false, 178},
        {"var b: boolean;\nbegin b := not readmem; b := (readmem) = readmem end.\n", false, 178},
        // A function whose result type was refused is still called.
        {"type r = record a: integer end;\nvar i: integer;\nfunction f: r; begin f := f end;\n"
         "begin i := f + f; i := ord(f) end.\n",
         false, 120},
        // Routines without a name still have a heading and a body.
        {"procedure ; begin end;\nfunction (x: integer): integer; begin x := 1 end;\nbegin end.\n", false, 2},
        // Pointer types that point at each other compare without end.
        {"type t = ^u; u = ^t;\nvar p: t; q: u; b: boolean;\nbegin b := p = q; p := q^; q := p^ end.\n", true, 0},
        // A case table as wide as the code addresses allow, and one wider.
        {"var i: integer;\nbegin case i of 0: ; 30000: i := 1 end end.\n", true, 0},
        {"var i: integer;\nbegin case i of -32767: ; 32767: i := 1 end end.\n", false, 157},
        // Nesting far beyond the depth limit is refused, never a crash.
        {"var i: integer;\nbegin i := " + nested("(", "1", ")", past_limit) + " end.\n", false, 0},
        {"var i: integer; a: array [1..2] of integer;\nbegin i := " + nested("a[", "1", "]", past_limit) + " end.\n",
         false, 0},
        {"var b: boolean;\nbegin " + nested("if b then ", "b := true", "", past_limit) + " end.\n", false, 0},
        {"var b: boolean;\nbegin " + nested("begin ", "b := true", " end", past_limit) + " end.\n", false, 0},
        {"var b: boolean;\nbegin b := " + nested("not ", "b", "", past_limit) + " end.\n", false, 0},
        // A string constant runs on over the line end.
        {"begin write('abc\ndef') end.\n", false, 170},
        // No final period: a premature end with no counted error.
        {"begin end\n", false, 0},
        // Any extern address is taken; "$" alone is 0.
        {"var i: integer;\nprocedure p; extern = $FFFFFFFF;\nbegin p; i := $ end.\n", true, 0},
        // Five-digit line numbers; eleven errors on one line, the last two as one 200.
        {far_lines, true, 0},
        {far_errors, false, 200},
        // Tabs put the column of an error beyond 255.
        {"var i: integer;\nbegin\n" + std::string(40, '\t') + "i := 1; zz := 1\nend.\n", false, 104},
    };
    for (const edge& e : cases) {
        CompileResult r = expect_verdict(e.source);
        EXPECT_EQ(r.ok, e.ok) << shown(e.source.substr(0, 300)) << "\n" << r.err.substr(0, 2000);
        if (e.error == 0) continue;
        std::vector<int> numbers = error_numbers(r.err);
        EXPECT_NE(std::find(numbers.begin(), numbers.end(), e.error), numbers.end())
            << "error " << e.error << " expected" << shown(e.source.substr(0, 300));
    }
}

TEST(ProgramFuzz, GeneratedProgramsMutatedReachAVerdict) {
    watchdog dog(120);
    program_maker maker(7003u);
    mutator m(7004u);
    for (int i = 0; i < 150; ++i) {
        std::string source = maker.program();
        expect_verdict(m.symbols_edited(source));
        expect_verdict(m.bytes_inserted(source));
        expect_verdict(source.substr(0, size_t(m.pick(0, int(source.size())))));
    }
}

}  // namespace
