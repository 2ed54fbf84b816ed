// Lowering: each node's and statement's evaluator form chosen for its kind
// and operand shapes, literals kept by variables put in place and folded,
// and the bar fields a script reads noted; done once, when a script is compiled.
#include <algorithm>
#include <utility>
#include <vector>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

namespace {

// A history read whose evaluator reads it without its general check: the
// operand form Back makes the same read in place.
bool direct_history(const Expr& x) {
    if (x.args.size() != 1 || !x.args[0]) return false;
    const bool bar = x.kind == ExprKind::BarFieldHistory;
    if (x.args[0]->kind == ExprKind::Literal) return x.eval == history_lit_form(bar);
    return x.args[0]->kind == ExprKind::FrameVar && x.eval == history_slot_form(bar);
}

bool item_read(const Expr& x);

Mode mode_of(const Expr& x) {
    switch (x.kind) {
        case ExprKind::Literal: return Mode::Lit;
        case ExprKind::FrameVar: return Mode::Slot;
        case ExprKind::BarField: return kept_bar_field(x.code) ? Mode::Bar : Mode::Any;
        case ExprKind::FrameVarHistory:
        case ExprKind::BarFieldHistory: return direct_history(x) ? Mode::Back : Mode::Any;
        case ExprKind::NativeCall:
        case ExprKind::DynamicMethodCall: return item_read(x) ? Mode::Item : Mode::Any;
        // An operator worked out before its loop is read from its slot.
        case ExprKind::BinaryOp: return x.held ? Mode::Slot : Mode::Any;
        default: return Mode::Any;
    }
}

bool repeatable(const Expr& x);

// How a binary node reaches its two operands.
std::pair<Mode, Mode> operand_modes(const Expr& e) {
    Mode l = mode_of(*e.args[0]);
    const Mode r = mode_of(*e.args[1]);
    if (l == Mode::Item) l = Mode::Any;
    // A left slot or bar field is read in place only when the right side can't
    // change it (a request lends the runtime other bars while it runs).
    const bool right_keeps = leaf(*e.args[1]) || r == Mode::Back || r == Mode::Item || repeatable(*e.args[1]);
    if (l == Mode::Slot && !right_keeps) l = Mode::SlotCopy;
    if (l == Mode::Bar && !right_keeps) l = Mode::BarCopy;
    return {l, r};
}

// How a flat comparison reads an operand where it lies; false for an
// operand it can't read so.
bool flat_read(const Expr& x, FlatRead& how) {
    switch (x.kind) {
        case ExprKind::Literal: how = FlatRead::Lit; return !shares(x.value.tag);
        case ExprKind::FrameVar: how = FlatRead::Slot; return true;
        case ExprKind::BarField: how = FlatRead::Bar; return kept_bar_field(x.code);
        case ExprKind::BarFieldHistory:
            how = FlatRead::PastPrice;
            return series::is_bar_price(x.code) && direct_history(x);
        case ExprKind::FrameVarHistory: how = FlatRead::PastVar; return direct_history(x);
        default: return false;
    }
}

// The test of a comparison whose operands are both read where they lie;
// none for any other node.
FlatFn flat_comparison(const Expr& c) {
    if (c.kind != ExprKind::BinaryOp || !is_comparison(c.op) || c.args.size() != 2 || !c.kid[0] || !c.kid[1])
        return nullptr;
    FlatRead l, r;
    if (!flat_read(*c.kid[0], l) || !flat_read(*c.kid[1], r)) return nullptr;
    return flat_test_form(c.op, l, r);
}

EvalFn pick_conditional(const Expr& e) {
    if (e.args.size() != 3 || !e.args[0] || !e.args[1] || !e.args[2]) return nullptr;
    const Expr& c = *e.args[0];
    if (c.kind != ExprKind::BinaryOp || c.args.size() != 2 || !c.args[0] || !c.args[1]) return ev_conditional;
    if (!is_comparison(c.op)) return ev_conditional;
    const auto [l, r] = operand_modes(c);
    return choice_eval_form(c.op, l, r);
}

// The test of a condition node: comparisons, and, or, not; none for the rest.
TestFn pick_test(const Expr& e) {
    switch (e.kind) {
        case ExprKind::BinaryOp: {
            if (!is_comparison(e.op) || e.args.size() != 2 || !e.args[0] || !e.args[1]) return nullptr;
            const auto [l, r] = operand_modes(e);
            // Operands that only read and aren't read in place: in registers.
            if ((l == Mode::Any || r == Mode::Any) && e.args[0]->reg && e.args[1]->reg) {
                const auto own = [](Mode m) { return m == Mode::Lit || m == Mode::Slot || m == Mode::SlotCopy; };
                return compare_reg_test_form(e.op, own(l) ? l : Mode::Any, own(r) ? r : Mode::Any);
            }
            return compare_test_form(e.op, l, r);
        }
        case ExprKind::And:
        case ExprKind::Or:
            if (e.args.size() != 2 || !e.args[0] || !e.args[1]) return nullptr;
            return logic_test_form(e.kind == ExprKind::And, e.flat, e.args[0]->kind == ExprKind::FrameVar);
        case ExprKind::Not: return e.args.size() == 1 && e.args[0] ? test_not : nullptr;
        default: return nullptr;
    }
}

EvalFn pick_binary(const Expr& e) {
    if (e.args.size() != 2 || !e.args[0] || !e.args[1]) return nullptr;
    const auto [l, r] = operand_modes(e);
    return binary_eval_form(e.op, l, r);
}

// An operand that can be evaluated twice with the same result and no other
// effect: the fast paths below fall back to the general call with it.
bool repeatable(const Expr& x) {
    switch (x.kind) {
        case ExprKind::Literal:
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar:
        case ExprKind::BarField:
        case ExprKind::InputRef: return true;
        case ExprKind::Neg:
        case ExprKind::BinaryOp:
        // A field of such an object (an array a type holds): reading it
        // changes nothing, and where it fails the first read says so.
        case ExprKind::FieldGet:
            return std::all_of(x.args.begin(), x.args.end(), [](const ExprPtr& a) { return a && repeatable(*a); });
        default: return false;
    }
}

// How array.get (a method call: `method`) reaches its index.
EvalFn pick_array_get(bool method, const Expr& index) {
    const bool int_step = index.kind == ExprKind::BinaryOp &&
                          (index.op == Operator::Add || index.op == Operator::Sub) && index.args.size() == 2 &&
                          index.args[0]->kind == ExprKind::FrameVar && index.args[1]->kind == ExprKind::Literal &&
                          index.args[1]->value.tag == ValueTag::Int;
    if (int_step) return array_get_form(method, index.op == Operator::Add ? Index::SlotPlus : Index::SlotMinus);
    switch (index.kind) {
        case ExprKind::FrameVar: return array_get_form(method, Index::Slot);
        case ExprKind::Literal: return array_get_form(method, Index::Lit);
        default: return array_get_form(method, Index::Any);
    }
}

// An array.get that Mode::Item reads: an array variable at an index of a
// form ev_array_get reads in place.
bool item_read(const Expr& x) {
    const bool method = x.kind == ExprKind::DynamicMethodCall;
    const Expr* id = method ? x.receiver.get() : (x.args.empty() ? nullptr : x.args[0].get());
    if (!id || id->kind != ExprKind::FrameVar) return false;
    for (bool m : {false, true})
        for (Index i : {Index::Slot, Index::Lit, Index::SlotPlus, Index::SlotMinus})
            if (x.eval == array_get_form(m, i)) return true;
    return false;
}

const NativeEntry* entry_named(std::string_view name) { return native_lookup(name); }

// array.size of an array variable (or its method size() where only the
// array namespace answers it), which reg_array_size reads in place.
bool size_read(const Expr& x) {
    static const NativeEntry* const array_size = entry_named("array.size");
    if (!array_size) return false;
    const Expr* id = nullptr;
    if (x.kind == ExprKind::NativeCall && x.native == array_size && x.args.size() == 1) id = x.kid[0];
    else if (x.kind == ExprKind::DynamicMethodCall && x.candidates.empty() && x.args.empty() && x.methods &&
             (*x.methods)[3] == array_size)
        id = x.receiver.get();
    return id && (id->kind == ExprKind::FrameVar || id->kind == ExprKind::GlobalVar);
}

// array.min or array.max of a variable, whose call ev_one_arg_call makes
// straight from it: reg_one_arg_read makes it in a tree that only reads.
bool one_arg_read(const Expr& x) {
    static const NativeEntry* const array_min = entry_named("array.min");
    static const NativeEntry* const array_max = entry_named("array.max");
    return one_arg_call_node(x) && (x.native == array_min || x.native == array_max) && x.kid[0] &&
           x.kid[0]->kind != ExprKind::Literal;
}

// array.set (a method call: `method`) whose value is an operator on an array
// item read in place and another operand, as in a.set(i, a.get(i) + x): the
// form that makes the operator itself, where the value's register evaluator
// is the one it stands for.
EvalFn pick_array_set(bool method, const Expr& e) {
    const Expr& value = *e.args[method ? 1 : 2];
    if (value.kind == ExprKind::BinaryOp && is_arithmetic(value.op) && value.op != Operator::Mod &&
        value.args.size() == 2 && value.kid[0] && value.kid[1] && value.kid[0]->reg == reg_item && value.reg) {
        for (Mode r : {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back, Mode::Any})
            if (value.reg == binary_reg_form(value.op, Mode::Any, r))
                if (EvalFn f = array_set_item_operator_form(method, value.op, r)) return f;
    }
    return array_set_form(method);
}

EvalFn pick_call(const Expr& e) {
    static const NativeEntry* const array_get = entry_named("array.get");
    static const NativeEntry* const array_set = entry_named("array.set");
    static const NativeEntry* const na = entry_named("na");
    static const NativeEntry* const math_max = entry_named("math.max");
    static const NativeEntry* const math_min = entry_named("math.min");
    static const NativeEntry* const matrix_get = entry_named("matrix.get");
    static const NativeEntry* const matrix_set = entry_named("matrix.set");
    const auto all_there = [](const std::vector<ExprPtr>& args) {
        return std::all_of(args.begin(), args.end(), [](const ExprPtr& a) { return a != nullptr; });
    };
    if (e.kind == ExprKind::NativeCall) {
        if (EvalFn f = numeric_call_form(e)) return f;
        if (!e.native) return eval_compound;
        const EvalFn plain = native_call_form(e);
        const EvalFn general = plain ? plain : eval_compound;
        if (e.state_slot != kNoStateSlot) return general;
        if (e.native == na && na && e.args.size() == 1 && e.args[0]) return ev_is_na;
        if ((e.native == math_max || e.native == math_min) && e.native && e.args.size() == 2 && all_there(e.args))
            return math_extreme_form(e.native == math_max);
        if (matrix_get && e.native == matrix_get && e.args.size() == 3 && all_there(e.args))
            return matrix_cell_form(false, false);
        if (matrix_set && e.native == matrix_set && e.args.size() == 4 && all_there(e.args))
            return matrix_cell_form(false, true);
        if (e.native == array_set && array_set && e.args.size() == 3 && e.args[0] && e.args[1] && e.args[2])
            return pick_array_set(false, e);
        if (e.native == array_get && array_get && e.args.size() == 2 && e.args[0] && e.args[1] &&
            repeatable(*e.args[0]) && repeatable(*e.args[1]))
            return pick_array_get(false, *e.args[1]);
        return general;
    }
    // A method call that only the array namespace can answer as array.get.
    const bool plain =
        e.candidates.empty() && e.receiver && e.args.size() == 1 && e.args[0] &&
        std::none_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (plain && e.methods && array_get && (*e.methods)[3] == array_get && repeatable(*e.receiver) &&
        repeatable(*e.args[0]))
        return pick_array_get(true, *e.args[0]);
    const bool plain_set =
        e.candidates.empty() && e.receiver && e.args.size() == 2 && e.args[0] && e.args[1] &&
        std::none_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (plain_set && e.methods && array_set && (*e.methods)[3] == array_set) return pick_array_set(true, e);
    // A method call that only the matrix namespace can answer as matrix.get or matrix.set.
    const bool named = std::any_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (e.candidates.empty() && e.receiver && !named && all_there(e.args) && e.methods) {
        if (matrix_get && e.args.size() == 2 && (*e.methods)[5] == matrix_get) return matrix_cell_form(true, false);
        if (matrix_set && e.args.size() == 3 && (*e.methods)[5] == matrix_set) return matrix_cell_form(true, true);
    }
    const EvalFn method = method_call_form(e);
    return method ? method : eval_compound;
}

// The places back a literal history offset reads, when it is one the
// general check accepts.
std::optional<std::uint64_t> literal_offset(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1 : 0;
        case ValueTag::Int: return v.i < 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(v.i));
        case ValueTag::Float: {
            if (!std::isfinite(v.f)) return std::nullopt;
            const std::int64_t x = saturating_int(v.f);
            return x < 0 ? std::nullopt : std::optional<std::uint64_t>(std::uint64_t(x));
        }
        default: return std::nullopt;
    }
}

// A tree whose evaluation can neither fail nor change anything: literals,
// variables, bar fields, past values at a literal offset the check accepts,
// and comparisons, not, and and or of those (a comparison never fails).
bool settled(const Expr& x) {
    const auto all = [&](std::size_t n) {
        return x.args.size() == n &&
               std::all_of(x.args.begin(), x.args.end(), [](const ExprPtr& a) { return a && settled(*a); });
    };
    switch (x.kind) {
        case ExprKind::Literal:
        case ExprKind::FrameVar:
        case ExprKind::BarField: return true;
        case ExprKind::FrameVarHistory:
        case ExprKind::BarFieldHistory:
            return x.args.size() == 1 && x.args[0] && x.args[0]->kind == ExprKind::Literal &&
                   literal_offset(x.args[0]->value).has_value();
        case ExprKind::Not: return all(1);
        case ExprKind::And:
        case ExprKind::Or: return all(2);
        case ExprKind::BinaryOp: return is_comparison(x.op) && all(2);
        default: return false;
    }
}

EvalFn pick_history(Expr& e) {
    if (e.args.size() != 1 || !e.args[0]) return nullptr;
    const bool bar = e.kind == ExprKind::BarFieldHistory;
    const Expr& off = *e.args[0];
    if (off.kind == ExprKind::Literal) {
        if (auto n = literal_offset(off.value)) {
            e.offset = *n;
            return history_lit_form(bar);
        }
    }
    if (off.kind == ExprKind::FrameVar) return history_slot_form(bar);
    return bar ? ev_bar_history : ev_frame_history;
}

EvalFn pick_eval(Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal: return ev_literal;
        case ExprKind::FrameVar: return ev_frame_var;
        case ExprKind::BarField: return ev_bar_field;
        case ExprKind::GlobalVar: return ev_global_var;
        case ExprKind::FrameVarHistory:
        case ExprKind::BarFieldHistory: return pick_history(e);
        case ExprKind::BinaryOp: return pick_binary(e);
        case ExprKind::And: return e.args.size() == 2 ? logic_eval_form(true) : nullptr;
        case ExprKind::Or: return e.args.size() == 2 ? logic_eval_form(false) : nullptr;
        case ExprKind::Conditional: return pick_conditional(e);
        case ExprKind::IfExpr:
            return std::all_of(e.branches.begin(), e.branches.end(),
                               [](const Branch& b) { return b.condition != nullptr; })
                       ? ev_if
                       : nullptr;
        case ExprKind::NativeCall:
        case ExprKind::DynamicMethodCall: return pick_call(e);
        case ExprKind::UserCall: {
            const EvalFn user = user_call_form(e);
            return user ? user : eval_compound;
        }
        case ExprKind::SwitchExpr:
        case ExprKind::Tuple:
        case ExprKind::ExprHistory:
        case ExprKind::NewObject:
        case ExprKind::SecurityCall: return eval_compound;
        case ExprKind::FieldGet: return e.kid[0] ? ev_field_get : eval_compound;
        default: return nullptr;
    }
}

// The register evaluator of a node whose tree only reads; none for the rest.
RegFn pick_reg(const Expr& e) {
    if ((e.kind == ExprKind::NativeCall || e.kind == ExprKind::DynamicMethodCall) && item_read(e)) return reg_item;
    if (size_read(e)) return reg_array_size;
    if (one_arg_read(e)) return reg_one_arg_read;
    if (e.receiver || !e.branches.empty() || e.else_block || e.security) return nullptr;
    const bool args_read = std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && a->reg; });
    if (!args_read) return nullptr;
    if (RegFn f = pure_call_reg_form(e)) return f;
    switch (e.kind) {
        case ExprKind::UserCall: return user_call_reg_form(e);
        case ExprKind::Literal: return shares(e.value.tag) ? nullptr : reg_literal;
        case ExprKind::FrameVar: return reg_slot;
        case ExprKind::GlobalVar: return reg_global;
        case ExprKind::InputRef: return reg_general;
        case ExprKind::SourceInput: return reg_source;
        case ExprKind::GlobalVarHistory:
        case ExprKind::SourceInputHistory: return e.args.size() == 1 && e.kid[0] ? reg_back_tree : reg_general;
        case ExprKind::BarField: return kept_bar_field(e.code) ? reg_bar : reg_general;
        case ExprKind::FrameVarHistory:
        case ExprKind::BarFieldHistory:
            if (direct_history(e)) return reg_back;
            return e.args.size() == 1 && e.kid[0] ? reg_back_tree : reg_general;
        case ExprKind::Neg: return e.args.size() == 1 ? reg_neg : nullptr;
        case ExprKind::FieldGet:
            if (e.args.size() != 1 || !e.places) return nullptr;
            return e.kid[0]->kind == ExprKind::FrameVar && e.kid[0]->reg == reg_slot ? reg_field_slot : reg_field;
        case ExprKind::Not: return e.args.size() == 1 && e.test ? reg_test : nullptr;
        case ExprKind::And:
        case ExprKind::Or: return e.args.size() == 2 && e.test ? reg_test : nullptr;
        case ExprKind::BinaryOp: {
            if (e.args.size() != 2 || e.op > Operator::Ge) return nullptr;
            if (e.held) return reg_slot;
            // The script's variables and literals read in place: a function's
            // product of two of them (atr * mult) costs no call per operand.
            const auto outer_leaf = [](const Expr& x) {
                return x.kind == ExprKind::GlobalVar || (x.kind == ExprKind::Literal && !shares(x.value.tag));
            };
            const bool lg = e.args[0]->kind == ExprKind::GlobalVar, rg = e.args[1]->kind == ExprKind::GlobalVar;
            if ((lg || rg) && outer_leaf(*e.args[0]) && outer_leaf(*e.args[1]))
                return binary_outer_reg_form(e.op, lg, rg);
            return binary_reg_form(e.op, mode_of(*e.args[0]), mode_of(*e.args[1]));
        }
        case ExprKind::Conditional: {
            if (e.args.size() != 3) return nullptr;
            const Expr& c = *e.args[0];
            if (c.kind == ExprKind::FrameVar && !c.test) return reg_conditional_var;
            if (c.kind != ExprKind::BinaryOp || c.args.size() != 2 || !is_comparison(c.op)) return reg_conditional;
            const auto [l, r] = operand_modes(c);
            return choice_reg_form(c.op, l, r);
        }
        default: return nullptr;
    }
}

// ---- choosing the float evaluators

// Whether a node's value is a float or na whenever it is read.
bool num_float(const Expr& x) {
    switch (x.kind) {
        case ExprKind::Literal: return x.value.tag == ValueTag::Float;
        case ExprKind::BarField: return series::is_bar_price(x.code);
        case ExprKind::BarFieldHistory: return series::is_bar_price(x.code) && direct_history(x);
        case ExprKind::BinaryOp: return x.op <= Operator::Div && x.num != nullptr;
        case ExprKind::Conditional:
        case ExprKind::Neg: return x.num != nullptr;
        // A call whose arguments keep it from a float form of its own is read
        // through its register form.
        case ExprKind::NativeCall: return x.num != nullptr && pure_call_float(x);
        case ExprKind::UserCall: return x.num != nullptr && num_float(*x.inlined->body);
        default: return false;
    }
}

// Whether a node's float evaluator gives a number only where its value is
// a float (an item, a past value or a source input read by their own float
// forms): an operator beside it then makes a float where it makes a number.
bool num_only_floats(const Expr& x) {
    return x.num == num_item || x.num == num_back_tree || x.num == num_source || x.num == num_one_arg_read;
}

// Whether a node's float evaluator gives a condition's 1 or 0: the nodes
// with a test of their own (comparisons, and, or, not).
bool num_flag(const Expr& x) { return x.test != nullptr; }

// How a float tree reads an operand that `m` reads elsewhere: a bar's past
// in place for its prices only, the other fields through their evaluators.
Mode num_mode(Mode m, const Expr& x) {
    return m == Mode::Back && x.kind == ExprKind::BarFieldHistory && !series::is_bar_price(x.code) ? Mode::Any : m;
}
// A comparison's operand forms in a float tree.
std::pair<Mode, Mode> num_operand_modes(const Expr& c) {
    const auto [l, r] = operand_modes(c);
    return {num_mode(l, *c.kid[0]), num_mode(r, *c.kid[1])};
}

// How an arithmetic node of a float tree reads an operand; none when it can't.
std::optional<Mode> num_operand(const Expr& x) {
    switch (const Mode m = mode_of(x)) {
        case Mode::Lit:
            if (x.value.tag == ValueTag::Int || x.value.tag == ValueTag::Float) return m;
            return std::nullopt;
        case Mode::Slot:
        case Mode::Bar: return m;
        case Mode::Back: return num_mode(m, x) == m ? std::optional<Mode>(m) : std::nullopt;
        default: return num_float(x) || num_only_floats(x) ? std::optional<Mode>(Mode::Any) : std::nullopt;
    }
}

bool num_branch_ok(const Expr& x) {
    if (x.kind == ExprKind::Literal) return x.value.tag == ValueTag::Float || x.value.tag == ValueTag::Na;
    return x.num != nullptr && !num_flag(x);
}

// The float evaluator of a node of a tree that only reads; none for the rest.
NumFn pick_num(const Expr& e) {
    if (!e.reg) return nullptr;
    switch (e.kind) {
        case ExprKind::FrameVar: return leaf_num_form(Mode::Slot);
        case ExprKind::BarField: return series::is_bar_price(e.code) ? leaf_num_form(Mode::Bar) : nullptr;
        case ExprKind::SourceInput: return num_source;
        case ExprKind::GlobalVarHistory:
        case ExprKind::SourceInputHistory: return e.reg == reg_back_tree ? num_back_tree : nullptr;
        case ExprKind::FrameVarHistory:
            if (e.reg == reg_back_tree) return num_back_tree;
            return direct_history(e) ? leaf_num_form(Mode::Back) : nullptr;
        case ExprKind::BarFieldHistory:
            if (e.reg == reg_back_tree) return num_back_tree;
            if (!series::is_bar_price(e.code) || !direct_history(e)) return nullptr;
            return e.operand_at[0] ? num_past_price : num_past_price_lit;
        case ExprKind::Neg: return num_branch_ok(*e.kid[0]) && e.kid[0]->kind != ExprKind::Literal ? num_neg : nullptr;
        case ExprKind::And:
        case ExprKind::Or:
        case ExprKind::Not: {
            // Conditions of conditions only.
            for (int k = 0; k < (e.kind == ExprKind::Not ? 1 : 2); ++k)
                if (!e.kid[k]->num || !num_flag(*e.kid[k])) return nullptr;
            if (e.kind == ExprKind::Not) return num_not;
            if (NumFn whole = crossing_form(e)) return whole;
            return logic_num_form(e.kind == ExprKind::And);
        }
        case ExprKind::BinaryOp: {
            if (is_comparison(e.op)) {
                const auto [l, r] = num_operand_modes(e);
                return compare_num_form(e.op, l, r);
            }
            if (e.op > Operator::Div) return nullptr;
            const auto l = num_operand(*e.kid[0]), r = num_operand(*e.kid[1]);
            if (!l || !r) return nullptr;
            // An int on both sides gives an int, but for a division: where
            // neither side is known to be a float, the kinds are tested.
            const auto floats = [](const Expr& x) { return num_float(x) || num_only_floats(x); };
            if (e.op != Operator::Div && !floats(*e.kid[0]) && !floats(*e.kid[1]))
                return *l == Mode::Any || *r == Mode::Any ? nullptr : binary_num_checked_form(e.op, *l, *r);
            if (*l == Mode::Any && *r == Mode::Any)
                if (NumFn whole = running_sum_form(e)) return whole;
            return binary_num_form(e.op, *l, *r);
        }
        case ExprKind::Conditional: {
            if (!num_branch_ok(*e.kid[1]) || !num_branch_ok(*e.kid[2])) return nullptr;
            const Expr& c = *e.kid[0];
            if (c.kind == ExprKind::FrameVar && !c.test) return num_conditional_var;
            if (c.kind != ExprKind::BinaryOp || c.args.size() != 2 || !is_comparison(c.op)) return num_conditional;
            const auto [l, r] = num_operand_modes(c);
            const NumFn choice = choice_num_form(c.op, l, r);
            const NumFn whole = running_mean_form(e, choice);
            return whole ? whole : choice;
        }
        case ExprKind::NativeCall:
        case ExprKind::DynamicMethodCall:
            if (e.reg == reg_item) return num_item;
            if (e.reg == reg_one_arg_read) return num_one_arg_read;
            // An int's magnitude is an int, which no float form gives.
            if (pure_call_abs(e)) {
                const Expr& x = *e.kid[0];
                if (!(x.kind == ExprKind::Literal ? x.value.tag == ValueTag::Float
                                                  : x.num && (num_float(x) || num_only_floats(x))))
                    return nullptr;
            }
            return pure_call_num_form(e);
        case ExprKind::UserCall: return user_call_num_form(e);
        default: return nullptr;
    }
}

// A statement's tree that runs on floats first: an operator or choice, which
// leaves are not.
bool num_root(const Expr& x) {
    return x.num && (x.kind == ExprKind::BinaryOp || x.kind == ExprKind::Conditional || x.kind == ExprKind::Neg ||
                     x.kind == ExprKind::NativeCall || x.kind == ExprKind::UserCall || num_flag(x));
}

// Whether a float tree holds an operator that tests its operands' kinds
// (binary_num_checked_form): an int on both sides makes it leave the tree.
bool num_checked(const Expr& x) {
    if (x.kind == ExprKind::BinaryOp && x.num && x.op <= Operator::Mul && x.kid[0] && x.kid[1] &&
        !num_float(*x.kid[0]) && !num_float(*x.kid[1]) && !num_only_floats(*x.kid[0]) && !num_only_floats(*x.kid[1]))
        return true;
    // A call put in place runs its body's tree.
    if (x.kind == ExprKind::UserCall && x.num) return num_checked(*x.inlined->body);
    return std::any_of(x.args.begin(), x.args.end(), [](const ExprPtr& a) { return a && num_checked(*a); });
}

// ---- statements

ExecFn pick_exec(const Stmt& s, Place p) {
    if (!s.value) return nullptr;
    if (ExecFn f = numeric_store_form(s, p)) return f;
    const bool reads = s.value->reg != nullptr;
    switch (s.kind) {
        case StmtKind::Declare: return reads ? declare_reg_form(p) : exec_declare;
        case StmtKind::Reassign: return reads ? reassign_reg_form(s.op, p) : reassign_form(s.op);
        case StmtKind::Eval:
            if (s.value->eval == ev_if) return exec_if;
            return reads && s.value->kind != ExprKind::FrameVar && s.value->kind != ExprKind::Literal ? exec_eval_reg
                                                                                                      : exec_eval;
        case StmtKind::ForRange: {
            constexpr std::int64_t kExact = std::int64_t(1) << 52;
            const auto exact_int = [](const Expr* x) {
                return x && x->kind == ExprKind::Literal && x->value.tag == ValueTag::Int && x->value.i > -kExact &&
                       x->value.i < kExact;
            };
            if (s.b || !s.a) return exec_for;
            if (exact_int(s.value.get()) && exact_int(s.a.get())) return exec_for_literal;
            const ExecFn reads = for_reads_form(s);
            return reads ? reads : exec_for;
        }
        case StmtKind::VarDeclare: return var_kept_form(p);
        case StmtKind::FieldAssign: return s.a ? exec_field_assign : exec_stmt_rest;
        case StmtKind::Plot:
            if (s.mode == 0 && !s.color && s.value->kind == ExprKind::FrameVar) return exec_plot_slot;
            return s.mode == 0 && !s.color && reads ? exec_plot_reg : exec_plot;
        default: return exec_stmt_rest;
    }
}

void lower_expr(Expr& e, const FrameLayout* layout, bool branches_give = true);
void lower_block(Block& b, const FrameLayout* layout, bool gives = true);

// x op v of a statement x op= v (its value lowered), lowered as one tree.
ExprPtr whole_tree(const Stmt& s, const FrameLayout* layout) {
    auto x = Expr::make(ExprKind::FrameVar);
    x->slot = s.slot;
    auto e = Expr::make(ExprKind::BinaryOp);
    e->op = s.op;
    e->args.push_back(std::move(x));
    e->args.push_back(clone_expr(*s.value));
    lower_expr(*e, layout);
    return e;
}

void lower_opt(ExprPtr& e, const FrameLayout* layout) {
    if (e) lower_expr(*e, layout);
}

// `layout`: the frame the node runs in, when known; `branches_give`: its
// branches' blocks give their values (all but an if whose value is unused).
void lower_expr(Expr& e, const FrameLayout* layout, bool branches_give) {
    for (auto& a : e.args) lower_opt(a, layout);
    lower_opt(e.receiver, layout);
    for (Branch& b : e.branches) {
        lower_opt(b.condition, layout);
        lower_block(b.body, layout, branches_give);
    }
    if (e.else_block) lower_block(*e.else_block, layout, branches_give);
    if (e.security) {
        SecurityRequest& r = *e.security;
        for (ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead}) lower_opt(*x, layout);
        lower_opt(r.expression, &r.layout);
    }
    if (e.inlined) {
        // A call put in place whose body or held arguments turn out not to
        // be trees that only read stays a call.
        lower_expr(*e.inlined->body, layout);
        const auto reads = [&](const std::pair<std::uint16_t, std::uint16_t>& h) { return e.args[h.first]->reg; };
        if (!e.inlined->body->reg || !std::all_of(e.inlined->held.begin(), e.inlined->held.end(), reads))
            e.inlined.reset();
    }
    if ((e.kind == ExprKind::FrameVarHistory || e.kind == ExprKind::BarFieldHistory) && e.args.size() == 1 &&
        e.args[0]) {
        // Whether the offset is a slot's, and which: a past value read in
        // place then needs no walk through the offset's node.
        const Expr& off = *e.args[0];
        e.operand_at[0] = off.kind == ExprKind::Literal ? 0 : 1;
        e.operand_at[1] = off.kind == ExprKind::FrameVar ? off.slot : 0;
    }
    if (e.kind == ExprKind::BinaryOp && e.args.size() == 2) {
        for (int k = 0; k < 2; ++k) {
            const Expr* a = e.args[std::size_t(k)].get();
            if (a && (a->kind == ExprKind::FrameVar || a->held)) e.operand_at[k] = a->slot;
            else if (a && a->kind == ExprKind::BarField) e.operand_at[k] = a->code;
        }
        // A literal on the right is kept in the node itself, which a binary
        // node's value doesn't otherwise use.
        if (e.args[1] && e.args[1]->kind == ExprKind::Literal) e.value = e.args[1]->value;
    }
    for (std::size_t k = 0; k < std::size(e.kid); ++k) e.kid[k] = k < e.args.size() ? e.args[k].get() : nullptr;
    // An and or or that evaluates both sides (before version 6) gives what
    // its left side decides whatever the right one is; a right side that
    // can neither fail nor change anything is then left out, as version 6
    // leaves out any.
    if ((e.kind == ExprKind::And || e.kind == ExprKind::Or) && !e.lazy && e.args.size() == 2 && e.args[1] &&
        settled(*e.args[1]))
        e.lazy = true;
    e.flat = false;
    if ((e.kind == ExprKind::And || e.kind == ExprKind::Or) && e.args.size() == 2 && e.kid[0] && e.kid[1]) {
        const FlatFn l = flat_comparison(*e.kid[0]), r = flat_comparison(*e.kid[1]);
        if (l && r) {
            e.args[0]->flat_test = l;
            e.args[1]->flat_test = r;
            e.flat = true;
        }
    }
    e.eval = pick_eval(e);
    e.test = pick_test(e);
    e.reg = pick_reg(e);
    e.num = pick_num(e);
    if (const EvalFn pure = pure_value_form(e)) e.eval = pure;
}

void count_writes(const Block& b, std::vector<std::uint32_t>& writes);

// Whether a loop's end `e` is a tree its body can't change: number
// literals, inputs, the bar's kept fields and variables of the frame no
// statement of the body (`written`, by slot) sets, by arithmetic alone.
bool end_fixed_by(const Expr& e, const std::vector<std::uint32_t>& written) {
    return arithmetic_over(e, [&](const Expr& x) {
        switch (x.kind) {
            case ExprKind::InputRef: return true;
            case ExprKind::BarField: return kept_bar_field(x.code);
            case ExprKind::FrameVar: return x.slot >= written.size() || written[x.slot] == 0;
            default: return number_literal(x);
        }
    });
}

// `gives`: the block's value is used (every block but the script body's).
void lower_block(Block& b, const FrameLayout* layout, bool gives) {
    for (std::size_t k = 0; k < b.size(); ++k) {
        Stmt& s = b[k].stmt;
        const bool no_history = layout && s.slot < layout->history.size() && layout->history[s.slot] == 0;
        const Place place{gives && k + 1 == b.size(), !no_history};
        // An if standing as a statement whose value nothing reads: nor are
        // its branches' values read, and their statements take the forms of
        // statements that give none (a loop there may run straight).
        if (!place.last && s.kind == StmtKind::Eval && s.value && s.value->kind == ExprKind::IfExpr)
            lower_expr(*s.value, layout, false);
        else lower_opt(s.value, layout);
        for (ExprPtr* x : {&s.a, &s.b, &s.c, &s.color}) lower_opt(*x, layout);
        for (ExprPtr& x : s.before) lower_opt(x, layout);
        // A loop's body gives a value only when the loop does.
        s.gives = place.last;
        lower_block(s.body, layout, place.last);
        if (is_loop(s.kind)) name_body_end(s.body);
        s.form = 0;
        s.straight.clear();
        if (s.kind == StmtKind::ForRange && !place.last) s.straight = straight_body(s.body, s.slot);
        s.end_fixed = false;
        if (s.kind == StmtKind::ForRange && s.a) {
            // The counter is the loop's to set, as the body's statements are theirs.
            std::vector<std::uint32_t> written;
            count_writes(s.body, written);
            if (s.slot >= written.size()) written.resize(std::size_t(s.slot) + 1, 0);
            ++written[s.slot];
            s.end_fixed = end_fixed_by(*s.a, written);
        }
        s.exec = pick_exec(s, place);
        if (place.last || !s.value) continue;
        // A statement that doesn't give its block's value runs in the block's
        // own loop; `exec` is then its general form, for what that can't take.
        const std::uint16_t stamp = place.stamp ? kStmtStamp : 0;
        std::uint16_t num = 0;
        if (num_root(*s.value))
            num = (num_checked(*s.value) ? kStmtNumChecked : kStmtNum) | (num_flag(*s.value) ? kStmtFlag : 0);
        if (s.kind == StmtKind::VarDeclare) {
            s.form = kStmtVarKept | stamp;
            s.exec = exec_var_declare;
        } else if (s.kind == StmtKind::Declare && s.constant) {
            // Its value, once given, stays: later bars only stamp it, as for a var.
            s.form = kStmtVarKept | stamp;
            s.exec = exec_declare_once;
        } else if (s.value->reg && s.kind == StmtKind::Declare) {
            s.form = kStmtStore | stamp | num;
            s.exec = exec_declare;
        } else if (s.value->reg && s.kind == StmtKind::Reassign && s.op == Operator::Assign) {
            s.form = kStmtStore | stamp | num;
            s.exec = reassign_form(Operator::Assign);
        } else if (s.value->reg && s.kind == StmtKind::Reassign && s.op >= Operator::Add && s.op <= Operator::Div) {
            // x op v: its float forms run x op v as one tree where it holds a
            // float (an int on both sides, a counter's, the statement's own
            // form makes at once); the rest is the statement's own. A tree
            // that tests its operands' kinds (two variables, most often two
            // ints) is only a loop body's, where v has a home.
            s.whole = whole_tree(s, layout);
            s.whole_form = 0;
            if (s.whole && num_root(*s.whole) && !num_checked(*s.whole))
                s.form = kStmtStore | kStmtWhole | stamp | kStmtNum;
            else if (s.whole && num_root(*s.whole)) s.whole_form = kStmtStore | kStmtWhole | stamp | kStmtNumChecked;
            else s.whole.reset();
        } else if (s.kind == StmtKind::Eval && s.value->kind == ExprKind::IfExpr && s.value->branches.size() == 1 &&
                   !s.value->else_block && s.value->branches[0].condition && s.value->branches[0].condition->test) {
            s.form = kStmtIf;
        } else if (s.exec == exec_plot_slot) {
            s.form = kStmtPlotSlot;
        } else if (s.exec == exec_plot_reg) {
            // A choice between numbers plotted, which no other node reads,
            // takes the plot's own float form.
            if (!s.value->num)
                if (const NumFn plotted = plotted_choice_num_form(*s.value)) {
                    s.value->num = plotted;
                    num = kStmtNum;
                }
            // A condition plotted keeps its register form.
            s.form = kStmtPlotReg | (num_flag(*s.value) ? 0 : num);
        }
    }
}

// ---- variables that hold one literal
// A variable of the script body given a literal by a declaration at the top
// level and written nowhere else holds that literal from its declaration
// on, so the reads after it are the literal itself (and fold with others).

void count_writes(const Expr& e, std::vector<std::uint32_t>& writes);
void count_writes(const Block& b, std::vector<std::uint32_t>& writes) {
    auto wrote = [&](std::uint16_t slot) {
        if (slot >= writes.size()) writes.resize(std::size_t(slot) + 1, 0);
        ++writes[slot];
    };
    for (const StmtEntry& entry : b) {
        const Stmt& s = entry.stmt;
        switch (s.kind) {
            case StmtKind::Declare:
            case StmtKind::VarDeclare:
            case StmtKind::Reassign:
            case StmtKind::ForRange: wrote(s.slot); break;
            case StmtKind::ForEach:
                wrote(s.slot);
                wrote(s.index_slot);
                break;
            case StmtKind::TupleDeclare:
                for (const TupleTarget& t : s.targets) wrote(t.slot);
                break;
            default: break;
        }
        for_each_part(
            s, [&](const Expr& x) { count_writes(x, writes); }, [&](const Block& x) { count_writes(x, writes); });
    }
}
void count_writes(const Expr& e, std::vector<std::uint32_t>& writes) {
    if (e.kind == ExprKind::ExprHistory) {
        if (e.slot >= writes.size()) writes.resize(std::size_t(e.slot) + 1, 0);
        ++writes[e.slot];
    }
    for_each_part(
        e, [&](const Expr& x) { count_writes(x, writes); }, [&](const Block& x) { count_writes(x, writes); });
    // A request's expression works in a frame of its own; its other
    // arguments are evaluated in this one.
    if (e.security) {
        const SecurityRequest& r = *e.security;
        for (const ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead})
            if (*x) count_writes(**x, writes);
    }
}

bool foldable_number(const Value& v) { return v.tag == ValueTag::Int || v.tag == ValueTag::Float; }

void put_literals(Expr& e, const std::vector<const Value*>& known, std::uint8_t version);
void put_literals(Block& b, const std::vector<const Value*>& known, std::uint8_t version) {
    for (StmtEntry& entry : b) {
        Stmt& s = entry.stmt;
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) put_literals(**x, known, version);
        put_literals(s.body, known, version);
    }
}
void put_literals(Expr& e, const std::vector<const Value*>& known, std::uint8_t version) {
    if (e.kind == ExprKind::FrameVar) {
        if (e.slot < known.size() && known[e.slot]) {
            e.value = *known[e.slot];
            e.kind = ExprKind::Literal;
        }
        return;
    }
    for (auto& a : e.args)
        if (a) put_literals(*a, known, version);
    if (e.receiver) put_literals(*e.receiver, known, version);
    for (Branch& br : e.branches) {
        if (br.condition) put_literals(*br.condition, known, version);
        put_literals(br.body, known, version);
    }
    if (e.else_block) put_literals(*e.else_block, known, version);
    // Two number literals fold as the operator would give them at run time.
    if (e.kind == ExprKind::BinaryOp && e.op != Operator::Mod && e.args.size() == 2 && e.args[0] && e.args[1] &&
        e.args[0]->kind == ExprKind::Literal && e.args[1]->kind == ExprKind::Literal &&
        foldable_number(e.args[0]->value) && foldable_number(e.args[1]->value)) {
        Value v;
        if (!number_op(e.op, e.args[0]->value, e.args[1]->value, v))
            v = binary_op(e.op, e.args[0]->value, e.args[1]->value, version);
        e.args.clear();
        e.value = std::move(v);
        e.kind = ExprKind::Literal;
    }
}

void literal_variables(CompiledScript& program) {
    std::vector<std::uint32_t> writes;
    count_writes(program.body, writes);
    // Parameter defaults are evaluated in the caller's frame.
    for (const UserFunction& fn : program.functions)
        for (const ExprPtr& d : fn.defaults)
            if (d) count_writes(*d, writes);
    std::vector<const Value*> known(writes.size(), nullptr);
    for (StmtEntry& entry : program.body) {
        Stmt& s = entry.stmt;
        put_literals(s.body, known, program.version);
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
            if (*x) put_literals(**x, known, program.version);
        if (s.kind == StmtKind::Declare && s.value && s.value->kind == ExprKind::Literal && s.slot < writes.size() &&
            writes[s.slot] == 1) {
            known[s.slot] = &s.value->value;
            s.constant = true;
        }
        // An input's value is the same on every bar of a runtime: its
        // variable, once given it, keeps it as one given a literal does.
        if (s.kind == StmtKind::Declare && s.value && s.value->kind == ExprKind::InputRef && s.slot < writes.size() &&
            writes[s.slot] == 1)
            s.constant = true;
    }
}

// ---- calls put in place
// A call of a function whose body is one expression that only reads runs
// as that expression in the caller's tree (calls.cpp's ev_user_call_inlined),
// so that the register and float forms around it see one tree.

// Whether a function's one expression can stand in its call's place: a
// tree of operators, choices, field reads and built-ins that keep no state,
// over its parameters, literals, bar fields and inputs. No past value (a
// parameter's history is the call site's), no script variable (read in the
// frame a call is given), no call of the script's own and no block; whether
// it only reads is known once it is lowered in its place.
bool stands_in_place(const Expr& x, std::size_t params) {
    if (x.receiver || !x.branches.empty() || x.else_block || x.security || x.inlined) return false;
    switch (x.kind) {
        case ExprKind::FrameVar: return x.slot < params;
        case ExprKind::Literal:
        case ExprKind::BarField:
        case ExprKind::InputRef: return true;
        case ExprKind::NativeCall:
            if (x.state_slot != kNoStateSlot || !x.native) return false;
            break;
        case ExprKind::Neg:
        case ExprKind::Not:
        case ExprKind::And:
        case ExprKind::Or:
        case ExprKind::BinaryOp:
        case ExprKind::Conditional:
        case ExprKind::FieldGet: break;
        default: return false;
    }
    return std::all_of(x.args.begin(), x.args.end(),
                       [&](const ExprPtr& a) { return a && stands_in_place(*a, params); });
}

// Each read of a parameter in `x` made a read of its argument's tree.
void put_arguments(ExprPtr& x, const std::vector<ExprPtr>& with) {
    if (x->kind == ExprKind::FrameVar) {
        x = clone_expr(*with[x->slot]);
        return;
    }
    for (ExprPtr& a : x->args) put_arguments(a, with);
}

class PutInPlace {
public:
    PutInPlace(const CompiledScript& program, FrameLayout& layout) : program_(program), layout_(layout) {}

    void block(Block& b) {
        for (StmtEntry& entry : b) {
            Stmt& s = entry.stmt;
            for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color})
                if (*x) expr(**x);
            block(s.body);
        }
    }

private:
    void expr(Expr& e) {
        // A request's expression and arguments are left as they are.
        if (e.security) return;
        for_each_part(
            e, [&](Expr& x) { expr(x); }, [&](Block& b) { block(b); });
        if (e.kind == ExprKind::UserCall) put_in_place(e);
    }

    void put_in_place(Expr& e) {
        if (e.number >= program_.functions.size()) return;
        const UserFunction& fn = program_.functions[e.number];
        if (fn.body.size() != 1 || e.args.size() != fn.params.size()) return;
        const Stmt& only = fn.body.front().stmt;
        if (only.kind != StmtKind::Eval || !only.value || !stands_in_place(*only.value, fn.params.size())) return;
        std::size_t held = 0;
        for (const ExprPtr& a : e.args) {
            if (!a) return;
            held += read_where_it_lies(*a) ? 0 : 1;
        }
        if (layout_.slot_count + held >= kMostSlots) return;
        auto in = std::make_shared<InlinedCall>();
        std::vector<ExprPtr> with;
        for (std::size_t k = 0; k < e.args.size(); ++k) {
            if (read_where_it_lies(*e.args[k])) {
                with.push_back(clone_expr(*e.args[k]));
                continue;
            }
            const auto slot = std::uint16_t(layout_.slot_count);
            ++layout_.slot_count;
            if (layout_.history.size() < layout_.slot_count) layout_.history.resize(layout_.slot_count, 0);
            in->held.emplace_back(std::uint16_t(k), slot);
            auto read = Expr::make(ExprKind::FrameVar);
            read->slot = slot;
            with.push_back(std::move(read));
        }
        in->body = clone_expr(*only.value);
        put_arguments(in->body, with);
        e.inlined = std::move(in);
    }

    // An argument the body reads where it lies: a literal or a variable, which
    // nothing the body or the held arguments do (they only read) can change.
    static bool read_where_it_lies(const Expr& a) {
        return a.kind == ExprKind::Literal || a.kind == ExprKind::FrameVar || a.kind == ExprKind::GlobalVar;
    }

    static constexpr std::uint64_t kMostSlots = 0xFF00;
    const CompiledScript& program_;
    FrameLayout& layout_;
};

void put_calls_in_place(CompiledScript& program) {
    PutInPlace(program, program.global_layout).block(program.body);
    for (UserFunction& fn : program.functions) PutInPlace(program, fn.layout).block(fn.body);
}

}  // namespace

void lower_program(CompiledScript& program) {
    place_fields(program);
    literal_variables(program);
    if (!program.env || !program.env->calls_in_place) lift_calls(program);
    put_calls_in_place(program);
    hold_loop_operators(program);
    lower_block(program.body, &program.global_layout, false);
    for (UserFunction& fn : program.functions) {
        lower_block(fn.body, &fn.layout);
        for (ExprPtr& d : fn.defaults) lower_opt(d, nullptr);
    }
}

}  // namespace orv::pine::detail
