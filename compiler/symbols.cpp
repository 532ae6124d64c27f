// The symbol table: one unbalanced binary tree of IDENTIFIER records a
// scope, the scope roots in DISPLAY, the standard names of scope 0 and the
// placeholders that stand in for undeclared names.
#include "compiler/symbols.h"

#include "compiler/listing.h"

namespace quorix::compiler {

namespace {

// A new record of the given class, named and otherwise empty.
IDENTPTR new_entry(const ALPHA& name, IDCLASS klass, STRUCTPTR type) {
    IDENTPTR lcp = NEWIDENT();
    lcp->NAME = name;
    lcp->KLASS = klass;
    lcp->IDTYPE = type;
    return lcp;
}

// The record's address is the type's identity: GETBOUNDS and other code compare against CHARPTR or
// INTPTR by pointer, so each standard type is made once and then shared.
STRUCTPTR new_standard_type(ADDRRANGE size, STRUCTFORM form) {
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->SIZE = size;
    lsp->FORM = form;
    return lsp;
}

// KEY numbers start at 1 separately for procedures and functions: read and ord both get 1, so KEY
// identifies a routine only together with KLASS.
void enter_standard_routine(const ALPHA& name, IDCLASS klass, uint8_t key) {
    IDENTPTR lcp = new_entry(name, klass, nullptr);
    lcp->PFDECKIND = STANDARD;
    lcp->KEY = key;
    ENTERID(lcp);
}

void enter_standard_file(const char* name, ADDRRANGE filenumber) {
    IDENTPTR lcp = new_entry(make_alpha(name), VARS, FILEPTR);
    lcp->VKIND = ACTUAL;
    lcp->VLEV = 0;
    // For a standard file VADDR holds the file number, not a storage offset.
    lcp->VADDR = filenumber;
    ENTERID(lcp);
}

// The record never goes through ENTERID, so no lookup by name can reach it; only placeholder_for
// hands it out.
IDENTPTR new_placeholder_routine(IDCLASS klass) {
    IDENTPTR lcp = new_entry(make_alpha(""), klass, nullptr);
    lcp->PFDECKIND = DECLARED;
    lcp->PFLEV = 0;
    lcp->PFNAME = 0;
    lcp->FORWDECL = false;
    lcp->EXTERNL = false;
    return lcp;
}

// The placeholder SEARCHID answers with when a name is missing: the first
// acceptable class in this order decides.
IDENTPTR placeholder_for(SETOFIDS FIDCLS) {
    // SIMPLETYPE accepts TYPES and KONST, so an undeclared name gives it UTYPPTR with a null type
    // and it does not go on to parse a subrange.
    if (FIDCLS.contains(TYPES)) return UTYPPTR;
    if (FIDCLS.contains(VARS)) return UVARPTR;
    if (FIDCLS.contains(FIELD)) return UFLDPTR;
    if (FIDCLS.contains(KONST)) return UCSPTR;
    if (FIDCLS.contains(PROC)) return UPRCPTR;
    return UFCTPTR;
}

}  // namespace

// Adds FCP as a leaf of the tree at DISPLAY[TOP], so the caller picks the scope by setting TOP. A
// duplicate is reported but still linked in.
void ENTERID(IDENTPTR FCP) {
    FCP->LLINK = nullptr;
    FCP->RLINK = nullptr;
    IDENTPTR node = DISPLAY[TOP];
    if (node == nullptr) {
        DISPLAY[TOP] = FCP;
        return;
    }
    for (;;) {
        // An equal name goes right, so every search meets the older entry first.
        if (node->NAME == FCP->NAME) ERROR(101);
        // The reference names the parent's own link field, so assigning to it below attaches the
        // new leaf.
        IDENTPTR& link = node->NAME > FCP->NAME ? node->LLINK : node->RLINK;
        if (link == nullptr) {
            link = FCP;
            return;
        }
        node = link;
    }
}

// Searches the single tree rooted at FCP for the current ID and gives null when it is absent. It
// reports no error and leaves DISX alone.
void SEARCHSECTION(IDENTPTR FCP, IDENTPTR& FCP1) {
    while (FCP != nullptr && FCP->NAME != ID) FCP = FCP->NAME > ID ? FCP->LLINK : FCP->RLINK;
    FCP1 = FCP;
}

// Looks for ID from the innermost scope outward and leaves DISX at the scope where the match was
// found. With PRTERR set, a miss yields a placeholder, so callers such as SIMPLETYPE use the
// result without a null test; with PRTERR clear, a miss yields null and no message.
void SEARCHID(SETOFIDS FIDCLS, IDENTPTR& FCP) {
    for (int disx = TOP; disx >= 0; --disx) {
        DISX = static_cast<DISPRANGE>(disx);
        IDENTPTR lcp = DISPLAY[disx];
        while (lcp != nullptr) {
            if (lcp->NAME == ID) {
                if (FIDCLS.contains(lcp->KLASS)) {
                    FCP = lcp;
                    return;
                }
                if (PRTERR) ERROR(103);
                // An entry of the same name but an acceptable class can only lie to the right,
                // because ENTERID sends equal names that way.
                lcp = lcp->RLINK;
            } else {
                lcp = lcp->NAME > ID ? lcp->LLINK : lcp->RLINK;
            }
        }
    }
    if (!PRTERR) {
        FCP = nullptr;
        return;
    }
    ERROR(104);
    FCP = placeholder_for(FIDCLS);
}

// Null and types without bounds give 0..0. For the enumeration (a, b, c) the constants are
// numbered 0, 1, 2 and FSTFLD points to c, so the result is 0..2.
void GETBOUNDS(STRUCTPTR FSP, int32_t& FMIN, int32_t& FMAX) {
    FMIN = 0;
    FMAX = 0;
    if (FSP == nullptr) return;
    if (FSP->FORM == SUBRANGE) {
        FMIN = FSP->MIN.IVAL;
        FMAX = FSP->MAX.IVAL;
    } else if (FSP == CHARPTR) {
        FMAX = 127;
    } else if (FSP == BOOLPTR) {
        FMAX = 1;
    } else if (FSP == INTPTR) {
        FMIN = -32768;
        FMAX = MAXINT;
    } else if (FSP->FORM == SCALAR && FSP->FSTFLD != nullptr) {
        // A declared enumeration keeps its last constant, the highest value.
        FMAX = FSP->FSTFLD->VALUES.IVAL;
    }
}

// The order is fixed by ENTERSTNAMES, which finds names by index, so this must run first.
void STDNAMES() {
    static const char* const names[23] = {
        "false", "true",  "read",     "write", "new",  "release", "readln", "writeln",
        "reset", "rewrite", "exit",   "halt",  "close", "writemem", "ord",  "chr",
        "odd",   "succ",  "pred",     "eoln",  "eof",  "status",  "readmem"};
    for (int i = 0; i < 23; ++i) NA[i] = make_alpha(names[i]);
}

void ENTERSTDTYPES() {
    INTPTR = new_standard_type(INTSIZE, SCALAR);
    CHARPTR = new_standard_type(CHARSIZE, SCALAR);
    BOOLPTR = new_standard_type(BOOLSIZE, SCALAR);
    NILPTR = new_standard_type(PTRSIZE, POINTER);
    FILEPTR = new_standard_type(0, FILES);
}

// Needs NA from STDNAMES and the type pointers from ENTERSTDTYPES, which are copied into the
// entries here.
void ENTERSTNAMES() {
    ENTERID(new_entry(make_alpha("integer"), TYPES, INTPTR));
    ENTERID(new_entry(make_alpha("char"), TYPES, CHARPTR));
    ENTERID(new_entry(make_alpha("boolean"), TYPES, BOOLPTR));
    ENTERID(new_entry(make_alpha("text"), TYPES, FILEPTR));

    IDENTPTR lfalse = new_entry(NA[0], KONST, BOOLPTR);
    lfalse->VALUES.IVAL = 0;
    ENTERID(lfalse);
    IDENTPTR ltrue = new_entry(NA[1], KONST, BOOLPTR);
    ltrue->VALUES.IVAL = 1;
    // Constants are chained from last to first, as enumeration does for declared ones.
    ltrue->NEXT = lfalse;
    ENTERID(ltrue);
    ENTERID(new_entry(make_alpha("nil"), KONST, NILPTR));

    for (int key = 1; key <= MAXSTANDRD; ++key)  // read ... writemem
        enter_standard_routine(NA[key + 1], PROC, static_cast<uint8_t>(key));
    for (int key = 1; key <= 9; ++key)  // ord ... readmem
        enter_standard_routine(NA[key + 13], FUNC, static_cast<uint8_t>(key));

    enter_standard_file("input", 1);
    enter_standard_file("output", 2);
    enter_standard_file("keyboard", 3);
}

// Must run before any lookup that can fail with PRTERR set. The null IDTYPE lets callers skip type
// checks on a name already reported as missing.
void ENTERUNDECL() {
    UTYPPTR = new_entry(make_alpha(""), TYPES, nullptr);
    UCSPTR = new_entry(make_alpha(""), KONST, nullptr);
    UCSPTR->VALUES.IVAL = 0;
    UVARPTR = new_entry(make_alpha(""), VARS, nullptr);
    UVARPTR->VKIND = ACTUAL;
    UVARPTR->VLEV = 0;
    UVARPTR->VADDR = 0;
    UFLDPTR = new_entry(make_alpha(""), FIELD, nullptr);
    UFLDPTR->VADDR = 0;
    UPRCPTR = new_placeholder_routine(PROC);
    UFCTPTR = new_placeholder_routine(FUNC);
}

}  // namespace quorix::compiler
