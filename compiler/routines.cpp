// Procedure and function declarations: the heading and its parameters, the
// directives forward and extern, and the routine's own block in a level,
// scope and frame of its own.
#include "compiler/routines.h"

#include <vector>

#include "compiler/declarations.h"
#include "compiler/listing.h"
#include "compiler/scanner.h"
#include "compiler/symbols.h"

namespace quorix::compiler {

namespace {

const SETOFSYS ROUTINEFOLLOWSYS{BEGINSY, PROCSY, FUNCSY};

IDCLASS class_of(SYMBOL FSY) { return FSY == PROCSY ? PROC : FUNC; }

// Values of these forms travel in their slot; the others pass an address.
bool passed_by_value(STRUCTPTR lsp) { return lsp->FORM <= POWER; }

bool has_copy_area(IDENTPTR lcp) {
    return lcp->VKIND == ACTUAL && lcp->IDTYPE != nullptr && !passed_by_value(lcp->IDTYPE);
}

// A 1-byte value lies in a 2-byte slot, and every address takes 2 bytes.
ADDRRANGE slot_length(IDKIND kind, STRUCTPTR lsp) {
    if (lsp != nullptr && kind == ACTUAL && passed_by_value(lsp) && lsp->SIZE != 1) return lsp->SIZE;
    return PTRSIZE;
}

// The end of the parameter storage that a forward declaration laid out.
ADDRRANGE forward_frame_end(IDENTPTR lcp) {
    ADDRRANGE end = LCAFTERMARKSTACK;
    for (IDENTPTR par = lcp->NEXT; par != nullptr; par = par->NEXT)
        if (par->IDTYPE != nullptr && par->VADDR > end) end = par->VADDR;
    return end;
}

// The entry of the routine being declared: a new one, or the waiting entry
// of its forward declaration (FORW).  A missing name gets an entry that no
// scope holds, so the heading and block still have an owner.
IDENTPTR routine_entry(SYMBOL FSY, bool& FORW) {
    FORW = false;
    IDENTPTR lcp = nullptr;
    if (SY == IDENT) {
        SEARCHSECTION(DISPLAY[TOP], lcp);
        if (lcp != nullptr) {
            FORW = lcp->KLASS == class_of(FSY) && lcp->PFDECKIND == DECLARED && lcp->FORWDECL;
            if (!FORW) ERROR(160);
        }
    } else {
        ERROR(2);
    }
    if (!FORW) {
        lcp = NEWIDENT();
        lcp->NAME = SY == IDENT ? ID : make_alpha("");
        lcp->IDTYPE = nullptr;
        lcp->PFLEV = LEVEL;
        lcp->PFNAME = NPROC++;
        lcp->EXTERNL = false;
        lcp->FORWDECL = false;
        lcp->PFDECKIND = DECLARED;
        lcp->KLASS = class_of(FSY);
        if (SY == IDENT) ENTERID(lcp);
    } else {
        LC = forward_frame_end(lcp);
    }
    if (SY == IDENT) INSYMBOL();
    return lcp;
}

// The procedure table holds numbers 0 to MAXPROC only, and the number
// travels as one byte: a routine beyond it could never be called right.
void check_procedure_number(IDENTPTR lcp) {
    if (lcp->PFNAME > MAXPROC) ERROR(173);
}

// One section's names, last declared first through NEXT, get their type
// and the ends of their slots, the first declared the lowest displacement.
void lay_out_section(IDENTPTR section, int32_t count, IDKIND kind, STRUCTPTR lsp) {
    ADDRRANGE len = slot_length(kind, lsp);
    advance_frame(int64_t(len) * count);
    ADDRRANGE end = LC;
    for (IDENTPTR lcp = section; lcp != nullptr; lcp = lcp->NEXT) {
        lcp->IDTYPE = lsp;
        lcp->VADDR = end;
        end = static_cast<ADDRRANGE>(end - len);
    }
}

// The type after a section's colon.  A file would arrive as an address
// where the standard procedures expect its file number, so text is refused.
STRUCTPTR parameter_type() {
    IDENTPTR lcp = nullptr;
    SEARCHID(SETOFIDS{TYPES}, lcp);
    STRUCTPTR lsp = lcp->IDTYPE;
    if (lsp != nullptr && lsp->FORM == FILES) {
        ERROR(116);
        lsp = nullptr;
    }
    return lsp;
}

// The names of one section, entered into the routine's scope; returns them
// last declared first and counts them.
IDENTPTR section_names(SETOFSYS FSYS, IDKIND kind, int32_t& count) {
    IDENTPTR section = nullptr;
    count = 0;
    for (;;) {
        if (SY == IDENT) {
            IDENTPTR lcp = NEWIDENT();
            lcp->NAME = ID;
            lcp->IDTYPE = nullptr;
            lcp->KLASS = VARS;
            lcp->VKIND = kind;
            lcp->VLEV = LEVEL;
            lcp->NEXT = section;
            ENTERID(lcp);
            section = lcp;
            ++count;
            INSYMBOL();
        }
        if (!(FSYS + SETOFSYS{COMMA, COLON}).contains(SY)) {
            ERROR(7);
            SKIP(FSYS + SETOFSYS{COMMA, SEMICOLON, RPARENT});
        }
        if (SY != COMMA) return section;
        INSYMBOL();
    }
}

// parameter-section = [ "var" ] identifier { "," identifier } ":" type-identifier
// The section's names join COLLECTED (last declared first) once their type
// is given; without a colon they stay in the scope only.
void parameter_section(SETOFSYS FSYS, IDENTPTR& collected) {
    IDKIND kind = ACTUAL;
    if (SY == VARSY) {
        kind = FORMAL;
        INSYMBOL();
    }
    int32_t count = 0;
    IDENTPTR section = section_names(FSYS, kind, count);
    if (SY != COLON) {
        ERROR(5);
        return;
    }
    INSYMBOL();
    if (SY == IDENT) {
        lay_out_section(section, count, kind, parameter_type());
        INSYMBOL();
    } else {
        ERROR(2);
    }
    TEST1(FSYS + SETOFSYS{SEMICOLON, RPARENT}, 7);
    if (section == nullptr) return;
    IDENTPTR first = section;
    while (first->NEXT != nullptr) first = first->NEXT;
    first->NEXT = collected;
    collected = section;
}

// Relinks the collection into declaration order and gives each structured
// value parameter its copy area behind all slots, the last declared first.
IDENTPTR declaration_order(IDENTPTR collected) {
    IDENTPTR list = nullptr;
    while (collected != nullptr) {
        IDENTPTR lcp = collected;
        collected = collected->NEXT;
        if (has_copy_area(lcp)) {
            advance_frame(lcp->IDTYPE->SIZE);
            lcp->VADDR = LC;
        }
        lcp->NEXT = list;
        list = lcp;
    }
    return list;
}

// formal-parameter-list = "(" parameter-section { ";" parameter-section } ")"
void PARAMETERLIST(SETOFSYS FSY, IDENTPTR& FPAR, bool FORW, SETOFSYS FSYS) {
    FPAR = nullptr;
    TEST1(FSY + SETOFSYS{LPARENT}, 7);
    if (SY != LPARENT) return;
    if (FORW) ERROR(119);
    INSYMBOL();
    if (SY != IDENT && SY != VARSY) {
        ERROR(7);
        SKIP(FSYS + SETOFSYS{IDENT, RPARENT});
    }
    IDENTPTR collected = nullptr;
    while (SY == IDENT || SY == VARSY) {
        parameter_section(FSYS, collected);
        if (SY == SEMICOLON) {
            INSYMBOL();
            if (SY != IDENT && SY != VARSY) {
                ERROR(7);
                SKIP(FSYS + SETOFSYS{IDENT, RPARENT});
            }
        }
    }
    if (SY == RPARENT) {
        INSYMBOL();
        TEST1(FSY + FSYS, 6);
    } else {
        ERROR(4);
    }
    FPAR = declaration_order(collected);
}

// result-type = ":" type-identifier   (scalar, subrange or pointer only)
void result_type(IDENTPTR lcp, bool FORW, SETOFSYS FSYS) {
    if (SY != COLON) {
        if (!FORW) ERROR(123);
        return;
    }
    INSYMBOL();
    if (SY != IDENT) {
        ERROR(2);
        SKIP(FSYS + SETOFSYS{SEMICOLON});
        return;
    }
    if (FORW) ERROR(122);
    IDENTPTR ltype = nullptr;
    SEARCHID(SETOFIDS{TYPES}, ltype);
    lcp->IDTYPE = ltype->IDTYPE;
    if (lcp->IDTYPE != nullptr && lcp->IDTYPE->FORM >= POWER) {
        ERROR(120);
        lcp->IDTYPE = nullptr;
    }
    INSYMBOL();
}

// forward-directive = "forward" ";"
void forward_directive(IDENTPTR lcp, bool FORW, SETOFSYS FSYS) {
    if (FORW) {
        ERROR(161);
    } else {
        lcp->FORWDECL = true;
        check_procedure_number(lcp);
    }
    INSYMBOL();
    INTEST(SEMICOLON, 14);
    TEST1(FSYS, 6);
}

// extern-directive = "extern" "=" integer ";"
void extern_directive(IDENTPTR lcp, bool FORW, SETOFSYS FSYS) {
    if (FORW) ERROR(161);
    INSYMBOL();
    lcp->EXTERNL = true;
    if (SY == RELOP && OP == EQOP) {
        INSYMBOL();
        if (SY == INTCONST)
            lcp->PFNAME = VAL.IVAL;
        else
            ERROR(106);
    } else {
        ERROR(51);
    }
    do INSYMBOL();
    while (SY != SEMICOLON);
    INSYMBOL();
    TEST1(FSYS, 6);
}

// A routine still waiting for its body when the scope that declared it
// ends: its calls would go through a procedure table entry never filled.
void report_pending_in(IDENTPTR root) {
    std::vector<IDENTPTR> pending{root};
    while (!pending.empty()) {
        IDENTPTR lcp = pending.back();
        pending.pop_back();
        if (lcp == nullptr) continue;
        if ((lcp->KLASS == PROC || lcp->KLASS == FUNC) && lcp->PFDECKIND == DECLARED && lcp->FORWDECL) {
            ERROR(117);
            lcp->FORWDECL = false;
        }
        pending.push_back(lcp->LLINK);
        pending.push_back(lcp->RLINK);
    }
}

// routine-block = block ";"
void routine_body(IDENTPTR lcp, bool FORW, bool own_scope, SETOFSYS FSYS) {
    lcp->FORWDECL = false;
    if (!FORW) check_procedure_number(lcp);
    do {
        BLOCK(FSYS, SEMICOLON, lcp);
        if (own_scope) report_pending_in(DISPLAY[TOP]);
        if (SY == SEMICOLON) {
            INSYMBOL();
            if (!ROUTINEFOLLOWSYS.contains(SY)) {
                ERROR(6);
                SKIP(FSYS);
            }
        } else {
            ERROR(14);
        }
    } while (!ROUTINEFOLLOWSYS.contains(SY));
}

}  // namespace

// routine-declaration = ( "procedure" | "function" ) identifier [ formal-parameter-list ]
//                       [ ":" result-type ] ";" ( "forward" ";" | "extern" "=" integer ";" | block ";" )
void PROCDECLARATION(SYMBOL FSY, SETOFSYS FSYS) {
    ADDRRANGE oldlc = LC;
    LEVRANGE oldlevel = LEVEL;
    DISPRANGE oldtop = TOP, oldsavetop = SAVETOP;
    LC = LCAFTERMARKSTACK;
    bool forw = false;
    IDENTPTR lcp = routine_entry(FSY, forw);
    if (LEVEL < MAXLEVEL)
        ++LEVEL;
    else
        ERROR(173);
    bool own_scope = TOP < DISPLIMIT;
    if (own_scope) {
        ++TOP;
        SAVETOP = TOP;
        // The forward entry's first parameter was the first name of its
        // scope, so it is that scope's root.
        DISPLAY[TOP] = forw ? lcp->NEXT : nullptr;
    } else {
        ERROR(172);
    }
    IDENTPTR lpar = nullptr;
    SETOFSYS follow = FSY == PROCSY ? SETOFSYS{SEMICOLON} : SETOFSYS{SEMICOLON, COLON};
    PARAMETERLIST(follow, lpar, forw, FSYS);
    if (!forw) lcp->NEXT = lpar;
    if (FSY == FUNCSY) result_type(lcp, forw, FSYS);
    INTEST(SEMICOLON, 14);
    if (SY == FORWARDSY)
        forward_directive(lcp, forw, FSYS);
    else if (SY == EXTERNSY)
        extern_directive(lcp, forw, FSYS);
    else
        routine_body(lcp, forw, own_scope, FSYS);
    LEVEL = oldlevel;
    TOP = oldtop;
    SAVETOP = oldsavetop;
    LC = oldlc;
}

void report_unresolved_forwards() { report_pending_in(DISPLAY[TOP]); }

}  // namespace quorix::compiler
