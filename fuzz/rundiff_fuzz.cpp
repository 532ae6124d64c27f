// The run loop's translated road against its plain cycle on random object
// code and console input.  The fuzzer's bytes are read as a program, built
// instruction by instruction from the one table of stack code, so that most
// inputs are runnable code: straight runs of every instruction, jumps, for
// loops, case tables, calls, stores into the code itself, pointers into the
// heap, and the edges where a translated run breaks (the store's last
// cells, the cell at SP, the stack floor, the heap released below the code,
// a jump out of the loaded code).  The last bytes of the input are the
// console input.
//
// Both runs are bounded without a hook before every instruction on the
// fast side, which would take the plain cycle:
// 1. The plain run, through M.before_instruction, runs at most BOUND
//    instructions and records where it stands before each one (PC, SP, MP
//    and the live cells above SP).
// 2. The fast run, on the translated road, asks M.before_entry (the build
//    of the run loop with its dispatch hook) before every run it enters;
//    each must stand where the plain run stood at a later instruction than
//    the run before it, else the two roads have parted.  Where the plain
//    run ended by itself the fast run runs to its own end.  Where the bound
//    cut the plain run, the fast run is stopped at its first run beyond
//    STOPFROM, which lies in a stretch of instructions on the translated
//    road long enough that such a run must come (otherwise the input is not
//    compared).
// 3. The runs are compared: exit code, console output, registers and the
//    whole store; where the fast run was stopped (or stood where the cut
//    trace does not reach), a second plain run, bounded further, must stand
//    exactly where it stopped, with the same output.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/stackcode.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/toolruns.h"
#include "interpreter/console.h"
#include "interpreter/machine.h"

namespace quorix::fuzz::rundiff_target {

namespace sc = stackcode;
namespace in = quorix::interpreter;

// ---- the program ------------------------------------------------------------

// The fuzzer's bytes, read one at a time; 0 once they are used up.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    int next() { return at_ < size_ ? data_[at_++] : 0; }
    int word() {
        int high = next();
        return high * 256 + next();
    }
    int pick(int n) { return next() % n; }
    bool chance(int n) { return !used_up() && pick(n) == 0; }  // one in N
    bool used_up() const { return at_ >= size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

constexpr int32_t MAINBASE = in::BOOTSTRAPADDRESS;  // the main program's frame base
constexpr int32_t MOSTCODE = 900;                   // cells of code, about
constexpr int32_t MOSTPROCS = 4;
constexpr int32_t MOSTNESTING = 3;

// Where a word of the code points once the code's length is known.
enum class Fix {
    START,       // the start of one of the statements, picked by K
    INSTRUCTION, // the start of one of the instructions, picked by K
    CODEEND,     // K cells after the code: the heap
    CODECELL,    // some cell of the code (a store into it), picked by K
    FLOOR,       // ENT's size that takes SP from MAINBASE - K to the stack floor
    INTOCODE,    // ENT's size that takes SP from MAINBASE - K to 4 cells below the code's end
};

class Program {
public:
    explicit Program(Bytes& in) : in_(in) {}

    int32_t size() const { return here(); }

    // The object text: procedures 1.. first, the main program (0) last.
    std::string object_text() {
        int32_t procs = 1 + in_.pick(MOSTPROCS);
        for (int32_t p = 0; p < procs; ++p) {
            params_[p] = in_.chance(3) ? 0 : 2 * in_.pick(3);
            locals_[p] = in_.chance(4) ? 2 * in_.pick(160) : 2 * (2 + in_.pick(12));
        }
        procs_ = procs;
        for (int32_t p = 1; p < procs; ++p) procedure(p);
        procedure(0);
        resolve();
        return records() + "P9\n";
    }

private:
    // ---- emitting ----
    void op(int32_t opcode) {
        starts_.push_back(static_cast<int32_t>(code_.size()));
        code_.push_back(opcode & 255);
    }
    void byte(int32_t b) { code_.push_back(b & 255); }
    void word(int32_t w) {
        byte(w >> 8);
        byte(w);
    }
    int32_t here() const { return static_cast<int32_t>(code_.size()); }
    void plant(int32_t at, int32_t w) {
        code_[static_cast<size_t>(at)] = (w >> 8) & 255;
        code_[static_cast<size_t>(at) + 1] = w & 255;
    }
    void fix(Fix kind, int32_t k) {
        fixes_.push_back({here(), kind, k});
        word(0);
    }
    // A jump whose target is planted later; answers where.
    int32_t jump(int32_t opcode) {
        op(opcode);
        int32_t at = here();
        word(0);
        return at;
    }
    // A jump anywhere: mostly to an instruction, now and then out of the
    // loaded code (the heap, the bootstrap, the stack, the last cells).
    void wild_jump(int32_t opcode) {
        op(opcode);
        switch (in_.pick(12)) {
        case 0: if (in_.chance(2)) fix(Fix::CODEEND, in_.pick(4)); else fix(Fix::START, in_.next()); break;
        case 1: word(in::BOOTSTRAPADDRESS + in_.pick(5)); break;
        case 2: word(in::MAXSTORE - in_.pick(40)); break;
        case 3: fix(Fix::CODECELL, in_.next()); break;
        case 4: fix(Fix::INSTRUCTION, in_.word()); break;
        default: fix(Fix::START, in_.word()); break;
        }
    }
    void push(int32_t cells) { depth_ += cells; }

    // ---- frame variables ----
    // Cells between the frame's mark and SP after ENT.
    int32_t frame() const { return params_[proc_] + locals_[proc_]; }
    // A displacement of a word of the frame; now and then one anywhere,
    // or the word whose low cell lies at SP or next to it.
    int32_t displacement() {
        switch (in_.pick(10)) {
        case 0: return in_.next();
        case 1:
            if (depth_known_) return std::clamp(7 + frame() + depth_ - 2 + in_.pick(5), 0, 255);
            return in_.next();
        default: return 8 + 2 * in_.pick(std::max(1, std::min(frame(), 240) / 2));
        }
    }
    // The level difference of a variable: mostly the own frame.
    int32_t level() { return in_.chance(6) ? 1 + (in_.chance(8) ? in_.pick(15) : 0) : 0; }

    // ---- expressions: each pushes one word (or a set, 8 cells) ----
    void leaf() {
        switch (in_.pick(16)) {
        case 0: case 1: case 2: op(sc::LOD2 + level()); byte(displacement()); break;
        case 3: op(sc::LOD1 + level()); byte(displacement()); break;
        case 4: case 5: op(in_.pick(16)); break;  // LDCIS
        case 6: op(sc::LDC); byte(in_.chance(3) ? in_.next() : 0); byte(in_.next()); break;
        case 7: op(sc::LNC); byte(in_.chance(3) ? in_.next() : 0); byte(in_.next()); break;
        case 8: op(sc::LDA + level()); word(variable_word()); op(in_.chance(3) ? sc::IND1 : sc::IND2); break;
        case 9: element(); op(in_.chance(2) ? sc::IND1 : sc::IND2); push(-2); break;
        case 10:  // through a pointer in a variable
            op(sc::LOD2 + level());
            byte(displacement());
            op(in_.chance(3) ? sc::IND1 : sc::IND2);
            break;
        case 11:  // a heap cell or one at the store's end
            op(sc::LDC);
            if (in_.chance(3)) word(in::MAXSTORE - in_.pick(3)); else fix(Fix::CODEEND, in_.pick(64));
            op(in_.chance(3) ? sc::IND1 : sc::IND2);
            break;
        case 12: op(sc::LDAS + level()); byte(displacement()); break;
        case 13: op(sc::GFA); break;
        case 14:
            if (nesting_ < MOSTNESTING && call(true)) {
                push(-2);
                break;
            }
            [[fallthrough]];
        default: op(sc::LDC); byte(0); byte(in_.next()); break;
        }
        push(2);
    }
    // A word of a frame for LDA: mostly a variable's displacement, now and
    // then a word at the store's end (at 31998, 31999 or 32000).
    int32_t variable_word() {
        if (in_.chance(32)) return MAINBASE - in::MAXSTORE + in_.pick(3);
        if (in_.chance(8)) return 256 + 2 * in_.pick(40);
        return displacement();
    }
    void expression(int32_t depth) {
        if (depth <= 0 || in_.chance(3)) {
            leaf();
            return;
        }
        switch (in_.pick(10)) {
        case 0: case 1: case 2: case 3: {
            static constexpr int32_t BINARY[] = {sc::ADI, sc::SBI, sc::MPI, sc::DVI, sc::MOD, sc::ADI,
                                                 sc::LEQ2, sc::LES2, sc::EQU2, sc::AND, sc::IOR, sc::SBI};
            expression(depth - 1);
            expression(depth - 1);
            op(BINARY[in_.pick(12)]);
            push(-2);
            break;
        }
        case 4: {
            expression(depth - 1);
            static constexpr int32_t UNARY[] = {sc::NGI, sc::NOT, sc::INC1, sc::DEC1, sc::INC, sc::DEC};
            int32_t u = UNARY[in_.pick(6)];
            op(u);
            if (u == sc::INC || u == sc::DEC) word(in_.chance(2) ? in_.pick(4) : in_.next());
            break;
        }
        case 5: {  // two sets compared, or an element in a set
            if (in_.chance(2)) {
                set(depth - 1);
                set(depth - 1);
                static constexpr int32_t SETCMP[] = {sc::EQU8, sc::LEQ8, sc::GEQ8};
                op(SETCMP[in_.pick(3)]);
                push(-14);
            } else {
                expression(depth - 1);
                set(depth - 1);
                op(sc::INN);
                push(-8);
            }
            break;
        }
        case 6: {  // cells compared through two addresses
            static constexpr int32_t CMPM[] = {sc::LEQM, sc::LESM, sc::EQUM};
            op(sc::LDA);
            word(variable_word());
            op(sc::LDA);
            word(variable_word());
            op(CMPM[in_.pick(3)]);
            word(1 + in_.pick(10));
            push(2);
            break;
        }
        case 7:  // a standard procedure that pushes
            if (in_.chance(2)) {
                expression(depth - 1);
                op(sc::CSP);
                byte(sc::SP_ODD);
            } else {
                file(sc::INPUTFILE);
                op(sc::CSP);
                static constexpr int32_t PUSHING[] = {sc::SP_EOFTEST, sc::SP_ELN, sc::SP_STATE};
                byte(PUSHING[in_.pick(3)]);
                push(2);
            }
            break;
        default:
            leaf();
            break;
        }
    }
    // An index: a variable, a constant or a small expression, perhaps
    // brought into 0..15.
    void index() {
        expression(in_.pick(2));
        if (in_.chance(3)) {
            op(in_.pick(16));
            op(sc::MOD);
        }
    }
    // An element's address: the array's address, then for each subscript
    // (two for a row of a 2-D array) the index, its lower bound and size.
    // Pushes one word.
    void element() {
        op(sc::LDA + (in_.chance(4) ? 1 : 0));
        word(variable_word());
        push(2);
        for (int32_t subscripts = in_.chance(3) ? 2 : 1; subscripts > 0; --subscripts) {
            index();
            switch (in_.pick(4)) {
            case 0: op(sc::DEC1); break;
            case 1: op(sc::DEC); word(in_.pick(4)); break;
            case 2: op(sc::INC); word(in_.pick(4)); break;
            default: break;
            }
            if (subscripts == 2 || in_.chance(2)) {
                op(subscripts == 2 ? 2 * (2 + in_.pick(6)) : in_.chance(4) ? 8 : 2);  // LDCIS: the size
                op(sc::MPI);
            }
            op(sc::ADI);
            push(-2);
        }
    }
    void set(int32_t depth) {
        switch (depth <= 0 ? in_.pick(4) : in_.pick(6)) {
        case 0:
            op(sc::LDCS);
            for (int32_t i = 0; i < 8; ++i) byte(in_.next());
            push(8);
            break;
        case 1: op(sc::LNS); push(8); break;
        case 2:
            op(sc::LDA + level());
            word(variable_word());
            op(sc::IND8);
            push(8);
            break;
        case 3:
            expression(0);
            op(sc::SGS);
            push(6);
            break;
        default: {
            set(depth - 1);
            set(depth - 1);
            static constexpr int32_t SETOPS[] = {sc::UNI, sc::INT, sc::DIF};
            op(SETOPS[in_.pick(3)]);
            push(-8);
            break;
        }
        }
    }

    // ---- statements: each leaves the stack as it found it ----
    void statement(int32_t depth) {
        depth_ = 0;
        statements_.push_back(here());
        switch (in_.pick(depth > 0 ? 24 : 16)) {
        case 0: case 1: case 2:  // x := e
            expression(1 + in_.pick(3));
            op(in_.chance(4) ? sc::STR1 : sc::STR2);
            code_.back() += level();
            byte(displacement());
            break;
        case 3: case 4:  // a[i] := e, also one-cell
            element();
            expression(in_.pick(3));
            op(in_.chance(2) ? sc::STO1 : sc::ST02);
            break;
        case 5:  // through a computed address, a pointer or the code itself
            if (in_.chance(2)) {
                op(sc::LOD2 + level());
                byte(displacement());
            } else {
                op(sc::LDC);
                if (in_.chance(2)) fix(Fix::CODECELL, in_.next()); else fix(Fix::CODEEND, in_.pick(64));
            }
            push(2);
            expression(in_.pick(2));
            op(in_.chance(2) ? sc::STO1 : sc::ST02);
            break;
        case 6:  // a set stored
            op(sc::LDA + level());
            word(variable_word());
            push(2);
            set(in_.pick(3));
            op(sc::STO8);
            break;
        case 7:  // MOV or MVB
            op(sc::LDA);
            word(variable_word());
            op(sc::LDA);
            word(variable_word());
            if (in_.chance(2)) {
                op(sc::MOV);
                word(in_.pick(20));
            } else {
                op(sc::MVB);
                word(in_.pick(12));
                word(in_.pick(6));
            }
            break;
        case 8: {  // -256 with its low cell set to C against -(256 - C): the values agree, the cells differ
            int32_t d = displacement(), c = in_.pick(16);
            op(sc::LNC);
            byte(1);
            byte(0);
            op(sc::STR2);
            byte(d);
            op(c);
            op(sc::STR1);
            byte(d);
            op(sc::LOD2);
            byte(d);
            op(sc::LNC);
            byte(0);
            byte(in_.chance(4) ? in_.next() : 256 - c);
            op(sc::EQU2);
            if (in_.chance(2)) {
                op(sc::STR2);
                byte(displacement());
            } else {
                int32_t at = jump(sc::FJP);
                depth_ = 0;
                statement(depth - 1);
                plant(at, here());
            }
            break;
        }
        case 9:  // output
            output();
            break;
        case 10:  // input
            file(sc::INPUTFILE);
            op(sc::LDA);
            word(variable_word());
            op(sc::CSP);
            byte(in_.chance(2) ? sc::SP_RDI : sc::SP_RDC);
            if (in_.chance(3)) {
                op(sc::CSP);
                byte(sc::SP_RDL);
            }
            break;
        case 11:  // the heap: new, release
            heap();
            break;
        case 12:  // a call
            if (nesting_ < MOSTNESTING) call(false);
            break;
        case 13:  // one instruction of the table with random operands
            raw();
            break;
        case 14:  // a jump anywhere
            if (in_.chance(2)) {
                expression(0);
                wild_jump(sc::FJP);
            } else if (in_.chance(4)) {
                wild_jump(sc::UJP);
            }
            break;
        case 15:  // SFA on a console slot, as every write and read does
            op(in_.chance(8) ? in_.pick(8) : 1 + in_.pick(2));
            op(sc::SFA);
            break;
        case 16: case 17:  // if
            if_statement(depth);
            break;
        case 18: case 19:
            for_statement(depth);
            break;
        case 20:
            while_statement(depth);
            break;
        case 21: case 22:
            case_statement(depth);
            break;
        default:
            block(depth - 1, 1 + in_.pick(4));
            break;
        }
    }
    void block(int32_t depth, int32_t count) {
        for (int32_t i = 0; i < count && !full(); ++i) statement(depth);
    }
    bool full() const { return here() > MOSTCODE || in_.used_up(); }

    // The file of the next standard procedure: mostly the console's.
    void file(int32_t number) {
        if (in_.chance(16)) return;
        op(in_.chance(16) ? in_.pick(8) : number);
        op(sc::SFA);
    }
    void output() {
        file(sc::OUTPUTFILE);
        switch (in_.pick(5)) {
        case 0: case 1:
            expression(in_.pick(2));
            op(in_.pick(8));  // the width
            op(sc::CSP);
            byte(sc::SP_WRI);
            break;
        case 2:
            op(sc::LDC);
            byte(0);
            byte(32 + in_.pick(95));
            op(in_.pick(4));
            op(sc::CSP);
            byte(sc::SP_WRC);
            break;
        case 3: {
            int32_t length = in_.pick(6);
            op(sc::LCA);
            byte(length);
            for (int32_t i = 0; i < length; ++i) byte(32 + in_.pick(95));
            op(in_.pick(8));
            op(length);
            op(sc::CSP);
            byte(sc::SP_WRS);
            break;
        }
        default:
            op(sc::CSP);
            byte(sc::SP_WLN);
            break;
        }
    }
    void heap() {
        switch (in_.pick(4)) {
        case 0: case 1:  // new(p) with a size
            op(sc::LDA + level());
            word(variable_word());
            if (in_.chance(4)) {
                op(sc::LDC);
                word(in_.chance(4) ? 2000 + in_.next() * 64 : in_.next());
            } else {
                op(2 * in_.pick(8));
            }
            op(sc::CSP);
            byte(sc::SP_NEW);
            break;
        case 2:  // release to a pointer, or below the code
            if (in_.chance(2)) {
                op(0);
            } else {
                op(sc::LOD2);
                byte(displacement());
            }
            op(sc::CSP);
            byte(sc::SP_RST);
            break;
        default:  // SP into the code or down near the stack floor
            if (proc_ != 0 || !depth_known_) break;
            if (in_.chance(2)) {
                op(0);
                op(sc::CSP);
                byte(sc::SP_RST);
                op(sc::ENT);
                fix(Fix::INTOCODE, 7 + frame());
            } else {
                op(sc::ENT);
                fix(Fix::FLOOR, 7 + frame() + in_.pick(8));
            }
            depth_known_ = false;
            break;
        }
    }
    // MST0 or MSTN, the arguments, CUP1: pushes the result cells of MSTN.
    // Mostly a procedure made after this one, so that recursion is rare;
    // false when none is called.
    bool call(bool function) {
        int32_t p = 0;
        if (in_.chance(16)) {
            p = in_.next();
        } else if (proc_ == 0 && procs_ > 1) {
            p = 1 + in_.pick(procs_ - 1);
        } else if (proc_ + 1 < procs_ && !in_.chance(8)) {
            p = proc_ + 1 + in_.pick(procs_ - proc_ - 1);
        } else if (in_.chance(4)) {
            p = in_.pick(procs_);
        } else {
            return false;
        }
        ++nesting_;
        int32_t before = depth_;
        int32_t f = in_.chance(4) ? in_.pick(3) : (proc_ == 0 ? 0 : 1);
        if (function) {
            op(sc::MSTN + f);
            byte(2);
            push(2);
        } else {
            op(sc::MST0 + f);
        }
        push(sc::MARKSIZE);
        int32_t args = p < procs_ && !in_.chance(8) ? params_[p] / 2 : in_.pick(3);
        for (int32_t a = 0; a < args; ++a) expression(in_.pick(3));
        op(sc::CUP1);
        byte(p);
        depth_ = before + (function ? 2 : 0);
        --nesting_;
        return true;
    }
    void raw() {
        if (in_.chance(4)) {  // no instruction: the debugger takes over
            op(sc::LASTINSTRUCTION + 1 + in_.pick(255 - sc::LASTINSTRUCTION));
            return;
        }
        int32_t opcode = in_.chance(4) ? in_.next() : sc::FIRSTPLAIN + in_.pick(sc::LASTINSTRUCTION + 1 - sc::FIRSTPLAIN);
        if (opcode == sc::CSP || opcode == sc::LCA) return;  // a raw CSP may open any file
        op(opcode);
        const sc::OpInfo& info = sc::OPTABLE[static_cast<size_t>(opcode)];
        int32_t operands = info.layout == sc::Operand::CASETABLE ? 6 : info.operands;
        for (int32_t i = 0; i < operands; ++i) byte(in_.chance(2) ? in_.pick(4) : in_.next());
        depth_known_ = false;
    }

    void if_statement(int32_t depth) {
        expression(1 + in_.pick(2));
        int32_t to_else = jump(sc::FJP);
        block(depth - 1, 1 + in_.pick(3));
        if (in_.chance(2)) {
            int32_t to_end = jump(sc::UJP);
            plant(to_else, here());
            block(depth - 1, 1 + in_.pick(3));
            plant(to_end, here());
        } else {
            plant(to_else, here());
        }
    }
    // As the compiler lays it out: the variable's address, the first value,
    // the limit and the mode; a jump to the FOR, the body, the FOR.
    void for_statement(int32_t depth) {
        bool word_variable = !in_.chance(4);
        op(sc::LDA + (in_.chance(6) ? 1 : 0));
        word(in_.chance(8) ? variable_word() : displacement());
        op(in_.pick(16));
        if (in_.chance(4)) expression(1); else op(in_.pick(16));
        bool down = in_.chance(3);
        op((word_variable ? sc::FORWORDVARIABLE : 0) + (down ? sc::FORDOWNTO : 0));
        int32_t entry = jump(sc::UJP);
        int32_t body = here();
        block(depth - 1, 1 + in_.pick(3));
        plant(entry, here());
        op(sc::FOR);
        word(body);
    }
    void while_statement(int32_t depth) {
        int32_t top = here();
        expression(1 + in_.pick(2));
        int32_t out = jump(sc::FJP);
        block(depth - 1, 1 + in_.pick(3));
        op(sc::UJP);
        word(top);
        plant(out, here());
    }
    // The selector, CAS and its table, the arms each with a jump to the end.
    void case_statement(int32_t depth) {
        expression(in_.pick(2));
        op(sc::CAS);
        int32_t table = here();
        int32_t lowest = in_.pick(8) - 2, arms = 1 + in_.pick(5);
        int32_t highest = lowest + arms - 1 + (in_.chance(8) ? in_.pick(3) : 0);
        word(lowest);
        word(highest);
        word(0);
        for (int32_t i = 0; i < arms; ++i) word(0);
        std::vector<int32_t> ends;
        for (int32_t i = 0; i <= arms && !full(); ++i) {
            // Arm I's entry, or the else arm's word; some entries stay 0.
            int32_t entry = i < arms ? table + sc::CASEHEADER + 2 * i : table + 4;
            if (!in_.chance(6)) plant(entry, here());
            block(depth - 1, 1 + in_.pick(2));
            ends.push_back(jump(sc::UJP));
        }
        for (int32_t at : ends) plant(at, here());
    }

    // ENT, the body, RETP; the main program's last for may be the code's
    // last instruction.
    void procedure(int32_t p) {
        proc_ = p;
        depth_known_ = true;
        int32_t first = here();
        names_.push_back({p, first});
        op(sc::ENT);
        if (p == 0 && in_.chance(16)) {
            fix(Fix::FLOOR, 7 + in_.pick(16));  // SP at MAINBASE - 7, and up to 15 cells to spare
            locals_[0] = 240;
            depth_known_ = false;
        } else {
            word(locals_[p]);
        }
        int32_t end = p == 0 ? MOSTCODE : first + MOSTCODE / (procs_ + 1);
        while (here() < end && !full()) statement(2);
        if (p != 0 && in_.chance(3)) {  // the function's result
            expression(1);
            op(sc::STR2);
            byte(0);
        }
        if (p == 0 && in_.chance(8)) {
            for_statement(1);
        } else {
            op(sc::RETP);
        }
    }

    // ---- the object text ----
    void resolve() {
        int32_t end = here();
        for (const Fixup& f : fixes_) {
            int32_t w = 0;
            switch (f.kind) {
            case Fix::START: w = statements_[static_cast<size_t>(f.k) % statements_.size()]; break;
            case Fix::INSTRUCTION: w = starts_[static_cast<size_t>(f.k) % starts_.size()]; break;
            case Fix::CODEEND: w = end + f.k; break;
            case Fix::CODECELL: w = (f.k * 7) % std::max(1, end); break;
            case Fix::FLOOR: w = MAINBASE - (end + in::STACKRESERVE) - f.k; break;
            case Fix::INTOCODE: w = MAINBASE - f.k - end + 4; break;
            }
            plant(f.at, w);
        }
    }
    static std::string pair(uint32_t v) {
        static const char DIGITS[] = "0123456789ABCDEF";
        return {DIGITS[(v >> 4) & 15], DIGITS[v & 15]};
    }
    // Procedure records before the code records of their first cells; the
    // checksums are made right by seal_records.
    std::string records() {
        std::string out;
        size_t next_name = 0;
        std::sort(names_.begin(), names_.end(), [](const Name& a, const Name& b) { return a.first < b.first; });
        for (size_t first = 0; first < code_.size();) {
            while (next_name < names_.size() && names_[next_name].first <= static_cast<int32_t>(first)) {
                out += "P4" + pair(static_cast<uint32_t>(names_[next_name].p)) + "PROC" +
                       pair(static_cast<uint32_t>(names_[next_name].p)) + "  00\n";
                ++next_name;
            }
            size_t count = std::min<size_t>(30, code_.size() - first);
            if (next_name < names_.size())
                count = std::min<size_t>(count, static_cast<size_t>(names_[next_name].first) - first);
            std::string line = "P1" + pair(static_cast<uint32_t>(count + 1));
            for (size_t i = first; i < first + count; ++i) line += pair(static_cast<uint32_t>(code_[i]));
            out += line + "00\n";
            first += count;
        }
        return seal_records(out);
    }

    struct Fixup {
        int32_t at;
        Fix kind;
        int32_t k;
    };
    struct Name {
        int32_t p, first;
    };
    Bytes& in_;
    std::vector<int32_t> code_, starts_, statements_;
    std::vector<Fixup> fixes_;
    std::vector<Name> names_;
    std::array<int32_t, MOSTPROCS> params_{}, locals_{};
    int32_t procs_ = 1, proc_ = 0, nesting_ = 0;
    int32_t depth_ = 0;        // cells the statement being made has pushed
    bool depth_known_ = true;  // false after code whose effect on SP is unknown
};

// ---- the runs ---------------------------------------------------------------

constexpr size_t BOUND = 20000;       // the plain run's instructions, at most
constexpr size_t STOPFROM = BOUND / 2;
constexpr int32_t TOPCELLS = 24;

// Where a run stands: the registers and the live cells above SP (a stack
// cell below SP may be written late).
struct Stand {
    int16_t pc, sp, mp;
    uint32_t top;
    bool operator==(const Stand&) const = default;
};
Stand stand() {
    uint32_t top = 0;
    for (int32_t a = in::M.SP + 1; a <= std::min(in::M.SP + TOPCELLS, in::MAXSTORE); ++a)
        if (a >= 0) top = top * 31 + static_cast<uint16_t>(in::M.STORE[static_cast<size_t>(a)]);
    return {in::M.PC, in::M.SP, in::M.MP, top};
}

// What the comparison reads at a run's end.
struct End {
    int code = 0;
    std::string output;
    std::array<int16_t, 6> registers{};
    std::vector<int16_t> store;
};
std::array<int16_t, 6> registers() {
    return {in::M.PC, in::M.SP, in::M.MP, in::M.MS, in::M.HP, in::M.CURRENTFILE};
}
End end_of(const ProgramRun& run, std::string output) {
    return {run.code, std::move(output), registers(), {in::M.STORE.begin(), in::M.STORE.end()}};
}

struct Runs {
    std::vector<Stand> trace;       // the plain run's, before each instruction
    std::vector<uint8_t> on_road;   // whether the fast run would take that instruction on the translated road
    int32_t code_end = -1;          // the loaded code's end, HP when the run starts, at most the bootstrap
    bool cut = false;               // the bound ended the plain run
    size_t cursor = 0;              // the fast run: the trace's instructions passed
    size_t stop_from = SIZE_MAX;    // the fast run stops at its first run there or later
    bool lost = false;              // a run stood where the plain run never stood
    bool stopped = false;
    Stand lost_at{};
    const End* target = nullptr;    // the second plain run looks for the fast run's end
    size_t steps = 0;
    bool found = false;
    std::string output;             // the second plain run's, once it stands there
} RUNS;

bool on_translated_road() {
    return in::M.PC >= 0 && in::M.PC < RUNS.code_end && in::M.HP >= RUNS.code_end &&
           in::M.SP - in::M.HP >= in::STACKRESERVE && !in::M.DEBUGMODE && !in::M.BREAKACTIVE;
}

bool plain_step() {
    if (RUNS.code_end < 0) RUNS.code_end = std::min<int32_t>(in::M.HP, in::BOOTSTRAPADDRESS);
    if (RUNS.trace.size() == BOUND) {
        RUNS.cut = true;
        return false;
    }
    RUNS.trace.push_back(stand());
    RUNS.on_road.push_back(on_translated_road() ? 1 : 0);
    return true;
}

bool fast_entry() {
    Stand now = stand();
    size_t j = RUNS.cursor;
    while (j < RUNS.trace.size() && !(RUNS.trace[j] == now)) ++j;
    if (j == RUNS.trace.size()) {
        RUNS.lost = true;
        RUNS.lost_at = now;
        return false;
    }
    RUNS.cursor = j + 1;
    if (j >= RUNS.stop_from) {
        RUNS.stopped = true;
        return false;
    }
    return true;
}

// The first instruction at or after STOPFROM that begins a stretch of
// instructions on the translated road, all within the bound, so long that
// a run is entered in it for certain: a run takes each of its instructions
// once, so it has fewer than the loaded code's cells, and the road asks
// the hook before every instruction it leaves to the plain cycle too.
size_t sure_stop() {
    const size_t stretch = std::max<size_t>(200, static_cast<size_t>(RUNS.code_end) + 1);
    size_t row = 0;
    for (size_t i = STOPFROM; i < RUNS.on_road.size(); ++i) {
        row = RUNS.on_road[i] ? row + 1 : 0;
        if (row == stretch) return i + 1 - stretch;
    }
    return SIZE_MAX;
}

bool same_as_target() {
    const End& t = *RUNS.target;
    return registers() == t.registers && std::equal(t.store.begin(), t.store.end(), in::M.STORE.begin());
}

// The second plain run stops where the fast run stopped, with what it has
// written by then (a run stopped here still runs the instruction).
bool find_target() {
    if (RUNS.steps++ >= 4 * BOUND) return false;
    if (RUNS.steps >= RUNS.cursor && same_as_target()) {
        RUNS.found = true;
        in::console_flush();
        RUNS.output = get_file(path(OUTPUTNAME));
        return false;
    }
    return true;
}

std::string where(const Stand& s) {
    return "PC " + hex4(s.pc) + " SP " + hex4(s.sp) + " MP " + hex4(s.mp);
}

void compare(const End& fast, const End& plain) {
    expect(fast.code == plain.code, "both runs end with the same exit code: fast " + std::to_string(fast.code) +
                                        ", plain " + std::to_string(plain.code));
    expect(fast.output == plain.output, "both runs write the same output:\n--- fast\n" + fast.output +
                                            "\n--- plain\n" + plain.output);
    for (size_t a = 0; a < fast.store.size(); ++a)
        expect(fast.store[a] == plain.store[a], "both runs end with the same store: cell " + std::to_string(a) +
                                                    " is " + std::to_string(fast.store[a]) + " fast, " +
                                                    std::to_string(plain.store[a]) + " plain");
    // A run-time failure leaves the registers where the loop last gave
    // them back.
    if (plain.code == 217) return;
    static const char* const NAMES[] = {"PC", "SP", "MP", "MS", "HP", "the current file"};
    for (size_t i = 0; i < fast.registers.size(); ++i)
        expect(fast.registers[i] == plain.registers[i],
               std::string("both runs end with the same ") + NAMES[i] + ": fast " + hex4(fast.registers[i]) +
                   ", plain " + hex4(plain.registers[i]));
}

// Commands for the debugger, once a program's unknown opcode opens it:
// changes of the code (I), breakpoints set and cleared, single steps, and
// G at the end, after which the program runs on without it.
std::string debugger_script(Bytes& in, int32_t code_size) {
    std::string script;
    auto address = [&] { return hex4(in.word() % std::max(1, code_size + 8)) + "\n"; };
    for (int32_t i = in.pick(5); i > 0; --i) {
        switch (in.pick(5)) {
        case 0: case 1: script += "I\n" + address() + hex4(in.next()).substr(2) + "\n"; break;
        case 2: script += "B\nS\n" + address() + std::to_string(1 + in.pick(8)) + "\n"; break;
        case 3: script += "B\nC\n"; break;
        default: script += "N\n"; break;
        }
    }
    return script + "G\n";
}

// The input: a first byte whose low five bits give the length of the
// console input at the input's end and whose top bit asks for a debugger
// script before the console input (bits 5 and 6 are not read); the
// program's bytes between.
void one(const uint8_t* data, size_t size) {
    prepare();
    require_sandbox();
    size_t input_size = size > 0 ? std::min<size_t>(data[0] % 32, size - 1) : 0;
    Bytes bytes(data + (size > 0 ? 1 : 0), size - (size > 0 ? 1 : 0) - input_size);
    Program program(bytes);
    std::string object = program.object_text();
    std::string input = bytes_of(data + size - input_size, input_size);
    if (size > 0 && data[0] >= 128) {
        Bytes tail(data + size - input_size, input_size);
        input = debugger_script(tail, program.size()) + input;
    }

    RUNS = Runs{};
    std::string output;
    ProgramRun run = run_hooked(object, input, {plain_step, nullptr}, output);
    if (!run.loaded) return;
    End plain = end_of(run, output);
    if (RUNS.cut) {
        RUNS.stop_from = sure_stop();
        if (RUNS.stop_from == SIZE_MAX) return;  // no run is sure to come
    }

    run = run_hooked(object, input, {nullptr, fast_entry}, output);
    End fast = end_of(run, output);
    const std::string lost = "the fast run stood at " + where(RUNS.lost_at) +
                             " before a run, where the plain run never stood after its instruction " +
                             std::to_string(RUNS.cursor);
    if (!RUNS.cut) {
        expect(!RUNS.lost, lost);
        compare(fast, plain);
        return;
    }
    // Where the bound cut the trace, a run found in no part of it may
    // lie beyond it: the second plain run, bounded further, looks for it.
    expect(RUNS.stopped || RUNS.lost, "the fast run ended by itself where the plain run was cut by its bound");
    RUNS.target = &fast;
    run_hooked(object, input, {find_target, nullptr}, output);
    expect(RUNS.found, RUNS.lost ? lost : "the plain run never stood where the fast run stopped, " +
                                              where({fast.registers[0], fast.registers[1], fast.registers[2], 0}));
    expect(fast.output == RUNS.output, "both runs have written the same output where the fast run stopped:\n--- fast\n" +
                                           fast.output + "\n--- plain\n" + RUNS.output);
}

}  // namespace quorix::fuzz::rundiff_target

QUORIX_FUZZ_ENTRY(quorix::fuzz::rundiff_target::one)
