// Calls: user functions, built-ins and methods with their arguments bound,
// and the collection built-ins read or stored in place.
#include <algorithm>
#include <memory>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/operands.hpp"
#include "pine/exec/registers.hpp"

namespace orv::pine::detail {

[[gnu::noinline]] Flow check_time(PineRuntime& rt) {
    return rt.over_time() ? rt.fail(rt.time_limit_text()) : Flow::Normal;
}

[[gnu::noinline]] Flow heap_guard_stop(PineRuntime& rt) {
    if (!memory_allows(rt.ctx, 0)) return rt.fail(memory_refused_text(rt.ctx));
    rt.ctx.heap.work = 0;
    return check_time(rt);
}

namespace {

[[gnu::noinline]] Flow nested_too_deeply(PineRuntime& rt) {
    return rt.fail("Function calls are nested too deeply (more than " + std::to_string(kCallDepthLimit) + " levels).");
}

// A user function's body run in its call site's frame `child`, its
// arguments already in their slots; the frame goes back to its place after.
Flow run_user_body(PineRuntime& rt, const UserFunction& fn, std::uint16_t site, std::unique_ptr<PineFrame> child,
                   PineFrame& frame, PineFrame* outer, Value& out) {
    const std::uint32_t saved = rt.line;
    ++rt.depth;
    Flow f = exec_stmts(rt, fn.body, *child, outer ? outer : &frame, out);
    --rt.depth;
    frame.children[site] = std::move(child);
    rt.line = saved;
    if (f == Flow::Break || f == Flow::Continue) {
        out = Value::na();
        return Flow::Normal;
    }
    return f;
}

}  // namespace

Flow call_user_function(PineRuntime& rt, std::uint16_t index, std::uint16_t site, std::vector<Value>& args,
                        PineFrame& frame, PineFrame* outer, Value& out) {
    const UserFunction& fn = rt.program->functions[index];
    if (rt.depth >= kCallDepthLimit) return nested_too_deeply(rt);
    std::unique_ptr<PineFrame> child = std::move(frame.children[site]);
    if (!child) child = std::make_unique<PineFrame>(new_frame(fn.layout));
    const std::size_t n = std::min(args.size(), child->slots.size());
    for (std::size_t k = 0; k < n; ++k) assign_slot(rt, *child, std::uint16_t(k), std::move(args[k]));
    return run_user_body(rt, fn, site, std::move(child), frame, outer, out);
}

namespace {

constexpr std::string_view kSilentNames[] = {
    "inline",        "format",          "active",           "tooltip",
    "confirm",       "display",         "editable",         "show_last",
    "precision",     "behind_chart",    "force_overlay",    "alert_message",
    "disable_alert", "calc_bars_count", "dynamic_requests", "explicit_plot_zorder"};

template <class Names>
Flow bind_call_args(PineRuntime& rt, std::string_view callee, const Names& params, std::vector<Value>& list,
                    const std::vector<std::optional<std::string>>& names, std::vector<Value>& bound) {
    bound.assign(std::max<std::size_t>(1, params.size()), Value::absent());
    if (!list.empty()) bound[0] = std::move(list[0]);
    std::size_t counter = 1;
    for (std::size_t k = 1; k < list.size(); ++k) {
        const auto& name = k - 1 < names.size() ? names[k - 1] : std::nullopt;
        if (!name) {
            if (counter < bound.size()) bound[counter] = std::move(list[k]);
            else bound.push_back(std::move(list[k]));
            ++counter;
            continue;
        }
        bool placed = false;
        for (std::size_t p = 0; p < params.size(); ++p) {
            if (params[p] == *name) {
                bound[p] = std::move(list[k]);
                placed = true;
                break;
            }
        }
        if (placed) continue;
        bool silent = false;
        for (auto s : kSilentNames) silent = silent || s == *name;
        if (!silent) return rt.fail(std::string(callee) + "() has no argument called \"" + *name + "\".");
    }
    return Flow::Normal;
}

// The receiver's namespace as a place in kMethodSpaces, or none.
std::optional<std::size_t> method_space_of(PineRuntime& rt, const Value& v, const HeapObject** obj) {
    *obj = nullptr;
    switch (v.tag) {
        case ValueTag::Int:
        case ValueTag::Float: return 0;
        case ValueTag::Color: return 1;
        case ValueTag::String: return 2;
        case ValueTag::Object: {
            const HeapObject* o = rt.ctx.heap.get(v.small);
            *obj = o;
            if (!o) return std::nullopt;
            // Heap kinds in variant order; user-type objects have no namespace.
            static constexpr std::int8_t spaces[] = {3, 4, 5, -1, 6, 7, 8, 9, 10, 11};
            const std::int8_t k = spaces[o->index()];
            if (k < 0) return std::nullopt;
            return std::size_t(k);
        }
        default: return std::nullopt;
    }
}

}  // namespace

void grow_arg_pool(PineRuntime& rt) { rt.arg_pool.push_back(std::make_unique<std::vector<Value>>()); }

namespace {

// A built-in's handler called on its bound arguments: its value, or its
// message as the run's error; then the memory and clock guard.
[[gnu::always_inline]] inline Flow call_handler(PineRuntime& rt, const NativeEntry& entry,
                                                const std::vector<Value>& args, Value& state, Value& out) {
    if (!entry.handler) [[unlikely]]
        return rt.fail(std::string(entry.name) + "() isn't available yet.");
    auto r = entry.handler(rt.ctx, args, state);
    if (!r) [[unlikely]]
        return rt.fail(std::move(r.error().message));
    out = std::move(*r);
    return heap_guard(rt);
}

}  // namespace

Flow run_native(PineRuntime& rt, const NativeEntry& entry, const std::vector<Value>& args, Value& state, Value& out) {
    return call_handler(rt, entry, args, state, out);
}

namespace {

// The list of a call of `n` arguments at its nesting level of the pool,
// kept at its size from one such call to the next: its values are written
// over where they lie, and only one that shares (a text, a tuple) is let go
// when the call ends, so that nothing is held past it. An ArgList taking
// the level empties it first.
// The most arguments the calls below hold in place.
constexpr std::size_t kHeldArgsMost = 4;

class HeldArgs {
public:
    [[gnu::always_inline]] HeldArgs(PineRuntime& rt, std::size_t n) : rt_(rt), v_(pooled_list(rt)) {
        if (v_->size() != n) [[unlikely]]
            fit(n);
    }
    [[gnu::always_inline]] ~HeldArgs() {
        for (Value& x : *v_)
            if (shares(x.tag)) [[unlikely]]
                x = Value::na();
        --rt_.arg_top;
    }
    HeldArgs(const HeldArgs&) = delete;
    HeldArgs& operator=(const HeldArgs&) = delete;
    std::vector<Value>& list() { return *v_; }

private:
    [[gnu::noinline]] void fit(std::size_t n) { v_->resize(n); }
    PineRuntime& rt_;
    std::vector<Value>* v_;
};

// A built-in of N arguments (its state cell the call site's, `State`) as
// eval_compound calls it: each argument made in order, in place in the
// pooled list, and the handler called straight, with the same value, error
// and guard.
template <std::size_t N, bool State>
Flow ev_native_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    HeldArgs held(rt, N);
    std::vector<Value>& args = held.list();
    for (std::size_t k = 0; k < N; ++k)
        if (Flow f = ev(rt, *e.args[k], frame, outer, args[k]); f != Flow::Normal) return f;
    if constexpr (State) {
        return call_handler(rt, *e.native, args, frame.states[e.state_slot], out);
    } else {
        Value scratch = Value::absent();
        return call_handler(rt, *e.native, args, scratch, out);
    }
}

// A built-in of one argument read where it lies (a literal or a variable)
// whose table row makes the call straight from it (NativeEntry::one_arg):
// no list of arguments, the handler's value and the same guard; what the row
// leaves, and an argument not found in place, go to the handler's call.
Flow ev_one_arg_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Value* arg = peek(*e.args[0], frame, outer);
    if (arg && e.native->one_arg(rt.ctx, *arg, out)) [[likely]]
        return heap_guard(rt);
    return ev_native_call<1, false>(rt, e, frame, outer, out);
}

// A user function's call as eval_compound makes it, its arguments made in
// order into the pooled list kept at their count, so no list is grown or
// emptied per call; the function's frame is the call site's, as always.
Flow ev_user_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    HeldArgs held(rt, e.args.size());
    std::vector<Value>& args = held.list();
    for (std::size_t k = 0; k < args.size(); ++k)
        if (Flow f = ev(rt, *e.args[k], frame, outer, args[k]); f != Flow::Normal) return f;
    return call_user_function(rt, e.number, e.call_site, args, frame, outer, out);
}

// The one expression of a function body that exec_eval_reg runs (a tree
// that only reads), or none.
[[gnu::always_inline]] inline const Expr* reading_body(const UserFunction& fn) {
    if (fn.body.size() != 1) return nullptr;
    const Stmt& s = fn.body.front().stmt;
    return s.form == 0 && s.exec == exec_eval_reg ? s.value.get() : nullptr;
}

// The same call whose arguments hold no block (so their evaluation ends in
// a value or an error, never a break): each made straight into its slot of
// the call site's frame, which nothing reads until the body runs; where one
// fails the run stops, as it does after the general call.
Flow ev_user_call_in_place(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const UserFunction& fn = rt.program->functions[e.number];
    std::unique_ptr<PineFrame>& held = frame.children[e.call_site];
    if (!held) held = std::make_unique<PineFrame>(new_frame(fn.layout));
    PineFrame& child = *held;
    const std::size_t n = e.args.size(), slots = child.slots.size();
    // The call site's frame keeps its lists while its arguments are made
    // (no argument reaches this site's frame), so their places are taken once.
    Value* const places = child.slots.data();
    std::uint32_t* const stamps = child.stamps.data();
    const ExprPtr* const args = e.args.data();
    const std::uint32_t serial = rt.serial;
    for (std::size_t k = 0; k < n; ++k) {
        if (k < slots) [[likely]] {
            if (Flow f = ev(rt, *args[k], frame, outer, places[k]); f != Flow::Normal) return f;
            stamps[k] = serial;
        } else {
            Value unused;
            if (Flow f = ev(rt, *e.args[k], frame, outer, unused); f != Flow::Normal) return f;
        }
    }
    if (rt.depth >= kCallDepthLimit) return nested_too_deeply(rt);
    // A body of one expression that only reads is made by its register
    // form, with its arguments in their slots, where that form can make it:
    // it neither fails nor calls, so the body's statement loop, the line and
    // the frame's round trip add nothing. Where it can't, the body runs as always.
    if (const Expr* only = reading_body(fn)) {
        const RegValue r = only->reg(rt, *only, child, outer ? outer : &frame);
        if (r.head != kRegBail) [[likely]] {
            out = value_of(r);
            return Flow::Normal;
        }
    }
    return run_user_body(rt, fn, e.call_site, std::move(held), frame, outer, out);
}

// ---- calls put in place
// A call whose function's body is one expression that only reads is made
// as that expression over its arguments (lower.cpp's put_in_place): the
// arguments that aren't literals or variables are made first, in order,
// into slots of the caller's frame, as the call makes them into its own;
// then the body's register form. What that form can't make, the function's
// body makes in the call site's frame, as the call would, with the same
// arguments; the nesting limit is the call's.

// The body's general run, its arguments those the call put in place has
// made or reads where they lie.
[[gnu::noinline]] Flow inlined_body_general(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                            Value& out) {
    const UserFunction& fn = rt.program->functions[e.number];
    std::unique_ptr<PineFrame> child = std::move(frame.children[e.call_site]);
    if (!child) child = std::make_unique<PineFrame>(new_frame(fn.layout));
    const InlinedCall& in = *e.inlined;
    std::size_t h = 0;
    for (std::size_t k = 0; k < e.args.size(); ++k) {
        Value v;
        if (h < in.held.size() && in.held[h].first == k) {
            v = frame.slots[in.held[h++].second];
        } else if (Flow f = ev(rt, *e.args[k], frame, outer, v); f != Flow::Normal) {
            frame.children[e.call_site] = std::move(child);
            return f;
        }
        if (k < child->slots.size()) assign_slot(rt, *child, std::uint16_t(k), std::move(v));
    }
    return run_user_body(rt, fn, e.call_site, std::move(child), frame, outer, out);
}

Flow ev_user_call_inlined(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const InlinedCall& in = *e.inlined;
    for (const auto& [arg, slot] : in.held)
        if (Flow f = ev(rt, *e.args[arg], frame, outer, frame.slots[slot]); f != Flow::Normal) return f;
    if (rt.depth >= kCallDepthLimit) return nested_too_deeply(rt);
    const RegValue r = in.body->reg(rt, *in.body, frame, outer);
    if (r.head != kRegBail) [[likely]] {
        out = value_of(r);
        return Flow::Normal;
    }
    return inlined_body_general(rt, e, frame, outer, out);
}

// The held arguments by their register forms, for the register and float
// evaluators; false where one can't be made so, or the call would be
// nested too deeply (the general evaluator then says so).
[[gnu::always_inline]] inline bool held_by_reg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (rt.depth >= kCallDepthLimit) [[unlikely]]
        return false;
    for (const auto& [arg, slot] : e.inlined->held) {
        const RegValue r = reg_eval(rt, *e.args[arg], frame, outer);
        if (r.head == kRegBail) [[unlikely]]
            return false;
        Value& v = frame.slots[slot];
        if (shares(v.tag)) [[unlikely]]
            v = Value::na();
        put_reg(v, r);
    }
    return true;
}

RegValue reg_user_call_inlined(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (!held_by_reg(rt, e, frame, outer)) [[unlikely]]
        return kBailed;
    const Expr& body = *e.inlined->body;
    return body.reg(rt, body, frame, outer);
}

double num_user_call_inlined(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (!held_by_reg(rt, e, frame, outer)) [[unlikely]]
        return kNaN;
    const Expr& body = *e.inlined->body;
    return body.num(rt, body, frame, outer);
}

// The same where every argument is read where it lies: the body at once.
RegValue reg_user_call_read(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (rt.depth >= kCallDepthLimit) [[unlikely]]
        return kBailed;
    const Expr& body = *e.inlined->body;
    return body.reg(rt, body, frame, outer);
}

double num_user_call_read(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (rt.depth >= kCallDepthLimit) [[unlikely]]
        return kNaN;
    const Expr& body = *e.inlined->body;
    return body.num(rt, body, frame, outer);
}

bool holds_no_block(const Expr& x) {
    if (!x.branches.empty() || x.else_block || x.security) return false;
    if (x.receiver && !holds_no_block(*x.receiver)) return false;
    return std::all_of(x.args.begin(), x.args.end(), [](const ExprPtr& a) { return a && holds_no_block(*a); });
}

template <std::size_t N>
EvalFn native_call_of(bool state) {
    return state ? ev_native_call<N, true> : ev_native_call<N, false>;
}

// A pure built-in of numbers to a float of N arguments (pure_call_float),
// a cast or math.abs, whose value is asked for as a value (an argument of another call): made
// by its register form, which gives the handler's value with no list or
// handler call, and guarded as a call is; what the register form can't
// make goes to the handler.
template <std::size_t N>
Flow ev_pure_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const RegValue r = e.reg(rt, e, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return ev_native_call<N, false>(rt, e, frame, outer, out);
    out = value_of(r);
    return heap_guard(rt);
}

// The built-in a method call of `n` values (the receiver first, no
// argument named, no method of the script's own by that name) reaches for
// receiver `recv`, where call_method would bind its values as they stand
// and call its handler; none for every other case.
[[gnu::always_inline]] inline const NativeEntry* method_entry(PineRuntime& rt, const Expr& e, const Value& recv,
                                                              std::size_t n) {
    const HeapObject* obj = nullptr;
    const std::optional<std::size_t> space = method_space_of(rt, recv, &obj);
    if (!space) return nullptr;
    const NativeEntry* entry = (*e.methods)[*space];
    if (!entry || !entry->handler) return nullptr;
    if (!entry->variadic() && (n > entry->params.size() || entry->params.size() > kHeldArgsMost)) return nullptr;
    return entry;
}

// Such a method call that method_entry leaves to call_method, its receiver
// already made: its arguments made after it, in order, as eval_call makes them.
[[gnu::noinline]] Flow method_call_general(PineRuntime& rt, const Expr& e, Value& recv, PineFrame& frame,
                                           PineFrame* outer, Value& out) {
    ArgList list(rt);
    list->resize(e.args.size() + 1);
    (*list)[0] = std::move(recv);
    for (std::size_t k = 0; k < e.args.size(); ++k)
        if (Flow f = ev(rt, *e.args[k], frame, outer, (*list)[k + 1]); f != Flow::Normal) return f;
    return call_method(rt, e, list, frame, outer, out);
}

// A method call of N values as eval_call makes it where its receiver's
// namespace answers with a built-in: the receiver, then the arguments in
// place in the pooled list, na for each parameter past them, and the
// handler called straight.
template <std::size_t N>
Flow ev_method_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    Value recv;
    if (Flow f = ev(rt, *e.receiver, frame, outer, recv); f != Flow::Normal) return f;
    const NativeEntry* entry = method_entry(rt, e, recv, N);
    if (!entry) [[unlikely]]
        return method_call_general(rt, e, recv, frame, outer, out);
    const std::size_t count = entry->variadic() ? N : entry->params.size();
    HeldArgs held(rt, count);
    std::vector<Value>& args = held.list();
    args[0] = std::move(recv);
    for (std::size_t k = 1; k < N; ++k)
        if (Flow f = ev(rt, *e.args[k - 1], frame, outer, args[k]); f != Flow::Normal) return f;
    for (std::size_t k = N; k < count; ++k) args[k] = Value::na();
    Value scratch = Value::absent();
    return call_handler(rt, *entry, args, scratch, out);
}

constexpr EvalFn kMethodCalls[] = {ev_method_call<1>, ev_method_call<2>, ev_method_call<3>, ev_method_call<4>};

}  // namespace

EvalFn method_call_form(const Expr& e) {
    const bool named = std::any_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (e.kind != ExprKind::DynamicMethodCall || !e.candidates.empty() || named || !e.receiver || !e.methods ||
        e.args.size() + 1 > kHeldArgsMost ||
        !std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a != nullptr; }))
        return nullptr;
    return kMethodCalls[e.args.size()];
}

EvalFn pure_value_form(const Expr& e) {
    if (e.kind != ExprKind::NativeCall || !e.reg || !(pure_call_float(e) || pure_call_cast(e) || pure_call_abs(e)) ||
        e.state_slot != kNoStateSlot || !native_call_node(e))
        return nullptr;
    if (e.args.size() == 1) return ev_pure_call<1>;
    return e.args.size() == 2 ? ev_pure_call<2> : nullptr;
}

EvalFn user_call_form(const Expr& e) {
    if (e.kind != ExprKind::UserCall ||
        !std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a != nullptr; }))
        return nullptr;
    if (e.inlined) return ev_user_call_inlined;
    return std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return holds_no_block(*a); })
               ? ev_user_call_in_place
               : ev_user_call;
}

RegFn user_call_reg_form(const Expr& e) {
    if (e.kind != ExprKind::UserCall || !e.inlined || !e.inlined->body->reg) return nullptr;
    return e.inlined->held.empty() ? reg_user_call_read : reg_user_call_inlined;
}

// A body that is a condition gives 1 or 0 by its float form, which isn't
// the call's value.
NumFn user_call_num_form(const Expr& e) {
    if (!user_call_reg_form(e) || !e.reg) return nullptr;
    const Expr& body = *e.inlined->body;
    if (!body.num || body.test) return nullptr;
    return e.inlined->held.empty() ? num_user_call_read : num_user_call_inlined;
}

namespace {

// A call ev_one_arg_call makes: of one argument, a literal or a variable,
// of a built-in whose row makes such a call, with no state of its own.
bool one_arg_call_of(const Expr& e) {
    if (e.args.size() != 1 || !e.native->one_arg || e.state_slot != kNoStateSlot) return false;
    const ExprKind k = e.args[0]->kind;
    return k == ExprKind::Literal || k == ExprKind::FrameVar || k == ExprKind::GlobalVar;
}

}  // namespace

bool one_arg_call_node(const Expr& e) { return e.eval && e.eval == ev_one_arg_call; }

EvalFn native_call_form(const Expr& e) {
    if (e.kind != ExprKind::NativeCall || !e.native || !e.native->handler || e.args.size() > kHeldArgsMost ||
        !std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a != nullptr; }))
        return nullptr;
    const bool state = e.state_slot != kNoStateSlot;
    if (one_arg_call_of(e)) return ev_one_arg_call;
    switch (e.args.size()) {
        case 0: return native_call_of<0>(state);
        case 1: return native_call_of<1>(state);
        case 2: return native_call_of<2>(state);
        case 3: return native_call_of<3>(state);
        default: return native_call_of<4>(state);
    }
}

bool native_call_node(const Expr& e) {
    if (!e.eval) return false;
    if (e.eval == ev_one_arg_call) return true;
    for (bool state : {false, true})
        for (EvalFn f : {native_call_of<0>(state), native_call_of<1>(state), native_call_of<2>(state),
                         native_call_of<3>(state), native_call_of<4>(state)})
            if (e.eval == f) return true;
    return e.eval == ev_pure_call<1> || e.eval == ev_pure_call<2> ||
           std::find(std::begin(kMethodCalls), std::end(kMethodCalls), e.eval) != std::end(kMethodCalls);
}

// A method call whose receiver and arguments are in `list` (the receiver first).
Flow call_method(PineRuntime& rt, const Expr& e, ArgList& list, PineFrame& frame, PineFrame* outer, Value& out) {
    const Value& recv = (*list)[0];
    const HeapObject* obj = nullptr;
    std::optional<std::size_t> space = method_space_of(rt, recv, &obj);
    const PineObject* user = obj ? std::get_if<PineObject>(obj) : nullptr;
    const MethodCandidate* chosen = nullptr;
    if (user) {
        for (const auto& c : e.candidates) {
            if (c.receiver_type == user->type) {
                chosen = &c;
                break;
            }
        }
    }
    if (!chosen) {
        for (const auto& c : e.candidates) {
            if (c.receiver_type == kNoType) {
                chosen = &c;
                break;
            }
        }
    }
    const std::string_view method = e.name ? std::string_view(*e.name) : std::string_view();
    if (chosen) {
        const UserFunction& fn = rt.program->functions[chosen->function];
        ArgList bound(rt);
        if (bind_call_args(rt, method, fn.params, *list, e.arg_names, *bound) != Flow::Normal) return Flow::Error;
        for (std::size_t p = 0; p < fn.params.size(); ++p) {
            Value& slot = (*bound)[p];
            if (!slot.is_absent()) continue;
            if (p < fn.defaults.size() && fn.defaults[p]) {
                if (Flow f = ev(rt, *fn.defaults[p], frame, outer, slot); f != Flow::Normal) return f;
            } else {
                slot = Value::na();
            }
        }
        return call_user_function(rt, chosen->function, chosen->call_site, *bound, frame, outer, out);
    }
    if (method == "copy" && user) {
        PineObject copy = *user;
        out = Value::object(heap_alloc(rt.ctx.heap, std::move(copy)));
        return heap_guard(rt);
    }
    const MethodTable* table = e.methods.get();
    if (!space && !obj && recv.tag == ValueTag::Object && table) {
        // A deleted drawing: the method of the drawing kinds that has this
        // name runs as the function form does, and gives na as it does.
        for (std::size_t k = kFirstDrawingSpace; k < kMethodSpaces.size() && !space; ++k)
            if ((*table)[k]) space = k;
    }
    if (!space) {
        if (recv.tag == ValueTag::Na) return rt.fail("Can't call " + std::string(method) + "() on a value that is na.");
        return rt.fail("No method called " + std::string(method) + "() for this value.");
    }
    const NativeEntry* entry = table ? (*table)[*space] : nullptr;
    if (!entry)
        return rt.fail("No method called " + std::string(method) + "() for " + std::string(kMethodSpaces[*space]) +
                       " values.");
    Value state = Value::absent();
    if (entry->variadic()) return run_native(rt, *entry, *list, state, out);
    // Arguments written in order bind to the first parameters as they stand.
    if (list->size() <= entry->params.size() &&
        std::none_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); })) {
        list->resize(entry->params.size());
        return run_native(rt, *entry, *list, state, out);
    }
    ArgList bound(rt);
    if (bind_call_args(rt, entry->name, entry->params, *list, e.arg_names, *bound) != Flow::Normal) return Flow::Error;
    for (Value& v : *bound) {
        if (v.is_absent()) v = Value::na();
    }
    return run_native(rt, *entry, *bound, state, out);
}

Flow eval_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    ArgList list(rt);
    // Evaluated in place: nested calls take other lists from the pool.
    list->resize(e.args.size() + 1);
    if (Flow f = ev(rt, *e.receiver, frame, outer, (*list)[0]); f != Flow::Normal) return f;
    for (std::size_t k = 0; k < e.args.size(); ++k)
        if (Flow f = ev(rt, *e.args[k], frame, outer, (*list)[k + 1]); f != Flow::Normal) return f;
    return call_method(rt, e, list, frame, outer, out);
}

// na(x) as the built-in gives it; it allocates nothing, so no heap check follows.
Flow ev_is_na(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    Value v;
    Flow f = Flow::Normal;
    const Value* x = e.args[0]->kind == ExprKind::FrameVar ? &frame.slots[e.args[0]->slot]
                                                           : reach<Mode::Any>(rt, *e.args[0], frame, outer, v, f);
    if (f != Flow::Normal) return f;
    out = Value::boolean(is_na(*x));
    return Flow::Normal;
}

namespace {

// math.max and math.min of two numbers that aren't na, made here as the
// built-in makes them (two ints give the int, else the float); anything
// else takes the general call with the arguments already evaluated, in order.
template <bool Max>
Flow ev_math_extreme(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    Value a, b;
    if (Flow f = ev(rt, *e.kid[0], frame, outer, a); f != Flow::Normal) return f;
    if (Flow f = ev(rt, *e.kid[1], frame, outer, b); f != Flow::Normal) return f;
    double x, y;
    if (a.tag == ValueTag::Int && b.tag == ValueTag::Int) {
        out = Value::integer(Max ? std::max(a.i, b.i) : std::min(a.i, b.i));
        return heap_guard(rt);
    }
    if (plain_number(a, x) && plain_number(b, y)) {
        out = Value::floating((Max ? y > x : y < x) ? y : x);
        return heap_guard(rt);
    }
    ArgList args(rt);
    args->push_back(std::move(a));
    args->push_back(std::move(b));
    Value scratch = Value::absent();
    return run_native(rt, *e.native, *args, scratch, out);
}

}  // namespace

EvalFn math_extreme_form(bool max) { return max ? ev_math_extreme<true> : ev_math_extreme<false>; }
bool math_extreme_node(const Expr& e) {
    return e.eval && (e.eval == ev_math_extreme<true> || e.eval == ev_math_extreme<false>);
}

namespace {

template <Index I>
[[gnu::always_inline]] inline const Value* reach_index(PineRuntime& rt, const Expr& x, PineFrame& frame,
                                                       PineFrame* outer, Value& tmp, Flow& f) {
    if constexpr (I == Index::Slot) return &frame.slots[x.slot];
    else if constexpr (I == Index::Lit) return &x.value;
    else if constexpr (I == Index::SlotPlus || I == Index::SlotMinus) {
        const Value& a = frame.slots[x.args[0]->slot];
        const Value& b = x.args[1]->value;
        if (a.tag != ValueTag::Int) return reach<Mode::Any>(rt, x, frame, outer, tmp, f);
        tmp = Value::integer(int_step(I == Index::SlotPlus ? Operator::Add : Operator::Sub, a.i, b.i));
        return &tmp;
    } else {
        return reach<Mode::Any>(rt, x, frame, outer, tmp, f);
    }
}

// An index of one of the forms above that holds an int, read without a value
// made; false for any other (and for Any, which must be evaluated).
template <Index I>
[[gnu::always_inline]] inline bool int_index(const Expr& x, const PineFrame& frame, std::int64_t& k) {
    if constexpr (I == Index::Any) {
        return false;
    } else {
        const Value& a = I == Index::Lit ? x.value : frame.slots[I == Index::Slot ? x.slot : x.args[0]->slot];
        if constexpr (I == Index::SlotPlus) return index_of(a, Operator::Add, x.args[1]->value.i, k);
        else if constexpr (I == Index::SlotMinus) return index_of(a, Operator::Sub, x.args[1]->value.i, k);
        else return index_of(a, Operator::Assign, 0, k);
    }
}

// array.get with an index inside the array, read in place; anything else
// (na, another kind, a negative or outside index) takes the general call,
// which evaluates the repeatable operands again and gives its own message.
template <bool Method, Index I>
Flow ev_array_get(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Expr& id = Method ? *e.receiver : *e.args[0];
    const Expr& index = Method ? *e.args[0] : *e.args[1];
    std::int64_t k = 0;
    // The commonest form, an array variable (the script's, in a function)
    // and an int index, without a value made.
    const Value* held = id.kind == ExprKind::FrameVar             ? &frame.slots[id.slot]
                        : id.kind == ExprKind::GlobalVar && outer ? &outer->slots[id.slot]
                                                                  : nullptr;
    if (held && int_index<I>(index, frame, k)) {
        if (const Value* item = array_item(rt.ctx.heap, *held, k)) {
            out = *item;
            return work_guard(rt);
        }
        return Method ? eval_call(rt, e, frame, outer, out) : eval_compound(rt, e, frame, outer, out);
    }
    Value iv, ix;
    Flow f = Flow::Normal;
    const Value* a = held ? held : reach<Mode::Any>(rt, id, frame, outer, iv, f);
    if (f != Flow::Normal) return f;
    const Value* i = reach_index<I>(rt, index, frame, outer, ix, f);
    if (f != Flow::Normal) return f;
    if (std::int64_t at = 0; index_of(*i, Operator::Assign, 0, at)) {
        if (const Value* item = array_item(rt.ctx.heap, *a, at)) {
            out = *item;
            return work_guard(rt);
        }
    }
    return Method ? eval_call(rt, e, frame, outer, out) : eval_compound(rt, e, frame, outer, out);
}

// A collection built-in's general call, with its arguments (the receiver
// first) already evaluated in order.
template <bool Method, std::size_t N>
[[gnu::noinline]] Flow call_evaluated(PineRuntime& rt, const Expr& e, Value (&args)[N], PineFrame& frame,
                                      PineFrame* outer, Value& out) {
    ArgList list(rt);
    list->reserve(N);
    for (Value& v : args) list->push_back(std::move(v));
    if constexpr (Method) {
        return call_method(rt, e, list, frame, outer, out);
    } else {
        Value scratch = Value::absent();
        return run_native(rt, *e.native, *list, scratch, out);
    }
}

// The value array.set stores, in registers: through its tree's evaluator,
// or (ItemOperator) an operator on an array item read in place and an
// operand of form R, made here as that tree's evaluator (reg_binary on
// reg_item) makes it, in the same order, with no call between.
struct TreeValue {
    [[gnu::always_inline]] static RegValue read(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
        return reg_eval(rt, x, frame, outer);
    }
};
template <Operator Code, Mode R>
struct ItemOperator {
    [[gnu::always_inline]] static RegValue read(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
        const RegValue l = item_reg(rt, *x.kid[0], frame);
        if (l.head == kRegBail) [[unlikely]]
            return kBailed;
        const RegValue r = reg_reach_at<R>(rt, x, 1, frame, outer);
        if (r.head == kRegBail) [[unlikely]]
            return kBailed;
        RegValue v;
        if (number_op_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, v)) [[likely]]
            return v;
        return reg_binary_general(rt, Code, l, r);
    }
};

// array.set with an index inside the array, stored in place; anything else
// takes the general call with the arguments already evaluated, in the same order.
template <bool Method, class V = TreeValue>
Flow ev_array_set(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Expr* operands[] = {Method ? e.receiver.get() : e.args[0].get(), e.args[Method ? 0 : 1].get(),
                              e.args[Method ? 1 : 2].get()};
    // An array variable, an int index read in place and a value of a tree
    // that only reads: stored with no value made. None of them changes
    // anything, so any other case may evaluate them again below.
    const Expr& index = *operands[1];
    if (operands[0]->kind == ExprKind::FrameVar && operands[2]->reg &&
        (index.kind == ExprKind::FrameVar || index.kind == ExprKind::Literal)) {
        const Value& k = index.kind == ExprKind::FrameVar ? frame.slots[index.slot] : index.value;
        std::int64_t at = 0;
        if (index_of(k, Operator::Assign, 0, at)) {
            const RegValue r = V::read(rt, *operands[2], frame, outer);
            if (r.head != kRegBail) {
                if (Value* item = array_item(rt.ctx.heap, frame.slots[operands[0]->slot], at)) {
                    *item = value_of(r);
                    stored_item(rt.ctx.heap, frame.slots[operands[0]->slot], *item);
                    out = Value::na();
                    return work_guard(rt);
                }
            }
        }
    }
    // Evaluated here, not in a pooled list: only the other cases need one.
    Value args[3];
    for (std::size_t k = 0; k < 3; ++k)
        if (Flow f = ev(rt, *operands[k], frame, outer, args[k]); f != Flow::Normal) return f;
    if (std::int64_t at = 0; index_of(args[1], Operator::Assign, 0, at)) {
        if (Value* item = array_item(rt.ctx.heap, args[0], at)) {
            *item = std::move(args[2]);
            stored_item(rt.ctx.heap, args[0], *item);
            out = Value::na();
            return work_guard(rt);
        }
    }
    return call_evaluated<Method>(rt, e, args, frame, outer, out);
}

// matrix.get and matrix.set with a row and a column inside the matrix, read
// or stored in place; anything else takes the general call with the
// arguments already evaluated, in the same order.
template <bool Method, bool Set>
Flow ev_matrix_cell(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    constexpr std::size_t kArgs = Set ? 4 : 3;
    Value args[kArgs];
    for (std::size_t k = 0; k < kArgs; ++k) {
        const Expr& x = Method ? (k == 0 ? *e.receiver : *e.args[k - 1]) : *e.args[k];
        if (Flow f = ev(rt, x, frame, outer, args[k]); f != Flow::Normal) return f;
    }
    if (args[1].tag == ValueTag::Int && args[2].tag == ValueTag::Int) {
        PineMatrix* mx = rt.ctx.heap.get_as<PineMatrix>(args[0]);
        const std::uint64_t r = std::uint64_t(args[1].i), c = std::uint64_t(args[2].i);
        // Negative places are large here and take the general call.
        if (mx && r < mx->rows && c < mx->columns && r * mx->columns + c < mx->items.size()) {
            Value& cell = mx->items[r * mx->columns + c];
            if constexpr (Set) {
                cell = std::move(args[3]);
                out = Value::na();
            } else {
                out = cell;
            }
            return work_guard(rt);
        }
    }
    return call_evaluated<Method>(rt, e, args, frame, outer, out);
}

}  // namespace

EvalFn array_get_form(bool method, Index index) {
    switch (index) {
        case Index::Slot: return method ? ev_array_get<true, Index::Slot> : ev_array_get<false, Index::Slot>;
        case Index::Lit: return method ? ev_array_get<true, Index::Lit> : ev_array_get<false, Index::Lit>;
        case Index::SlotPlus:
            return method ? ev_array_get<true, Index::SlotPlus> : ev_array_get<false, Index::SlotPlus>;
        case Index::SlotMinus:
            return method ? ev_array_get<true, Index::SlotMinus> : ev_array_get<false, Index::SlotMinus>;
        default: return method ? ev_array_get<true, Index::Any> : ev_array_get<false, Index::Any>;
    }
}

EvalFn array_set_form(bool method) { return method ? ev_array_set<true> : ev_array_set<false>; }

namespace {

template <Operator Code, Mode R>
EvalFn item_operator_set(bool method) {
    return method ? ev_array_set<true, ItemOperator<Code, R>> : ev_array_set<false, ItemOperator<Code, R>>;
}

template <Operator Code>
EvalFn item_operator_set(bool method, Mode r) {
    switch (r) {
        case Mode::Lit: return item_operator_set<Code, Mode::Lit>(method);
        case Mode::Slot: return item_operator_set<Code, Mode::Slot>(method);
        case Mode::Bar: return item_operator_set<Code, Mode::Bar>(method);
        case Mode::Back: return item_operator_set<Code, Mode::Back>(method);
        case Mode::Any: return item_operator_set<Code, Mode::Any>(method);
        default: return nullptr;
    }
}

}  // namespace

EvalFn array_set_item_operator_form(bool method, Operator op, Mode r) {
    return with_operator(op, [&](auto k) -> EvalFn {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_arithmetic(C) && C != Operator::Mod) return item_operator_set<C>(method, r);
        else return nullptr;
    });
}

bool item_operator_set_node(const Expr& e) {
    if (!e.eval) return false;
    for (bool method : {false, true})
        for (Operator op : {Operator::Add, Operator::Sub, Operator::Mul, Operator::Div})
            for (Mode r : {Mode::Lit, Mode::Slot, Mode::Bar, Mode::Back, Mode::Any})
                if (e.eval == array_set_item_operator_form(method, op, r)) return true;
    return false;
}

EvalFn matrix_cell_form(bool method, bool set) {
    if (method) return set ? ev_matrix_cell<true, true> : ev_matrix_cell<true, false>;
    return set ? ev_matrix_cell<false, true> : ev_matrix_cell<false, false>;
}

}  // namespace orv::pine::detail
