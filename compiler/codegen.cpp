// The code generators: attributes to stack code.  Each one picks the
// shortest encoding that holds its value.
#include "compiler/codegen.h"

#include <bit>

#include "compiler/declarations.h"
#include "compiler/listing.h"
#include "compiler/objectfile.h"
#include "compiler/scanner.h"

namespace quorix::compiler {

namespace sc = stackcode;

namespace {

constexpr int32_t max_short_operand = 15;  // what fits the low four bits of an opcode
constexpr int32_t max_byte_operand = 255;
constexpr int32_t set_bytes = SETSIZE;

// A level difference outside 0..15 would change the opcode's group.
bool fits_level(int32_t diff) { return diff >= 0 && diff <= max_short_operand; }

// A word operand of the negation of VALUE, without overflowing int32.
int32_t negated(int32_t VALUE) { return static_cast<int32_t>(-static_cast<int64_t>(VALUE) & 0xFFFF); }

// IND1, IND2 or IND8 by the size of the value; other sizes load nothing.
void indirect_load(int32_t size) {
    if (size == 1)
        BYTEGEN(sc::IND1);
    else if (size == 2)
        BYTEGEN(sc::IND2);
    else if (size == set_bytes)
        BYTEGEN(sc::IND8);
}

void indirect_store(int32_t size) {
    if (size == 1)
        BYTEGEN(sc::STO1);
    else if (size == 2)
        BYTEGEN(sc::ST02);
    else if (size == set_bytes)
        BYTEGEN(sc::STO8);
}

// A constant by the form of its value: an ordinal, nil, or a set.  A string
// has no value on the stack, only an address (LOADADDRESSGEN); it arrives
// here only after an error, and its chunks are never read as a set.
void load_constant() {
    STRUCTPTR type = GATTR.TYPTR;
    CONSTPTR value = GATTR.CVAL.VALP;
    if (type->FORM == SCALAR)
        LDCIGEN(GATTR.CVAL.IVAL);
    else if (type == NILPTR)
        BYTEGEN(sc::LDCIS);  // LDCIS 0
    else if (value != nullptr && value->CKIND == PSET)
        LOADSETCONSTANT(value->PVAL);
}

// LCA with the string's characters.  A length byte holds at most 255; only a
// constant that ran over lines (an error already) can be longer, and it is
// cut so that the code after it stays in step.
void load_string_address(CONSTPTR chunk) {
    int32_t length = chunk == nullptr ? 0 : STRINGSIZE(chunk);
    if (length > max_byte_operand) length = max_byte_operand;
    BYTEGEN(sc::LCA);
    BYTEGEN(length);
    for (; chunk != nullptr && length > 0; chunk = chunk->SPTR)
        for (int32_t i = 0; i < chunk->SLGTH && length > 0; ++i, --length) BYTEGEN(chunk->SVAL[size_t(i)]);
}

}  // namespace

void LDAGEN(int32_t LEVEL, int32_t DPLMT) {
    if (!fits_level(LEVEL)) return;
    if (DPLMT >= 0 && DPLMT <= max_byte_operand) {
        BYTEGEN(sc::LDAS + LEVEL);
        BYTEGEN(DPLMT);
    } else {
        BYTEGEN(sc::LDA + LEVEL);
        ADDRGEN(DPLMT);
    }
}

// Only 1- and 2-byte variables are direct; any other size reaches here only
// after an error and loads nothing.
void LODGEN(int32_t LEVEL, ATTR& FATTR) {
    if (FATTR.TYPTR == nullptr || !fits_level(LEVEL)) return;
    int32_t size = FATTR.TYPTR->SIZE;
    if (size != 1 && size != 2) return;
    if (FATTR.DPLMT <= max_byte_operand) {
        BYTEGEN((size == 1 ? sc::LOD1 : sc::LOD2) + LEVEL);
        BYTEGEN(FATTR.DPLMT);
    } else {
        LDAGEN(LEVEL, FATTR.DPLMT);
        indirect_load(size);
    }
}

void CONDGEN(int32_t FOP, ATTR& FATTR) {
    if (FATTR.TYPTR == nullptr) return;
    STRUCTFORM form = FATTR.TYPTR->FORM;
    int32_t size = FATTR.TYPTR->SIZE;
    if (form == ARRAYS || form == RECORDS || form == FILES) {
        BYTEGEN(FOP + block_compare);
        ADDRGEN(size);
    } else if (size == 1 || size == 2) {
        BYTEGEN(FOP);
    } else if (size == set_bytes) {
        BYTEGEN(FOP + set_compare);
    } else {
        ERROR(179);
    }
}

void LDCIGEN(int32_t VALUE) {
    if (VALUE >= 0 && VALUE <= max_short_operand) {
        BYTEGEN(sc::LDCIS + VALUE);
    } else if (VALUE < 0) {
        BYTEGEN(sc::LNC);
        ADDRGEN(negated(VALUE));
    } else {
        BYTEGEN(sc::LDC);
        ADDRGEN(VALUE & 0xFFFF);
    }
}

// Up to three elements as SGS/UNI (2 to 5 bytes each) beat the 9 of LDCS.
void LOADSETCONSTANT(SETVALUE SETCONST) {
    int count = std::popcount(SETCONST);
    if (count == 0) {
        BYTEGEN(sc::LNS);
    } else if (count <= 3) {
        bool first = true;
        for (int32_t e = 0; e <= SETMAX; ++e) {
            if (((SETCONST >> e) & 1u) == 0) continue;
            LDCIGEN(e);
            BYTEGEN(sc::SGS);
            if (!first) BYTEGEN(sc::UNI);
            first = false;
        }
    } else {
        BYTEGEN(sc::LDCS);
        for (int32_t j = 0; j < set_bytes; ++j) {
            int32_t byte = 0;
            for (int32_t bit = 0; bit < 8; ++bit)
                if ((SETCONST >> (8 * j + bit)) & 1u) byte |= 0x80 >> bit;
            BYTEGEN(byte);
        }
    }
}

void CSPGEN(int32_t STPR) {
    BYTEGEN(sc::CSP);
    BYTEGEN(STPR);
}

void INCGEN(int32_t INC) {
    if (INC == 0) return;
    if (INC == 1) {
        BYTEGEN(sc::INC1);
    } else if (INC == -1) {
        BYTEGEN(sc::DEC1);
    } else if (INC > 1) {
        BYTEGEN(sc::INC);
        ADDRGEN(INC & 0xFFFF);
    } else {
        BYTEGEN(sc::DEC);
        ADDRGEN(negated(INC));
    }
}

void LOADGEN() {
    if (GATTR.TYPTR == nullptr) return;
    switch (GATTR.KIND) {
    case CST:
        load_constant();
        break;
    case VARBL:
        if (GATTR.ACCESS == DRCT) {
            LODGEN(LEVEL - GATTR.LEVEL, GATTR);
        } else {
            INCGEN(GATTR.DPLMT);
            indirect_load(GATTR.TYPTR->SIZE);
        }
        break;
    case EXPR:
        break;
    }
    GATTR.KIND = EXPR;
}

// Only 1- and 2-byte variables are direct (see LODGEN).
void STOREGEN(ATTR& FATTR) {
    if (FATTR.TYPTR == nullptr) return;
    int32_t size = FATTR.TYPTR->SIZE;
    if (FATTR.ACCESS == DRCT) {
        int32_t diff = LEVEL - FATTR.LEVEL;
        if ((size != 1 && size != 2) || !fits_level(diff) || FATTR.DPLMT > max_byte_operand) return;
        BYTEGEN((size == 1 ? sc::STR1 : sc::STR2) + diff);
        BYTEGEN(FATTR.DPLMT);
    } else if (FATTR.DPLMT != 0) {
        ERROR(178);
    } else {
        indirect_store(size);
    }
}

void LOADADDRESSGEN() {
    if (GATTR.TYPTR == nullptr) return;
    switch (GATTR.KIND) {
    case CST:
        if (ISSTRING(GATTR.TYPTR))
            load_string_address(GATTR.CVAL.VALP);
        else
            ERROR(178);
        break;
    case VARBL:
        if (GATTR.ACCESS == DRCT)
            LDAGEN(LEVEL - GATTR.LEVEL, GATTR.DPLMT);
        else
            INCGEN(GATTR.DPLMT);
        break;
    case EXPR:
        ERROR(178);
        break;
    }
    GATTR.KIND = VARBL;
    GATTR.ACCESS = INDRCT;
    GATTR.DPLMT = 0;
}

// The jump's operand is always the last two bytes emitted here, where the
// statements plant their targets.
void FALSEJUMPGEN(int32_t FADDR) {
    LOADGEN();
    if (GATTR.TYPTR != nullptr && GATTR.TYPTR != BOOLPTR) ERROR(144);
    BYTEGEN(sc::FJP);
    ADDRGEN(FADDR);
}

// CUP2 finds the call's mark from the parameter byte count when a call
// inside the arguments may have moved MS.
void CALLUSERPROCGEN(int32_t FP1, int32_t FP2) {
    if (PFCTTEST) {
        LDCIGEN(FP1);
        BYTEGEN(sc::CUP2);
    } else {
        BYTEGEN(sc::CUP1);
    }
    BYTEGEN(FP2);
}

}  // namespace quorix::compiler
