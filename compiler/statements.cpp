// Procedure bodies and statements.  Every statement's code is emitted while
// it is parsed; a forward jump goes out with the operand 0 and is planted
// once its target is known.
#include "compiler/statements.h"

#include <cstdint>
#include <vector>

#include "compiler/calls.h"
#include "compiler/codegen.h"
#include "compiler/declarations.h"
#include "compiler/expressions.h"
#include "compiler/listing.h"
#include "compiler/objectfile.h"
#include "compiler/scanner.h"
#include "compiler/stackcode.h"
#include "compiler/symbols.h"
#include "compiler/variables.h"

namespace quorix::compiler {

namespace {

namespace sc = quorix::stackcode;

// Code addresses are 16 bits: the byte after a case table must still have one.
constexpr int64_t CODEADDRESSES = 65536;

// Values of these forms travel as addresses.
bool by_address(STRUCTPTR type) {
    return type != nullptr && (type->FORM == ARRAYS || type->FORM == RECORDS || type->FORM == FILES);
}

void emit_word_op(int32_t opcode, int32_t word) {
    BYTEGEN(opcode);
    ADDRGEN(word);
}

void emit_mvb(int32_t copied, int32_t blanks) {
    BYTEGEN(sc::MVB);
    ADDRGEN(copied);
    ADDRGEN(blanks);
}

void STATEMENT(SETOFSYS FSYS);

// statement-sequence = statement { ";" statement }
void statement_sequence(SETOFSYS FSYS, SETOFSYS closing) {
    bool ended = false;
    while (!ended) {
        do STATEMENT(FSYS + closing);
        while (STATBEGSYS.contains(SY));
        ended = SY != SEMICOLON;
        if (!ended) INSYMBOL();
    }
}

// ------------------------------------------------------------------ body

// The slot a parameter takes as the parameter list lays it out; a parameter
// whose type was refused still has its 2-byte slot.
int32_t slot_length(IDENTPTR param) {
    STRUCTPTR type = param->IDTYPE;
    if (param->VKIND == FORMAL || type == nullptr || by_address(type) || type->SIZE == 1) return PTRSIZE;
    return type->SIZE;
}

// A structured value parameter's slot holds the caller's address; the body
// copies the value into the parameter's own area of the frame.
void copy_value_parameters(IDENTPTR FPROCP) {
    int32_t LLC1 = LCAFTERMARKSTACK;
    for (IDENTPTR LCP = FPROCP->NEXT; LCP != nullptr; LCP = LCP->NEXT) {
        if (LCP->KLASS != VARS) continue;
        LLC1 += slot_length(LCP);
        if (LCP->VKIND != ACTUAL || !by_address(LCP->IDTYPE)) continue;
        LDAGEN(0, LCP->VADDR);
        if (LLC1 < 256) {
            BYTEGEN(sc::LOD2);
            BYTEGEN(LLC1);
        } else {
            LDAGEN(0, LLC1);
            BYTEGEN(sc::IND2);
        }
        emit_word_op(sc::MOV, LCP->IDTYPE->SIZE);
    }
}

// ------------------------------------------------------------------ assignment

// A string source of SOURCESIZE bytes, address on top, into a string target
// whose address lies below it: cut to the target, or filled with blanks.
void string_move(int32_t sourcesize, int32_t targetsize) {
    if (sourcesize > targetsize)
        emit_word_op(sc::MOV, targetsize);
    else
        emit_mvb(sourcesize, targetsize - sourcesize);
}

// A char into a string: only a constant can be given an address, as a
// string of one character; a computed char has none.
void char_to_string(STRUCTPTR target) {
    if (GATTR.KIND != CST) {
        ERROR(129);
        return;
    }
    BYTEGEN(sc::LCA);
    BYTEGEN(1);
    BYTEGEN(GATTR.CVAL.IVAL);
    string_move(1, target->SIZE);
}

// The value is loaded; TARGET is the kept attribute of the target.
void store_value(ATTR& target) {
    STRUCTPTR ttype = target.TYPTR, stype = GATTR.TYPTR;
    if (COMPTYPES(ttype, stype)) {
        if (ttype->FORM == ARRAYS || ttype->FORM == RECORDS)
            emit_word_op(sc::MOV, ttype->SIZE);
        else
            STOREGEN(target);
    } else if (ISSTRING(ttype) && ISSTRING(stype)) {
        string_move(stype->SIZE, ttype->SIZE);
    } else {
        ERROR(129);
    }
}

// assignment = variable ":=" expression
void ASSIGNMENT(SETOFSYS FSYS, IDENTPTR FCP) {
    SELECTOR(FSYS + SETOFSYS{BECOMES}, FCP);
    if (SY != BECOMES) {
        ERROR(51);
        return;
    }
    // A file variable has no storage to copy into: no address is pushed.
    bool filetarget = GATTR.TYPTR != nullptr && GATTR.TYPTR->FORM == FILES;
    bool indirect = GATTR.KIND == VARBL && GATTR.ACCESS == INDRCT;
    if (GATTR.TYPTR != nullptr && !filetarget && (indirect || by_address(GATTR.TYPTR))) LOADADDRESSGEN();
    ATTR LATTR = GATTR;
    INSYMBOL();
    EXPRESSION(FSYS);
    if (filetarget) {
        if (GATTR.TYPTR != nullptr) ERROR(129);
        return;
    }
    if (GATTR.TYPTR != nullptr && GATTR.TYPTR == CHARPTR && ISSTRING(LATTR.TYPTR)) {
        char_to_string(LATTR.TYPTR);
        return;
    }
    if (GATTR.TYPTR != nullptr) {
        if (by_address(GATTR.TYPTR))
            LOADADDRESSGEN();
        else
            LOADGEN();
    }
    if (LATTR.TYPTR != nullptr && GATTR.TYPTR != nullptr) store_value(LATTR);
}

// ------------------------------------------------------------------ structured statements

// compound-statement = "begin" statement-sequence "end"
void COMPOUNDSTATEMENT(SETOFSYS FSYS) {
    statement_sequence(FSYS, SETOFSYS{SEMICOLON, ENDSY});
    INTEST(ENDSY, 13);
}

// The check after every statement: it must be followed by one of these.
void statement_end(SETOFSYS FSYS) {
    if (SY != SEMICOLON && SY != ENDSY && SY != ELSESY && SY != UNTILSY) {
        ERROR(6);
        SKIP(FSYS);
    }
}

// if-statement = "if" expression "then" statement [ "else" statement ]
// An "else if" tail is the nested if-statement of its else part, but a long
// chain of them is how a dispatch is written, so the chain is walked here in
// a loop instead of one level of the descent an arm.  The exits are planted
// and the nested statements' end checks made innermost first, exactly as
// the nested calls would make them on their way out.
void IFSTATEMENT(SETOFSYS FSYS) {
    std::vector<int32_t> chained_exits;  // the exit jump of each arm whose else part is an if
    for (;;) {
        EXPRESSION(FSYS + SETOFSYS{THENSY});
        FALSEJUMPGEN(0);
        int32_t ICIX1 = code_address() - 2;
        INTEST(THENSY, 52);
        STATEMENT(FSYS + SETOFSYS{ELSESY});
        if (SY != ELSESY) {
            PLANTADDRESS(ICIX1, code_address());
            break;
        }
        int32_t ICIX2 = code_address();
        emit_word_op(sc::UJP, 0);
        PLANTADDRESS(ICIX1, code_address());
        INSYMBOL();
        if (SY == IFSY && FSYS.contains(IFSY)) {  // as STATEMENT would begin the nested if
            chained_exits.push_back(ICIX2);
            PFCTTEST = false;
            INSYMBOL();
            continue;
        }
        STATEMENT(FSYS);
        PLANTADDRESS(ICIX2 + 1, code_address());
        break;
    }
    while (!chained_exits.empty()) {
        statement_end(FSYS);
        PLANTADDRESS(chained_exits.back() + 1, code_address());
        chained_exits.pop_back();
    }
}

// while-statement = "while" expression "do" statement
void WHILESTATEMENT(SETOFSYS FSYS) {
    int32_t LADDR = code_address();
    EXPRESSION(FSYS + SETOFSYS{DOSY});
    FALSEJUMPGEN(0);
    int32_t LCIX = code_address() - 2;
    INTEST(DOSY, 54);
    STATEMENT(FSYS);
    GENUJPENT(sc::UJP, LADDR);
    PLANTADDRESS(LCIX, code_address());
}

// repeat-statement = "repeat" statement-sequence "until" expression
void REPEATSTATEMENT(SETOFSYS FSYS) {
    int32_t LADDR = code_address();
    statement_sequence(FSYS, SETOFSYS{SEMICOLON, UNTILSY});
    if (SY == UNTILSY) {
        INSYMBOL();
        EXPRESSION(FSYS);
        FALSEJUMPGEN(LADDR);
    } else {
        ERROR(53);
    }
}

// ------------------------------------------------------------------ for

// The loop's control variable: its address is pushed; the result carries
// its type, nil when it was refused.
STRUCTPTR control_variable(SETOFSYS FSYS) {
    if (SY != IDENT) {
        ERROR(2);
        SKIP(FSYS + SETOFSYS{BECOMES, DOSY, TOSY, DOWNTOSY});
        return nullptr;
    }
    IDENTPTR LCP = nullptr;
    SEARCHID(SETOFIDS{VARS}, LCP);
    STRUCTPTR type = nullptr;
    if (LCP != nullptr) {
        type = LCP->IDTYPE;
        if (LCP->VKIND == FORMAL) {
            ERROR(155);
            type = nullptr;
        } else {
            LDAGEN(LEVEL - LCP->VLEV, LCP->VADDR);
        }
        if (type != nullptr && !is_ordinal(type)) {
            ERROR(143);
            type = nullptr;
        }
    }
    INSYMBOL();
    return type;
}

// A bound of the loop: ordinal and compatible with the control variable.
// Loaded when it passes.
bool loop_bound(STRUCTPTR control) {
    if (GATTR.TYPTR == nullptr) return false;
    if (!is_ordinal(GATTR.TYPTR)) {
        ERROR(144);
        return false;
    }
    if (!COMPTYPES(control, GATTR.TYPTR)) {
        ERROR(145);
        return false;
    }
    LOADGEN();
    return true;
}

// Bit 0: a 2-byte variable; bit 2: downto.  A refused variable counts as
// 2 bytes; its compilation has failed already.
int32_t mode_byte(STRUCTPTR control, SYMBOL LSY) {
    int32_t mode = control != nullptr && control->SIZE == 1 ? 0 : 1;
    return LSY == DOWNTOSY ? mode + 4 : mode;
}

// for-statement = "for" identifier ":=" expression ( "to" | "downto" ) expression
//                 "do" statement
void FORSTATEMENT(SETOFSYS FSYS) {
    STRUCTPTR control = control_variable(FSYS);
    if (SY == BECOMES) {
        INSYMBOL();
        EXPRESSION(FSYS + SETOFSYS{DOSY, TOSY, DOWNTOSY});
        loop_bound(control);
    } else {
        ERROR(51);
        SKIP(FSYS + SETOFSYS{DOSY, TOSY, DOWNTOSY});
    }
    bool entered = false;  // the entry jump was emitted at LADDR
    int32_t LADDR = 0;
    if (SY == TOSY || SY == DOWNTOSY) {
        SYMBOL LSY = SY;
        INSYMBOL();
        EXPRESSION(FSYS + SETOFSYS{DOSY});
        if (loop_bound(control)) {
            BYTEGEN(sc::LDCIS + mode_byte(control, LSY));
            LADDR = code_address();
            GENUJPENT(sc::UJP, 0);
            entered = true;
        }
    } else {
        ERROR(55);
        SKIP(FSYS + SETOFSYS{DOSY});
    }
    INTEST(DOSY, 54);
    STATEMENT(FSYS);
    if (entered) {
        PLANTADDRESS(LADDR + 1, code_address());
        GENUJPENT(sc::FOR, LADDR + 3);
    }
}

// ------------------------------------------------------------------ case

// Keeps the list in descending order of labels; a new label goes before the
// first one not greater than it.
void insert_label(CASEINFO*& FSTPTR, int32_t label, int32_t start) {
    CASEINFO* rec = NEWCASE();
    rec->CSLAB = label;
    rec->CSSTART = start;
    CASEINFO** link = &FSTPTR;
    while (*link != nullptr && (*link)->CSLAB > label) link = &(*link)->CASENEXT;
    if (*link != nullptr && (*link)->CSLAB == label) ERROR(156);
    rec->CASENEXT = *link;
    *link = rec;
}

// One arm's label list; true when a label was accepted.
bool case_labels(SETOFSYS FSYS, STRUCTPTR LSP, CASEINFO*& FSTPTR, int32_t LCIX1) {
    bool accepted = false;
    bool more = true;
    while (more) {
        STRUCTPTR labeltype = nullptr;
        VALU LVAL;
        CONSTANTVALUE(FSYS + SETOFSYS{COMMA, COLON}, labeltype, LVAL);
        if (labeltype != nullptr) {
            if (!COMPTYPES(LSP, labeltype)) {
                ERROR(147);
            } else {
                insert_label(FSTPTR, LVAL.IVAL, LCIX1);
                accepted = true;
            }
        }
        more = SY == COMMA;
        if (more) INSYMBOL();
    }
    return accepted;
}

// case-arm = constant { "," constant } ":" statement
void case_arms(SETOFSYS FSYS, STRUCTPTR LSP, CASEINFO*& FSTPTR, int32_t exitjump) {
    bool ended = false;
    while (!ended) {
        int32_t LCIX1 = code_address();
        bool accepted = case_labels(FSYS, LSP, FSTPTR, LCIX1);
        INTEST(COLON, 5);
        do STATEMENT(FSYS + SETOFSYS{SEMICOLON, ELSESY});
        while (STATBEGSYS.contains(SY));
        if (accepted) GENUJPENT(sc::UJP, exitjump);
        ended = SY != SEMICOLON;
        if (!ended) {
            INSYMBOL();
            ended = SY == ENDSY || SY == ELSESY;
        }
    }
}

CASEINFO* reversed(CASEINFO* list) {
    CASEINFO* done = nullptr;
    while (list != nullptr) {
        CASEINFO* next = list->CASENEXT;
        list->CASENEXT = done;
        done = list;
        list = next;
    }
    return done;
}

// Emits CAS with one entry per value from the lowest label to the highest;
// returns the location of its else word, or -1 when there is no table.
int32_t case_table(CASEINFO* FSTPTR) {
    if (FSTPTR == nullptr) {
        ERROR(157);
        return -1;
    }
    int32_t LMAX = FSTPTR->CSLAB;
    FSTPTR = reversed(FSTPTR);
    int32_t LMIN = FSTPTR->CSLAB;
    int64_t entries = int64_t(LMAX) - LMIN + 1;
    if (code_address() + 7 + 2 * entries >= CODEADDRESSES) {
        ERROR(157);
        return -1;
    }
    BYTEGEN(sc::CAS);
    ADDRGEN(LMIN);
    ADDRGEN(LMAX);
    int32_t elseword = code_address();
    ADDRGEN(0);
    int64_t next = LMIN;
    for (CASEINFO* rec = FSTPTR; rec != nullptr; rec = rec->CASENEXT) {
        if (rec->CSLAB < next) continue;  // a label given twice keeps its first arm
        for (; next < rec->CSLAB; ++next) ADDRGEN(0);
        ADDRGEN(rec->CSSTART);
        ++next;
    }
    return elseword;
}

// case-statement = "case" expression "of" case-arm { ";" case-arm }
//                  [ ( "else" | "otherwise" ) statement ] "end"
void CASESTATEMENT(SETOFSYS FSYS) {
    EXPRESSION(FSYS + SETOFSYS{COMMA, COLON, OFSY});
    LOADGEN();
    int32_t LCIX = code_address();
    GENUJPENT(sc::UJP, 0);  // to the table
    GENUJPENT(sc::UJP, 0);  // the common exit
    STRUCTPTR LSP = GATTR.TYPTR;
    if (LSP != nullptr && !is_ordinal(LSP)) {
        ERROR(144);
        LSP = nullptr;
    }
    INTEST(OFSY, 8);
    CASEINFO* FSTPTR = nullptr;
    case_arms(FSYS, LSP, FSTPTR, LCIX + 3);
    PLANTADDRESS(LCIX + 1, code_address());
    int32_t elseword = case_table(FSTPTR);
    if (SY == ELSESY) {
        INSYMBOL();
        if (elseword >= 0) PLANTADDRESS(elseword, code_address());
        do STATEMENT(FSYS + SETOFSYS{SEMICOLON});
        while (STATBEGSYS.contains(SY));
        GENUJPENT(sc::UJP, LCIX + 3);
    }
    PLANTADDRESS(LCIX + 4, code_address());
    INTEST(ENDSY, 13);
}

// ------------------------------------------------------------------ statement

void structured_statement(SYMBOL keyword, SETOFSYS FSYS) {
    switch (keyword) {
        case BEGINSY: COMPOUNDSTATEMENT(FSYS); break;
        case IFSY: IFSTATEMENT(FSYS); break;
        case CASESY: CASESTATEMENT(FSYS); break;
        case REPEATSY: REPEATSTATEMENT(FSYS); break;
        case WHILESY: WHILESTATEMENT(FSYS); break;
        case FORSY: FORSTATEMENT(FSYS); break;
        default: break;
    }
}

// statement = [ assignment | procedure-call | compound-statement | if-statement
//             | case-statement | repeat-statement | while-statement | for-statement ]
void STATEMENT(SETOFSYS FSYS) {
    if (!FSYS.contains(SY) && SY != IDENT) {
        ERROR(6);
        SKIP(FSYS);
    }
    if (SY == IDENT) {
        PFCTTEST = false;
        IDENTPTR LCP = nullptr;
        SEARCHID(SETOFIDS{VARS, PROC, FUNC}, LCP);
        INSYMBOL();
        if (LCP != nullptr && LCP->KLASS == PROC)
            CALL(FSYS, LCP);
        else if (LCP != nullptr)
            ASSIGNMENT(FSYS, LCP);
    } else if (STATBEGSYS.contains(SY)) {
        depth_guard depth;
        if (depth.too_deep()) {
            ERROR(NESTINGERROR);  // refused and skipped, long before the stack runs out
            SKIP(FSYS - STATBEGSYS);
        } else {
            PFCTTEST = false;
            SYMBOL keyword = SY;
            INSYMBOL();
            structured_statement(keyword, FSYS);
        }
    }
    statement_end(FSYS);
}

}  // namespace

// body = statement-sequence "end", framed by ENT and RETP
void BODY(SETOFSYS FSYS, IDENTPTR FPROCP) {
    write_procedure_record(FPROCP->PFNAME, FPROCP->NAME);
    int32_t SEGSIZE = code_address();
    GENUJPENT(sc::ENT, 0);
    copy_value_parameters(FPROCP);
    LCMAX = LC;
    statement_sequence(FSYS, SETOFSYS{SEMICOLON, ENDSY});
    INTEST(ENDSY, 13);
    BYTEGEN(sc::RETP);
    PLANTADDRESS(SEGSIZE + 1, LCMAX - LCAFTERMARKSTACK);
}

}  // namespace quorix::compiler
