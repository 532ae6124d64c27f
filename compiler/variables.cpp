// Variable access: a variable's name and its selectors, described in GATTR
// with only the code that the run time needs (addresses, indices, pointer
// loads); field offsets are folded into the attribute.
#include "compiler/variables.h"

#include "compiler/codegen.h"
#include "compiler/declarations.h"
#include "compiler/expressions.h"
#include "compiler/listing.h"
#include "compiler/objectfile.h"
#include "compiler/scanner.h"
#include "compiler/symbols.h"

namespace quorix::compiler {

namespace sc = stackcode;

namespace {

constexpr int32_t max_byte_operand = 255;

// Whether the block being compiled is the function FCP's own or one nested
// in it; only there does its name stand for its result.  Its own block is
// at level PFLEV + 1.
bool inside_function(IDENTPTR FCP) {
    int32_t own = FCP->PFLEV + 1;
    return own <= LEVEL && own <= MAXLEVEL && BLOCKOWNER[size_t(own)] == FCP;
}

// The word in a "var" parameter's slot: the address of the actual variable.
void load_slot(IDENTPTR FCP) {
    ATTR slot;
    slot.TYPTR = INTPTR;
    slot.KIND = VARBL;
    slot.ACCESS = DRCT;
    slot.DPLMT = FCP->VADDR;
    LODGEN(LEVEL - FCP->VLEV, slot);
}

void select_variable(IDENTPTR FCP) {
    STRUCTPTR type = FCP->IDTYPE;
    if (type == nullptr) return;
    if (FCP->VKIND == ACTUAL && FCP->VADDR <= max_byte_operand && type->SIZE <= 2) {
        GATTR.ACCESS = DRCT;
        GATTR.LEVEL = FCP->VLEV;
        GATTR.DPLMT = FCP->VADDR;
        return;
    }
    GATTR.ACCESS = INDRCT;
    GATTR.DPLMT = 0;
    if (FCP->VKIND == FORMAL)
        load_slot(FCP);
    else
        LDAGEN(LEVEL - FCP->VLEV, FCP->VADDR);
}

// A function's name as a variable: its result, just above the mark of its
// own frame.  Anywhere but inside the function that frame is not on the
// static chain, so the name is refused.
void select_result(IDENTPTR FCP) {
    if (FCP->PFDECKIND == STANDARD) {
        ERROR(150);
        return;
    }
    if (!inside_function(FCP)) {
        ERROR(178);
        GATTR.TYPTR = nullptr;
        return;
    }
    GATTR.ACCESS = DRCT;
    GATTR.LEVEL = static_cast<LEVRANGE>(FCP->PFLEV + 1);
    GATTR.DPLMT = 0;
}

// The element's offset from a constant index, folded at compile time; the
// operand wraps to 16 bits as the address arithmetic does.
void push_constant_offset(int64_t index, int32_t size) {
    int64_t offset = index * size;
    if (offset < INT32_MIN || offset > INT32_MAX) offset &= 0xFFFF;
    LDCIGEN(static_cast<int32_t>(offset));
}

// Bounds check and scaling of one index, the array's address being below it.
void index_element(ATTR& LATTR) {
    int32_t LMIN = 0, LMAX = 0;
    int64_t index = GATTR.CVAL.IVAL;
    if (COMPTYPES(LATTR.TYPTR->INDEXTYPE, GATTR.TYPTR)) {
        if (LATTR.TYPTR->INDEXTYPE != nullptr) {
            GETBOUNDS(LATTR.TYPTR->INDEXTYPE, LMIN, LMAX);
            if (GATTR.KIND == CST) {
                if (index < LMIN || index > LMAX) ERROR(174);
                index -= LMIN;
            } else {
                INCGEN(static_cast<int32_t>(-static_cast<int64_t>(LMIN)));
            }
        }
    } else {
        ERROR(139);
    }
    bool constant = GATTR.KIND == CST;
    GATTR.TYPTR = LATTR.TYPTR->STYPE;
    if (GATTR.TYPTR != nullptr) {
        int32_t size = GATTR.TYPTR->SIZE;
        if (constant) {
            push_constant_offset(index, size);
        } else if (size != 1) {
            LDCIGEN(size);
            BYTEGEN(sc::MPI);
        }
    }
    BYTEGEN(sc::ADI);
    GATTR.KIND = VARBL;
    GATTR.ACCESS = INDRCT;
    GATTR.DPLMT = 0;
}

// index-selector = "[" expression { "," expression } "]"
void index_selector(SETOFSYS FSYS) {
    do {
        ATTR LATTR = GATTR;
        if (LATTR.TYPTR != nullptr && LATTR.TYPTR->FORM != ARRAYS) {
            ERROR(138);
            LATTR.TYPTR = nullptr;
        }
        LOADADDRESSGEN();
        INSYMBOL();
        EXPRESSION(FSYS + SETOFSYS{RBRACK, COMMA});
        if (GATTR.KIND != CST) LOADGEN();
        if (GATTR.TYPTR != nullptr && !is_ordinal(GATTR.TYPTR)) ERROR(113);
        if (LATTR.TYPTR != nullptr)
            index_element(LATTR);
        else
            GATTR.TYPTR = nullptr;  // no array: the element's type is unknown, not the index's
    } while (SY == COMMA);
    INTEST(RBRACK, 12);
}

// field-selector = "." identifier
void field_selector() {
    if (GATTR.TYPTR != nullptr && GATTR.TYPTR->FORM != RECORDS) {
        ERROR(140);
        GATTR.TYPTR = nullptr;
    }
    INSYMBOL();
    if (SY != IDENT) {
        ERROR(2);
        return;
    }
    if (GATTR.TYPTR != nullptr) {
        IDENTPTR LCP = nullptr;
        SEARCHSECTION(GATTR.TYPTR->FSTFLD, LCP);
        if (LCP == nullptr) {
            ERROR(152);
            GATTR.TYPTR = nullptr;
        } else {
            GATTR.TYPTR = LCP->IDTYPE;
            // A displacement counts down to the record's lowest byte, an
            // address on the stack points at it: the field lies f above.
            if (GATTR.ACCESS == INDRCT)
                GATTR.DPLMT = static_cast<ADDRRANGE>(GATTR.DPLMT + LCP->VADDR);
            else
                GATTR.DPLMT = static_cast<ADDRRANGE>(GATTR.DPLMT - LCP->VADDR);
        }
    }
    INSYMBOL();
}

// pointer-selector = "^"
void pointer_selector() {
    if (GATTR.TYPTR != nullptr) {
        if (GATTR.TYPTR->FORM == POINTER) {
            LOADGEN();
            GATTR.TYPTR = GATTR.TYPTR->STYPE;
            GATTR.KIND = VARBL;
            GATTR.ACCESS = INDRCT;
            GATTR.DPLMT = 0;
        } else {
            ERROR(141);
            GATTR.TYPTR = nullptr;
        }
    }
    INSYMBOL();
}

}  // namespace

// variable = identifier { "[" expression { "," expression } "]" | "." identifier | "^" }
void SELECTOR(SETOFSYS FSYS, IDENTPTR FCP) {
    GATTR = ATTR{};
    GATTR.TYPTR = FCP->IDTYPE;
    GATTR.KIND = VARBL;
    if (FCP->KLASS == VARS)
        select_variable(FCP);
    else if (FCP->KLASS == FUNC)
        select_result(FCP);
    TEST1(SELECTSYS + FSYS, 59);
    while (SELECTSYS.contains(SY)) {
        if (SY == LBRACK)
            index_selector(FSYS);
        else if (SY == PERIOD)
            field_selector();
        else
            pointer_selector();
        TEST1(FSYS + SELECTSYS, 6);
    }
}

}  // namespace quorix::compiler
