// Expressions in one walk: parse, check the types and emit the code, with
// the value of the part parsed last described in GATTR.  No tree is built
// and nothing is folded: every operator of the source gives its instruction.
#include "compiler/expressions.h"

#include "compiler/calls.h"
#include "compiler/codegen.h"
#include "compiler/declarations.h"
#include "compiler/listing.h"
#include "compiler/objectfile.h"
#include "compiler/scanner.h"
#include "compiler/symbols.h"
#include "compiler/variables.h"

namespace quorix::compiler {

namespace sc = stackcode;

namespace {

constexpr int32_t no_opcode = 0;  // OPGEN: the operator has no instruction for this kind

bool has_form(STRUCTPTR type, std::initializer_list<STRUCTFORM> forms) {
    for (STRUCTFORM f : forms)
        if (type->FORM == f) return true;
    return false;
}

bool is_ordering(OPERATOR op) { return op == LTOP || op == LEOP || op == GTOP || op == GEOP; }

// An operand of a comparison: values for scalars, pointers and sets,
// addresses for arrays and records.
void load_comparand() {
    if (GATTR.TYPTR == nullptr) return;
    if (has_form(GATTR.TYPTR, {SCALAR, SUBRANGE, POINTER, POWER}))
        LOADGEN();
    else
        LOADADDRESSGEN();
}

// Orderings that the left operand's form does not allow.  The comparison is
// still emitted; the compilation has failed anyway.
void check_ordering(STRUCTPTR left, OPERATOR op) {
    switch (left->FORM) {
    case POINTER:
    case RECORDS:
        if (is_ordering(op)) ERROR(131);
        break;
    case POWER:
        if (op == LTOP || op == GTOP) ERROR(132);
        break;
    case ARRAYS:
        if (is_ordering(op) && !ISSTRING(left)) ERROR(131);
        break;
    default:
        break;
    }
}

// ">", ">=" and "<>" are "<=", "<" and "=" followed by NOT; set inclusions
// have instructions of their own.
void emit_comparison(ATTR& LATTR, OPERATOR op) {
    bool set = LATTR.TYPTR->FORM == POWER;
    bool negate = false;
    int32_t base = sc::EQU2;
    switch (op) {
    case LTOP: base = sc::LES2; break;
    case LEOP: base = set ? set_included_in : sc::LEQ2; break;
    case GTOP: base = sc::LEQ2; negate = true; break;
    case GEOP:
        base = set ? set_includes : sc::LES2;
        negate = !set;
        break;
    case NEOP: negate = true; break;
    default: break;
    }
    CONDGEN(base, LATTR);
    if (negate) BYTEGEN(sc::NOT);
}

// element "in" set
void membership(const ATTR& LATTR) {
    if (GATTR.TYPTR->FORM != POWER)
        ERROR(130);
    else if (COMPTYPES(LATTR.TYPTR, GATTR.TYPTR->STYPE))
        BYTEGEN(sc::INN);
    else
        ERROR(129);
}

// Emits the instruction for the operand kind, LATTR the left operand and
// GATTR the loaded right one; the result keeps the right operand's type.
void OPGEN(ATTR& LATTR, int32_t OPI, int32_t OPB, int32_t OPS) {
    int32_t opcode = no_opcode;
    if (COMPTYPES(LATTR.TYPTR, INTPTR) && COMPTYPES(GATTR.TYPTR, INTPTR))
        opcode = OPI;
    else if (COMPTYPES(LATTR.TYPTR, BOOLPTR) && COMPTYPES(GATTR.TYPTR, BOOLPTR))
        opcode = OPB;
    else if (LATTR.TYPTR->FORM == POWER && COMPTYPES(LATTR.TYPTR, GATTR.TYPTR))
        opcode = OPS;
    if (opcode != no_opcode) {
        BYTEGEN(opcode);
    } else {
        ERROR(134);
        GATTR.TYPTR = nullptr;
    }
}

void adding_operator(ATTR& LATTR, OPERATOR op) {
    if (op == PLUS)
        OPGEN(LATTR, sc::ADI, no_opcode, sc::UNI);
    else if (op == MINUS)
        OPGEN(LATTR, sc::SBI, no_opcode, sc::DIF);
    else
        OPGEN(LATTR, no_opcode, sc::IOR, no_opcode);
}

void multiplying_operator(ATTR& LATTR, OPERATOR op) {
    if (op == MUL)
        OPGEN(LATTR, sc::MPI, no_opcode, sc::INT);
    else if (op == IDIV)
        OPGEN(LATTR, sc::DVI, no_opcode, no_opcode);
    else if (op == IMOD)
        OPGEN(LATTR, sc::MOD, no_opcode, no_opcode);
    else
        OPGEN(LATTR, no_opcode, sc::AND, no_opcode);
}

void constant_factor(STRUCTPTR type, VALU value) {
    GATTR = ATTR{};
    GATTR.TYPTR = type;
    GATTR.KIND = CST;
    GATTR.CVAL = value;
}

// A string of one character is a char; any other length, the empty string
// included (no chunks), is an array of char of that many bytes.
void string_factor() {
    if (LGTH == 1) {
        constant_factor(CHARPTR, VAL);
        return;
    }
    STRUCTPTR LSP = NEWSTRUCT();
    LSP->FORM = ARRAYS;
    LSP->STYPE = CHARPTR;
    LSP->INDEXTYPE = nullptr;
    LSP->SIZE = static_cast<ADDRRANGE>(LGTH);
    constant_factor(LSP, VAL);
}

void identifier_factor(SETOFSYS FSYS) {
    IDENTPTR LCP = nullptr;
    SEARCHID(SETOFIDS{KONST, VARS, FUNC}, LCP);
    INSYMBOL();
    if (LCP == nullptr) {
        GATTR.TYPTR = nullptr;
    } else if (LCP->KLASS == FUNC) {
        CALL(FSYS, LCP);
        GATTR.KIND = EXPR;
    } else if (LCP->KLASS == KONST) {
        constant_factor(LCP->IDTYPE, LCP->VALUES);
    } else {
        SELECTOR(FSYS, LCP);
    }
}

// not-factor = "not" factor
void not_factor(SETOFSYS FSYS) {
    INSYMBOL();
    FACTOR(FSYS);
    LOADGEN();
    BYTEGEN(sc::NOT);
    if (GATTR.TYPTR != nullptr && !COMPTYPES(GATTR.TYPTR, BOOLPTR)) {
        ERROR(135);
        GATTR.TYPTR = nullptr;
    }
}

// One element of a set constructor: constants are collected in CSTPART,
// other elements pushed as singletons and joined.
void set_element(STRUCTPTR LSP, SETVALUE& CSTPART, bool& VARPART) {
    if (GATTR.TYPTR == nullptr) return;
    if (!is_ordinal(GATTR.TYPTR)) {
        ERROR(136);
        GATTR.TYPTR = nullptr;
        return;
    }
    if (!COMPTYPES(LSP->STYPE, GATTR.TYPTR)) {
        ERROR(137);
        return;
    }
    if (GATTR.KIND == CST) {
        int32_t element = GATTR.CVAL.IVAL;
        if (element < 0 || element > SETMAX)
            ERROR(169);
        else
            CSTPART |= SETVALUE(1) << element;
    } else {
        LOADGEN();
        BYTEGEN(sc::SGS);
        if (VARPART) BYTEGEN(sc::UNI);
        VARPART = true;
    }
    LSP->STYPE = GATTR.TYPTR;
    GATTR.TYPTR = LSP;
}

// set-constructor = "[" [ expression { "," expression } ] "]"
// The constant part follows the variable elements: [a, 3, b] is a, SGS,
// b, SGS, UNI, then [3] and UNI.
void SETEXPRESSION(SETOFSYS FSYS) {
    INSYMBOL();
    SETVALUE CSTPART = 0;
    bool VARPART = false;
    STRUCTPTR LSP = NEWSTRUCT();
    LSP->STYPE = nullptr;
    LSP->SIZE = SETSIZE;
    LSP->FORM = POWER;
    if (SY == RBRACK) {
        constant_factor(LSP, VALU{});
        INSYMBOL();
    } else {
        for (;;) {
            EXPRESSION(FSYS + SETOFSYS{COMMA, RBRACK});
            set_element(LSP, CSTPART, VARPART);
            if (SY != COMMA) break;
            INSYMBOL();
        }
        INTEST(RBRACK, 12);
    }
    if (VARPART) {
        if (CSTPART != 0) {
            LOADSETCONSTANT(CSTPART);
            BYTEGEN(sc::UNI);
        }
        GATTR.KIND = EXPR;
    } else {
        CONSTPTR LVP = NEWCONST();
        LVP->CKIND = PSET;
        LVP->PVAL = CSTPART;
        GATTR.KIND = CST;
        GATTR.CVAL.VALP = LVP;
    }
}

void factor_alternative(SETOFSYS FSYS) {
    switch (SY) {
    case IDENT:
        identifier_factor(FSYS);
        break;
    case INTCONST:
        constant_factor(INTPTR, VAL);
        INSYMBOL();
        break;
    case STRINGCONST:
        string_factor();
        INSYMBOL();
        break;
    case LPARENT:
        INSYMBOL();
        EXPRESSION(FSYS + SETOFSYS{RPARENT});
        INTEST(RPARENT, 4);
        break;
    case NOTSY:
        not_factor(FSYS);
        break;
    case LBRACK:
        SETEXPRESSION(FSYS);
        break;
    default:
        // REALCONST: never delivered; read over so that the loop moves on.
        GATTR.TYPTR = nullptr;
        INSYMBOL();
        break;
    }
}

}  // namespace

// expression = simple-expression [ relational-operator simple-expression ]
void EXPRESSION(SETOFSYS FSYS) {
    SIMPLEEXPRESSION(FSYS + SETOFSYS{RELOP});
    if (SY != RELOP) return;
    load_comparand();
    ATTR LATTR = GATTR;
    OPERATOR LOP = OP;
    INSYMBOL();
    SIMPLEEXPRESSION(FSYS);
    load_comparand();
    if (LATTR.TYPTR != nullptr && GATTR.TYPTR != nullptr) {
        if (LOP == INOP) {
            membership(LATTR);
        } else if (!COMPTYPES(LATTR.TYPTR, GATTR.TYPTR)) {
            ERROR(129);
        } else {
            check_ordering(LATTR.TYPTR, LOP);
            emit_comparison(LATTR, LOP);
        }
    }
    GATTR.TYPTR = BOOLPTR;
    GATTR.KIND = EXPR;
}

// simple-expression = [ "+" | "-" ] term { adding-operator term }
void SIMPLEEXPRESSION(SETOFSYS FSYS) {
    bool SIGNED = false;
    if (SY == ADDOP && (OP == PLUS || OP == MINUS)) {
        SIGNED = OP == MINUS;
        INSYMBOL();
    }
    TERM(FSYS + SETOFSYS{ADDOP});
    if (SIGNED) {
        LOADGEN();
        if (COMPTYPES(GATTR.TYPTR, INTPTR)) {
            BYTEGEN(sc::NGI);
        } else {
            ERROR(134);
            GATTR.TYPTR = nullptr;
        }
    }
    while (SY == ADDOP) {
        LOADGEN();
        ATTR LATTR = GATTR;
        OPERATOR LOP = OP;
        INSYMBOL();
        TERM(FSYS + SETOFSYS{ADDOP});
        LOADGEN();
        if (LATTR.TYPTR != nullptr && GATTR.TYPTR != nullptr)
            adding_operator(LATTR, LOP);
        else
            GATTR.TYPTR = nullptr;
        GATTR.KIND = EXPR;
    }
}

// term = factor { multiplying-operator factor }
void TERM(SETOFSYS FSYS) {
    FACTOR(FSYS + SETOFSYS{MULOP});
    while (SY == MULOP) {
        LOADGEN();
        ATTR LATTR = GATTR;
        OPERATOR LOP = OP;
        INSYMBOL();
        FACTOR(FSYS + SETOFSYS{MULOP});
        LOADGEN();
        if (LATTR.TYPTR != nullptr && GATTR.TYPTR != nullptr)
            multiplying_operator(LATTR, LOP);
        else
            GATTR.TYPTR = nullptr;
    }
}

// factor = constant | variable | function-call | "(" expression ")"
//        | "not" factor | set-constructor
void FACTOR(SETOFSYS FSYS) {
    depth_guard depth;
    if (depth.too_deep()) {
        ERROR(NESTINGERROR);
        SKIP(FSYS);
        GATTR.TYPTR = nullptr;
        return;
    }
    if (!FACBEGSYS.contains(SY)) {
        ERROR(58);
        SKIP(FSYS + FACBEGSYS);
        GATTR.TYPTR = nullptr;
    }
    while (FACBEGSYS.contains(SY)) {
        factor_alternative(FSYS);
        TEST2(FSYS, 6, FACBEGSYS);
    }
}

}  // namespace quorix::compiler
