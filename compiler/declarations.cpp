// The declaration half of a block: its const, type and var parts, the frame
// places of its variables, the file numbers, pending pointer types, and the
// two type relations every checking routine relies on.
#include "compiler/declarations.h"

#include <set>
#include <string>
#include <utility>

#include "compiler/listing.h"
#include "compiler/routines.h"
#include "compiler/scanner.h"
#include "compiler/statements.h"
#include "compiler/symbols.h"
#include "compiler/types.h"
#include "context/toolcontext.h"

namespace quorix::compiler {

namespace {

// Negation on 32 bits without signed overflow ($80000000 stays itself).
int32_t negated(int32_t value) { return static_cast<int32_t>(0u - static_cast<uint32_t>(value)); }

std::string alpha_text(const ALPHA& name) { return std::string(name.begin(), name.end()); }

// The names of the pointer types still waiting for their base type, one
// line each, most recent first; the list is empty afterwards.
void report_forward_types(int32_t errornr, const char* prefix) {
    ERROR(errornr);
    auto& ctx = context::TOOLCONTEXT();
    ctx.ERRORFILE.writeln();
    ctx.LISTFILE.writeln();  // the one listing line that is not counted
    for (IDENTPTR lcp = FWPTR; lcp != nullptr; lcp = lcp->NEXT) {
        std::string line = prefix + alpha_text(lcp->NAME);
        ctx.ERRORFILE.writeln(line);
        ENDLINELIST();
        ctx.LISTFILE.writeln(line);
    }
    FWPTR = nullptr;
}

// Every pending pointer type to NAME now points to TYPE.
void resolve_forward_types(const ALPHA& name, STRUCTPTR type) {
    IDENTPTR* link = &FWPTR;
    while (*link != nullptr) {
        if ((*link)->NAME == name) {
            (*link)->IDTYPE->STYPE = type;
            *link = (*link)->NEXT;
        } else {
            link = &(*link)->NEXT;
        }
    }
}

// "=" in a const or type declaration.
void equals_sign() {
    if (SY == RELOP && OP == EQOP)
        INSYMBOL();
    else
        ERROR(16);
}

// ";" after a declaration, and a symbol that may follow it.
void declaration_end(SETOFSYS FSYS) {
    if (SY == SEMICOLON) {
        INSYMBOL();
        TEST1(FSYS + SETOFSYS{IDENT}, 6);
    } else {
        ERROR(14);
    }
}

// *a, b, c* of a var declaration: entered at once, linked last to first.
IDENTPTR variable_names(SETOFSYS FSYS) {
    IDENTPTR nxt = nullptr;
    for (;;) {
        if (SY == IDENT) {
            IDENTPTR lcp = NEWIDENT();
            lcp->NAME = ID;
            lcp->NEXT = nxt;
            lcp->KLASS = VARS;
            lcp->IDTYPE = nullptr;
            lcp->VKIND = ACTUAL;
            lcp->VLEV = LEVEL;
            ENTERID(lcp);
            nxt = lcp;
            INSYMBOL();
        } else {
            ERROR(2);
        }
        TEST2(FSYS + TYPEDELS + SETOFSYS{COMMA, COLON}, 6, SETOFSYS{SEMICOLON});
        if (SY != COMMA) return nxt;
        INSYMBOL();
    }
}

// A file variable takes the next file number and no storage.
void give_file_number(IDENTPTR lcp) {
    if (FILENUMBER > MAXFILES) ERROR(180);
    lcp->VADDR = static_cast<ADDRRANGE>(FILENUMBER);
    ++FILENUMBER;
}

// Any other variable takes the next SIZE bytes of the frame; one that does
// not fit below MAXADDR takes none.
void give_frame_place(IDENTPTR lcp, ADDRRANGE size) {
    advance_frame(size);
    lcp->VADDR = LC;
}

// One step of COMPTYPES: either the answer, or the pair to compare next.
// Every rule ends in at most one further comparison, so the relation is a
// walk along a chain of pairs.
enum class step { compatible, incompatible, next };

step compare_step(STRUCTPTR& a, STRUCTPTR& b) {
    if (a == b || a == nullptr || b == nullptr) return step::compatible;
    if (a->FORM == b->FORM) {
        switch (a->FORM) {
        case SUBRANGE:
        case POINTER:
        case POWER:
            break;
        case ARRAYS:
            if (a->SIZE != b->SIZE) return step::incompatible;
            break;
        default:  // two different scalars, records or files
            return step::incompatible;
        }
        a = a->STYPE;
        b = b->STYPE;
        return step::next;
    }
    if (a->FORM == SUBRANGE) {
        a = a->STYPE;
        return step::next;
    }
    if (b->FORM == SUBRANGE) {
        b = b->STYPE;
        return step::next;
    }
    return step::incompatible;
}

}  // namespace

bool is_ordinal(STRUCTPTR FSP) { return FSP->FORM == SCALAR || FSP->FORM == SUBRANGE; }

void advance_frame(int64_t size) {
    int64_t end = int64_t(LC) + size;
    if (end > MAXADDR)
        ERROR(179);
    else
        LC = static_cast<ADDRRANGE>(end);
}

// block = { const-part | type-part | var-part | routine-declaration }
//         "begin" statement-sequence "end"
void BLOCK(SETOFSYS FSYS, SYMBOL FSY, IDENTPTR FPROCP) {
    depth_guard depth;
    if (depth.too_deep()) {
        ERROR(173);
        SKIP(SETOFSYS{FUNCSY, PROCSY, BEGINSY});
        return;
    }
    if (LEVEL <= MAXLEVEL) BLOCKOWNER[LEVEL] = FPROCP;
    do {
        if (SY == CONSTSY) {
            INSYMBOL();
            CONSTDECLARATION(FSYS);
        }
        if (SY == TYPESY) {
            INSYMBOL();
            TYPEDECLARATION(FSYS);
        }
        if (SY == VARSY) {
            INSYMBOL();
            VARDECLARATION(FSYS);
        }
        while (SY == FUNCSY || SY == PROCSY) {
            SYMBOL lsy = SY;
            INSYMBOL();
            PROCDECLARATION(lsy, FSYS);
        }
        if (SY != BEGINSY) {
            ERROR(18);
            SKIP(FSYS);
        }
    } while (!STATBEGSYS.contains(SY));
    INTEST(BEGINSY, 17);
    do {
        BODY(FSYS, FPROCP);
        TEST2(SETOFSYS{FSY}, 6, FSYS);
    } while (SY != FSY && !BLOCKBEGSYS.contains(SY));
}

// const-part = "const" identifier "=" constant ";" { identifier "=" constant ";" }
void CONSTDECLARATION(SETOFSYS FSYS) {
    TEST2(SETOFSYS{IDENT}, 2, FSYS);
    while (SY == IDENT) {
        IDENTPTR lcp = NEWIDENT();
        lcp->NAME = ID;
        lcp->IDTYPE = nullptr;
        lcp->NEXT = nullptr;
        lcp->KLASS = KONST;
        INSYMBOL();
        equals_sign();
        STRUCTPTR lsp;
        VALU lvalu;
        CONSTANTVALUE(FSYS + SETOFSYS{SEMICOLON}, lsp, lvalu);
        // Entered only now, so "c = c" takes an outer c.
        ENTERID(lcp);
        lcp->IDTYPE = lsp;
        lcp->VALUES = lvalu;
        declaration_end(FSYS);
    }
}

// type-part = "type" identifier "=" type ";" { identifier "=" type ";" }
void TYPEDECLARATION(SETOFSYS FSYS) {
    TEST2(SETOFSYS{IDENT}, 2, FSYS);
    while (SY == IDENT) {
        IDENTPTR lcp = NEWIDENT();
        lcp->NAME = ID;
        lcp->IDTYPE = nullptr;
        lcp->KLASS = TYPES;
        INSYMBOL();
        equals_sign();
        STRUCTPTR lsp;
        ADDRRANGE lsize;
        TYP(FSYS + SETOFSYS{SEMICOLON}, lsp, lsize);
        ENTERID(lcp);
        lcp->IDTYPE = lsp;
        resolve_forward_types(lcp->NAME, lsp);
        declaration_end(FSYS);
    }
    if (FWPTR != nullptr) report_forward_types(117, " type-id ");
}

// var-part = "var" identifier-list ":" type ";" { identifier-list ":" type ";" }
void VARDECLARATION(SETOFSYS FSYS) {
    do {
        IDENTPTR nxt = variable_names(FSYS);
        INTEST(COLON, 5);
        STRUCTPTR lsp;
        ADDRRANGE lsize;
        TYP(FSYS + SETOFSYS{SEMICOLON} + TYPEDELS, lsp, lsize);
        for (; nxt != nullptr; nxt = nxt->NEXT) {
            nxt->IDTYPE = lsp;
            if (lsp != nullptr && lsp->FORM == FILES)
                give_file_number(nxt);
            else
                give_frame_place(nxt, lsize);
        }
        declaration_end(FSYS);
    } while (SY == IDENT || TYPEDELS.contains(SY));
    if (FWPTR != nullptr) report_forward_types(118, "type-id ");
}

// constant = [ "+" | "-" ] ( constant-identifier | integer ) | string
void CONSTANTVALUE(SETOFSYS FSYS, STRUCTPTR& FSP, VALU& FVALU) {
    FSP = nullptr;
    FVALU = VALU{};
    TEST2(CONSTBEGSYS, 50, FSYS);
    if (!CONSTBEGSYS.contains(SY)) return;
    if (SY == STRINGCONST) {
        if (LGTH == 1) {
            FSP = CHARPTR;
            FVALU.IVAL = VAL.IVAL;
        } else {
            // '' has no chunks: its value stays nil, its type 0 bytes.
            STRUCTPTR lsp = NEWSTRUCT();
            lsp->FORM = ARRAYS;
            lsp->STYPE = CHARPTR;
            lsp->INDEXTYPE = nullptr;
            if (LGTH > MAXADDR) ERROR(179);
            lsp->SIZE = LGTH > MAXADDR ? 0 : static_cast<ADDRRANGE>(LGTH);
            FSP = lsp;
            FVALU.VALP = VAL.VALP;
        }
        INSYMBOL();
    } else {
        OPERATOR sign = NOOP;
        if (SY == ADDOP && (OP == PLUS || OP == MINUS)) {
            sign = OP;
            INSYMBOL();
        }
        if (SY == IDENT) {
            IDENTPTR lcp;
            SEARCHID(SETOFIDS{KONST}, lcp);
            FSP = lcp->IDTYPE;
            FVALU = lcp->VALUES;
            if (sign != NOOP) {
                if (FSP != INTPTR)
                    ERROR(105);
                else if (sign == MINUS)
                    FVALU.IVAL = negated(FVALU.IVAL);
            }
            INSYMBOL();
        } else if (SY == INTCONST) {
            FSP = INTPTR;
            FVALU.IVAL = sign == MINUS ? negated(VAL.IVAL) : VAL.IVAL;
            INSYMBOL();
        } else {
            ERROR(106);
            SKIP(FSYS);
        }
    }
    TEST1(FSYS, 6);
}

// Pointer types whose chains loop back through pointers only (p = ^p) would
// compare without end; a pair met again on the walk counts as compatible.
// Real chains end within a few steps, so pairs are only recorded past those:
// a walk that ends never meets a pair twice, so its answer is the same.
bool COMPTYPES(STRUCTPTR FSP1, STRUCTPTR FSP2) {
    constexpr int UNRECORDED_STEPS = 16;
    std::set<std::pair<STRUCTPTR, STRUCTPTR>> seen;
    for (int steps = 0;; ++steps) {
        if (steps >= UNRECORDED_STEPS && !seen.insert({FSP1, FSP2}).second) return true;
        switch (compare_step(FSP1, FSP2)) {
        case step::compatible:
            return true;
        case step::incompatible:
            return false;
        case step::next:
            break;
        }
    }
}

bool ISSTRING(STRUCTPTR FSP) {
    return FSP != nullptr && FSP->FORM == ARRAYS && COMPTYPES(FSP->STYPE, CHARPTR);
}

}  // namespace quorix::compiler
