// Calls: declared and extern routines with their arguments, and the
// standard procedures and functions, compiled inline.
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

namespace sc = stackcode;

namespace {

// Keys of the standard procedures and functions (see ENTERSTNAMES).
enum ProcKey : uint8_t {
    KREAD = 1, KWRITE, KNEW, KRELEASE, KREADLN, KWRITELN, KRESET, KREWRITE, KEXIT, KHALT, KCLOSE, KWRITEMEM
};
enum FuncKey : uint8_t { KORD = 1, KCHR, KODD, KSUCC, KPRED, KEOLN, KEOF, KSTATUS, KREADMEM };

const SETOFIDS ALLCLASSES{TYPES, KONST, VARS, FIELD, PROC, FUNC};

bool is_ordinal_or_pointer(STRUCTPTR lsp) { return lsp->FORM <= POINTER; }

void select_file(int32_t FILEADDR) {
    LDCIGEN(FILEADDR);
    BYTEGEN(sc::SFA);
}

// ---------------------------------------------------------------- output

// The default width follows the value unless a width was given.
void write_item_call(STRUCTPTR lsp, bool width_given) {
    if (COMPTYPES(lsp, INTPTR)) {
        if (!width_given) LDCIGEN(6);
        CSPGEN(sc::SP_WRI);
    } else if (COMPTYPES(lsp, CHARPTR)) {
        if (!width_given) LDCIGEN(1);
        CSPGEN(sc::SP_WRC);
    } else if (lsp->FORM == SCALAR) {
        ERROR(177);
    } else if (ISSTRING(lsp)) {
        if (!width_given) LDCIGEN(lsp->SIZE);
        LDCIGEN(lsp->SIZE);
        CSPGEN(sc::SP_WRS);
    } else {
        ERROR(116);
    }
}

// write-item = expression [ ":" expression ]
void write_item(SETOFSYS FSYS) {
    EXPRESSION(FSYS + SETOFSYS{COMMA, COLON, RPARENT});
    STRUCTPTR lsp = GATTR.TYPTR;
    if (lsp != nullptr) {
        if (is_ordinal(lsp))
            LOADGEN();
        else
            LOADADDRESSGEN();
    }
    bool width_given = false;
    if (SY == COLON) {
        INSYMBOL();
        EXPRESSION(FSYS + SETOFSYS{COMMA, RPARENT});
        if (GATTR.TYPTR == nullptr || !COMPTYPES(GATTR.TYPTR, INTPTR)) ERROR(116);
        LOADGEN();
        width_given = true;
    }
    write_item_call(lsp, width_given);
}

// write-call = ( "write" | "writeln" ) [ "(" [ file-variable [ "," ] ] { write-item "," } ")" ]
void WRITEPROC(SETOFSYS FSYS, uint8_t key) {
    int32_t FILEADDR = 0;
    if (SY == LPARENT) {
        INSYMBOL();
        CHECKFILEADDRESS(FILEADDR);
        select_file(FILEADDR == 0 ? sc::OUTPUTFILE : FILEADDR);
        if (FACBEGSYS.contains(SY)) {
            for (;;) {
                write_item(FSYS);
                if (SY != COMMA) break;
                INSYMBOL();
            }
        }
        INTEST(RPARENT, 4);
    } else {
        select_file(sc::OUTPUTFILE);
    }
    if (key == KWRITELN) CSPGEN(sc::SP_WLN);
}

// ---------------------------------------------------------------- input

void read_item(SETOFSYS FSYS) {
    VARIABLE(FSYS + SETOFSYS{COMMA, RPARENT});
    LOADADDRESSGEN();
    STRUCTPTR lsp = GATTR.TYPTR;
    if (lsp == nullptr || !is_ordinal(lsp)) {
        ERROR(116);
    } else if (COMPTYPES(INTPTR, lsp)) {
        CSPGEN(sc::SP_RDI);
    } else if (COMPTYPES(CHARPTR, lsp)) {
        CSPGEN(sc::SP_RDC);
    } else {
        ERROR(177);
    }
}

// read-call = ( "read" | "readln" ) [ "(" [ file-variable [ "," ] ] { variable "," } ")" ]
void READPROC(SETOFSYS FSYS, uint8_t key) {
    int32_t FILEADDR = 0;
    if (SY == LPARENT) {
        INSYMBOL();
        CHECKFILEADDRESS(FILEADDR);
        select_file(FILEADDR == 0 ? sc::INPUTFILE : FILEADDR);
        if (SY == IDENT) {
            for (;;) {
                read_item(FSYS);
                if (SY != COMMA) break;
                INSYMBOL();
            }
        }
        INTEST(RPARENT, 4);
    } else {
        select_file(sc::INPUTFILE);
    }
    if (key == KREADLN) CSPGEN(sc::SP_RDL);
}

// ---------------------------------------------------------------- heap and files

// new-call = "new" "(" variable ")"
void NEWSTATEMENT(SETOFSYS FSYS) {
    VARIABLE(FSYS + SETOFSYS{RPARENT});
    LOADADDRESSGEN();
    int32_t size = 0;
    STRUCTPTR lsp = GATTR.TYPTR;
    if (lsp != nullptr) {
        if (lsp->FORM != POINTER)
            ERROR(116);
        else if (lsp->STYPE != nullptr)
            size = lsp->STYPE->SIZE;
    }
    LDCIGEN(size);
    CSPGEN(sc::SP_NEW);
}

// release-call = "release" "(" variable ")"
void RELEASESTATEMENT(SETOFSYS FSYS) {
    VARIABLE(FSYS + SETOFSYS{RPARENT});
    if (GATTR.TYPTR == nullptr) return;
    if (GATTR.TYPTR->FORM == POINTER) {
        LOADGEN();
        CSPGEN(sc::SP_RST);
    } else {
        ERROR(125);
    }
}

// reset-call = ( "reset" | "rewrite" ) "(" file-variable "," string ")"
void RESETREWRITEPROC(SETOFSYS FSYS, uint8_t key) {
    int32_t FILEADDR = 0;
    CHECKFILEADDRESS(FILEADDR);
    if (FILEADDR == 0)
        ERROR(22);
    else
        select_file(FILEADDR);
    if (!FACBEGSYS.contains(SY)) {
        ERROR(4);
        INSYMBOL();
    } else {
        EXPRESSION(FSYS + SETOFSYS{RPARENT});
        if (ISSTRING(GATTR.TYPTR)) {
            int32_t size = GATTR.TYPTR->SIZE;
            LOADADDRESSGEN();
            LDCIGEN(size);
        } else {
            ERROR(23);
        }
    }
    CSPGEN(key == KRESET ? sc::SP_RSET : sc::SP_REWR);
}

// close-call = "close" "(" file-variable ")"
void CLOSEPROC() {
    int32_t FILEADDR = 0;
    CHECKFILEADDRESS(FILEADDR);
    if (FILEADDR == 0) {
        ERROR(22);
        FILEADDR = sc::INPUTFILE;
    }
    select_file(FILEADDR);
    CSPGEN(sc::SP_CLOSE);
}

// file-function = ( "eof" | "eoln" | "status" ) [ "(" file-variable ")" ]
void EOFEOLNSTATUSFUNC(uint8_t key) {
    int32_t FILEADDR = sc::INPUTFILE;
    if (SY == LPARENT) {
        INSYMBOL();
        CHECKFILEADDRESS(FILEADDR);
        if (FILEADDR == 0) {
            ERROR(22);
            FILEADDR = sc::INPUTFILE;
        }
        INTEST(RPARENT, 4);
    }
    select_file(FILEADDR);
    if (key == KSTATUS) {
        GATTR.TYPTR = INTPTR;
        CSPGEN(sc::SP_STATE);
    } else if (key == KEOLN) {
        GATTR.TYPTR = BOOLPTR;
        CSPGEN(sc::SP_ELN);
    } else {
        GATTR.TYPTR = BOOLPTR;
        CSPGEN(sc::SP_EOFTEST);
    }
}

// ---------------------------------------------------------------- functions of one argument

void ORDFUNC() {
    if (GATTR.TYPTR != nullptr && !is_ordinal_or_pointer(GATTR.TYPTR)) ERROR(125);
    GATTR.TYPTR = INTPTR;
}

void CHRFUNC() {
    if (GATTR.TYPTR != nullptr && GATTR.TYPTR != INTPTR) ERROR(125);
    GATTR.TYPTR = CHARPTR;
}

void ODDFUNC() {
    if (GATTR.TYPTR != nullptr && GATTR.TYPTR != INTPTR) ERROR(125);
    CSPGEN(sc::SP_ODD);
    GATTR.TYPTR = BOOLPTR;
}

// succ and pred keep the argument's type.
void SUCCFUNC() {
    if (GATTR.TYPTR == nullptr) return;
    if (is_ordinal_or_pointer(GATTR.TYPTR))
        BYTEGEN(sc::INC1);
    else
        ERROR(125);
}

void PREDFUNC() {
    if (GATTR.TYPTR == nullptr) return;
    if (is_ordinal_or_pointer(GATTR.TYPTR))
        BYTEGEN(sc::DEC1);
    else
        ERROR(125);
}

// function-of-one = ( "ord" | "chr" | "odd" | "succ" | "pred" ) "(" expression ")"
void one_argument_function(SETOFSYS FSYS, uint8_t key) {
    INTEST(LPARENT, 9);
    EXPRESSION(FSYS + SETOFSYS{RPARENT});
    LOADGEN();
    switch (key) {
        case KORD: ORDFUNC(); break;
        case KCHR: CHRFUNC(); break;
        case KODD: ODDFUNC(); break;
        case KSUCC: SUCCFUNC(); break;
        default: PREDFUNC(); break;
    }
    INTEST(RPARENT, 4);
}

void standard_function(SETOFSYS FSYS, uint8_t key) {
    if (key <= KPRED) {
        one_argument_function(FSYS, key);
    } else if (key <= KSTATUS) {
        EOFEOLNSTATUSFUNC(key);
    } else {
        // readmem has no standard procedure and pushes nothing, so it must
        // not hand on the type of whatever was parsed before it.
        ERROR(178);
        GATTR.TYPTR = nullptr;
    }
}

// procedure-with-list = name "(" arguments ")"
void parenthesised_procedure(SETOFSYS FSYS, uint8_t key) {
    INTEST(LPARENT, 9);
    switch (key) {
        case KNEW: NEWSTATEMENT(FSYS); break;
        case KRELEASE: RELEASESTATEMENT(FSYS); break;
        case KRESET:
        case KREWRITE: RESETREWRITEPROC(FSYS, key); break;
        case KCLOSE: CLOSEPROC(); break;
        default: ERROR(178); break;  // writemem
    }
    INTEST(RPARENT, 4);
}

void standard_procedure(SETOFSYS FSYS, uint8_t key) {
    switch (key) {
        case KEXIT: BYTEGEN(sc::RETP); break;
        case KHALT: CSPGEN(sc::SP_STP); break;
        case KREAD:
        case KREADLN: READPROC(FSYS, key); break;
        case KWRITE:
        case KWRITELN: WRITEPROC(FSYS, key); break;
        default: parenthesised_procedure(FSYS, key); break;
    }
}

// ---------------------------------------------------------------- declared routines

int32_t level_difference(LEVRANGE pflev) { return LEVEL >= pflev ? LEVEL - pflev : 0; }

// A function's mark holds its result; a result type refused at the
// declaration leaves nothing to reserve.
void mark_stack(IDENTPTR FCP) {
    int32_t lev = level_difference(FCP->PFLEV);
    if (FCP->KLASS == PROC) {
        BYTEGEN(sc::MST0 + lev);
    } else {
        BYTEGEN(sc::MSTN + lev);
        BYTEGEN(FCP->IDTYPE != nullptr ? FCP->IDTYPE->SIZE : 0);
    }
}

// A structured value parameter gets the argument's address; the callee
// copies it.  Only a variable, or a string constant for an array, has one.
bool pass_structured_value(STRUCTPTR lsp, int32_t& LOCPAR) {
    LOCPAR += PTRSIZE;
    if (GATTR.KIND == VARBL || (GATTR.KIND == CST && lsp->FORM == ARRAYS)) {
        LOADADDRESSGEN();
        return true;
    }
    LC = static_cast<ADDRRANGE>(LC + GATTR.TYPTR->SIZE);
    if (LC > LCMAX) LCMAX = LC;
    return false;
}

// A var parameter is written through at its own size, so the variable must
// be exactly that size, not merely of a compatible type.
bool pass_variable(STRUCTPTR lsp, int32_t& LOCPAR) {
    if (GATTR.KIND != VARBL) {
        ERROR(154);
        return true;
    }
    bool same_size = GATTR.TYPTR->SIZE == lsp->SIZE;
    LOADADDRESSGEN();
    LOCPAR += PTRSIZE;
    return same_size;
}

// Loads or addresses the argument in GATTR for parameter NXT.
void pass_argument(IDENTPTR NXT, int32_t& LOCPAR) {
    STRUCTPTR lsp = NXT->IDTYPE;
    if (GATTR.TYPTR == nullptr || lsp == nullptr) return;
    bool fits = true;
    if (NXT->VKIND == FORMAL) {
        fits = pass_variable(lsp, LOCPAR);
    } else if (lsp->FORM <= POWER) {
        LOADGEN();
        LOCPAR += lsp->SIZE;
    } else {
        fits = pass_structured_value(lsp, LOCPAR);
    }
    if (!fits || !COMPTYPES(lsp, GATTR.TYPTR)) ERROR(142);
}

// argument-list = "(" expression { "," expression } ")"
// Returns whether an argument beyond the last parameter emitted code: its
// value then lies on the stack, counted by no one.
bool argument_list(SETOFSYS FSYS, IDENTPTR& NXT, int32_t& LOCPAR) {
    bool dropped_code = false;
    ADDRRANGE llc = LC;
    do {
        INSYMBOL();
        int32_t before = code_address();
        EXPRESSION(FSYS + SETOFSYS{COMMA, RPARENT});
        if (NXT == nullptr) {
            dropped_code = dropped_code || code_address() != before;
        } else {
            pass_argument(NXT, LOCPAR);
            NXT = NXT->NEXT;
        }
    } while (SY == COMMA);
    INTEST(RPARENT, 4);
    LC = llc;
    return dropped_code;
}

// call = name [ argument-list ]
void CALLNONSTANDARD(SETOFSYS FSYS, IDENTPTR FCP) {
    int32_t LOCPAR = 0;
    IDENTPTR NXT = FCP->NEXT;
    PFCTTEST = false;
    if (!FCP->EXTERNL) mark_stack(FCP);
    bool dropped_code = SY == LPARENT && argument_list(FSYS, NXT, LOCPAR);
    if (NXT != nullptr) ERROR(126);
    // CAP and CUP2 find the arguments by their count, which an uncounted
    // value left by an extra argument would put off.
    if (dropped_code && (FCP->EXTERNL || PFCTTEST)) ERROR(126);
    if (FCP->EXTERNL) {
        LDCIGEN(LOCPAR);
        BYTEGEN(sc::CAP);
        ADDRGEN(FCP->PFNAME);
    } else {
        CALLUSERPROCGEN(LOCPAR, FCP->PFNAME);
    }
    if (FCP->IDTYPE != nullptr && FCP->IDTYPE->SIZE == 1) BYTEGEN(sc::FIX21);
    PFCTTEST = true;
    GATTR.TYPTR = FCP->IDTYPE;
}

}  // namespace

// routine-call = standard-routine-call | call
void CALL(SETOFSYS FSYS, IDENTPTR FCP) {
    if (FCP->PFDECKIND != STANDARD)
        CALLNONSTANDARD(FSYS, FCP);
    else if (FCP->KLASS == PROC)
        standard_procedure(FSYS, FCP->KEY);
    else
        standard_function(FSYS, FCP->KEY);
}

// variable = identifier { selector }
void VARIABLE(SETOFSYS FSYS) {
    IDENTPTR lcp = UVARPTR;
    if (SY == IDENT) {
        SEARCHID(SETOFIDS{VARS}, lcp);
        INSYMBOL();
    } else {
        ERROR(2);
    }
    SELECTOR(FSYS, lcp);
}

// file-variable = identifier   (taken only when it names a file variable)
// The innermost declaration of the name decides: a local name of another
// kind hides an outer file of the same name.
void CHECKFILEADDRESS(int32_t& FILEADDR) {
    FILEADDR = 0;
    if (SY != IDENT) return;
    IDENTPTR lcp = nullptr;
    PRTERR = false;
    SEARCHID(ALLCLASSES, lcp);
    PRTERR = true;
    if (lcp == nullptr || lcp->KLASS != VARS || lcp->IDTYPE == nullptr || lcp->IDTYPE->FORM != FILES) return;
    FILEADDR = lcp->VADDR;
    INSYMBOL();
    if (SY == COMMA) INSYMBOL();
}

}  // namespace quorix::compiler
