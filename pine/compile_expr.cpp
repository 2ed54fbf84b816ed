// Expression compilation: literals and operators with folding, conditionals,
// if and switch expressions, tuples, name resolution, history references,
// method calls on values, and the compile-time evaluation they rely on.
#include <cmath>

#include "pine/compile_context.hpp"
#include "pine/symbol_context.hpp"
#include "series/color.hpp"

namespace orv::pine::detail {

// ---- Scopes -------------------------------------------------------------------

std::uint16_t alloc_slot(CompileContext& ctx) {
    // The slot number is the frame's count before it grows, and history gains one entry in the
    // same step, so history[slot] exists for each slot handed out here. In a frame with 4 slots
    // the new one is 4 and the count becomes 5. The entry starts at 0, meaning no past values are
    // wanted yet; compile_var_ref raises it when it meets an offset.
    FrameLayout& f = ctx.frame();
    auto slot = std::uint16_t(f.slot_count);
    ++f.slot_count;
    f.history.push_back(0);
    return slot;
}

// The name "_" is dropped, so a script can use it more than once for values it ignores and
// lookup_binding finds nothing bound here under it. Binding a name again in the same scope
// replaces the earlier binding, while the same name in an outer scope is only hidden until this
// scope is popped.
void bind_local_name(CompileContext& ctx, const std::string& name, Binding b) {
    if (name == "_" || ctx.scopes.empty()) return;
    ctx.scopes.back().names[name] = b;
}

std::optional<Binding> lookup_binding(const CompileContext& ctx, const std::string& name) {
    // The search runs from the innermost scope outwards, so with x bound in the script scope and
    // again inside an if body, the body's x wins until pop_scope removes it.
    for (auto it = ctx.scopes.rbegin(); it != ctx.scopes.rend(); ++it) {
        auto f = it->names.find(name);
        if (f != it->names.end()) return f->second;
    }
    return std::nullopt;
}

// The scope is stamped with the index of the newest frame. A frame must already exist, because
// last_frame() subtracts 1 from an unsigned size.
void push_scope(CompileContext& ctx) { ctx.scopes.push_back(Scope{ctx.last_frame(), {}}); }

void pop_scope(CompileContext& ctx) {
    if (!ctx.scopes.empty()) ctx.scopes.pop_back();
}

// With no '<' in the text, find returns npos and substr then keeps the whole string:
// "array<float>" gives "array", and "float" stays "float".
std::string type_base_name(const std::string& t) { return t.substr(0, t.find('<')); }

std::optional<std::uint16_t> find_user_type(const CompileContext& ctx, const std::string& name) {
    auto search = [&](const std::string& n) -> std::optional<std::uint16_t> {
        for (std::size_t i = 0; i < ctx.types.size(); ++i)
            if (ctx.types[i].name == n) return std::uint16_t(i);
        return std::nullopt;
    };
    // While a library is being compiled its own types are tried first under their qualified name:
    // with the alias "lib", Point is looked up as "lib.Point" and then as "Point". The result is
    // an index into ctx.types, so entries there must keep their positions once an index has been
    // handed out.
    if (ctx.library_alias) {
        if (auto q = search(*ctx.library_alias + "." + name)) return q;
    }
    return search(name);
}

std::string qualify_library_name(const CompileContext& ctx, const std::string& name) {
    // The qualified form is returned just when an enum of that name exists. Otherwise the name
    // comes back unchanged, so the caller can go on to treat it as something else, such as an
    // object whose field is read.
    if (ctx.library_alias) {
        std::string q = *ctx.library_alias + "." + name;
        if (ctx.enums.count(q)) return q;
    }
    return name;
}

std::uint8_t series_var_index(std::string_view n) { return series::bar_field_named(n); }

bool has_user_function(const CompileContext& ctx, const std::string& name) {
    return ctx.function_table.count(name) > 0;
}

R<Block> compile_scoped_block(CompileContext& ctx, const AstBlock& block) {
    // The scope and the block depth are undone before r is returned, and compile_block reports
    // failure through its result, so a failed block also leaves both as they were.
    push_scope(ctx);
    ++ctx.block_depth;
    auto r = compile_block(ctx, block);
    --ctx.block_depth;
    pop_scope(ctx);
    return r;
}

// ---- Constants -----------------------------------------------------------------

namespace {

// `frame` is the frame the expression was compiled in: its FrameVar nodes
// name slots of that frame, its GlobalVar nodes slots of the script's frame.
const Expr* var_definition(const CompileContext& ctx, const Expr& e, std::uint64_t frame) {
    // A null result means that no constant definition is known for the slot, which callers take as
    // "not constant". Slot numbers repeat from frame to frame, so the frame must be part of the
    // key: slot 3 of the script and slot 3 of a function are different variables.
    if (ctx.const_defs.empty()) return nullptr;
    auto it = ctx.const_defs.find({e.kind == ExprKind::GlobalVar ? 0 : frame, e.slot});
    return it == ctx.const_defs.end() ? nullptr : it->second.get();
}

}  // namespace

namespace {

// Pure built-ins, and timestamp(), whose value from constant arguments is
// fixed once the script's time zone is (the compile environment gives it).
bool folds_when_constant(const NativeEntry* entry) {
    // A built-in with state is refused because its result depends on earlier calls, which a single
    // run at compile time can't reproduce.
    return entry && entry->handler && !entry->has_state && (entry->is_pure || entry->name == "timestamp");
}

// Runs a built-in once on a throwaway context; an error leaves the call to run time.
std::optional<Value> run_at_compile_time(const CompileContext& ctx, const NativeEntry& entry,
                                         const std::vector<Value>& values) {
    SymbolContext sc = new_symbol_context(ctx.env, ctx.version, 1);
    Value state = Value::absent();
    auto r = entry.handler(sc, values, state);
    if (!r) return std::nullopt;
    return std::move(*r);
}

// Chains of constant variables are followed only this deep, so that a
// pathological script cannot exhaust the stack.
constexpr int kMaxFollow = 200;

std::optional<Value> const_eval_at(const CompileContext& ctx, const Expr& e, std::uint64_t frame, int depth);
}  // namespace

std::optional<Value> const_eval(const CompileContext& ctx, const Expr& e) {
    // Evaluation starts in the newest frame, so e must have been compiled there. An expression
    // from another frame would have its FrameVar slots looked up under the wrong key.
    return const_eval_at(ctx, e, ctx.last_frame(), 0);
}

namespace {
std::optional<Value> const_eval_at(const CompileContext& ctx, const Expr& e, std::uint64_t frame, int depth) {
    // Nested operands and followed variables both add to the depth. Passing the limit gives "no
    // constant value" and not an error, so the caller handles the expression as it would one
    // computed at run time.
    if (depth > kMaxFollow) return std::nullopt;
    // This lambda hides the function of the same name on purpose: the cases below recurse with the
    // current frame and a growing depth. The outer const_eval would start again at depth 0 in the
    // newest frame.
    auto const_eval = [&](const CompileContext& c, const Expr& x) { return const_eval_at(c, x, frame, depth + 1); };
    switch (e.kind) {
        case ExprKind::Literal: return e.value;
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar: {
            const Expr* def = var_definition(ctx, e, frame);
            if (!def) return std::nullopt;
            // A global's definition was compiled in frame 0, so the walk moves to that frame with
            // it. Starting in frame 3, global slot 5 is found under (0, 5), and a FrameVar with
            // slot 2 inside its definition then means (0, 2), not (3, 2).
            return const_eval_at(ctx, *def, e.kind == ExprKind::GlobalVar ? 0 : frame, depth + 1);
        }
        // An input counts as a constant here and yields the value that ctx.inputs gives for it.
        // Code that must follow the study's own input values uses constant_without_slots and
        // eval_over_inputs instead, which keep the reference open.
        case ExprKind::InputRef: return input_const_value(ctx.inputs, e.number);
        case ExprKind::Neg: {
            auto v = const_eval(ctx, *e.args[0]);
            if (!v) return std::nullopt;
            return negate(*v);
        }
        case ExprKind::Not: {
            auto v = const_eval(ctx, *e.args[0]);
            if (!v) return std::nullopt;
            return Value::boolean(detail::logic_not(truth(*v)));
        }
        case ExprKind::BinaryOp: {
            auto l = const_eval(ctx, *e.args[0]);
            auto r = const_eval(ctx, *e.args[1]);
            // One operand without a constant value is enough to give up on the whole operation,
            // even if the other side is known.
            if (!l || !r) return std::nullopt;
            return binary_op(e.op, *l, *r, ctx.version);
        }
        case ExprKind::Conditional: {
            auto c = const_eval(ctx, *e.args[0]);
            if (!c) return std::nullopt;
            // The arguments are condition, then-value and else-value, hence 1 or 2. Only the
            // chosen one is evaluated, so the expression can be constant although the other branch
            // reads the current bar.
            return const_eval(ctx, *e.args[truth(*c) ? 1 : 2]);
        }
        case ExprKind::NativeCall: {
            if (!folds_when_constant(e.native)) return std::nullopt;
            std::vector<Value> values;
            values.reserve(e.args.size());
            for (const auto& a : e.args) {
                auto v = const_eval(ctx, *a);
                if (!v) return std::nullopt;
                values.push_back(std::move(*v));
            }
            return run_at_compile_time(ctx, *e.native, values);
        }
        // Bar fields, history reads, calls of user functions, and the separate And and Or nodes
        // end here, so an expression containing one of them has no constant value unless it sits
        // in a branch that a constant condition skips.
        default: return std::nullopt;
    }
}
}  // namespace

ExprPtr fold_pure_call(CompileContext& ctx, const NativeEntry& entry, std::vector<ExprPtr> args) {
    if (entry.is_pure && entry.handler) {
        // Just literal arguments count, not variables with a constant definition; const_eval
        // follows those later when a constant is required. A call with no arguments leaves
        // all_literal true, so a pure built-in without parameters is folded too.
        bool all_literal = true;
        for (const auto& a : args)
            if (a->kind != ExprKind::Literal) all_literal = false;
        if (all_literal) {
            std::vector<Value> values;
            values.reserve(args.size());
            for (const auto& a : args) values.push_back(a->value);
            SymbolContext sc = new_symbol_context(ctx.env, 6, 1);
            Value state = Value::absent();
            auto r = entry.handler(sc, values, state);
            // When the handler fails, nothing is reported here: control goes on to build an
            // ordinary call, and the error is left to run time.
            if (r) return Expr::literal(std::move(*r));
        }
    }
    auto call = Expr::make(ExprKind::NativeCall);
    // The node stores a pointer to the table entry, not a copy, so the entry must outlive the
    // compiled expression.
    call->native = &entry;
    call->args = std::move(args);
    // Each stateful call written in the script gets a state slot of its own in the current frame,
    // so two calls of the same built-in don't share running values. Slot numbers are 16 bits wide:
    // once the count reaches kNoStateSlot, further calls carry that marker while the count still
    // rises.
    if (entry.has_state) {
        FrameLayout& f = ctx.frame();
        call->state_slot = f.state_count < kNoStateSlot ? std::uint16_t(f.state_count) : kNoStateSlot;
        ++f.state_count;
    }
    return call;
}

namespace {
void add_color(std::vector<std::uint32_t>& out, std::uint32_t c) {
    // Duplicates are dropped and the order of first appearance is kept, so a colour's position in
    // the palette doesn't change when the same colour turns up again.
    for (auto x : out)
        if (x == c) return;
    out.push_back(c);
}

void collect_colors_at(const CompileContext& ctx, const Expr& e, std::vector<std::uint32_t>& out, int depth);

void collect_block_tail(const CompileContext& ctx, const Block& b, std::vector<std::uint32_t>& out, int depth) {
    // The value of a block is that of its last statement, so colours are looked for there alone. A
    // block that is empty or ends in something other than an expression statement adds nothing.
    if (b.empty()) return;
    const Stmt& s = b.back().stmt;
    if (s.kind == StmtKind::Eval && s.value) collect_colors_at(ctx, *s.value, out, depth);
}
}  // namespace

namespace {
void collect_colors_at(const CompileContext& ctx, const Expr& e, std::vector<std::uint32_t>& out, int depth);
}

void collect_expr_colors(const CompileContext& ctx, const Expr& e, std::vector<std::uint32_t>& out) {
    collect_colors_at(ctx, e, out, 0);
}

namespace {
void collect_colors_at(const CompileContext& ctx, const Expr& e, std::vector<std::uint32_t>& out, int depth) {
    // Past the limit the walk stops quietly, keeping the colours found so far.
    if (depth > kMaxFollow) return;
    auto collect_expr_colors = [&](const CompileContext& c, const Expr& x, std::vector<std::uint32_t>& o) {
        collect_colors_at(c, x, o, depth + 1);
    };
    switch (e.kind) {
        case ExprKind::Literal:
            if (e.value.tag == ValueTag::Color) add_color(out, e.value.small);
            return;
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar: {
            std::uint64_t frame = e.kind == ExprKind::GlobalVar ? 0 : ctx.last_frame();
            if (auto it = ctx.const_defs.find({frame, e.slot}); it != ctx.const_defs.end())
                collect_expr_colors(ctx, *it->second, out);
            if (auto it = ctx.palettes.find({frame, e.slot}); it != ctx.palettes.end())
                for (auto c : it->second) add_color(out, c);
            return;
        }
        case ExprKind::InputRef: {
            // The reference is checked against the input list and its kind first, and the value's
            // tag after that, so an input with no colour value adds nothing.
            if (e.number < ctx.inputs.size() && ctx.inputs[e.number].kind == InputKind::Color) {
                Value v = input_const_value(ctx.inputs, e.number);
                if (v.tag == ValueTag::Color) add_color(out, v.small);
            }
            return;
        }
        case ExprKind::Conditional:
            // Both branches are collected and the condition is ignored, because the palette must
            // hold the colours that any bar may pick. For close > open ? color.green : color.red
            // the list gets green, then red. This is where the walk differs from const_eval, which
            // follows one branch.
            collect_expr_colors(ctx, *e.args[1], out);
            collect_expr_colors(ctx, *e.args[2], out);
            return;
        case ExprKind::IfExpr:
        case ExprKind::SwitchExpr:
            for (const auto& b : e.branches) collect_block_tail(ctx, b.body, out, depth + 1);
            if (e.else_block) collect_block_tail(ctx, *e.else_block, out, depth + 1);
            return;
        default: return;
    }
}
}  // namespace

// ---- Names ------------------------------------------------------------------------

namespace {

std::optional<Value> builtin_constant(const std::string& n) {
    static const std::unordered_map<std::string_view, double> floats = {{"math.e", 2.718281828459045},
                                                                        {"math.pi", 3.141592653589793},
                                                                        {"math.phi", 1.618033988749895},
                                                                        {"math.rphi", 0.618033988749895}};
    static const std::unordered_map<std::string_view, std::int64_t> ints = {
        {"order.ascending", 1},    {"order.descending", -1}, {"dayofweek.sunday", 1},
        {"dayofweek.monday", 2},   {"dayofweek.tuesday", 3}, {"dayofweek.wednesday", 4},
        {"dayofweek.thursday", 5}, {"dayofweek.friday", 6},  {"dayofweek.saturday", 7}};
    // The maps are keyed by string views of literals, which live as long as the program, so the
    // static tables never refer to freed text.
    if (auto it = floats.find(n); it != floats.end()) return Value::floating(it->second);
    if (auto it = ints.find(n); it != ints.end()) return Value::integer(it->second);
    if (std::string_view name = n; name.starts_with("color."))
        if (const auto c = series::named_colour(series::ColourPalette::pine, name.substr(6))) return Value::color(*c);
    if (n == "strategy.long") return Value::string("long");
    if (n == "strategy.short") return Value::string("short");
    // The gaps and lookahead constants become plain booleans, so the value alone no longer tells
    // which of the two settings it came from; that depends on the argument it is passed to.
    if (n == "barmerge.gaps_on" || n == "barmerge.lookahead_on") return Value::boolean(true);
    if (n == "barmerge.gaps_off" || n == "barmerge.lookahead_off") return Value::boolean(false);
    return std::nullopt;
}

bool is_enum_prefix_name(const std::string& n) {
    static constexpr std::string_view prefixes[] = {"plot.style_",
                                                    "plot.linestyle_",
                                                    "shape.",
                                                    "location.",
                                                    "size.",
                                                    "display.",
                                                    "format.",
                                                    "hline.style_",
                                                    "line.style_",
                                                    "extend.",
                                                    "xloc.",
                                                    "yloc.",
                                                    "label.style_",
                                                    "position.",
                                                    "text.align_",
                                                    "text.wrap_",
                                                    "text.format_",
                                                    "font.family_",
                                                    "currency.",
                                                    "alert.freq_",
                                                    "strategy.commission.",
                                                    "strategy.direction.",
                                                    "strategy.oca.",
                                                    "adjustment.",
                                                    "session.",
                                                    "scale.",
                                                    "settlement_as_close.",
                                                    "backadjustment.",
                                                    "dividends.",
                                                    "earnings.",
                                                    "splits."};
    // The test looks at the prefix and not at what follows it. resolve_name turns the match into a
    // string holding the full name, so size.small becomes "size.small", and whoever reads the
    // argument has to interpret that text.
    for (auto p : prefixes)
        if (n.starts_with(p)) return true;
    return n == "strategy.cash" || n == "strategy.fixed" || n == "strategy.percent_of_equity";
}

}  // namespace

namespace {

ExprPtr constant_for_request(const CompileContext& ctx, VarKey key, int depth);

// A copy of a constant definition compiled in `frame` in which every variable
// it reads is replaced by that variable's own definition, so the copy reads
// no slot at all. Input references stay: they read the study's input values.
ExprPtr copy_without_slots(const CompileContext& ctx, const Expr& e, std::uint64_t frame, int depth) {
    switch (e.kind) {
        case ExprKind::Literal:
        case ExprKind::InputRef:
        case ExprKind::SourceInput:
        // Bar fields and inputs hold no variable slot, so a plain clone already meets the rule of
        // the copy.
        case ExprKind::BarField: return clone_expr(e);
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar:
            // The variable's node is replaced by a copy of its definition, made in the frame that
            // definition belongs to. The depth goes up here and is checked in
            // constant_for_request, which ends a chain that is too long.
            return constant_for_request(ctx, {e.kind == ExprKind::GlobalVar ? 0 : frame, e.slot}, depth + 1);
        case ExprKind::Conditional: {
            // A constant condition keeps only the branch it picks; the other
            // one may read anything.
            if (auto c = const_eval_at(ctx, *e.args[0], frame, depth + 1))
                return copy_without_slots(ctx, *e.args[truth(*c) ? 1 : 2], frame, depth + 1);
            [[fallthrough]];
        }
        case ExprKind::NativeCall:
            if (!folds_when_constant(e.native)) return nullptr;
            [[fallthrough]];
        case ExprKind::Neg:
        case ExprKind::Not:
        case ExprKind::BinaryOp: {
            auto out = Expr::make(e.kind);
            out->code = e.code;
            out->op = e.op;
            out->native = e.native;
            for (const auto& a : e.args) {
                auto c = copy_without_slots(ctx, *a, frame, depth + 1);
                // One operand that can't be copied makes the whole copy fail, since a partial copy
                // would still depend on a slot that its reader doesn't have.
                if (!c) return nullptr;
                out->args.push_back(std::move(c));
            }
            return out;
        }
        default: return nullptr;
    }
}

ExprPtr constant_for_request(const CompileContext& ctx, VarKey key, int depth) {
    if (depth > kMaxFollow) return nullptr;
    auto it = ctx.const_defs.find(key);
    if (it == ctx.const_defs.end()) return nullptr;
    // The walk continues in the key's own frame, because the FrameVar nodes inside the definition
    // name slots of that frame.
    return copy_without_slots(ctx, *it->second, key.first, depth);
}

}  // namespace

ExprPtr constant_without_slots(const CompileContext& ctx, const Expr& e) {
    return copy_without_slots(ctx, e, ctx.last_frame(), 0);
}

std::optional<Value> eval_over_inputs(const Expr& e, const std::vector<Value>& inputs,
                                      const std::shared_ptr<const CompileEnv>& env, std::uint8_t version) {
    // This walk has no CompileContext and so no way to follow a variable. It expects a copy made
    // by constant_without_slots; a slot read gives no value, as do a bar field and a source input.
    // If input 0 is 14 and the expression doubles it, the result is 28, and it changes with the
    // inputs passed in.
    auto sub = [&](const Expr& x) { return eval_over_inputs(x, inputs, env, version); };
    switch (e.kind) {
        case ExprKind::Literal: return e.value;
        case ExprKind::InputRef:
            // An input number beyond the supplied list gives no value, so a list that is too short
            // is not read past its end.
            if (e.number < inputs.size()) return inputs[e.number];
            return std::nullopt;
        case ExprKind::Neg: {
            auto v = sub(*e.args[0]);
            if (!v) return v;
            return negate(*v);
        }
        case ExprKind::Not: {
            auto v = sub(*e.args[0]);
            if (!v) return v;
            return Value::boolean(detail::logic_not(truth(*v)));
        }
        case ExprKind::BinaryOp: {
            auto l = sub(*e.args[0]);
            auto r = sub(*e.args[1]);
            if (!l || !r) return std::nullopt;
            return binary_op(e.op, *l, *r, version);
        }
        case ExprKind::Conditional: {
            auto c = sub(*e.args[0]);
            if (!c) return std::nullopt;
            return sub(*e.args[truth(*c) ? 1 : 2]);
        }
        case ExprKind::NativeCall: {
            if (!folds_when_constant(e.native)) return std::nullopt;
            std::vector<Value> values;
            for (const auto& a : e.args) {
                auto v = sub(*a);
                if (!v) return std::nullopt;
                values.push_back(std::move(*v));
            }
            SymbolContext sc = new_symbol_context(env, version, 1);
            Value state = Value::absent();
            auto r = e.native->handler(sc, values, state);
            if (!r) return std::nullopt;
            return std::move(*r);
        }
        default: return std::nullopt;
    }
}

R<ExprPtr> resolve_name(CompileContext& ctx, const std::string& name) {
    // The order of the tests decides what a name means: the script's own bindings come first, then
    // bar fields, built-in variables, constants, enum members and fields. A script variable called
    // close therefore hides the bar's close.
    if (auto b = lookup_binding(ctx, name)) {
        // Plots and hlines share the name table with variables, but their number isn't a variable
        // slot, so they must be turned away before a slot node is built.
        if (b->kind != kBindVariable) return fail(ctx, "\"" + name + "\" is a plot; use it in fill().");
        // The last boundary is the first frame of the innermost request. With a boundary of 2, a
        // variable in frame 2 or 3 can be read directly, while one in frame 0 is outside and has
        // to be copied as a constant or compiled again.
        bool outside_request = ctx.request_boundaries.empty() || b->frame >= ctx.request_boundaries.back();
        if (!outside_request) {
            VarKey key{b->frame, b->number};
            // Definitions listed in var_consts are kept out of this shortcut, because := may
            // change such a variable on a later bar and the copied literal would then be wrong.
            if (ctx.const_defs.count(key) && !ctx.var_consts.count(key)) {
                if (auto copy = constant_for_request(ctx, key, 0)) return copy;
                return fail(ctx, "request.security() can't use \"" + name +
                                     "\" here: its value is built from variables the request can't read.");
            }
            if (auto it = ctx.parsed_defs.find(key); it != ctx.parsed_defs.end()) {
                // ctx.recompute holds the definitions being compiled at the moment. If a is
                // defined by b and b by a, compiling a pushes a, then b, and meeting a again finds
                // it on the stack. Without this test the recursion would go on until the size
                // limit and give a less helpful message.
                for (const auto& k : ctx.recompute)
                    if (k == key) return fail(ctx, "\"" + name + "\" depends on itself.");
                if (ctx.recompute.size() >= 32) return fail(ctx, "This is nested too deeply.");
                ctx.recompute.push_back(key);
                auto copy = clone_expr(*it->second);
                // A parameter's argument is read with the names of its call site.
                std::optional<std::vector<Scope>> outer_scopes;
                if (auto sc = ctx.def_scopes.find(key); sc != ctx.def_scopes.end()) {
                    // The current scopes are set aside and a copy of the saved ones takes their
                    // place, so the saved set can serve again for another use of the same
                    // parameter. The extra scope belongs to the newest frame, so names bound
                    // during the compilation land there and not among the call site's names.
                    outer_scopes = std::move(ctx.scopes);
                    ctx.scopes = sc->second;
                    push_scope(ctx);
                }
                auto r = compile_expr(ctx, *copy);
                // r is held until the scopes and the recompute stack are back in place, so a
                // failed definition leaves the context as it was for the caller.
                if (outer_scopes) ctx.scopes = std::move(*outer_scopes);
                ctx.recompute.pop_back();
                return r;
            }
            std::string why = "it changes with := or var";
            if (auto r = ctx.undefined_reasons.find(key); r != ctx.undefined_reasons.end()) {
                if (r->second == kFromTuple) why = "it comes from a tuple";
                else if (r->second == kLoopVariable) why = "it is a loop variable";
                else if (r->second == kParameter) why = "it is a parameter of a function";
                else if (r->second == kMethodParameter) why = "it is a parameter of a method";
            }
            return fail(ctx, "request.security() can't recompute \"" + name + "\" on another timeframe because " + why +
                                 ". Put the calculation in a function and call that inside request.security().");
        }
        // This test must precede the one for frame 0. In the script's own code frame 0 is also the
        // newest frame, and its variables become FrameVar nodes; GlobalVar is used when a later
        // frame reads them.
        if (b->frame == ctx.last_frame()) {
            auto e = Expr::make(ExprKind::FrameVar);
            e->slot = b->number;
            return e;
        }
        if (b->frame == 0) {
            auto e = Expr::make(ExprKind::GlobalVar);
            e->slot = b->number;
            return e;
        }
        // A node can name a slot of its own frame or of frame 0, and nothing between them. With
        // frames 0, 1 and 2, code in frame 2 can't reach a variable of frame 1.
        return fail(ctx, "A function can't use another function's variables.");
    }
    if (auto code = series_var_index(name); code != series::bar_field::None) {
        auto e = Expr::make(ExprKind::BarField);
        e->code = code;
        e->number = code;
        return e;
    }
    if (const NativeEntry* entry = native_lookup(name); entry && entry->is_variable) {
        std::vector<ExprPtr> args;
        // A built-in used as a plain name brings no arguments, so they are supplied here: hlc3 as
        // the source of ta.vwap, and na for each parameter of the others. The bar field isn't a
        // literal, so fold_pure_call leaves ta.vwap to run time.
        if (name == "ta.vwap") {
            auto hlc3 = Expr::make(ExprKind::BarField);
            hlc3->code = series::bar_field::Hlc3;
            hlc3->number = series::bar_field::Hlc3;
            args.push_back(std::move(hlc3));
        } else {
            for (std::size_t i = 0; i < entry->params.size(); ++i) args.push_back(Expr::literal(Value::na()));
        }
        return fold_pure_call(ctx, *entry, std::move(args));
    }
    if (auto v = builtin_constant(name)) return Expr::literal(std::move(*v));
    if (is_enum_prefix_name(name)) return Expr::literal(Value::string(name));
    // Splitting at the last dot keeps a library prefix with the enum: "lib.Side.buy" gives
    // "lib.Side" and "buy".
    auto dot = name.rfind('.');
    if (dot != std::string::npos) {
        std::string prefix = qualify_library_name(ctx, name.substr(0, dot));
        std::string member = name.substr(dot + 1);
        if (auto it = ctx.enums.find(prefix); it != ctx.enums.end()) {
            for (const auto& m : it->second)
                if (m.name == member) return Expr::literal(Value::string(m.title));
            return fail(ctx, prefix + " has no member called \"" + member + "\".");
        }
        // Enums have been ruled out, so the name is a field access if its first part is bound. For
        // "p.start.price" the test is on p, the object is "p.start" and the field is price. The
        // unqualified text is used because the bindings are stored without a library alias.
        std::string object = name.substr(0, dot);
        std::string first = object.substr(0, object.find('.'));
        if (lookup_binding(ctx, first)) return compile_field_access(ctx, object, member);
    }
    if (native_lookup(name) || has_user_function(ctx, name))
        return fail(ctx, name + " is a function; call it with brackets: " + name + "(\u2026).");
    return fail(ctx, "Unknown name \"" + name + "\".");
}

R<Unit> check_field_name(const CompileContext& ctx, const std::string& field) {
    // The object's type isn't consulted, so this finds names that no type has, but not a field
    // that belongs to a different type. The three names listed here are accepted even if the
    // script declares no type.
    if (field == "time" || field == "index" || field == "price") return Unit{};
    for (const auto& t : ctx.types)
        for (const auto& f : t.field_names)
            if (f == field) return Unit{};
    return fail(ctx, "No type has a field called \"" + field + "\".");
}

R<ExprPtr> compile_field_access(CompileContext& ctx, const std::string& object, const std::string& field) {
    // The object may be a dotted name itself; resolve_name then comes back here for the shorter
    // name. With a bound, "a.b.c" becomes a read of c from a read of b from a.
    auto obj = resolve_name(ctx, object);
    if (!obj) return obj;
    if (auto c = check_field_name(ctx, field); !c) return pine_fail(c.error());
    auto e = Expr::make(ExprKind::FieldGet);
    e->args.push_back(std::move(*obj));
    e->name = std::make_shared<const std::string>(field);
    return e;
}

// ---- History and method calls --------------------------------------------------------

void raise_bar_history(CompileContext& ctx, std::uint64_t n) {
    std::uint64_t& req = ctx.request_depth > 0 ? ctx.request_bar_history : ctx.bar_history;
    // One more than the offset is needed because the current bar takes a place as well: close[3]
    // needs 4 bars. Taking the maximum keeps an earlier, larger demand. Inside a request its own
    // counter is raised, so the chart's bars aren't kept longer for it.
    req = std::max(req, n + 1);
}

namespace {

std::uint64_t history_depth(const Value& v) {
    switch (v.tag) {
        case ValueTag::Int: return v.i < 0 ? 0 : std::uint64_t(v.i);
        case ValueTag::Float: {
            auto t = saturating_int(v.f);
            return t < 0 ? 0 : std::uint64_t(t);
        }
        case ValueTag::Bool: return v.flag ? 1 : 0;
        // An na offset reaches this default and asks for no past bars; negative_depth lets it
        // through too, since it is neither an int nor a float.
        default: return 0;
    }
}

bool negative_depth(const Value& v) {
    return (v.tag == ValueTag::Int && v.i < 0) || (v.tag == ValueTag::Float && saturating_int(v.f) < 0);
}

ExprPtr history_node(ExprKind k, ExprPtr offset) {
    auto e = Expr::make(k);
    e->args.push_back(std::move(offset));
    return e;
}
}  // namespace

R<ExprPtr> compile_var_ref(CompileContext& ctx, const AstExpr& target, const AstExpr& offset_ast) {
    auto offset = compile_expr(ctx, offset_ast);
    if (!offset) return offset;
    // An offset that isn't a literal can take any value at run time, so it asks for unbounded
    // history. A literal asks for exactly its own depth, which is why folding -1 to a literal
    // first lets x[-1] be rejected here.
    std::uint64_t n = kUnboundedHistory;
    if ((*offset)->kind == ExprKind::Literal) {
        if (negative_depth((*offset)->value)) return fail(ctx, "History offsets can't be negative.");
        n = history_depth((*offset)->value);
    }
    if (target.kind == AstExprKind::Name) {
        auto b = lookup_binding(ctx, target.text);
        // Bar fields are considered after the bindings, as in resolve_name, so close[1] reads a
        // script variable called close if there is one.
        if (!b) {
            if (auto code = series_var_index(target.text); code != series::bar_field::None) {
                raise_bar_history(ctx, n);
                auto e = history_node(ExprKind::BarFieldHistory, std::move(*offset));
                e->code = code;
                e->number = code;
                return e;
            }
        } else if (b->kind == kBindVariable) {
            VarKey key{b->frame, b->number};
            auto def = ctx.const_defs.find(key);
            // A variable defined as a source input has its past read from the bar ring through the
            // input's number, so the history needed is raised for the bars and not for the
            // variable's slot.
            bool source_input = def != ctx.const_defs.end() && def->second->kind == ExprKind::SourceInput;
            bool outer = !ctx.request_boundaries.empty() && b->frame < ctx.request_boundaries.back();
            if (source_input) {
                raise_bar_history(ctx, n);
                auto e = history_node(ExprKind::SourceInputHistory, std::move(*offset));
                e->number = def->second->number;
                return e;
            }
            // A variable from outside the request skips this block. It goes on to compile_expr,
            // which builds it again inside the request, and the offset then applies to the
            // request's own bars.
            if (!outer) {
                auto& hist = ctx.frames[b->frame].history[b->number];
                // The depth is kept per slot as the largest offset seen: x[2] followed by x[10]
                // leaves 10, in whichever order they appear.
                hist = std::max(hist, n);
                if (b->frame == ctx.last_frame()) {
                    auto e = history_node(ExprKind::FrameVarHistory, std::move(*offset));
                    e->slot = b->number;
                    return e;
                }
                if (b->frame == 0) {
                    auto e = history_node(ExprKind::GlobalVarHistory, std::move(*offset));
                    e->slot = b->number;
                    return e;
                }
                return fail(ctx, "A function can't use another function's variables.");
            }
        }
    }
    auto value = compile_expr(ctx, target);
    if (!value) return value;
    // A literal has the same value on every bar, so the offset is dropped and no slot is spent.
    if ((*value)->kind == ExprKind::Literal) return value;
    if ((*value)->kind == ExprKind::SourceInput) {
        raise_bar_history(ctx, n);
        auto e = history_node(ExprKind::SourceInputHistory, std::move(*offset));
        e->number = (*value)->number;
        return e;
    }
    // The past of a general expression, such as (high - low)[1], is kept in an extra slot of the
    // current frame. The slot must be allocated before its depth is set. This node holds the value
    // first and the offset second, unlike those of history_node, where the offset comes first.
    std::uint16_t slot = alloc_slot(ctx);
    ctx.frame().history[slot] = n;
    auto e = Expr::make(ExprKind::ExprHistory);
    e->args.push_back(std::move(*value));
    e->args.push_back(std::move(*offset));
    e->slot = slot;
    return e;
}

R<ExprPtr> bind_call_frame(CompileContext& ctx, ExprPtr receiver, const std::string& method,
                           const std::vector<const AstArg*>& args) {
    auto call = Expr::make(ExprKind::DynamicMethodCall);
    for (const AstArg* a : args) {
        auto v = compile_expr(ctx, *a->value);
        if (!v) return v;
        call->args.push_back(std::move(*v));
        call->arg_names.push_back(a->name);
    }
    if (auto it = ctx.methods.find(method); it != ctx.methods.end()) {
        // The receiver's type isn't settled here, so every user method of this name is attached as
        // a candidate, with its receiver type if one was declared and found. The choice between
        // them is left to run time.
        for (const auto& [fn, type] : it->second) {
            MethodCandidate c;
            c.function = fn;
            if (type) {
                for (std::size_t i = 0; i < ctx.types.size(); ++i)
                    if (ctx.types[i].name == *type) {
                        c.receiver_type = std::uint16_t(i);
                        break;
                    }
            }
            // The index is taken before the push, so it names the entry added on the next line:
            // with 2 call sites recorded, this candidate gets 2. Each candidate has its own entry,
            // even though several may belong to one written call.
            c.call_site = std::uint16_t(ctx.frame().call_sites.size());
            ctx.frame().call_sites.push_back(fn);
            call->candidates.push_back(c);
        }
    }
    call->name = std::make_shared<const std::string>(method);
    auto& table = ctx.method_tables[method];
    // The table is built at the first call of a method name and shared by the later ones. A null
    // place means that the namespace has no such built-in, or one with state, which this node has
    // no state slot for.
    if (!table) {
        auto t = std::make_shared<MethodTable>();
        for (std::size_t k = 0; k < kMethodSpaces.size(); ++k) {
            const NativeEntry* entry = native_lookup(std::string(kMethodSpaces[k]) + "." + method);
            (*t)[k] = entry && !entry->has_state ? entry : nullptr;
        }
        table = std::move(t);
    }
    call->methods = table;
    call->receiver = std::move(receiver);
    return call;
}

// ---- Expressions ---------------------------------------------------------------------

R<ExprPtr> compile_expr(CompileContext& ctx, const AstExpr& e) {
    switch (e.kind) {
        case AstExprKind::Int: return Expr::literal(Value::integer(e.int_value));
        case AstExprKind::Float: return Expr::literal(Value::floating(e.float_value));
        case AstExprKind::Str: return Expr::literal(Value::string(e.text));
        case AstExprKind::Bool: return Expr::literal(Value::boolean(e.bool_value));
        case AstExprKind::Color: return Expr::literal(Value::color(e.color));
        case AstExprKind::Na: return Expr::literal(Value::na());
        case AstExprKind::Name: return resolve_name(ctx, e.text);
        case AstExprKind::Call: return compile_call(ctx, e.text, e.args);
        case AstExprKind::Index: return compile_var_ref(ctx, *e.a, *e.b);
        case AstExprKind::Field: {
            auto obj = compile_expr(ctx, *e.a);
            if (!obj) return obj;
            if (auto c = check_field_name(ctx, e.text); !c) return pine_fail(c.error());
            auto f = Expr::make(ExprKind::FieldGet);
            f->args.push_back(std::move(*obj));
            f->name = std::make_shared<const std::string>(e.text);
            return f;
        }
        case AstExprKind::MethodCall: {
            // The receiver is compiled before the arguments, and its error is the one reported if
            // both are wrong. The pointers gathered below refer to e.args, which stays in place
            // during the call.
            auto recv = compile_expr(ctx, *e.a);
            if (!recv) return recv;
            std::vector<const AstArg*> args;
            for (const auto& a : e.args) args.push_back(&a);
            return bind_call_frame(ctx, std::move(*recv), e.text, args);
        }
        case AstExprKind::Unary: {
            auto operand = compile_expr(ctx, *e.a);
            if (!operand) return operand;
            ExprPtr x = std::move(*operand);
            if (e.text == "-") {
                // Folding makes -5 a literal, so later steps that look for literals, such as the
                // offset check in compile_var_ref and fold_pure_call, recognise it.
                if (x->kind == ExprKind::Literal) return Expr::literal(negate(x->value));
                auto n = Expr::make(ExprKind::Neg);
                n->args.push_back(std::move(x));
                return n;
            }
            if (x->kind == ExprKind::Literal) return Expr::literal(Value::boolean(detail::logic_not(truth(x->value))));
            auto n = Expr::make(ExprKind::Not);
            n->args.push_back(std::move(x));
            return n;
        }
        case AstExprKind::Binary: {
            auto l = compile_expr(ctx, *e.a);
            if (!l) return l;
            auto r = compile_expr(ctx, *e.b);
            if (!r) return r;
            if (e.text == "or" || e.text == "and") {
                // These get their own node kinds because the right side may have to stay
                // unevaluated: from version 6 on the node is marked lazy, before that it is not.
                // They aren't folded, even with two literals.
                auto n = Expr::make(e.text == "or" ? ExprKind::Or : ExprKind::And);
                n->lazy = ctx.version >= 6;
                n->args.push_back(std::move(*l));
                n->args.push_back(std::move(*r));
                return n;
            }
            const Operator code = operator_code(e.text);
            // Assign is the sign that the text is no operator usable in an expression.
            if (code == Operator::Assign) return fail(ctx, "Unknown operator " + e.text + ".");
            // In version 5, 5 / 2 becomes the int 2 at compile time. 5 / 0 fails the zero test and
            // goes to binary_op, as do division from version 6 on and the other operators.
            if ((*l)->kind == ExprKind::Literal && (*r)->kind == ExprKind::Literal) {
                const Value& a = (*l)->value;
                const Value& b = (*r)->value;
                // Before version 6 two int literals divide as ints (but by 0, which is na as ever).
                if (code == Operator::Div && ctx.version < 6 && a.tag == ValueTag::Int && b.tag == ValueTag::Int &&
                    !detail::int_op_na<Operator::Div>(b.i))
                    return Expr::literal(Value::integer(detail::int_op<Operator::Div>(a.i, b.i)));
                return Expr::literal(binary_op(code, a, b, ctx.version));
            }
            auto n = Expr::make(ExprKind::BinaryOp);
            n->op = code;
            n->args.push_back(std::move(*l));
            n->args.push_back(std::move(*r));
            return n;
        }
        case AstExprKind::Ternary: {
            auto c = compile_expr(ctx, *e.a);
            if (!c) return c;
            auto t = compile_expr(ctx, *e.b);
            if (!t) return t;
            auto f = compile_expr(ctx, *e.c);
            if (!f) return f;
            // The choice is made after all three parts have been compiled, so an error in the
            // branch that is dropped is still reported, and slots or history it asked for stay
            // reserved.
            if ((*c)->kind == ExprKind::Literal) return truth((*c)->value) ? std::move(*t) : std::move(*f);
            auto n = Expr::make(ExprKind::Conditional);
            n->args.push_back(std::move(*c));
            n->args.push_back(std::move(*t));
            n->args.push_back(std::move(*f));
            return n;
        }
        case AstExprKind::If: {
            auto n = Expr::make(ExprKind::IfExpr);
            for (const auto& arm : e.if_arms) {
                // The condition is compiled before the arm's scope is opened, so it can't see
                // names declared in the body, and those names are gone again when the next arm is
                // compiled.
                auto c = compile_expr(ctx, *arm.condition);
                if (!c) return c;
                auto body = compile_scoped_block(ctx, arm.body);
                if (!body) return pine_fail(body.error());
                n->branches.push_back(Branch{std::move(*c), std::move(*body)});
            }
            if (e.else_body) {
                auto body = compile_scoped_block(ctx, *e.else_body);
                if (!body) return pine_fail(body.error());
                n->else_block = std::move(*body);
            }
            return n;
        }
        case AstExprKind::Switch: {
            auto n = Expr::make(ExprKind::SwitchExpr);
            // A switch without a subject leaves the receiver null, and an arm without a pattern
            // leaves its pattern null, so code that walks this node must test both before using
            // them.
            if (e.a) {
                auto s = compile_expr(ctx, *e.a);
                if (!s) return s;
                n->receiver = std::move(*s);
            }
            for (const auto& arm : e.switch_arms) {
                ExprPtr pattern;
                if (arm.pattern) {
                    auto p = compile_expr(ctx, *arm.pattern);
                    if (!p) return p;
                    pattern = std::move(*p);
                }
                auto body = compile_scoped_block(ctx, arm.body);
                if (!body) return pine_fail(body.error());
                n->branches.push_back(Branch{std::move(pattern), std::move(*body)});
            }
            return n;
        }
        case AstExprKind::List: {
            // The items keep their written order, since a tuple's values are told apart by
            // position. The node stays a tuple even when the items are literals.
            auto n = Expr::make(ExprKind::Tuple);
            for (const auto& item : e.items) {
                auto v = compile_expr(ctx, *item);
                if (!v) return v;
                n->args.push_back(std::move(*v));
            }
            return n;
        }
    }
    return fail(ctx, "Unknown expression.");
}

}  // namespace orv::pine::detail
