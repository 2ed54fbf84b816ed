// Calls of the built-ins of numbers that keep a state per call site (a
// NativeEntry's `numeric`), made here with no argument list and no handler
// call: the arguments that set the call up (lengths, flags) read where they
// lie, the series ones as numbers, the state found for the first and
// stepped with the second. The state found is kept beside the frame's cells
// with the settings it was found for, so a bar whose settings are the last
// bar's looks nothing up. What the built-in's handler must see (a length it
// refuses, a value whose kind only it tells apart) goes to the handler with
// the arguments it would have been given.
#include <algorithm>
#include <iterator>

#include "pine/builtin_table.hpp"
#include "pine/exec/forms.hpp"
#include "pine/exec/registers.hpp"
#include "series/ta_ahead.hpp"

namespace orv::pine::detail {

namespace {

constexpr std::size_t kNumericArgs = 8;
const Value kNumericNa{};

[[gnu::always_inline]] inline bool numeric_series(unsigned mask, std::size_t k) { return (mask >> k) & 1; }

// A setting read where it lies: a literal, a variable or an input.
bool setting_in_place(const Expr& x) {
    return x.kind == ExprKind::Literal || x.kind == ExprKind::FrameVar || x.kind == ExprKind::InputRef;
}
[[gnu::always_inline]] inline const Value& setting_at(const PineRuntime& rt, const Expr& x, const PineFrame& frame) {
    if (x.kind == ExprKind::Literal) return x.value;
    if (x.kind == ExprKind::FrameVar) return frame.slots[x.slot];
    return (*rt.input_values)[x.number];
}

// A series argument read as a number: a value read in place, a bar field,
// a float tree, or another such call of one value.
bool series_numbered(const Expr& x) {
    switch (x.kind) {
        case ExprKind::Literal:
        case ExprKind::FrameVar:
        case ExprKind::BarField: return true;
        default: return x.num != nullptr || numeric_call_node(x);
    }
}

[[gnu::always_inline]] inline double number_view(const Value& v) {
    if (v.tag == ValueTag::Float) [[likely]]
        return v.f;
    return numeric_view(v);
}
[[gnu::always_inline]] inline double number_of_reg(RegValue r) {
    switch (tag_of(r)) {
        case ValueTag::Float: return std::bit_cast<double>(r.bits);
        case ValueTag::Int: return double(r.bits);
        case ValueTag::Bool: return (r.head >> 8) & 1 ? 1.0 : 0.0;
        default: return kNaN;
    }
}
[[gnu::always_inline]] inline RegValue reg_kept(const Value& v) {
    return shares(v.tag) ? RegValue{std::uint64_t(ValueTag::Na), 0} : raw_reg(v);
}

// One numeric call's arguments this bar: the settings where they lie, and
// each series argument's value (a number, a bool or na) and number.
struct NumericArgs {
    // Set only for a call's settings: the rest stay null, so `bind` never
    // reads an unset pointer (and the compiler can tell).
    const Value* at[kNumericArgs] = {};
    RegValue value[kNumericArgs];
    double x[kNumericArgs];
};

Flow numeric_value(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, RegValue& out);

// Another such call's value; a worked-out bar field's; or where a float
// tree's NaN may stand for any value its general evaluator must make, that one.
[[gnu::noinline]] Flow series_value(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer, RegValue& value,
                                    double& number) {
    if (numeric_call_node(x)) {
        if (Flow f = numeric_value(rt, x, frame, outer, value); f != Flow::Normal) return f;
        number = number_of_reg(value);
        return Flow::Normal;
    }
    Value full;
    if (Flow f = ev(rt, x, frame, outer, full); f != Flow::Normal) return f;
    value = reg_kept(full);
    number = numeric_view(full);
    return Flow::Normal;
}

// Series argument x: its value and number.
[[gnu::always_inline]] inline Flow series_arg(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer,
                                              RegValue& value, double& number) {
    const Value* v = nullptr;
    if (x.kind == ExprKind::BarField) {
        if (kept_bar_field(x.code)) [[likely]]
            v = &kept_field(rt, x.code);
    } else if (x.kind == ExprKind::FrameVar) v = &frame.slots[x.slot];
    else if (x.kind == ExprKind::Literal) v = &x.value;
    if (v) {
        value = reg_kept(*v);
        number = number_view(*v);
        return Flow::Normal;
    }
    if (x.num) {
        const double n = x.num(rt, x, frame, outer);
        if (!std::isnan(n)) [[likely]] {
            value = reg_float(n);
            number = n;
            return Flow::Normal;
        }
    }
    return series_value(rt, x, frame, outer, value, number);
}

// The handler's call, with every argument as it would have been given:
// the other calls among the series arguments, already made, as they came
// (`made`), the rest evaluated now.
[[gnu::noinline]] Flow numeric_by_handler(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                          const NumericArgs* made, Value& out) {
    const NumericCall& call = *e.native->numeric;
    ArgList list(rt);
    list->resize(e.args.size());
    for (std::size_t k = 0; k < e.args.size(); ++k) {
        const Expr& x = *e.args[k];
        if (made && numeric_series(call.series, k) && numeric_call_node(x)) (*list)[k] = value_of(made->value[k]);
        else if (Flow f = ev(rt, x, frame, outer, (*list)[k]); f != Flow::Normal) return f;
    }
    return run_native(rt, *e.native, *list, frame.states[e.state_slot], out);
}

// Whether what was found last was found in this cell for these settings
// (numeric_state's test, for the forms that take only what it found).
// `Fixed`: the settings are literals and inputs, the same on every bar.
template <unsigned Mask, std::size_t Params, bool Fixed = false>
[[gnu::always_inline]] inline bool numeric_same(const NumericBound& b, const Value& cell, const Value* const* at) {
    bool same = cell.state_object() == b.cell;
    if constexpr (Fixed) return same;
    std::size_t n = 0;
    for (std::size_t k = 0; k < Params; ++k) {
        if (numeric_series(Mask, k)) continue;
        same = same && at[k]->first_word() == b.settings[n].head && at[k]->i == b.settings[n].bits;
        ++n;
    }
    return same;
}

// The call site's state for this bar's settings: the one found last where
// they are the same and the cell is, else the one `bind` finds (none where
// the handler must take the call).
template <unsigned Mask, std::size_t Params>
[[gnu::always_inline]] inline void* numeric_state(const NumericCall& call, PineFrame& frame, std::uint16_t site,
                                                  const Value* const* at) {
    static_assert(Params - std::size_t(__builtin_popcount(Mask)) <= std::size(NumericBound{}.settings));
    NumericBound& b = frame.bound[site];
    Value& cell = frame.states[site];
    if (b.state && numeric_same<Mask, Params>(b, cell, at)) [[likely]]
        return b.state;
    void* state = call.bind(cell, at);
    b.cell = cell.state_object();
    b.state = state;
    b.taken = state && call.taken ? call.taken(state) : NumericTaken{};
    std::size_t n = 0;
    for (std::size_t k = 0; k < Params; ++k)
        if (!numeric_series(Mask, k)) b.settings[n++] = {at[k]->first_word(), at[k]->i};
    return state;
}

// How the call came out: its values in `out`, or (ByHandler) the handler's
// value in `full`.
enum class Made : std::uint8_t { Yes, ByHandler };

template <unsigned Mask, std::size_t Params>
[[gnu::always_inline]] inline Flow numeric_make(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                                RegValue* out, Value& full, Made& made) {
    const NumericCall& call = *e.native->numeric;
    const std::size_t given = e.args.size();
    NumericArgs a;
    for (std::size_t k = 0; k < Params; ++k)
        if (!numeric_series(Mask, k)) a.at[k] = k < given ? &setting_at(rt, *e.args[k], frame) : &kNumericNa;
    void* state = numeric_state<Mask, Params>(call, frame, e.state_slot, a.at);
    if (!state) [[unlikely]] {
        made = Made::ByHandler;
        return numeric_by_handler(rt, e, frame, outer, nullptr, full);
    }
    std::size_t n = 0;
    bool numbers = true;
    for (std::size_t k = 0; k < Params; ++k) {
        if (!numeric_series(Mask, k)) continue;
        if (k < given) {
            if (Flow f = series_arg(rt, *e.args[k], frame, outer, a.value[k], a.x[n]); f != Flow::Normal) return f;
        } else {
            a.value[k] = kRegNa;
            a.x[n] = kNaN;
        }
        numbers = numbers && tag_of(a.value[k]) == ValueTag::Float && !std::isnan(a.x[n]);
        ++n;
    }
    if (call.numbers_only && !numbers) [[unlikely]] {
        made = Made::ByHandler;
        return numeric_by_handler(rt, e, frame, outer, &a, full);
    }
    call.step(state, a.x, rt.ctx, out);
    made = Made::Yes;
    return Flow::Normal;
}

// The call's first value as a register value (another call's argument).
template <unsigned Mask, std::size_t Params>
Flow numeric_first(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, RegValue& out) {
    RegValue r[kNumericArgs];
    Value full;
    Made made;
    if (Flow f = numeric_make<Mask, Params>(rt, e, frame, outer, r, full, made); f != Flow::Normal) return f;
    out = made == Made::Yes ? r[0] : reg_kept(full);
    return Flow::Normal;
}

Value numeric_result(const NumericCall& call, const RegValue* out) {
    if (call.outputs == 1) return value_of(out[0]);
    std::vector<Value> items;
    items.reserve(call.outputs);
    for (std::size_t k = 0; k < call.outputs; ++k) items.push_back(value_of(out[k]));
    return Value::make_tuple(std::move(items));
}

template <unsigned Mask, std::size_t Params>
Flow ev_numeric_call(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    RegValue r[kNumericArgs];
    Made made;
    if (Flow f = numeric_make<Mask, Params>(rt, e, frame, outer, r, out, made); f != Flow::Normal) return f;
    if (made == Made::ByHandler) return Flow::Normal;
    out = numeric_result(*e.native->numeric, r);
    return heap_guard(rt);
}

// x = call and x := call of one value, stored as the general statement
// stores the value (`Keep`: also given as the block's).
template <unsigned Mask, std::size_t Params, bool Keep>
Flow exec_store_numeric(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    // A text variable given a value by := may grow in place: the general statement handles it.
    if (s.kind == StmtKind::Reassign && frame.slots[s.slot].tag == ValueTag::String) [[unlikely]]
        return reassign_form(Operator::Assign)(rt, s, frame, outer, out);
    RegValue r[kNumericArgs];
    Value full;
    Made made;
    if (Flow f = numeric_make<Mask, Params>(rt, *s.value, frame, outer, r, full, made); f != Flow::Normal) [[unlikely]]
        return s.before.empty() ? f : lifted_call_failed(rt, s, frame, outer, f);
    Value& slot = frame.slots[s.slot];
    if (made == Made::ByHandler) [[unlikely]] {
        slot = full;
    } else {
        if (Flow f = heap_guard(rt); f != Flow::Normal) [[unlikely]]
            return s.before.empty() ? f : lifted_call_failed(rt, s, frame, outer, f);
        if (!put_steady(slot, r[0])) slot = value_of(r[0]);
    }
    frame.stamps[s.slot] = rt.serial;
    if constexpr (Keep) out = slot;
    return Flow::Normal;
}

// [a, b, ...] = call of several values, its targets given the items as the
// general statement gives them a tuple's.
template <unsigned Mask, std::size_t Params>
Flow exec_tuple_numeric(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    RegValue r[kNumericArgs];
    Value full;
    Made made;
    if (Flow f = numeric_make<Mask, Params>(rt, *s.value, frame, outer, r, full, made); f != Flow::Normal) return f;
    if (made == Made::ByHandler) [[unlikely]] {
        const auto items = full.items();
        for (std::size_t k = 0; k < s.targets.size(); ++k)
            if (s.targets[k].bound)
                assign_slot(rt, frame, s.targets[k].slot, k < items.size() ? items[k] : Value::na());
        out = std::move(full);
        return Flow::Normal;
    }
    if (Flow f = heap_guard(rt); f != Flow::Normal) return f;
    const std::size_t items = s.value->native->numeric->outputs;
    for (std::size_t k = 0; k < s.targets.size(); ++k) {
        if (!s.targets[k].bound) continue;
        Value& slot = frame.slots[s.targets[k].slot];
        const RegValue v = k < items ? r[k] : kRegNa;
        if (!put_steady(slot, v)) slot = value_of(v);
        frame.stamps[s.targets[k].slot] = rt.serial;
    }
    return Flow::Normal;
}

// The steady body's x = call of one value in the step's place (its stamp
// left to the bar's end, which commits it with none).
template <unsigned Mask, std::size_t Params>
bool steady_store_numeric(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    Value* place = step.place;
    if (shares(place->tag)) [[unlikely]]
        return false;
    RegValue r[kNumericArgs];
    Value full;
    Made made;
    // A failure comes before anything changes: the general statement then
    // fails the same way.
    if (numeric_make<Mask, Params>(rt, *step.value, frame, nullptr, r, full, made) != Flow::Normal) [[unlikely]]
        return false;
    if (made == Made::ByHandler) [[unlikely]]
        *place = full;
    else if (!place->put_payload(r[0].head, r[0].bits)) put_reg(*place, r[0]);
    return true;
}

// What both out-of-line steady stores start with: the state of the call,
// found for its settings, where its place holds nothing to share; none
// (the general statement's to make) otherwise.
template <unsigned Mask, std::size_t Params>
[[gnu::always_inline]] inline void* steady_store_state(const SteadyStep& step, PineFrame& frame) {
    if (shares(step.place->tag)) [[unlikely]]
        return nullptr;
    const Expr& e = *step.value;
    return numeric_state<Mask, Params>(*e.native->numeric, frame, e.state_slot, step.reads);
}

// A series argument as the call's step takes it: a float as it is, or its
// numeric view where the call tells the kinds apart; false where the call
// takes numbers only and this is none.
[[gnu::always_inline]] inline bool steady_series_number(const NumericCall& call, const Value& v, double& x) {
    if (v.tag == ValueTag::Float && (!call.numbers_only || !std::isnan(v.f))) [[likely]]
        x = v.f;
    else if (call.numbers_only) [[unlikely]] return false;
    else x = numeric_view(v);
    return true;
}

// The same, its arguments all read where they lie (`step.reads`): a series
// argument that isn't a float, for a call that tells the kinds apart, goes
// to the general statement, as does anything the call's state can't take.
template <unsigned Mask, std::size_t Params>
[[gnu::noinline]] bool steady_store_found_in_place(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    void* state = steady_store_state<Mask, Params>(step, frame);
    if (!state) [[unlikely]]
        return false;
    const NumericCall& call = *step.value->native->numeric;
    Value* place = step.place;
    double x[Params + 1];
    std::size_t n = 0;
    for (std::size_t k = 0; k < Params; ++k)
        if (numeric_series(Mask, k) && !steady_series_number(call, *step.reads[k], x[n++])) [[unlikely]]
            return false;
    RegValue r[kNumericArgs];
    call.step(state, x, rt.ctx, r);
    if (!place->put_payload(r[0].head, r[0].bits)) put_reg(*place, r[0]);
    return true;
}

// Mostly the state is the one found last and every series argument a
// float: then the step's values go to the place with nothing else to see.
template <unsigned Mask, std::size_t Params, bool Fixed>
bool steady_store_in_place(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    const Expr& e = *step.value;
    const NumericCall& call = *e.native->numeric;
    const NumericBound& b = frame.bound[e.state_slot];
    Value* place = step.place;
    // Only the series' numbers are read, as the step of a call found anew
    // reads them (a call of none is given a 0 all the same).
    double x[Params + 1];
    if constexpr (Mask == 0) x[0] = 0.0;
    bool floats = true;
    std::size_t n = 0;
    for (std::size_t k = 0; k < Params; ++k) {
        if (!numeric_series(Mask, k)) continue;
        const Value& v = *step.reads[k];
        floats = floats && v.tag == ValueTag::Float;
        x[n++] = v.f;
    }
    if (!floats || !b.state || shares(place->tag) ||
        !numeric_same<Mask, Params, Fixed>(b, frame.states[e.state_slot], step.reads)) [[unlikely]]
        return steady_store_found_in_place<Mask, Params>(rt, step, frame);
    if (call.numbers_only)
        for (std::size_t k = 0; k < n; ++k)
            if (std::isnan(x[k])) [[unlikely]]
                return false;
    RegValue r[1];
    call.step(b.state, x, rt.ctx, r);
    if (!place->put_payload(r[0].head, r[0].bits)) put_reg(*place, r[0]);
    return true;
}

// The same for a call of one series argument that is a bar's price, whose
// step may work out the bars ahead: it is given the run's bars (none
// outside a run).
template <unsigned Mask, std::size_t Params>
[[gnu::noinline]] bool steady_store_stepped_ahead(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    constexpr std::size_t k = std::size_t(__builtin_ctz(Mask));
    void* state = steady_store_state<Mask, Params>(step, frame);
    if (!state) [[unlikely]]
        return false;
    const Expr& e = *step.value;
    const NumericCall& call = *e.native->numeric;
    Value* place = step.place;
    double x[1];
    if (!steady_series_number(call, *step.reads[k], x[0])) [[unlikely]]
        return false;
    RegValue r[1];
    call.step_ahead(state, x, rt.run_ahead, std::uint64_t(rt.ctx.bar_index), e.args[k]->code, r);
    if (!place->put_payload(r[0].head, r[0].bits)) put_reg(*place, r[0]);
    return true;
}
// A bar of a number the state worked out ahead takes its value, and the
// window the number, in line; any other goes to the step.
template <unsigned Mask, std::size_t Params, bool Fixed>
bool steady_store_ahead(PineRuntime& rt, const SteadyStep& step, PineFrame& frame) {
    static_assert(__builtin_popcount(Mask) == 1);
    constexpr std::size_t k = std::size_t(__builtin_ctz(Mask));
    Value* place = step.place;
    const Value& v = *step.reads[k];
    const std::uint16_t site = step.value->state_slot;
    const NumericBound& b = frame.bound[site];
    // Results ahead are kept for a state found (bound) for these settings.
    if (v.tag == ValueTag::Float && !std::isnan(v.f) && b.taken.ahead && !shares(place->tag) &&
        numeric_same<Mask, Params, Fixed>(b, frame.states[site], step.reads)) [[likely]]
        if (const double* r = b.taken.ahead->take(v.f)) [[likely]] {
            series::window_push(*b.taken.window, v.f);
            const RegValue y = reg_float(r[0]);
            if (!place->put_payload(y.head, y.bits)) put_reg(*place, y);
            return true;
        }
    // A state found that keeps none ahead is stepped as any call read in place.
    if (b.state && !b.taken.ahead) return steady_store_in_place<Mask, Params, Fixed>(rt, step, frame);
    return steady_store_stepped_ahead<Mask, Params>(rt, step, frame);
}

// The forms of one shape: which parameters are series, and how many there are.
struct NumericForms {
    unsigned mask;
    std::size_t params;
    EvalFn eval;
    ExecFn store, store_kept, tuple;
    // [1]: the forms for settings that are literals and inputs.
    SteadyFn steady, steady_in_place[2], steady_ahead[2];
    Flow (*first)(PineRuntime&, const Expr&, PineFrame&, PineFrame*, RegValue&);
};
template <unsigned Mask, std::size_t Params, bool Fixed>
constexpr SteadyFn steady_ahead_form() {
    if constexpr (__builtin_popcount(Mask) == 1) return steady_store_ahead<Mask, Params, Fixed>;
    else return nullptr;
}
template <unsigned Mask, std::size_t Params>
constexpr NumericForms numeric_forms() {
    return {Mask,
            Params,
            ev_numeric_call<Mask, Params>,
            exec_store_numeric<Mask, Params, false>,
            exec_store_numeric<Mask, Params, true>,
            exec_tuple_numeric<Mask, Params>,
            steady_store_numeric<Mask, Params>,
            {steady_store_in_place<Mask, Params, false>, steady_store_in_place<Mask, Params, true>},
            {steady_ahead_form<Mask, Params, false>(), steady_ahead_form<Mask, Params, true>()},
            numeric_first<Mask, Params>};
}
// The shapes of the built-ins with numeric forms: one series and a length
// (the averages, rsi, the extremes, change), one series, a length and a
// flag (stdev), a length alone (atr), two series (the crossings), one
// series and three lengths (macd), and a series, a length and a series
// (bb).
constexpr NumericForms kNumericShapes[] = {numeric_forms<1, 2>(), numeric_forms<1, 3>(), numeric_forms<0, 1>(),
                                           numeric_forms<3, 2>(), numeric_forms<1, 4>(), numeric_forms<5, 3>()};

const NumericForms* shape_of(const Expr& e) {
    if (e.kind != ExprKind::NativeCall || !e.native || !e.native->numeric) return nullptr;
    for (const NumericForms& f : kNumericShapes)
        if (f.mask == e.native->numeric->series && f.params == e.native->params.size()) return &f;
    return nullptr;
}
const NumericForms* node_shape(const Expr& e) {
    const NumericForms* f = shape_of(e);
    return f && e.eval == f->eval ? f : nullptr;
}

Flow numeric_value(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, RegValue& out) {
    return node_shape(e)->first(rt, e, frame, outer, out);
}

}  // namespace

bool numeric_call_node(const Expr& e) { return node_shape(e) != nullptr; }

EvalFn numeric_call_form(const Expr& e) {
    const NumericForms* forms = shape_of(e);
    if (!forms || e.state_slot == kNoStateSlot || e.args.size() > forms->params) return nullptr;
    for (std::size_t k = 0; k < e.args.size(); ++k) {
        if (!e.args[k]) return nullptr;
        const Expr& x = *e.args[k];
        if (numeric_series(forms->mask, k) ? !series_numbered(x) : !setting_in_place(x)) return nullptr;
        // Another call of several values gives a tuple, which is no number.
        if (numeric_series(forms->mask, k) && numeric_call_node(x) && x.native->numeric->outputs != 1) return nullptr;
    }
    return forms->eval;
}

ExecFn numeric_store_form(const Stmt& s, Place p) {
    const NumericForms* forms = s.value ? node_shape(*s.value) : nullptr;
    if (!forms) return nullptr;
    const std::size_t outputs = s.value->native->numeric->outputs;
    const bool one = outputs == 1;
    switch (s.kind) {
        case StmtKind::Declare: return one ? (p.last ? forms->store_kept : forms->store) : nullptr;
        case StmtKind::Reassign:
            if (s.op != Operator::Assign || !one) return nullptr;
            return p.last ? forms->store_kept : forms->store;
        case StmtKind::TupleDeclare: return !one && !p.last ? forms->tuple : nullptr;
        default: return nullptr;
    }
}

SteadyFn numeric_steady_form(const PineRuntime& rt, const Stmt& s, const PineFrame& frame, const Value** reads,
                             bool every_bar) {
    const NumericForms* forms = s.value ? node_shape(*s.value) : nullptr;
    if (!forms || s.kind == StmtKind::TupleDeclare || s.value->native->numeric->outputs != 1) return nullptr;
    const Expr& e = *s.value;
    for (std::size_t k = 0; k < e.args.size(); ++k)
        if (numeric_series(forms->mask, k) && numeric_call_node(*e.args[k])) return nullptr;
    // Settings lie where setting_at finds them; the series in place are
    // variables and bar fields, which stay where they are.
    bool in_place = forms->params <= 4, fixed = true;
    for (std::size_t k = 0; in_place && k < forms->params; ++k) {
        const Expr* x = k < e.args.size() ? e.args[k].get() : nullptr;
        if (!x) reads[k] = &kNumericNa;
        else if (!numeric_series(forms->mask, k)) {
            reads[k] = &setting_at(rt, *x, frame);
            fixed = fixed && x->kind != ExprKind::FrameVar;
        } else if (x->kind == ExprKind::FrameVar) reads[k] = &frame.slots[x->slot];
        else if (x->kind == ExprKind::BarField && kept_bar_field(x->code)) reads[k] = &kept_field(rt, x->code);
        else in_place = false;
    }
    if (!in_place) return forms->steady;
    // One series argument, a bar's price: its bars ahead are the run's.
    if (every_bar && forms->steady_ahead[fixed] && e.native->numeric->step_ahead) {
        const std::size_t k = std::size_t(__builtin_ctz(forms->mask));
        const Expr* x = k < e.args.size() ? e.args[k].get() : nullptr;
        if (x && x->kind == ExprKind::BarField && series::is_bar_price(x->code)) return forms->steady_ahead[fixed];
    }
    return forms->steady_in_place[fixed];
}

bool steady_call_works_ahead(SteadyFn f) {
    return f && std::any_of(std::begin(kNumericShapes), std::end(kNumericShapes), [f](const NumericForms& forms) {
               return f == forms.steady_ahead[0] || f == forms.steady_ahead[1];
           });
}

}  // namespace orv::pine::detail
