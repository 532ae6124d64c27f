// Type denoters: enumerations, subranges and type names (SIMPLETYPE),
// pointers, sets, arrays and records (TYP) and the fields of a record with
// its variant parts (FIELDLIST).  Sizes and offsets are bytes, unaligned.
#include "compiler/types.h"

#include <cstdint>
#include <vector>

#include "compiler/declarations.h"
#include "compiler/listing.h"
#include "compiler/scanner.h"
#include "compiler/symbols.h"

namespace quorix::compiler {

namespace {

// Sizes must stay within ADDRRANGE: a larger total is an error and counts
// as nothing, so that it cannot wrap to a small size unnoticed.
ADDRRANGE checked_size(int64_t size) {
    if (size <= MAXADDR) return static_cast<ADDRRANGE>(size);
    ERROR(179);
    return 0;
}

// The running offset of a record grows by one field; a field that does not
// fit is an error and takes no room.
void grow_offset(ADDRRANGE& displ, ADDRRANGE size) {
    int32_t end = int32_t(displ) + size;
    if (end > MAXADDR) {
        ERROR(179);
        return;
    }
    displ = static_cast<ADDRRANGE>(end);
}

// *a, b, c*: entries linked from the last name back to the first.
IDENTPTR field_names(SETOFSYS FSYS) {
    IDENTPTR nxt = nullptr;
    for (;;) {
        if (SY == IDENT) {
            IDENTPTR lcp = NEWIDENT();
            lcp->NAME = ID;
            lcp->IDTYPE = nullptr;
            lcp->KLASS = FIELD;
            lcp->NEXT = nxt;
            ENTERID(lcp);
            nxt = lcp;
            INSYMBOL();
        } else {
            ERROR(2);
        }
        TEST2(SETOFSYS{COMMA, COLON}, 6, FSYS + SETOFSYS{SEMICOLON, CASESY});
        if (SY != COMMA) return nxt;
        INSYMBOL();
    }
}

void FIELDLIST(SETOFSYS FSYS, ADDRRANGE& displ);

// fixed-part = field-names ":" type { ";" field-names ":" type }
void fixed_part(SETOFSYS FSYS, ADDRRANGE& displ) {
    while (SY == IDENT) {
        IDENTPTR nxt = field_names(FSYS);
        INTEST(COLON, 5);
        STRUCTPTR lsp;
        ADDRRANGE lsize;
        TYP(FSYS + SETOFSYS{SEMICOLON, CASESY}, lsp, lsize);
        for (; nxt != nullptr; nxt = nxt->NEXT) {
            nxt->IDTYPE = lsp;
            nxt->VADDR = displ;
            grow_offset(displ, lsize);
        }
        if (SY == SEMICOLON) {
            INSYMBOL();
            TEST2(SETOFSYS{IDENT, SEMICOLON, CASESY}, 19, FSYS);
        }
    }
}

// The type named after "tag :", which also sizes and types the tag field.
STRUCTPTR tag_field_type(SETOFSYS FSYS, IDENTPTR tagfield, ADDRRANGE& displ) {
    INTEST(COLON, 5);
    if (SY != IDENT) {
        ERROR(2);
        SKIP(FSYS + SETOFSYS{LPARENT, OFSY});
        return nullptr;
    }
    IDENTPTR lcp;
    SEARCHID(SETOFIDS{TYPES}, lcp);
    STRUCTPTR lsp = lcp->IDTYPE;
    if (lsp != nullptr) {
        grow_offset(displ, lsp->SIZE);
        bool isstring = ISSTRING(lsp);
        if (is_ordinal(lsp) || isstring) {
            if (isstring) ERROR(177);
            tagfield->IDTYPE = lsp;
        } else {
            ERROR(110);
        }
    }
    INSYMBOL();
    return lsp;
}

// tag = type-identifier | identifier ":" type-identifier
STRUCTPTR variant_tag(SETOFSYS FSYS, ADDRRANGE& displ) {
    if (SY != IDENT) {
        ERROR(2);
        SKIP(FSYS + SETOFSYS{LPARENT, OFSY});
        return nullptr;
    }
    IDENTPTR lcp;
    PRTERR = false;
    SEARCHID(SETOFIDS{TYPES}, lcp);
    PRTERR = true;
    if (lcp != nullptr) {  // a type name alone: no tag field, no storage
        INSYMBOL();
        return lcp->IDTYPE;
    }
    IDENTPTR tagfield = NEWIDENT();
    tagfield->NAME = ID;
    tagfield->KLASS = FIELD;
    tagfield->IDTYPE = nullptr;
    tagfield->NEXT = nullptr;
    tagfield->VADDR = displ;
    ENTERID(tagfield);
    INSYMBOL();
    return tag_field_type(FSYS, tagfield, displ);
}

// case-labels = constant { "," constant }
void variant_labels(SETOFSYS FSYS, STRUCTPTR tagtype) {
    for (;;) {
        STRUCTPTR lsp;
        VALU lvalu;
        CONSTANTVALUE(FSYS + SETOFSYS{LPARENT, COMMA, COLON}, lsp, lvalu);
        if (!COMPTYPES(tagtype, lsp)) ERROR(111);
        if (SY != COMMA) return;
        INSYMBOL();
    }
}

// variant-part = "case" tag "of" variant { ";" variant }
// variant = case-labels ":" "(" field-list ")"
void variant_part(SETOFSYS FSYS, ADDRRANGE& displ) {
    INSYMBOL();
    STRUCTPTR tagtype = variant_tag(FSYS, displ);
    INTEST(OFSY, 8);
    ADDRRANGE start = displ, longest = displ;
    for (;;) {
        variant_labels(FSYS, tagtype);
        INTEST(COLON, 5);
        INTEST(LPARENT, 9);
        FIELDLIST(FSYS + SETOFSYS{RPARENT, SEMICOLON}, displ);
        if (displ > longest) longest = displ;
        if (SY == RPARENT) {
            INSYMBOL();
            TEST1(FSYS + SETOFSYS{SEMICOLON}, 6);
        } else {
            ERROR(4);
        }
        if (SY != SEMICOLON) break;
        displ = start;
        INSYMBOL();
    }
    displ = longest;
}

// field-list = [ fixed-part [ ";" ] ] [ variant-part ]
void FIELDLIST(SETOFSYS FSYS, ADDRRANGE& displ) {
    depth_guard depth;
    if (depth.too_deep()) {
        ERROR(NESTINGERROR);
        SKIP(FSYS - SETOFSYS{IDENT, CASESY});
        return;
    }
    TEST2(SETOFSYS{IDENT, CASESY}, 19, FSYS);
    fixed_part(FSYS, displ);
    if (SY == CASESY) variant_part(FSYS, displ);
}

// enumeration = "(" identifier { "," identifier } ")"
STRUCTPTR enumeration(SETOFSYS FSYS) {
    // The constants belong to the block being declared, even inside a record.
    DISPRANGE ttop = TOP;
    TOP = SAVETOP;
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->FORM = SCALAR;
    int32_t count = 0;
    IDENTPTR last = nullptr;
    do {
        INSYMBOL();
        if (SY == IDENT) {
            IDENTPTR lcp = NEWIDENT();
            lcp->NAME = ID;
            lcp->KLASS = KONST;
            lcp->IDTYPE = lsp;
            lcp->VALUES.IVAL = count;
            lcp->NEXT = last;
            ENTERID(lcp);
            ++count;
            last = lcp;
            INSYMBOL();
        } else {
            ERROR(2);
        }
        TEST1(FSYS + SETOFSYS{COMMA, RPARENT}, 6);
    } while (SY == COMMA);
    lsp->FSTFLD = last;
    TOP = ttop;
    lsp->SIZE = count <= 256 ? 1 : 2;
    INTEST(RPARENT, 4);
    return lsp;
}

// subrange = constant-identifier ".." constant (entered past the identifier)
STRUCTPTR named_subrange(SETOFSYS FSYS, IDENTPTR lowconst) {
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->FORM = SUBRANGE;
    lsp->STYPE = lowconst->IDTYPE;
    if (ISSTRING(lsp->STYPE)) {
        ERROR(148);
        lsp->STYPE = nullptr;
    }
    lsp->MIN = lowconst->VALUES;
    lsp->SIZE = lowconst->IDTYPE != nullptr ? lowconst->IDTYPE->SIZE : 1;
    INTEST(COLON, 5);
    STRUCTPTR lsp1;
    CONSTANTVALUE(FSYS, lsp1, lsp->MAX);
    if (lsp->STYPE != lsp1) ERROR(107);
    return lsp;
}

// subrange = constant ".." constant (a literal lower bound)
STRUCTPTR literal_subrange(SETOFSYS FSYS) {
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->FORM = SUBRANGE;
    STRUCTPTR lsp1;
    CONSTANTVALUE(FSYS + SETOFSYS{COLON}, lsp1, lsp->MIN);
    if (ISSTRING(lsp1)) {
        ERROR(148);
        lsp1 = nullptr;
    }
    lsp->STYPE = lsp1;
    lsp->SIZE = 2;
    INTEST(COLON, 5);
    STRUCTPTR lsp2;
    CONSTANTVALUE(FSYS, lsp2, lsp->MAX);
    if (lsp1 != lsp2) ERROR(107);
    return lsp;
}

// pointer-type = "^" type-identifier (entered past the "^")
STRUCTPTR pointer_type() {
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->SIZE = PTRSIZE;
    lsp->FORM = POINTER;
    lsp->STYPE = nullptr;
    if (SY != IDENT) {
        ERROR(2);
        return lsp;
    }
    IDENTPTR lcp;
    PRTERR = false;
    SEARCHID(SETOFIDS{TYPES}, lcp);
    PRTERR = true;
    if (lcp != nullptr) {
        lsp->STYPE = lcp->IDTYPE;
    } else {  // declared later in this type part, one hopes
        IDENTPTR fwd = NEWIDENT();
        fwd->NAME = ID;
        fwd->KLASS = TYPES;
        fwd->IDTYPE = lsp;
        fwd->NEXT = FWPTR;
        FWPTR = fwd;
    }
    INSYMBOL();
    return lsp;
}

// set-type = "set" "of" simple-type (entered past "set")
STRUCTPTR set_type(SETOFSYS FSYS) {
    INTEST(OFSY, 8);
    STRUCTPTR base;
    ADDRRANGE lsize;
    SIMPLETYPE(FSYS, base, lsize);
    if (base != nullptr) {
        if (!is_ordinal(base)) {
            ERROR(115);
            base = nullptr;
        } else {
            int32_t lmin, lmax;
            GETBOUNDS(base, lmin, lmax);
            if (lmin < 0 || lmax > SETMAX) ERROR(169);
        }
    }
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->SIZE = SETSIZE;
    lsp->FORM = POWER;
    lsp->STYPE = base;
    return lsp;
}

// One dimension of an array type: its descriptor with the index type read.
STRUCTPTR array_dimension(SETOFSYS FSYS) {
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->FORM = ARRAYS;
    lsp->INDEXTYPE = nullptr;
    STRUCTPTR index;
    ADDRRANGE lsize;
    SIMPLETYPE(FSYS + SETOFSYS{COMMA, RBRACK, OFSY}, index, lsize);
    if (index != nullptr) {
        if (!is_ordinal(index))
            ERROR(113);
        else if (index == INTPTR)
            ERROR(149);
        else
            lsp->INDEXTYPE = index;
    }
    return lsp;
}

// array-type = "array" "[" simple-type { "," simple-type } "]" "of" type
// (entered past "array"); [i, j] of e is [i] of array [j] of e.
STRUCTPTR array_type(SETOFSYS FSYS) {
    INTEST(LBRACK, 11);
    std::vector<STRUCTPTR> dims;
    for (;;) {
        dims.push_back(array_dimension(FSYS));
        if (SY != COMMA) break;
        INSYMBOL();
    }
    INTEST(RBRACK, 12);
    INTEST(OFSY, 8);
    STRUCTPTR element;
    ADDRRANGE size;
    TYP(FSYS, element, size);
    for (auto dim = dims.rbegin(); dim != dims.rend(); ++dim) {
        (*dim)->STYPE = element;
        if ((*dim)->INDEXTYPE != nullptr) {
            int32_t lmin, lmax;
            GETBOUNDS((*dim)->INDEXTYPE, lmin, lmax);
            int64_t count = int64_t(lmax) - lmin + 1;
            if (count < 0) count = 0;  // inverted bounds, already error 102
            size = checked_size(count * size);
        }
        (*dim)->SIZE = size;
        element = *dim;
    }
    return element;
}

// record-type = "record" field-list "end" (entered past "record")
STRUCTPTR record_type(SETOFSYS FSYS) {
    DISPRANGE oldtop = TOP;
    if (TOP < DISPLIMIT) {
        ++TOP;
        DISPLAY[TOP] = nullptr;
    } else {
        ERROR(172);
    }
    ADDRRANGE displ = 0;
    FIELDLIST(FSYS - SETOFSYS{SEMICOLON} + SETOFSYS{ENDSY}, displ);
    STRUCTPTR lsp = NEWSTRUCT();
    lsp->FSTFLD = DISPLAY[TOP];
    lsp->SIZE = displ;
    lsp->FORM = RECORDS;
    TOP = oldtop;
    INTEST(ENDSY, 13);
    return lsp;
}

// The structured types, after an optional "packed".
STRUCTPTR structured_type(SETOFSYS FSYS) {
    if (SY == PACKEDSY) {
        INSYMBOL();
        TEST2(TYPEDELS, 10, FSYS);
    }
    SYMBOL lsy = SY;
    if (lsy != SETSY && lsy != ARRAYSY && lsy != RECORDSY) return nullptr;
    INSYMBOL();
    if (lsy == SETSY) return set_type(FSYS);
    if (lsy == ARRAYSY) return array_type(FSYS);
    return record_type(FSYS);
}

}  // namespace

// simple-type = "(" identifier-list ")" | type-identifier | constant ".." constant
void SIMPLETYPE(SETOFSYS FSYS, STRUCTPTR& FSP, ADDRRANGE& FSIZE) {
    FSIZE = 1;
    FSP = nullptr;
    TEST2(SIMPTYPEBEGSYS, 1, FSYS);
    if (!SIMPTYPEBEGSYS.contains(SY)) return;
    STRUCTPTR lsp;
    if (SY == LPARENT) {
        lsp = enumeration(FSYS);
    } else if (SY == IDENT) {
        IDENTPTR lcp;
        SEARCHID(SETOFIDS{TYPES, KONST}, lcp);
        INSYMBOL();
        lsp = lcp->KLASS == KONST ? named_subrange(FSYS, lcp) : lcp->IDTYPE;
    } else {
        lsp = literal_subrange(FSYS);
    }
    if (lsp != nullptr && lsp->FORM == SUBRANGE && lsp->MIN.IVAL > lsp->MAX.IVAL) ERROR(102);
    TEST1(FSYS, 6);
    FSP = lsp;
    if (lsp != nullptr) FSIZE = lsp->SIZE;
}

// type = simple-type | "^" type-identifier | [ "packed" ] structured-type
void TYP(SETOFSYS FSYS, STRUCTPTR& FSP, ADDRRANGE& FSIZE) {
    FSP = nullptr;
    FSIZE = 1;
    depth_guard depth;
    if (depth.too_deep()) {
        ERROR(NESTINGERROR);
        SKIP(FSYS - TYPEBEGSYS);
        return;
    }
    TEST2(TYPEBEGSYS, 10, FSYS);
    if (!TYPEBEGSYS.contains(SY)) return;
    STRUCTPTR lsp;
    if (SIMPTYPEBEGSYS.contains(SY)) {
        ADDRRANGE lsize;
        SIMPLETYPE(FSYS, lsp, lsize);
    } else if (SY == ARROW) {
        INSYMBOL();
        lsp = pointer_type();
    } else {
        lsp = structured_type(FSYS);
    }
    TEST1(FSYS, 6);
    FSP = lsp;
    if (lsp != nullptr) FSIZE = lsp->SIZE;
}

}  // namespace quorix::compiler
