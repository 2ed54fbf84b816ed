// The executable tree the compiler produces and the interpreter walks: names
// resolved to frame slots, built-ins to table entries, constants folded.
#pragma once

#include <array>
#include <concepts>
#include <cstdint>
#include <memory>
#include <string_view>
#include <optional>
#include <utility>
#include <string>
#include <type_traits>
#include <vector>

#include "pine/value.hpp"

namespace orv::pine {

struct NativeEntry;
struct Expr;
struct Stmt;
struct StmtEntry;
using ExprPtr = std::unique_ptr<Expr>;
using Block = std::vector<StmtEntry>;
using SharedText = std::shared_ptr<const std::string>;

class PineRuntime;
struct PineFrame;
struct HistoryRing;
enum class Flow : std::uint8_t;
// The evaluator of a node, chosen once for its kind and operands when the
// script is compiled; none leaves the node to the general tree walker.
using EvalFn = Flow (*)(PineRuntime&, const Expr&, PineFrame&, PineFrame*, Value&);
using ExecFn = Flow (*)(PineRuntime&, const Stmt&, PineFrame&, PineFrame*, Value&);
// A condition's test: the node's truth, as its value would give it, with no value made.
using TestFn = Flow (*)(PineRuntime&, const Expr&, PineFrame&, PineFrame*, bool&);
// A value with nothing to share or free (na, a bool, number, colour or id):
// its first word and payload, handed back in two registers.
struct RegValue {
    std::uint64_t head;
    std::int64_t bits;
};
// The evaluator of a node that reads and changes nothing but gives such a
// value; kRegBail in `head` when the value is of another kind or the read
// fails, and the general evaluator then makes it.
using RegFn = RegValue (*)(PineRuntime&, const Expr&, PineFrame&, PineFrame*);
constexpr std::uint64_t kRegBail = ~std::uint64_t(0);
// The evaluator of a node of such a tree whose value, whenever it is a
// number, is a float: that float, or NaN for na and for any value the general
// evaluator must make, which the caller then leaves to the register evaluator.
// A condition's (a comparison, and, or, not) gives 1 or 0.
using NumFn = double (*)(PineRuntime&, const Expr&, PineFrame&, PineFrame*);
// A comparison of an and or or whose operands are read where they lie: its
// flag, or false where an operand isn't a number that isn't na (the
// comparison's own test then makes it).
using FlatFn = bool (*)(const PineRuntime&, const Expr&, const PineFrame&, bool&);

constexpr std::uint16_t kNoStateSlot = 0xFFFF;
constexpr std::uint16_t kNoType = 0xFFFF;
// A field's place in each of a script's user types, by type number
// (kNoField where a type has none), made once when the script is lowered:
// a read or write of a field then finds it with no look-up by name.
constexpr std::uint16_t kNoField = 0xFFFF;
using FieldPlaces = std::shared_ptr<const std::vector<std::uint16_t>>;
constexpr std::uint64_t kUnboundedHistory = 5000;

// What the runtime needs to build one frame instance.
struct FrameLayout {
    std::vector<std::uint64_t> history;     // per slot: past values kept
    std::vector<std::uint16_t> call_sites;  // per call site: the user function it calls
    std::uint64_t slot_count = 0;
    std::uint64_t state_count = 0;
    std::uint64_t request_count = 0;
};

enum class StmtKind : std::uint8_t {
    Declare,
    VarDeclare,
    TupleDeclare,
    Reassign,
    FieldAssign,
    Eval,
    ForRange,
    ForEach,
    WhileLoop,
    BreakStmt,
    ContinueStmt,
    Plot,
    Candle,
    FillColor,
    BgColor,
    BarColor,
    AlertCondition
};

struct TupleTarget {
    std::uint16_t bound = 0;  // 0 for "_"
    std::uint16_t slot = 0;
};

// One step of the interpreter's step program (pine/exec/steps.hpp): a
// loop body's float statements and ifs, and the steady body's leading float
// stores, made by one loop over these, over registers of doubles, with no
// call per node; what it can't make goes through the statement's own form.
// Each operand says where it is read from (a register, a slot, a bar field,
// a past value, a literal) in the step's code.
struct Step {
    std::uint16_t code = 0;              // what the step does
    std::uint8_t dst = 0, a = 0, b = 0;  // registers
    std::uint8_t ka = 0, kb = 0;         // how operands a and b are read
    std::uint8_t yes = 0, no = 0;        // a choice's branches' registers
    std::uint16_t form = 0;              // a statement's form
    std::uint16_t sa = 0, sb = 0;        // the operands' slots or bar field codes
    std::uint16_t sc = 0, sd = 0;        // more slots (an array item's indexes), or where a jump goes
    std::uint32_t at = 0;                // a store's statement: its place in its block
    std::uint16_t to = 0;                // the variable a whole tree's step stores
    std::uint16_t kept = 0xFFFF;         // a loop head's variable kept in a register (0xFFFF: none)
    double k = 0, k2 = 0;                // literal operands, read as numbers
    std::uint64_t n = 0;                 // a past value's places back
    std::int64_t m = 0;                  // an index, or what is added to one, or an int literal
    const Expr* x = nullptr;             // a node through its own evaluator
    const StmtEntry* entry = nullptr;    // the statement the step ends
    // In the steady body's program, whose frame's slots, rings and bar
    // fields stay where they are for the runtime's life, the places its
    // slots and fields name, found once as the program is made (place_steps):
    // what operands a, b and c read, the variable the step stores, the
    // rings of its past values. Null in a loop's program, whose frame varies.
    const Value* pa = nullptr;
    const Value* pb = nullptr;
    const Value* pc = nullptr;
    Value* place = nullptr;
    const HistoryRing* ra = nullptr;
    const HistoryRing* rb = nullptr;
    // In the steady body's program and a loop's, its code's place in the
    // loop that runs it, linked once for that loop (one load less a step
    // than its table, and no register kept for the table).
    const void* go = nullptr;
};

struct Stmt {
    StmtKind kind = StmtKind::Eval;
    // Declare, VarDeclare, TupleDeclare, Reassign, FieldAssign: the value.
    // Eval: the expression. ForRange: start. ForEach: collection. WhileLoop:
    // condition. Plot: series. Candle: open. FillColor, BgColor, BarColor:
    // the colour. AlertCondition: the condition.
    ExprPtr value;
    // ForRange: end, step. FieldAssign: object in `a`. Candle: high, low, close.
    ExprPtr a, b, c;
    ExprPtr color;                   // Plot and Candle, optional
    std::uint16_t slot = 0;          // variable slot; ForRange counter; ForEach item slot
    std::uint16_t index_slot = 0;    // ForEach
    std::uint16_t index_flag = 0;    // ForEach: 1 when an index variable is named
    std::uint16_t number = 0;        // plot, fill or alert-condition number
    Operator op = Operator::Assign;  // Reassign, FieldAssign: the operator of x += v and the like
    std::uint8_t mode = 0;           // Plot: 0 value, 1 condition, 2 arrow
    std::vector<TupleTarget> targets;
    SharedText field;             // FieldAssign
    FieldPlaces places;           // FieldAssign: the field's place by type
    std::vector<StmtEntry> body;  // loops
    ExecFn exec = nullptr;
    // How the block runs it without a call (kStmt* flags); 0: through `exec`.
    std::uint16_t form = 0;
    // A declaration of the script body giving a literal to a variable written
    // nowhere else: it gives the same value on every bar.
    bool constant = false;
    // A loop whose value its block gives (it ends a block whose value is used):
    // each pass keeps its last statement's value. Set when lowered.
    bool gives = true;
    // ForRange: its end a tree its body can't change (literals, inputs, bar
    // fields and variables the body never sets), which then is read once in
    // every version. Set when lowered.
    bool end_fixed = false;
    // ForRange: its body as a straight program, when one is worth it.
    std::vector<Step> straight;
    // Declare of a built-in call lowering lifted out of its statement: the
    // parts of that statement that run before the call and can fail, in
    // their order. The call runs first, so where it fails these run then,
    // and the failure reported is the one the statement meets first.
    std::vector<ExprPtr> before;
    // A declaration lowering made of such a lifted call.
    bool lifted = false;
    // Reassign with an operator (x += v and the like) whose float forms run
    // `x op v` as one tree: the tree, made when lowered (kStmtWhole).
    ExprPtr whole;
    // Where that tree tests its operands' kinds (x and v two variables) the
    // statement keeps its own form (`form` 0) and `whole_form` is the form a
    // loop body's straight program stores the tree in, where v has a home
    // there (and so is a float or na).
    std::uint16_t whole_form = 0;
};

// The tree a statement's store forms run: its value's, or its whole one's.
inline const Expr* stored_tree(const Stmt& s) { return s.whole ? s.whole.get() : s.value.get(); }

// A statement's forms: a declaration or := whose value comes back in
// registers, stored in place; a var declaration whose value is set; a plot
// of a variable; and whether its variable's history takes the value stamped
// on the bar.
constexpr std::uint16_t kStmtStore = 1;
constexpr std::uint16_t kStmtVarKept = 2;
constexpr std::uint16_t kStmtStamp = 4;
constexpr std::uint16_t kStmtPlotSlot = 8;  // plot(x) of a variable, with no colour
constexpr std::uint16_t kStmtPlotReg = 16;  // plot(v) of a tree that only reads, with no colour
constexpr std::uint16_t kStmtNum = 32;      // with kStmtStore or kStmtPlotReg: the tree runs on floats first
constexpr std::uint16_t kStmtFlag = 64;     // with kStmtNum: a condition, whose 1 or 0 is stored as a bool
constexpr std::uint16_t kStmtIf = 128;      // an if of one branch whose condition has a test, its value unused
// With kStmtStore in place of kStmtNum: the float tree tests the kinds of
// operands not known to be floats, and a variable holding an int skips it.
constexpr std::uint16_t kStmtNumChecked = 256;
// With kStmtStore: x op v whose float forms run its whole tree; what they
// can't finish goes to the statement itself, with no register form between.
constexpr std::uint16_t kStmtWhole = 512;
// With kStmtIf: the branch taken names its first statement's line as it
// starts, for an if that ends a loop's body whose forms may name none.
constexpr std::uint16_t kStmtIfNames = 1024;

struct StmtEntry {
    std::uint32_t line = 0;
    Stmt stmt;
};

enum class ExprKind : std::uint8_t {
    Literal,
    FrameVar,
    FrameVarHistory,
    GlobalVar,
    GlobalVarHistory,
    BarField,
    BarFieldHistory,
    InputRef,
    SourceInput,
    SourceInputHistory,
    Neg,
    Not,
    BinaryOp,
    And,
    Or,
    Conditional,
    IfExpr,
    SwitchExpr,
    UserCall,
    NativeCall,
    Tuple,
    ExprHistory,
    FieldGet,
    NewObject,
    DynamicMethodCall,
    SecurityCall
};

// Whether a node of this kind only reads a value, or applies an operator or a
// choice to its children's values: what the walks that ask whether a tree
// only reads (lowering's call lifting, the steady body's memory check) take.
constexpr bool reads_or_operates(ExprKind k) {
    switch (k) {
        case ExprKind::Literal:
        case ExprKind::FrameVar:
        case ExprKind::FrameVarHistory:
        case ExprKind::GlobalVar:
        case ExprKind::GlobalVarHistory:
        case ExprKind::BarField:
        case ExprKind::BarFieldHistory:
        case ExprKind::InputRef:
        case ExprKind::SourceInput:
        case ExprKind::SourceInputHistory:
        case ExprKind::Neg:
        case ExprKind::Not:
        case ExprKind::BinaryOp:
        case ExprKind::And:
        case ExprKind::Or:
        case ExprKind::Conditional: return true;
        default: return false;
    }
}

// One arm of an if or switch: a condition (or a match value; none for else
// and the default case) and its block.
struct Branch {
    ExprPtr condition;
    Block body;
};

struct MethodCandidate {
    std::uint16_t function = 0;
    std::uint16_t receiver_type = kNoType;
    std::uint16_t call_site = 0;
};

struct SecurityRequest;

// A user function's call whose body is one expression that only reads, put
// in place by lowering: the body with each parameter read as its argument
// (a literal or a variable, read where it lies) or as a slot of the
// caller's frame that the argument is made into first, in order.
struct InlinedCall {
    ExprPtr body;
    // (argument, slot) of the arguments made into slots, in argument order.
    std::vector<std::pair<std::uint16_t, std::uint16_t>> held;
};

// The namespaces a method call on a value that isn't a user-type object goes
// to, by the receiver's kind; the compiler looks the method up in each once.
inline constexpr std::array<std::string_view, 12> kMethodSpaces = {
    "math", "color", "str", "array", "map", "matrix", "label", "line", "box", "table", "linefill", "polyline"};
inline constexpr std::size_t kFirstDrawingSpace = 6;
using MethodTable = std::array<const NativeEntry*, kMethodSpaces.size()>;

struct Expr {
    ExprKind kind = ExprKind::Literal;
    Value value;                              // Literal
    std::uint16_t slot = 0;                   // variables, ExprHistory's hidden slot
    std::uint16_t number = 0;                 // input, function or type number; bar field code
    std::uint16_t call_site = 0;              // UserCall
    std::uint16_t state_slot = kNoStateSlot;  // NativeCall
    std::uint8_t code = 0;                    // BarField, BarFieldHistory: the field's code
    Operator op = Operator::Assign;           // BinaryOp
    bool lazy = false;                        // And, Or
    // And, Or: both operands are comparisons of values read where they lie
    // (literals, variables, bar fields, past values at offsets read in
    // place), which the test makes with no call; set with the evaluators.
    bool flat = false;
    // BinaryOp: an operator on the script's variables in a function's loop,
    // worked out before the loop into the hidden slot `slot`, which its
    // register form reads (pine/exec/held_operators.cpp).
    bool held = false;
    // Operands and arguments: Neg, Not [x]; BinaryOp, And, Or [l, r];
    // Conditional [c, then, else]; calls, Tuple and NewObject their values;
    // the *History kinds [offset] (ExprHistory [value, offset]); FieldGet [object].
    std::vector<ExprPtr> args;
    ExprPtr receiver;                                   // DynamicMethodCall; SwitchExpr's subject
    std::vector<std::optional<std::string>> arg_names;  // DynamicMethodCall
    std::vector<MethodCandidate> candidates;            // DynamicMethodCall
    std::shared_ptr<const MethodTable> methods;         // DynamicMethodCall: the built-in per namespace, or null
    SharedText name;                                    // FieldGet field, DynamicMethodCall method
    FieldPlaces places;                                 // FieldGet: the field's place by type
    const NativeEntry* native = nullptr;
    std::vector<Branch> branches;               // IfExpr, SwitchExpr
    std::optional<Block> else_block;            // IfExpr
    std::shared_ptr<SecurityRequest> security;  // SecurityCall (owned; shared only by clones of the tree)
    std::shared_ptr<InlinedCall> inlined;       // UserCall put in place (shared by clones of the tree)
    // The *History kinds whose offset is a literal: the places back it reads,
    // checked once when the evaluator is chosen.
    std::uint64_t offset = 0;
    // BinaryOp: each operand's slot (a variable) or code (a bar field); the
    // *History kinds: whether the offset isn't a literal, and its slot when
    // it is a variable. Set with the evaluators, so that a read in place
    // needs no walk through the operand's node.
    std::uint16_t operand_at[2] = {0, 0};
    // The first three of `args` as plain pointers, set with the evaluators,
    // which reach a node's operands through them with one read fewer.
    const Expr* kid[3] = {nullptr, nullptr, nullptr};
    EvalFn eval = nullptr;
    TestFn test = nullptr;
    RegFn reg = nullptr;
    NumFn num = nullptr;
    // A comparison under an and or or that is `flat`: the comparison made
    // with its operands' reads chosen once.
    FlatFn flat_test = nullptr;

    static ExprPtr make(ExprKind k) {
        auto e = std::make_unique<Expr>();
        e->kind = k;
        return e;
    }
    static ExprPtr literal(Value v) {
        auto e = make(ExprKind::Literal);
        e->value = std::move(v);
        return e;
    }
};

struct SecurityRequest {
    ExprPtr symbol;  // none: the chart's symbol
    ExprPtr timeframe;
    ExprPtr gaps;
    ExprPtr lookahead;
    ExprPtr expression;
    FrameLayout layout;
    std::uint16_t site = 0;
    std::uint64_t bar_depth = 1;
    std::uint8_t lower_tf = 0;
};

ExprPtr clone_expr(const Expr& e);
Block clone_block(const Block& b);

// The trees a statement holds (its expressions, then its body), and the
// ones an expression holds in its own frame: its arguments, receiver,
// branches and else block. A request's trees are left to the caller: its
// expression works in a frame of its own.
template <class OnExpr, class OnBlock>
void for_each_part(const Stmt& s, OnExpr&& on_expr, OnBlock&& on_block) {
    for (const ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
        if (*x) on_expr(**x);
    on_block(s.body);
}
// (`E` is Expr or const Expr: the walks that rewrite a tree take it too.)
template <class E, class OnExpr, class OnBlock>
requires std::same_as<std::remove_const_t<E>, Expr>
void for_each_part(E& e, OnExpr&& on_expr, OnBlock&& on_block) {
    for (auto& a : e.args)
        if (a) on_expr(*a);
    if (e.receiver) on_expr(*e.receiver);
    for (auto& br : e.branches) {
        if (br.condition) on_expr(*br.condition);
        on_block(br.body);
    }
    if (e.else_block) on_block(*e.else_block);
}
Stmt clone_stmt(const Stmt& s);

// Whether `e` is arithmetic alone (+ - * / % and negation) over leaves that
// `leaf` accepts: the trees lowering reads a loop's end of once, and the plots
// of bar fields and numbers handed over without their statements.
template <class Leaf>
bool arithmetic_over(const Expr& e, const Leaf& leaf) {
    if (e.kind == ExprKind::BinaryOp ? !is_arithmetic(e.op) : e.kind != ExprKind::Neg) return leaf(e);
    if (e.receiver || e.args.empty()) return false;
    for (const ExprPtr& a : e.args)
        if (!a || !arithmetic_over(*a, leaf)) return false;
    return true;
}

// A number literal, an int or a float.
inline bool number_literal(const Expr& e) {
    return e.kind == ExprKind::Literal && (e.value.tag == ValueTag::Int || e.value.tag == ValueTag::Float);
}

}  // namespace orv::pine
