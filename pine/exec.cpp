// The interpreter: statements, expressions, calls, variable slots with their
// history, object fields, and the history commit and heap roots of frames.
// Each node runs through an evaluator chosen for its shape when the script is
// compiled; the general tree walk takes the rest.
#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <type_traits>

#include "pine/builtin_table.hpp"
#include "pine/natives/security.hpp"
#include "pine/run.hpp"
#include "series/ta.hpp"

namespace orv::pine::detail {

namespace {

constexpr std::uint32_t kNoColor = 0xFFFFFF00u;
using series::kNaN;

// An argument list borrowed from the runtime's pool for one call.
class ArgList {
public:
    explicit ArgList(PineRuntime& rt) : rt_(rt) {
        if (rt.arg_top == rt.arg_pool.size()) rt.arg_pool.emplace_back();
        v_ = &rt.arg_pool[rt.arg_top++];
        v_->clear();
    }
    ~ArgList() {
        v_->clear();
        --rt_.arg_top;
    }
    std::vector<Value>& operator*() { return *v_; }
    std::vector<Value>* operator->() { return v_; }

private:
    PineRuntime& rt_;
    std::vector<Value>* v_;
};

Flow eval_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out);
Flow exec_stmt(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out);

// Evaluates a node through the evaluator chosen for it.
[[gnu::always_inline]] inline Flow ev(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    // The two commonest leaves without a call.
    if (e.kind == ExprKind::FrameVar) {
        out = frame.slots[e.slot];
        return Flow::Normal;
    }
    if (e.kind == ExprKind::Literal) {
        out = e.value;
        return Flow::Normal;
    }
    return e.eval ? e.eval(rt, e, frame, outer, out) : eval_tree(rt, e, frame, outer, out);
}

[[gnu::always_inline]] inline bool truth_of(const Value& v) { return v.tag == ValueTag::Bool ? v.flag : truth(v); }

// Evaluates a condition to a flag: comparisons, and, or and not through
// their tests, which make no value; any other node through its evaluator.
[[gnu::always_inline]] inline Flow cond(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    if (e.test) return e.test(rt, e, frame, outer, yes);
    Value v;
    if (Flow f = ev(rt, e, frame, outer, v); f != Flow::Normal) return f;
    yes = truth_of(v);
    return Flow::Normal;
}

[[gnu::always_inline]] inline void assign_slot(PineRuntime& rt, PineFrame& f, std::uint16_t slot, Value v) {
    f.slots[slot] = std::move(v);
    f.stamps[slot] = rt.serial;
}

[[gnu::always_inline]] inline Value history_value(const PineFrame& f, std::uint16_t slot, std::uint64_t n) {
    if (n == 0) return f.slots[slot];
    const HistoryRing& r = f.rings[slot];
    if (r.max == 0) return Value::na();
    return r.back(std::size_t(n));
}

Flow check_history_offset(PineRuntime& rt, const Value& v, std::uint64_t& n) {
    std::int64_t x = 0;
    switch (v.tag) {
        case ValueTag::Bool: x = v.flag ? 1 : 0; break;
        case ValueTag::Int: x = v.i; break;
        case ValueTag::Float:
            if (!std::isfinite(v.f)) return rt.fail("The history offset is na.");
            x = saturating_int(v.f);
            break;
        default: return rt.fail("The history offset is na.");
    }
    if (x < 0) return rt.fail("History offsets can't be negative.");
    n = std::uint64_t(x);
    return Flow::Normal;
}

double as_number(const Value& v) { return numeric_view(v); }

Value field_of_bar(const PineRuntime& rt, const PineBar& b, std::uint8_t code, std::uint64_t n) {
    if (b.time == 0 && std::isnan(b.open)) return Value::na();
    switch (code) {
        case 0: return Value::floating(b.open);
        case 1: return Value::floating(b.high);
        case 2: return Value::floating(b.low);
        case 3: return Value::floating(b.close);
        case 4: return Value::floating(b.volume);
        case 5: return Value::floating((b.high + b.low) * 0.5);
        case 6: return Value::floating(((b.high + b.low) + b.close) / 3.0);
        case 7: return Value::floating((((b.open + b.high) + b.low) + b.close) * 0.25);
        case 8: return Value::floating((((b.high + b.low) + b.close) + b.close) * 0.25);
        case 9: return Value::integer(b.time);
        case 10: return Value::integer(add_timeframe(rt.ctx.chart_timeframe.count, rt.ctx.chart_timeframe.unit, b.time, rt.ctx.zone));
        case 11: return Value::integer(std::int64_t(std::uint64_t(rt.ctx.bar_index) - n));
        default: return Value::na();
    }
}

[[gnu::noinline]] Value bar_value_worked_out(const PineRuntime& rt, const PineBar& b, std::uint8_t code,
                                             std::uint64_t n) {
    return field_of_bar(rt, b, code, n);
}

// The prices (codes 0 to 4) are read in place; the rest are worked out.
[[gnu::always_inline]] inline Value bar_value_back(const PineRuntime& rt, std::uint8_t code, std::uint64_t n) {
    static constexpr double PineBar::* kPrices[] = {&PineBar::open, &PineBar::high, &PineBar::low, &PineBar::close,
                                                    &PineBar::volume};
    if (n >= rt.ctx.bar_len()) return Value::na();
    const PineBar& b = rt.ctx.bar_back(std::size_t(n));
    if (code > 4 || (b.time == 0 && std::isnan(b.open))) [[unlikely]]
        return bar_value_worked_out(rt, b, code, n);
    return Value::floating(b.*kPrices[code]);
}

Flow field_index_of(PineRuntime& rt, std::uint16_t type, std::string_view name, std::size_t& index) {
    if (type == kChartPointType) {
        static const std::string_view names[] = {"index", "time", "price"};
        for (std::size_t k = 0; k < 3; ++k) {
            if (names[k] == name) {
                index = k;
                return Flow::Normal;
            }
        }
    } else if (type < rt.program->types.size()) {
        const auto& fields = rt.program->types[type].field_names;
        for (std::size_t k = 0; k < fields.size(); ++k) {
            if (fields[k] == name) {
                index = k;
                return Flow::Normal;
            }
        }
    }
    return rt.fail("This object has no field called \"" + std::string(name) + "\".");
}

Flow read_field(PineRuntime& rt, const Value& x, std::string_view name, Value& out) {
    if (x.tag == ValueTag::Na) return rt.fail("Can't read a field of an object that is na.");
    PineObject* obj = rt.ctx.heap.get_as<PineObject>(x);
    if (!obj) return rt.fail("This value has no fields.");
    std::size_t index = 0;
    if (field_index_of(rt, obj->type, name, index) != Flow::Normal) return Flow::Error;
    out = index < obj->fields.size() ? obj->fields[index] : Value::na();
    return Flow::Normal;
}

void record_plot_color(PineRuntime& rt, std::uint16_t plot, const Value& c) {
    if (plot >= rt.ctx.plot_colors.size()) return;
    rt.ctx.colors_set = true;
    if (c.tag == ValueTag::Color) {
        const auto& palette = rt.program->plots[plot].palette;
        for (std::size_t k = 0; k < palette.size(); ++k) {
            if (palette[k] == c.small) {
                rt.ctx.plot_flags[plot] = std::uint8_t(k);
                return;
            }
        }
        rt.ctx.plot_colors[plot] = c.small != 0 ? c.small : kNoColor;
        return;
    }
    rt.ctx.plot_colors[plot] = kNoColor;
}

[[gnu::noinline]] Flow too_many_iterations(PineRuntime& rt) {
    return rt.fail("A loop ran more than " + std::to_string(kLoopLimit) + " times on one bar. Is it endless?");
}

[[gnu::noinline]] Flow check_time(PineRuntime& rt) {
    return rt.over_time() ? rt.fail(rt.time_limit_text()) : Flow::Normal;
}

// Counts one loop pass; the clock is read only every 4096 passes.
inline Flow count_iteration(PineRuntime& rt) {
    if (++rt.loop_iterations > kLoopLimit) return too_many_iterations(rt);
    if ((rt.loop_iterations & 0xFFF) == 0) return check_time(rt);
    return Flow::Normal;
}

// The bytes a value adds to a text it is joined to with +.
std::uint64_t text_bytes(const Value& v) {
    if (v.tag == ValueTag::String) return v.len;
    return v.tag == ValueTag::Bool ? 1 : 24;  // numbers print in at most 24 characters; na as NaN
}

Flow string_too_long(PineRuntime& rt) { return rt.fail(std::string(kStringTooLongText)); }

// For s := s + x and s += x: the expression x, whose text may be appended.
const Expr* appended_text(const Stmt& s) {
    if (s.code == 0) return s.value.get();
    if (s.code != 255 || s.value->kind != ExprKind::BinaryOp || s.value->code != 0) return nullptr;
    const Expr& left = *s.value->kid[0];
    return left.kind == ExprKind::FrameVar && left.slot == s.slot ? s.value->kid[1] : nullptr;
}

// Built-ins that went through this many collection items make the clock be
// read, so that a loop of a few long calls still stops at the time limit.
constexpr std::uint64_t kWorkPerClockRead = 1u << 22;

[[gnu::noinline]] Flow heap_guard_stop(PineRuntime& rt) {
    if (!memory_allows(rt.ctx, 0)) return rt.fail(std::string(kMemoryLimitText));
    rt.ctx.heap.work = 0;
    return check_time(rt);
}

// After every built-in call: the memory budget, and the clock once enough
// collection items went through the built-ins.
[[gnu::always_inline]] inline Flow heap_guard(PineRuntime& rt) {
    if (!memory_allows(rt.ctx, 0) || rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]]
        return heap_guard_stop(rt);
    return Flow::Normal;
}

// ---- calls ------------------------------------------------------------------------

Flow call_user_function(PineRuntime& rt, std::uint16_t index, std::uint16_t site, std::vector<Value>& args,
                        PineFrame& frame, PineFrame* outer, Value& out) {
    const UserFunction& fn = rt.program->functions[index];
    if (rt.depth >= kCallDepthLimit)
        return rt.fail("Function calls are nested too deeply (more than " + std::to_string(kCallDepthLimit) +
                       " levels).");
    std::unique_ptr<PineFrame> child = std::move(frame.children[site]);
    if (!child) child = std::make_unique<PineFrame>(new_frame(fn.layout));
    const std::size_t n = std::min(args.size(), child->slots.size());
    for (std::size_t k = 0; k < n; ++k) assign_slot(rt, *child, std::uint16_t(k), std::move(args[k]));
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

constexpr std::string_view kSilentNames[] = {
    "inline", "format", "active", "tooltip", "confirm", "display", "editable", "show_last", "precision",
    "behind_chart", "force_overlay", "alert_message", "disable_alert", "calc_bars_count", "dynamic_requests",
    "explicit_plot_zorder"};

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

Flow run_native(PineRuntime& rt, const NativeEntry& entry, const std::vector<Value>& args, Value& state,
                Value& out) {
    if (!entry.handler) return rt.fail(std::string(entry.name) + "() isn't available yet.");
    auto r = entry.handler(rt.ctx, args, state);
    if (!r) return rt.fail(std::move(r.error().message));
    out = std::move(*r);
    return heap_guard(rt);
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

// ---- for-in items --------------------------------------------------------------------

// The items a for-in loop walks, taken when it starts, into a pooled list:
// an array's values (the index is the place), a map's keys and values in
// turn (`stride` 2), a matrix's rows as new arrays.
Flow loop_items(PineRuntime& rt, const Value& coll, std::vector<Value>& items, std::size_t& stride) {
    stride = 1;
    if (coll.tag == ValueTag::Na) return Flow::Normal;
    PineHeap& heap = rt.ctx.heap;
    if (auto* a = heap.get_as<PineArray>(coll)) {
        items.assign(a->items.begin(), a->items.end());
        return Flow::Normal;
    }
    if (auto* m = heap.get_as<PineMap>(coll)) {
        const std::size_t n = std::min(m->keys.size(), m->values.size());
        stride = 2;
        items.reserve(2 * n);
        for (std::size_t k = 0; k < n; ++k) {
            items.push_back(m->keys[k]);
            items.push_back(m->values[k]);
        }
        return Flow::Normal;
    }
    if (auto* mx = heap.get_as<PineMatrix>(coll)) {
        const std::uint64_t rows = mx->rows, cols = mx->columns;
        std::vector<std::vector<Value>> row_values;
        for (std::uint64_t r = 0; r < rows; ++r) {
            std::vector<Value> row;
            for (std::uint64_t c = 0; c < cols && r * cols + c < mx->items.size(); ++c)
                row.push_back(mx->items[r * cols + c]);
            row_values.push_back(std::move(row));
        }
        // Allocating may move the matrix; it was read out first.
        for (std::uint64_t r = 0; r < rows; ++r)
            items.push_back(Value::object(heap_alloc(heap, PineArray{std::move(row_values[r])})));
        return heap_guard(rt);
    }
    return rt.fail("for\u2026in needs an array, a map or a matrix.");
}

// How a loop pass ended: on to the next, out of the loop, or a stop that travels outward.
enum class Pass : std::uint8_t { Next, Leave, Stop };

bool is_int_value(const Value& v) { return v.tag == ValueTag::Int; }

// One pass of a loop body with its statements run here rather than through
// exec_stmts: `v` holds the pass's value, kept in `last` only when the pass
// ends normally.
[[gnu::always_inline]] inline Pass run_pass(PineRuntime& rt, const Block& body, PineFrame& frame, PineFrame* outer,
                                            Value& last, Value& v, Flow& f) {
    // A text kept from the previous pass is let go before this pass runs, so
    // that s := s + x can grow a text only its variable holds.
    if (last.tag >= ValueTag::String) last = Value::na();
    v = Value::na();
    for (const StmtEntry& entry : body) {
        rt.line = entry.line;
        const Stmt& s = entry.stmt;
        f = s.exec ? s.exec(rt, s, frame, outer, v) : exec_stmt(rt, s, frame, outer, v);
        if (f == Flow::Normal) [[likely]]
            continue;
        if (f == Flow::Continue) {
            f = Flow::Normal;
            return Pass::Next;
        }
        if (f == Flow::Break) {
            f = Flow::Normal;
            return Pass::Leave;
        }
        return Pass::Stop;
    }
    last = std::move(v);
    return Pass::Next;
}

// A loop of int bounds and step whose end is read once: the counter is kept
// as an int, counting exactly as the float counter does in this range.
Flow for_ints(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out, std::int64_t start,
              std::int64_t end, std::int64_t step) {
    Value v;
    for (std::int64_t counter = start; step > 0 ? counter <= end : counter >= end; counter += step) {
        if (Flow f = count_iteration(rt); f != Flow::Normal) return f;
        assign_slot(rt, frame, s.slot, Value::integer(counter));
        Flow f;
        const Pass p = run_pass(rt, s.body, frame, outer, out, v, f);
        if (p == Pass::Stop) return f;
        if (p == Pass::Leave) break;
    }
    return Flow::Normal;
}

Flow exec_for(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    Value from, to;
    if (Flow f = ev(rt, *s.value, frame, outer, from); f != Flow::Normal) return f;
    if (Flow f = ev(rt, *s.a, frame, outer, to); f != Flow::Normal) return f;
    out = Value::na();
    const double start = as_number(from);
    double end = as_number(to);
    if (std::isnan(start) || std::isnan(end)) return Flow::Normal;
    double magnitude = 1.0;
    bool ints = is_int_value(from) && is_int_value(to);
    if (s.b) {
        Value step;
        if (Flow f = ev(rt, *s.b, frame, outer, step); f != Flow::Normal) return f;
        if (step.tag == ValueTag::Bool && step.flag) {
            magnitude = 1.0;
        } else if ((step.tag == ValueTag::Int || step.tag == ValueTag::Float) && as_number(step) != 0.0 &&
                   !std::isnan(as_number(step))) {
            magnitude = std::fabs(as_number(step));
        } else {
            return rt.fail("A for loop's step can't be 0.");
        }
        ints = ints && step.tag == ValueTag::Int;
    }
    const bool ascending = end >= start;
    const double inc = ascending ? magnitude : -magnitude;
    const bool reread = rt.program->version >= 6 && s.a->kind != ExprKind::Literal;
    // Well inside 2^53 every counter the float loop makes is a whole number
    // held exactly, so an int counter makes the same ones.
    constexpr double kExact = 0x1p52;
    if (ints && !reread && std::fabs(start) < kExact && std::fabs(end) < kExact && magnitude < kExact)
        return for_ints(rt, s, frame, outer, out, from.i, to.i, std::int64_t(inc));
    double counter = start;
    bool first = true;
    Value v;
    for (;;) {
        if (reread && !first) {
            Value t;
            if (Flow f = ev(rt, *s.a, frame, outer, t); f != Flow::Normal) return f;
            end = as_number(t);
        }
        first = false;
        if (std::isnan(end) || (ascending ? counter > end : counter < end)) break;
        if (Flow f = count_iteration(rt); f != Flow::Normal) return f;
        // A counter well inside the int range converts as saturating_int does.
        const std::int64_t whole = std::fabs(counter) < 0x1p62 ? std::int64_t(counter) : saturating_int(counter);
        assign_slot(rt, frame, s.slot, ints ? Value::integer(whole) : Value::floating(counter));
        Flow f;
        const Pass p = run_pass(rt, s.body, frame, outer, out, v, f);
        if (p == Pass::Stop) return f;
        if (p == Pass::Leave) break;
        counter += inc;
    }
    return Flow::Normal;
}

Flow exec_for_each(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    Value coll;
    if (Flow f = ev(rt, *s.value, frame, outer, coll); f != Flow::Normal) return f;
    out = Value::na();
    // Nested calls and loops in the body take other lists from the pool.
    ArgList items(rt);
    std::size_t stride = 1;
    if (Flow f = loop_items(rt, coll, *items, stride); f != Flow::Normal) return f;
    const std::size_t count = items->size() / stride;
    Value v;
    for (std::size_t k = 0; k < count; ++k) {
        if (Flow f = count_iteration(rt); f != Flow::Normal) return f;
        Value* item = &(*items)[k * stride];
        if (s.index_flag)
            assign_slot(rt, frame, s.index_slot, stride == 1 ? Value::integer(std::int64_t(k)) : std::move(item[0]));
        assign_slot(rt, frame, s.slot, std::move(item[stride - 1]));
        Flow f;
        const Pass p = run_pass(rt, s.body, frame, outer, out, v, f);
        if (p == Pass::Stop) return f;
        if (p == Pass::Leave) break;
    }
    return Flow::Normal;
}

double plot_number(const Value& v) {
    switch (v.tag) {
        case ValueTag::Bool: return v.flag ? 1.0 : 0.0;
        case ValueTag::Int: return double(v.i);
        case ValueTag::Float: return v.f;
        default: return kNaN;
    }
}

void set_plot(PineRuntime& rt, std::size_t row, double v) {
    if (row < rt.ctx.plot_values.size()) rt.ctx.plot_values[row] = v;
}

Flow exec_var_declare(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    if (!frame.marks[s.slot]) {
        Value v;
        if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
        frame.slots[s.slot] = std::move(v);
        frame.marks[s.slot] = 1;
    }
    frame.stamps[s.slot] = rt.serial;
    out = frame.slots[s.slot];
    return Flow::Normal;
}

// A plot's or candle's colour, when it has one.
Flow plot_color(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer) {
    if (!s.color) return Flow::Normal;
    Value c;
    if (Flow f = ev(rt, *s.color, frame, outer, c); f != Flow::Normal) return f;
    record_plot_color(rt, s.number, c);
    return Flow::Normal;
}

Flow exec_plot(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    Value v;
    if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
    if (s.mode == 0) {
        set_plot(rt, s.number, plot_number(v));
    } else if (s.mode == 1) {
        set_plot(rt, s.number, truth(v) ? 1.0 : kNaN);
    } else {
        double x = v.tag == ValueTag::Bool ? (v.flag ? 1.0 : kNaN)
                   : (v.tag == ValueTag::Int || v.tag == ValueTag::Float) ? numeric_view(v)
                                                                          : kNaN;
        if (x > 0) set_plot(rt, s.number, x);
        else if (x < 0) set_plot(rt, std::size_t(s.number) + 1, x);
    }
    if (Flow f = plot_color(rt, s, frame, outer); f != Flow::Normal) return f;
    out = Value::na();
    return Flow::Normal;
}

// plot(x) of a variable with no colour: the slot is read in place.
Flow exec_plot_slot(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame*, Value& out) {
    set_plot(rt, s.number, plot_number(frame.slots[s.value->slot]));
    out = Value::na();
    return Flow::Normal;
}

// The statements that loop, plot, append texts or raise alerts: kept out of
// exec_stmt so that declarations and assignments get a small stack frame.
[[gnu::noinline]] Flow exec_stmt_rest(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    switch (s.kind) {
        case StmtKind::VarDeclare: return exec_var_declare(rt, s, frame, outer, out);
        case StmtKind::TupleDeclare: {
            if (Flow f = ev(rt, *s.value, frame, outer, out); f != Flow::Normal) return f;
            if (out.tag == ValueTag::Tuple) {
                const auto items = out.items();
                for (std::size_t k = 0; k < s.targets.size(); ++k) {
                    if (!s.targets[k].bound) continue;
                    assign_slot(rt, frame, s.targets[k].slot, k < items.size() ? items[k] : Value::na());
                }
            } else if (out.tag == ValueTag::Na) {
                for (const auto& t : s.targets) {
                    if (t.bound) assign_slot(rt, frame, t.slot, Value::na());
                }
            } else {
                return rt.fail("Expected several values on the right (a tuple), got one " +
                               std::string(value_type_name(out)) + ".");
            }
            return Flow::Normal;
        }
        case StmtKind::Reassign: {
            Value v;
            const Expr* more = frame.slots[s.slot].tag == ValueTag::String ? appended_text(s) : nullptr;
            if (more) {
                out = Value::na();  // the previous statement's value may share the text
                if (Flow f = ev(rt, *more, frame, outer, v); f != Flow::Normal) return f;
                Value cur = std::move(frame.slots[s.slot]);
                if (cur.tag == ValueTag::String) {
                    if (text_bytes(cur) + text_bytes(v) > kStringByteLimit) return string_too_long(rt);
                    // s := s + x grows the text in place when nothing else holds it.
                    if (!cur.append_in_place(v.tag == ValueTag::String ? v.text() : std::string_view(value_to_text(v))))
                        cur = binary_op(0, cur, v, rt.ctx.version);
                } else {
                    cur = binary_op(0, cur, v, rt.ctx.version);
                }
                out = cur;
                assign_slot(rt, frame, s.slot, std::move(cur));
                return Flow::Normal;
            }
            if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
            if (s.code == 0 && v.tag == ValueTag::String &&
                text_bytes(frame.slots[s.slot]) + text_bytes(v) > kStringByteLimit)
                return string_too_long(rt);
            if (s.code != 255) v = binary_op(s.code, frame.slots[s.slot], v);
            out = v;
            assign_slot(rt, frame, s.slot, std::move(v));
            return Flow::Normal;
        }
        case StmtKind::FieldAssign: {
            Value obj, v;
            if (Flow f = ev(rt, *s.a, frame, outer, obj); f != Flow::Normal) return f;
            if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
            if (obj.tag != ValueTag::Object) return rt.fail("Can't set a field of an object that is na.");
            PineObject* o = rt.ctx.heap.get_as<PineObject>(obj);
            if (!o) return rt.fail("This value has no fields.");
            std::size_t index = 0;
            if (field_index_of(rt, o->type, s.field ? std::string_view(*s.field) : std::string_view(), index) !=
                Flow::Normal)
                return Flow::Error;
            if (o->fields.size() < index + 1) o->fields.resize(index + 1);
            if (s.code != 255) v = binary_op(s.code, o->fields[index], v);
            o->fields[index] = v;
            out = std::move(v);
            return Flow::Normal;
        }
        case StmtKind::ForRange: return exec_for(rt, s, frame, outer, out);
        case StmtKind::ForEach: return exec_for_each(rt, s, frame, outer, out);
        case StmtKind::WhileLoop: {
            out = Value::na();
            Value v;
            for (;;) {
                bool go = false;
                if (Flow f = cond(rt, *s.value, frame, outer, go); f != Flow::Normal) return f;
                if (!go) break;
                if (Flow f = count_iteration(rt); f != Flow::Normal) return f;
                Flow f;
                const Pass p = run_pass(rt, s.body, frame, outer, out, v, f);
                if (p == Pass::Stop) return f;
                if (p == Pass::Leave) break;
            }
            return Flow::Normal;
        }
        case StmtKind::BreakStmt: return Flow::Break;
        case StmtKind::ContinueStmt: return Flow::Continue;
        case StmtKind::Plot: return exec_plot(rt, s, frame, outer, out);
        case StmtKind::Candle: {
            Value o, h, l, c;
            if (Flow f = ev(rt, *s.value, frame, outer, o); f != Flow::Normal) return f;
            if (Flow f = ev(rt, *s.a, frame, outer, h); f != Flow::Normal) return f;
            if (Flow f = ev(rt, *s.b, frame, outer, l); f != Flow::Normal) return f;
            if (Flow f = ev(rt, *s.c, frame, outer, c); f != Flow::Normal) return f;
            set_plot(rt, s.number, plot_number(o));
            set_plot(rt, std::size_t(s.number) + 1, plot_number(h));
            set_plot(rt, std::size_t(s.number) + 2, plot_number(l));
            set_plot(rt, std::size_t(s.number) + 3, plot_number(c));
            if (Flow f = plot_color(rt, s, frame, outer); f != Flow::Normal) return f;
            out = Value::na();
            return Flow::Normal;
        }
        case StmtKind::FillColor: {
            Value c;
            if (Flow f = ev(rt, *s.value, frame, outer, c); f != Flow::Normal) return f;
            out = Value::na();
            if (s.number >= rt.ctx.fill_colors.size()) return Flow::Normal;
            rt.ctx.colors_set = true;
            if (c.tag == ValueTag::Color) {
                const auto& palette = rt.program->fills[s.number].palette;
                for (std::size_t k = 0; k < palette.size(); ++k) {
                    if (palette[k] == c.small) {
                        rt.ctx.fill_flags[s.number] = std::uint8_t(k);
                        return Flow::Normal;
                    }
                }
                rt.ctx.fill_colors[s.number] = c.small != 0 ? c.small : kNoColor;
            } else {
                rt.ctx.fill_colors[s.number] = kNoColor;
            }
            return Flow::Normal;
        }
        case StmtKind::BgColor:
        case StmtKind::BarColor: {
            Value c;
            if (Flow f = ev(rt, *s.value, frame, outer, c); f != Flow::Normal) return f;
            if (c.tag == ValueTag::Color && (c.small & 0xFF) != 0)
                (s.kind == StmtKind::BgColor ? rt.bg_color : rt.bar_color) = c.small;
            out = Value::na();
            return Flow::Normal;
        }
        case StmtKind::AlertCondition: {
            Value c;
            if (Flow f = ev(rt, *s.value, frame, outer, c); f != Flow::Normal) return f;
            out = Value::na();
            if (truth(c) && s.number < rt.program->alerts.size()) {
                const AlertDecl& a = rt.program->alerts[s.number];
                ScriptAlertEvent ev;
                ev.message = render_alert_message(rt, a.message);
                ev.title = a.title;
                ev.frequency = "once_per_bar";
                ev.bar_index = std::uint64_t(rt.ctx.bar_index);
                ev.bar_time = rt.ctx.bar_len() > 0 ? rt.ctx.bar_back(0).time : 0;
                if (!queue_alert(rt.ctx, std::move(ev))) return rt.fail(std::string(kMemoryLimitText));
            }
            return Flow::Normal;
        }
        default: break;  // the ones exec_stmt runs itself
    }
    return Flow::Normal;
}

// ---- numbers
// A value with nothing to share or free (na, a bool, number, colour or id)
// as its first word and payload: the form the fast paths below work on.
[[gnu::always_inline]] inline ValueTag tag_of(RegValue r) { return ValueTag(r.head & 0xFF); }
constexpr RegValue kRegNa{0, 0};
[[gnu::always_inline]] inline RegValue reg_float(double x) {
    return {std::uint64_t(ValueTag::Float), std::bit_cast<std::int64_t>(x)};
}
[[gnu::always_inline]] inline RegValue reg_int(std::int64_t x) { return {std::uint64_t(ValueTag::Int), x}; }
[[gnu::always_inline]] inline RegValue reg_bool(bool b) {
    return {std::uint64_t(ValueTag::Bool) | std::uint64_t(b) << 8, 0};
}
// Writes a register value over a value with nothing to free.
[[gnu::always_inline]] inline void put_reg(Value& v, RegValue r) {
    __builtin_memcpy(static_cast<void*>(&v), &r.head, 8);
    v.i = r.bits;
    v.len = 0;
}
inline Value value_of(RegValue r) {
    Value v;
    put_reg(v, r);
    return v;
}

template <std::uint8_t Code, class T>
[[gnu::always_inline]] inline bool compare(T a, T b) {
    if constexpr (Code == 5) return a == b;
    else if constexpr (Code == 6) return a != b;
    else if constexpr (Code == 7) return a < b;
    else if constexpr (Code == 8) return a <= b;
    else if constexpr (Code == 9) return a > b;
    else return a >= b;
}

// Two numbers that aren't na, given by kind and payload: both ints, or both
// as doubles; false for anything else.
[[gnu::always_inline]] inline bool plain_numbers(ValueTag lt, std::int64_t lb, ValueTag rt, std::int64_t rb, double& a,
                                                 double& b) {
    if (lt == ValueTag::Float) a = std::bit_cast<double>(lb);
    else if (lt == ValueTag::Int) a = double(lb);
    else return false;
    if (rt == ValueTag::Float) b = std::bit_cast<double>(rb);
    else if (rt == ValueTag::Int) b = double(rb);
    else return false;
    return !std::isnan(a) && !std::isnan(b);
}

// Comparison `Code` (5 to 10) of two numbers that aren't na, as binary_op
// makes it; false for anything else.
template <std::uint8_t Code>
[[gnu::always_inline]] inline bool compare_of(ValueTag lt, std::int64_t lb, ValueTag rt, std::int64_t rb, bool& yes) {
    if (lt == ValueTag::Int && rt == ValueTag::Int) {
        yes = compare<Code>(lb, rb);
        return true;
    }
    double a, b;
    if (!plain_numbers(lt, lb, rt, rb, a, b)) return false;
    yes = compare<Code>(a, b);
    return true;
}

// Operator `Code` (+, -, *, /, % and the comparisons) of two numbers that
// aren't na, given by kind and payload, as binary_op gives it without its
// general checks; false for anything else. The one rule every fast path
// (values, registers, comparisons made to a flag, folding) follows.
template <std::uint8_t Code>
[[gnu::always_inline]] inline bool number_op_of(ValueTag lt, std::int64_t lb, ValueTag rt, std::int64_t rb,
                                                RegValue& out) {
    if constexpr (Code > 10) {
        return false;
    } else if constexpr (Code >= 5) {
        bool yes = false;
        if (!compare_of<Code>(lt, lb, rt, rb, yes)) return false;
        out = reg_bool(yes);
        return true;
    } else {
        if (lt == ValueTag::Int && rt == ValueTag::Int) {
            const auto a = std::uint64_t(lb), b = std::uint64_t(rb);
            if constexpr (Code == 0) out = reg_int(std::int64_t(a + b));
            else if constexpr (Code == 1) out = reg_int(std::int64_t(a - b));
            else if constexpr (Code == 2) out = reg_int(std::int64_t(a * b));
            else if constexpr (Code == 3) out = rb == 0 ? kRegNa : reg_float(double(lb) / double(rb));
            // -1 divides everything, and is the one divisor that can overflow.
            else out = rb == 0 ? kRegNa : reg_int(rb == -1 ? 0 : lb % rb);
            return true;
        }
        double a, b;
        if (!plain_numbers(lt, lb, rt, rb, a, b)) return false;
        if constexpr (Code == 0) out = reg_float(a + b);
        else if constexpr (Code == 1) out = reg_float(a - b);
        else if constexpr (Code == 2) out = reg_float(a * b);
        else if constexpr (Code == 3) out = reg_float(b == 0.0 ? kNaN : a / b);
        else out = reg_float(b == 0.0 ? kNaN : std::fmod(a, b));
        return true;
    }
}

// number_op_of of two values, the operator known only at run time.
[[gnu::always_inline]] inline bool number_op(std::uint8_t code, const Value& l, const Value& r, Value& out) {
    RegValue x;
    switch (code) {
#define ORV_NUMBER_OP(c)                                                   \
    case c:                                                                \
        if (!number_op_of<c>(l.tag, l.i, r.tag, r.i, x)) return false;    \
        break;
        ORV_NUMBER_OP(0) ORV_NUMBER_OP(1) ORV_NUMBER_OP(2) ORV_NUMBER_OP(3) ORV_NUMBER_OP(4) ORV_NUMBER_OP(5)
        ORV_NUMBER_OP(6) ORV_NUMBER_OP(7) ORV_NUMBER_OP(8) ORV_NUMBER_OP(9) ORV_NUMBER_OP(10)
#undef ORV_NUMBER_OP
        default: return false;
    }
    out = value_of(x);
    return true;
}

Flow exec_declare(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    if (Flow f = ev(rt, *s.value, frame, outer, out); f != Flow::Normal) return f;
    frame.slots[s.slot] = out;
    frame.stamps[s.slot] = rt.serial;
    return Flow::Normal;
}

// A constant declaration's first bar; marked so that later bars keep its value.
Flow exec_declare_once(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const Flow f = exec_declare(rt, s, frame, outer, out);
    if (f == Flow::Normal) frame.marks[s.slot] = 1;
    return f;
}

// x := v, and x += v and the like with the operator known when compiled
// (Code 255 for :=; kAnyCode reads it from the statement).
constexpr std::uint16_t kAnyCode = 256;
template <std::uint16_t Code>
Flow exec_reassign_as(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const std::uint8_t code = Code == kAnyCode ? s.code : std::uint8_t(Code);
    // A text variable may grow in place: the general statement handles it.
    if (frame.slots[s.slot].tag == ValueTag::String) return exec_stmt_rest(rt, s, frame, outer, out);
    // The new value is made in the statement's own result, then copied to the slot.
    if (Flow f = ev(rt, *s.value, frame, outer, out); f != Flow::Normal) return f;
    Value& slot = frame.slots[s.slot];
    if (code == 0 && out.tag == ValueTag::String && text_bytes(slot) + text_bytes(out) > kStringByteLimit)
        return string_too_long(rt);
    if (code != 255 && !number_op(code, slot, out, out)) out = binary_op(code, slot, out);
    slot = out;
    frame.stamps[s.slot] = rt.serial;
    return Flow::Normal;
}

Flow exec_reassign(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return exec_reassign_as<kAnyCode>(rt, s, frame, outer, out);
}

ExecFn pick_reassign(const Stmt& s) {
    switch (s.code) {
        case 255: return exec_reassign_as<255>;
        case 0: return exec_reassign_as<0>;
        case 1: return exec_reassign_as<1>;
        case 2: return exec_reassign_as<2>;
        case 3: return exec_reassign_as<3>;
        default: return exec_reassign;
    }
}

Flow exec_eval(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return ev(rt, *s.value, frame, outer, out);
}

Flow exec_stmt(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    switch (s.kind) {
        case StmtKind::Declare: return exec_declare(rt, s, frame, outer, out);
        case StmtKind::Reassign: return exec_reassign(rt, s, frame, outer, out);
        case StmtKind::Eval: return exec_eval(rt, s, frame, outer, out);
        default: return exec_stmt_rest(rt, s, frame, outer, out);
    }
}

// Evaluates an operand that may be read in place (a literal or a slot).
[[gnu::always_inline]] inline const Value* peek(const Expr& e, const PineFrame& frame, const PineFrame* outer) {
    if (e.kind == ExprKind::Literal) return &e.value;
    if (e.kind == ExprKind::FrameVar) return &frame.slots[e.slot];
    if (e.kind == ExprKind::GlobalVar && outer) return &outer->slots[e.slot];
    return nullptr;
}

// Whether rt.bar_fields holds the bar field `code`: open, high, low, close,
// volume, time and bar_index; the derived prices and time_close are worked
// out when read.
[[gnu::always_inline]] inline bool kept_bar_field(std::uint8_t code) { return code <= 4 || code == 9 || code == 11; }

// The current bar's field `code` (bar_index for 11); na before the first bar.
[[gnu::noinline]] Value bar_field_worked_out(const PineRuntime& rt, std::uint8_t code) {
    if (rt.ctx.bar_len() == 0) return Value::na();
    return field_of_bar(rt, rt.ctx.bar_back(0), code, 0);
}
[[gnu::always_inline]] inline const Value& kept_field(const PineRuntime& rt, std::uint8_t code) {
    return rt.bar_fields[code];
}
[[gnu::always_inline]] inline Value bar_field_now(const PineRuntime& rt, std::uint8_t code) {
    if (!kept_bar_field(code)) [[unlikely]]
        return bar_field_worked_out(rt, code);
    return kept_field(rt, code);
}

// A leaf operand read in place, or computed into `tmp` for a bar field; none
// for anything that needs evaluating.
[[gnu::always_inline]] inline const Value* operand(const PineRuntime& rt, const Expr& e, const PineFrame& frame,
                                                   const PineFrame* outer, Value& tmp) {
    if (const Value* v = peek(e, frame, outer)) return v;
    if (e.kind == ExprKind::BarField) {
        if (kept_bar_field(e.code)) return &kept_field(rt, e.code);
        tmp = bar_field_worked_out(rt, e.code);
        return &tmp;
    }
    return nullptr;
}

// An operand whose evaluation changes no slot.
[[gnu::always_inline]] inline bool leaf(const Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal:
        case ExprKind::FrameVar:
        case ExprKind::GlobalVar:
        case ExprKind::BarField:
        case ExprKind::InputRef: return true;
        default: return false;
    }
}

Flow eval_offset(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, std::uint64_t& n) {
    if (const Value* v = peek(e, frame, outer)) return check_history_offset(rt, *v, n);
    Value off;
    if (Flow f = ev(rt, e, frame, outer, off); f != Flow::Normal) return f;
    return check_history_offset(rt, off, n);
}

}  // namespace

// ---- evaluators chosen once per node ------------------------------------------------
// Each node gets the evaluator of its kind and operand forms when the script
// is compiled, so the walk jumps straight to it and reads leaf operands in place.

namespace {

// How an operand is reached: in place (a literal or a slot of this frame), as
// the current bar's field, as a past value of either read without a call
// (Back), as an array variable's item read where it lies (Item, on the right
// only), or by evaluating it.
enum class Mode : std::uint8_t { Lit, Slot, SlotCopy, Bar, BarCopy, Back, Item, Any };

// After a built-in that read or replaced an item in place: it changed no
// memory, so only the clock may be due.
[[gnu::always_inline]] inline Flow work_guard(PineRuntime& rt) {
    if (rt.ctx.heap.work >= kWorkPerClockRead) [[unlikely]]
        return heap_guard_stop(rt);
    return Flow::Normal;
}

// The item of an array at an index inside it; none for anything else.
[[gnu::always_inline]] inline Value* array_item(PineHeap& heap, const Value& a, std::int64_t k) {
    if (a.tag != ValueTag::Object || k < 0) return nullptr;
    PineArray* arr = heap.get_as<PineArray>(a);
    if (!arr || std::uint64_t(k) >= arr->items.size()) return nullptr;
    heap.work += arr->items.size();
    return &arr->items[std::size_t(k)];
}


// The room an operand reached in place doesn't need: nothing to make or free.
struct NoRoom {};
template <Mode M>
using RoomFor = std::conditional_t<M == Mode::Lit || M == Mode::Slot || M == Mode::Bar, NoRoom, Value>;

// The places back a past-value read in place reaches: its checked literal,
// or a slot holding an int that isn't negative; false for any other offset,
// which the general read takes.
[[gnu::always_inline]] inline bool in_place_offset(const Expr& x, const PineFrame& frame, std::uint64_t& n) {
    n = x.offset;
    if (!x.operand_at[0]) return true;
    const Value& o = frame.slots[x.operand_at[1]];
    if (o.tag != ValueTag::Int || o.i < 0) [[unlikely]]
        return false;
    n = std::uint64_t(o.i);
    return true;
}

const Value kNaValue;

template <Mode M, class Room>
[[gnu::always_inline]] inline const Value* reach(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer,
                                                 Room& tmp, Flow& f) {
    if constexpr (M == Mode::Lit) return &x.value;
    else if constexpr (M == Mode::Slot) return &frame.slots[x.slot];
    else if constexpr (M == Mode::SlotCopy) {
        tmp = frame.slots[x.slot];
        return &tmp;
    } else if constexpr (M == Mode::Bar) {
        return &kept_field(rt, x.code);
    } else if constexpr (M == Mode::BarCopy) {
        tmp = kept_field(rt, x.code);
        return &tmp;
    } else if constexpr (M == Mode::Back) {
        // A bar's or variable's past value, its offset a checked literal or a
        // slot holding an int that isn't negative (any other takes the general read).
        std::uint64_t n;
        if (!in_place_offset(x, frame, n)) [[unlikely]] {
            f = ev(rt, x, frame, outer, tmp);
            return &tmp;
        }
        if (x.kind == ExprKind::BarFieldHistory || n == 0) {
            tmp = x.kind == ExprKind::BarFieldHistory ? bar_value_back(rt, x.code, n) : frame.slots[x.slot];
            return &tmp;
        }
        // A variable's past values change only when the bar ends: read in place.
        const Value* v = frame.rings[x.slot].find_back(std::size_t(n));
        return v ? v : &kNaValue;
    } else if constexpr (M == Mode::Item) {
        // array.get of an array variable at an int index (a slot, a literal,
        // a slot plus or minus an int literal); anything else takes the
        // node's own evaluator.
        const Expr& id = x.receiver ? *x.receiver : *x.kid[0];
        const Expr& index = x.receiver ? *x.kid[0] : *x.kid[1];
        const Value& base = index.kind == ExprKind::Literal
                                ? index.value
                                : frame.slots[index.kind == ExprKind::FrameVar ? index.slot : index.kid[0]->slot];
        if (base.tag == ValueTag::Int) {
            std::uint64_t k = std::uint64_t(base.i);
            // Wrapping as the operator does.
            if (index.kind == ExprKind::BinaryOp) {
                const auto d = std::uint64_t(index.kid[1]->value.i);
                k = index.code == 0 ? k + d : k - d;
            }
            if (const Value* item = array_item(rt.ctx.heap, frame.slots[id.slot], std::int64_t(k))) {
                f = work_guard(rt);
                return item;
            }
        }
        f = ev(rt, x, frame, outer, tmp);
        return &tmp;
    } else {
        f = ev(rt, x, frame, outer, tmp);
        return &tmp;
    }
}

[[gnu::noinline]] Flow binary_general(PineRuntime& rt, std::uint8_t code, const Value& l, const Value& r, Value& out) {
    if (code == 0 && (l.tag == ValueTag::String || r.tag == ValueTag::String) &&
        text_bytes(l) + text_bytes(r) > kStringByteLimit)
        return string_too_long(rt);
    out = binary_op(code, l, r, rt.ctx.version);
    return Flow::Normal;
}

// Operand `k` of binary node `e`; a variable or bar field through the slot or
// code kept in `e`.
template <Mode M, class Room>
[[gnu::always_inline]] inline const Value* reach_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                    PineFrame* outer, Room& tmp, Flow& f) {
    if constexpr (M == Mode::Slot) return &frame.slots[e.operand_at[k]];
    else if constexpr (M == Mode::SlotCopy) {
        tmp = frame.slots[e.operand_at[k]];
        return &tmp;
    } else if constexpr (M == Mode::Bar) return &kept_field(rt, std::uint8_t(e.operand_at[k]));
    else if constexpr (M == Mode::BarCopy) {
        tmp = kept_field(rt, std::uint8_t(e.operand_at[k]));
        return &tmp;
    } else if constexpr (M == Mode::Lit) return k == 1 ? &e.value : &e.kid[0]->value;
    else return reach<M>(rt, *e.kid[k], frame, outer, tmp, f);
}

// Reaches a binary node's two operands, left first.
template <Mode L, Mode R>
[[gnu::always_inline]] inline Flow reach_both(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer,
                                              RoomFor<L>& lv, RoomFor<R>& rv, const Value*& l, const Value*& r) {
    Flow f = Flow::Normal;
    l = reach_at<L>(rt, e, 0, frame, outer, lv, f);
    if (f != Flow::Normal) return f;
    r = reach_at<R>(rt, e, 1, frame, outer, rv, f);
    return f;
}

template <std::uint8_t Code, Mode L, Mode R>
Flow ev_binary(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    RoomFor<L> lv;
    RoomFor<R> rv;
    const Value *l = nullptr, *r = nullptr;
    if (Flow f = reach_both<L, R>(rt, e, frame, outer, lv, rv, l, r); f != Flow::Normal) return f;
    if (number_op(Code, *l, *r, out)) return Flow::Normal;
    return binary_general(rt, Code, *l, *r, out);
}

Flow ev_literal(PineRuntime&, const Expr& e, PineFrame&, PineFrame*, Value& out) {
    out = e.value;
    return Flow::Normal;
}

Flow ev_frame_var(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*, Value& out) {
    out = frame.slots[e.slot];
    return Flow::Normal;
}

Flow ev_bar_field(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame*, Value& out) {
    out = bar_field_now(rt, e.code);
    return Flow::Normal;
}

Flow ev_frame_history(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    std::uint64_t n = 0;
    if (Flow f = eval_offset(rt, *e.kid[0], frame, outer, n); f != Flow::Normal) return f;
    out = history_value(frame, e.slot, n);
    return Flow::Normal;
}

Flow ev_bar_history(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    std::uint64_t n = 0;
    if (Flow f = eval_offset(rt, *e.kid[0], frame, outer, n); f != Flow::Normal) return f;
    out = bar_value_back(rt, e.code, n);
    return Flow::Normal;
}

// History reads of a bar field or of a variable whose offset is a literal,
// checked when the evaluator was chosen (Expr::offset), or a slot holding an
// int that isn't negative.
template <bool Bar>
[[gnu::always_inline]] inline Value value_back(const PineRuntime& rt, const Expr& e, const PineFrame& frame,
                                               std::uint64_t n) {
    if constexpr (Bar) return bar_value_back(rt, e.code, n);
    else return history_value(frame, e.slot, n);
}

template <bool Bar>
Flow ev_history_lit(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame*, Value& out) {
    out = value_back<Bar>(rt, e, frame, e.offset);
    return Flow::Normal;
}

template <bool Bar>
Flow ev_history_slot(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Value& o = frame.slots[e.kid[0]->slot];
    if (o.tag != ValueTag::Int || o.i < 0) [[unlikely]]
        return Bar ? ev_bar_history(rt, e, frame, outer, out) : ev_frame_history(rt, e, frame, outer, out);
    out = value_back<Bar>(rt, e, frame, std::uint64_t(o.i));
    return Flow::Normal;
}

template <bool IsAnd>
Flow test_logic(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    bool left = false;
    if (Flow f = cond(rt, *e.kid[0], frame, outer, left); f != Flow::Normal) return f;
    if (e.lazy && (IsAnd ? !left : left)) {
        yes = left;
        return Flow::Normal;
    }
    bool right = false;
    if (Flow f = cond(rt, *e.kid[1], frame, outer, right); f != Flow::Normal) return f;
    yes = IsAnd ? (left && right) : (left || right);
    return Flow::Normal;
}

template <bool IsAnd>
Flow ev_logic(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    bool yes = false;
    if (Flow f = test_logic<IsAnd>(rt, e, frame, outer, yes); f != Flow::Normal) return f;
    out = Value::boolean(yes);
    return Flow::Normal;
}

Flow test_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    bool x = false;
    if (Flow f = cond(rt, *e.kid[0], frame, outer, x); f != Flow::Normal) return f;
    yes = !x;
    return Flow::Normal;
}

Flow ev_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    bool yes = false;
    if (Flow f = cond(rt, *e.kid[0], frame, outer, yes); f != Flow::Normal) return f;
    return ev(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer, out);
}

[[gnu::noinline]] Flow compare_general(PineRuntime& rt, std::uint8_t code, const Value& l, const Value& r, bool& yes) {
    Value t;
    if (Flow f = binary_general(rt, code, l, r, t); f != Flow::Normal) return f;
    yes = truth_of(t);
    return Flow::Normal;
}

// A bar's past price (open to volume) reached as Back reaches it, as a
// number that isn't na; false for anything else, which the general read takes.
[[gnu::always_inline]] inline bool past_price_at(const PineRuntime& rt, std::uint8_t code, std::uint64_t n, double& p) {
    static constexpr double PineBar::* kPrices[] = {&PineBar::open, &PineBar::high, &PineBar::low, &PineBar::close,
                                                    &PineBar::volume};
    if (n >= rt.ctx.bar_len()) return false;
    const PineBar& b = rt.ctx.bar_back(std::size_t(n));
    if (b.time == 0 && std::isnan(b.open)) return false;
    p = b.*kPrices[code];
    return !std::isnan(p);
}
[[gnu::always_inline]] inline bool past_price(const PineRuntime& rt, const Expr& x, const PineFrame& frame, double& p) {
    if (x.kind != ExprKind::BarFieldHistory || x.code > 4) return false;
    std::uint64_t n;
    return in_place_offset(x, frame, n) && past_price_at(rt, x.code, n, p);
}

// A number that isn't na read in place; false for anything else.
[[gnu::always_inline]] inline bool plain_number(const Value& v, double& x) {
    if (v.tag == ValueTag::Float) x = v.f;
    else if (v.tag == ValueTag::Int) x = double(v.i);
    else return false;
    return !std::isnan(x);
}

// An operand form read in place with no effect, so that it may be read again.
constexpr bool in_place(Mode m) { return m == Mode::Lit || m == Mode::Slot || m == Mode::Bar; }

// A comparison made to a flag, with its operands reached as its own
// evaluator would reach them.
template <std::uint8_t Code, Mode L, Mode R>
[[gnu::always_inline]] inline Flow compare_in_place(PineRuntime& rt, const Expr& c, PineFrame& frame, PineFrame* outer,
                                                    bool& yes) {
    // A bar's past price against a value read in place (high[i] >= x): the
    // price is compared where it lies, with no value made for it.
    if constexpr ((L == Mode::Back && in_place(R)) || (in_place(L) && R == Mode::Back)) {
        constexpr bool left_back = L == Mode::Back;
        double p, x;
        NoRoom room;
        Flow f = Flow::Normal;
        if (past_price(rt, *c.kid[left_back ? 0 : 1], frame, p) &&
            plain_number(*reach_at<left_back ? R : L>(rt, c, left_back ? 1 : 0, frame, outer, room, f), x)) {
            yes = left_back ? compare<Code>(p, x) : compare<Code>(x, p);
            return Flow::Normal;
        }
    }
    RoomFor<L> lv;
    RoomFor<R> rv;
    const Value *l = nullptr, *r = nullptr;
    if (Flow f = reach_both<L, R>(rt, c, frame, outer, lv, rv, l, r); f != Flow::Normal) return f;
    if (!compare_of<Code>(l->tag, l->i, r->tag, r->i, yes)) [[unlikely]]
        return compare_general(rt, Code, *l, *r, yes);
    return Flow::Normal;
}

template <std::uint8_t Code, Mode L, Mode R>
Flow test_compare(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, bool& yes) {
    return compare_in_place<Code, L, R>(rt, e, frame, outer, yes);
}

// c ? a : b whose condition is a comparison: the comparison is made here.
template <std::uint8_t Code, Mode L, Mode R>
Flow ev_conditional_cmp(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    bool yes = false;
    if (Flow f = compare_in_place<Code, L, R>(rt, *e.kid[0], frame, outer, yes); f != Flow::Normal) return f;
    return ev(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer, out);
}

Flow ev_if(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    for (const Branch& b : e.branches) {
        bool yes = false;
        if (Flow f = cond(rt, *b.condition, frame, outer, yes); f != Flow::Normal) return f;
        if (yes) return exec_stmts(rt, b.body, frame, outer, out);
    }
    if (e.else_block) return exec_stmts(rt, *e.else_block, frame, outer, out);
    out = Value::na();
    return Flow::Normal;
}

}  // namespace

namespace {
// The kinds that run blocks, call or allocate: kept out of eval_tree so that
// the common leaves and operators get a small stack frame.
[[gnu::noinline]] Flow eval_compound(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    switch (e.kind) {
        case ExprKind::IfExpr: return ev_if(rt, e, frame, outer, out);
        case ExprKind::SwitchExpr: {
            Value subject;
            const bool has_subject = e.receiver != nullptr;
            if (has_subject) {
                if (Flow f = ev(rt, *e.receiver, frame, outer, subject); f != Flow::Normal) return f;
            }
            for (const Branch& b : e.branches) {
                bool match = !b.condition;
                if (!match) {
                    Value v;
                    if (Flow f = ev(rt, *b.condition, frame, outer, v); f != Flow::Normal) return f;
                    if (!has_subject) {
                        match = truth(v);
                    } else {
                        match = (subject.tag == ValueTag::Na && v.tag == ValueTag::Na) ||
                                (subject.tag == ValueTag::Float && v.tag == ValueTag::Float && std::isnan(subject.f) &&
                                 std::isnan(v.f)) ||
                                values_equal(subject, v);
                    }
                }
                if (match) return exec_stmts(rt, b.body, frame, outer, out);
            }
            out = Value::na();
            return Flow::Normal;
        }
        case ExprKind::UserCall: {
            ArgList args(rt);
            args->resize(e.args.size());
            for (std::size_t k = 0; k < e.args.size(); ++k)
                if (Flow f = ev(rt, *e.args[k], frame, outer, (*args)[k]); f != Flow::Normal) return f;
            return call_user_function(rt, e.number, e.call_site, *args, frame, outer, out);
        }
        case ExprKind::NativeCall: {
            ArgList args(rt);
            args->resize(e.args.size());
            for (std::size_t k = 0; k < e.args.size(); ++k)
                if (Flow f = ev(rt, *e.args[k], frame, outer, (*args)[k]); f != Flow::Normal) return f;
            if (e.state_slot == kNoStateSlot) {
                Value scratch = Value::absent();
                return run_native(rt, *e.native, *args, scratch, out);
            }
            return run_native(rt, *e.native, *args, frame.states[e.state_slot], out);
        }
        case ExprKind::Tuple: {
            std::vector<Value> items;
            items.reserve(e.args.size());
            for (const auto& a : e.args) {
                Value v;
                if (Flow f = ev(rt, *a, frame, outer, v); f != Flow::Normal) return f;
                items.push_back(std::move(v));
            }
            out = Value::make_tuple(std::move(items));
            return Flow::Normal;
        }
        case ExprKind::ExprHistory: {
            Value v;
            if (Flow f = ev(rt, *e.kid[0], frame, outer, v); f != Flow::Normal) return f;
            assign_slot(rt, frame, e.slot, std::move(v));
            std::uint64_t n = 0;
            if (Flow f = eval_offset(rt, *e.kid[1], frame, outer, n); f != Flow::Normal) return f;
            out = history_value(frame, e.slot, n);
            return Flow::Normal;
        }
        case ExprKind::FieldGet: {
            Value obj;
            if (Flow f = ev(rt, *e.kid[0], frame, outer, obj); f != Flow::Normal) return f;
            return read_field(rt, obj, e.name ? std::string_view(*e.name) : std::string_view(), out);
        }
        case ExprKind::NewObject: {
            PineObject obj;
            obj.type = e.number;
            obj.fields.reserve(e.args.size());
            for (const auto& a : e.args) {
                Value v;
                if (Flow f = ev(rt, *a, frame, outer, v); f != Flow::Normal) return f;
                obj.fields.push_back(std::move(v));
            }
            out = Value::object(heap_alloc(rt.ctx.heap, std::move(obj)));
            return heap_guard(rt);
        }
        case ExprKind::DynamicMethodCall: return eval_call(rt, e, frame, outer, out);
        case ExprKind::SecurityCall: return eval_security(rt, e, frame, outer, out);
        default: break;
    }
    out = Value::na();
    return Flow::Normal;
}
}  // namespace

namespace {
// The general evaluator, for nodes whose kind has no evaluator of its own.
Flow eval_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    switch (e.kind) {
        case ExprKind::Literal: out = e.value; return Flow::Normal;
        case ExprKind::FrameVar: out = frame.slots[e.slot]; return Flow::Normal;
        case ExprKind::FrameVarHistory: return ev_frame_history(rt, e, frame, outer, out);
        case ExprKind::GlobalVar: out = outer ? outer->slots[e.slot] : Value::na(); return Flow::Normal;
        case ExprKind::GlobalVarHistory: {
            std::uint64_t n = 0;
            if (Flow f = eval_offset(rt, *e.kid[0], frame, outer, n); f != Flow::Normal) return f;
            out = outer ? history_value(*outer, e.slot, n) : Value::na();
            return Flow::Normal;
        }
        case ExprKind::BarField: out = bar_field_now(rt, e.code); return Flow::Normal;
        case ExprKind::BarFieldHistory: return ev_bar_history(rt, e, frame, outer, out);
        case ExprKind::InputRef: out = (*rt.input_values)[e.number]; return Flow::Normal;
        case ExprKind::SourceInput: {
            const std::uint8_t code = (*rt.input_sources)[e.number];
            if (rt.ctx.bar_len() == 0) {
                out = Value::na();
            } else if (code == 11) {
                out = Value::integer(rt.ctx.bar_index);
            } else {
                out = field_of_bar(rt, rt.ctx.bar_back(0), code, 0);
            }
            return Flow::Normal;
        }
        case ExprKind::SourceInputHistory: {
            std::uint64_t n = 0;
            if (Flow f = eval_offset(rt, *e.kid[0], frame, outer, n); f != Flow::Normal) return f;
            out = bar_value_back(rt, (*rt.input_sources)[e.number], n);
            return Flow::Normal;
        }
        case ExprKind::Neg: {
            if (Flow f = ev(rt, *e.kid[0], frame, outer, out); f != Flow::Normal) return f;
            if (out.tag == ValueTag::Float) out.f = -out.f;
            else if (out.tag == ValueTag::Int) out.i = std::int64_t(0 - std::uint64_t(out.i));
            else out = Value::na();
            return Flow::Normal;
        }
        case ExprKind::Not: {
            if (Flow f = ev(rt, *e.kid[0], frame, outer, out); f != Flow::Normal) return f;
            out = Value::boolean(!truth(out));
            return Flow::Normal;
        }
        case ExprKind::BinaryOp: {
            Value lv, rv;
            // A left slot is read in place only when the right side can't change it.
            const Value* l = leaf(*e.kid[1]) ? operand(rt, *e.kid[0], frame, outer, lv)
                             : e.kid[0]->kind == ExprKind::Literal ? &e.kid[0]->value
                                                                    : nullptr;
            if (!l) {
                if (Flow f = ev(rt, *e.kid[0], frame, outer, lv); f != Flow::Normal) return f;
                l = &lv;
            }
            const Value* r = operand(rt, *e.kid[1], frame, outer, rv);
            if (!r) {
                if (Flow f = ev(rt, *e.kid[1], frame, outer, rv); f != Flow::Normal) return f;
                r = &rv;
            }
            if (number_op(e.code, *l, *r, out)) return Flow::Normal;
            if (e.code == 0 && (l->tag == ValueTag::String || r->tag == ValueTag::String) &&
                text_bytes(*l) + text_bytes(*r) > kStringByteLimit)
                return string_too_long(rt);
            out = binary_op(e.code, *l, *r, rt.ctx.version);
            return Flow::Normal;
        }
        case ExprKind::And: return ev_logic<true>(rt, e, frame, outer, out);
        case ExprKind::Or: return ev_logic<false>(rt, e, frame, outer, out);
        case ExprKind::Conditional: return ev_conditional(rt, e, frame, outer, out);
        default: return eval_compound(rt, e, frame, outer, out);
    }
}
}  // namespace

Flow eval_expr(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    return ev(rt, e, frame, outer, out);
}

// ---- values in registers ------------------------------------------------------------
// A tree that only reads (literals, variables, bar fields, past values and the
// operators on them) hands its value back in two registers when it has
// nothing to share, rather than through memory; declarations and
// assignments store it in their slot as it is. A value that shares (a text,
// a tuple) or a read that fails makes the statement run the general way,
// which may evaluate the tree again: it changes nothing, so that is safe.

namespace {

constexpr RegValue kBailed{kRegBail, 0};

[[gnu::always_inline]] inline bool shares(ValueTag t) {
    // na, bools and numbers first: one comparison for nearly every value.
    if (__builtin_expect(t < ValueTag::String, 1)) return false;
    return t == ValueTag::String || t == ValueTag::Tuple || t == ValueTag::BuiltinState;
}
[[gnu::always_inline]] inline RegValue reg_of(const Value& v) {
    if (__builtin_expect(v.tag >= ValueTag::String, 0) && shares(v.tag)) return kBailed;
    std::uint64_t head;
    __builtin_memcpy(&head, static_cast<const void*>(&v), 8);
    return {head, v.i};
}

// plot_number of a register value.
[[gnu::always_inline]] inline double plot_number_reg(RegValue r) {
    switch (tag_of(r)) {
        case ValueTag::Bool: return (r.head >> 8) & 1 ? 1.0 : 0.0;
        case ValueTag::Int: return double(r.bits);
        case ValueTag::Float: return std::bit_cast<double>(r.bits);
        default: return kNaN;
    }
}

[[gnu::noinline]] RegValue reg_binary_general(PineRuntime& rt, std::uint8_t code, RegValue l, RegValue r) {
    // Neither side is a text, so the operator can neither fail nor make one.
    return reg_of(binary_op(code, value_of(l), value_of(r), rt.ctx.version));
}

// Any node of such a tree through its general evaluator.
RegValue reg_general(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    Value v;
    if (ev(rt, e, frame, outer, v) != Flow::Normal) return kBailed;
    return reg_of(v);
}

RegValue reg_back(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer);

template <Mode M>
[[gnu::always_inline]] inline RegValue reg_reach(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer);

// A node's value; literals, variables and past values read in place.
[[gnu::always_inline]] inline RegValue reg_eval(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if (e.kind == ExprKind::FrameVar) return reg_of(frame.slots[e.slot]);
    if (e.kind == ExprKind::Literal) return reg_of(e.value);
    if (e.reg == reg_back) return reg_reach<Mode::Back>(rt, e, frame, outer);
    return e.reg(rt, e, frame, outer);
}

// A value's kind and payload as a float tree reads them, with no check for
// a value that shares: its kind is none a float tree takes (those read
// floats and ints alone), and nothing is copied, so no count is needed.
[[gnu::always_inline]] inline RegValue raw_reg(const Value& v) {
    std::uint64_t head;
    __builtin_memcpy(&head, static_cast<const void*>(&v), 8);
    return {head, v.i};
}

// A past value as the Back operand form reads it. Any other offset takes the
// general read where `General`, and is kBailed where not (a float tree,
// which then leaves the statement to its register evaluator, and so calls
// nothing from here).
template <bool General>
[[gnu::always_inline]] inline RegValue reg_back_read(PineRuntime& rt, const Expr& x, PineFrame& frame,
                                                     PineFrame* outer) {
    if constexpr (!General) {
        // A float tree reads a bar's past prices only (the chooser sees to
        // it), and where one isn't a plain number it is NaN all the same.
        if (x.kind == ExprKind::BarFieldHistory) {
            double p;
            return past_price(rt, x, frame, p) ? reg_float(p) : kBailed;
        }
    }
    std::uint64_t n;
    if (!in_place_offset(x, frame, n)) [[unlikely]] {
        if constexpr (General) return reg_general(rt, x, frame, outer);
        else return kBailed;
    }
    if (x.kind == ExprKind::BarFieldHistory) return reg_of(bar_value_back(rt, x.code, n));
    const auto read = [](const Value& v) { return General ? reg_of(v) : raw_reg(v); };
    if (n == 0) return read(frame.slots[x.slot]);
    const Value* v = frame.rings[x.slot].find_back(std::size_t(n));
    return v ? read(*v) : kRegNa;
}

template <Mode M>
[[gnu::always_inline]] inline RegValue reg_reach(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    if constexpr (M == Mode::Lit) return reg_of(x.value);
    else if constexpr (M == Mode::Slot || M == Mode::SlotCopy) return reg_of(frame.slots[x.slot]);
    else if constexpr (M == Mode::Bar || M == Mode::BarCopy) return reg_of(kept_field(rt, x.code));
    else if constexpr (M == Mode::Back) {
        return reg_back_read<true>(rt, x, frame, outer);
    } else {
        return reg_eval(rt, x, frame, outer);
    }
}

// Operand `k` of binary node `e`, as reach_at reaches it.
template <Mode M>
[[gnu::always_inline]] inline RegValue reg_reach_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                    PineFrame* outer) {
    if constexpr (M == Mode::Slot || M == Mode::SlotCopy) return reg_of(frame.slots[e.operand_at[k]]);
    else if constexpr (M == Mode::Bar || M == Mode::BarCopy) return reg_of(kept_field(rt, std::uint8_t(e.operand_at[k])));
    else if constexpr (M == Mode::Lit) return reg_of(k == 1 ? e.value : e.kid[0]->value);
    else return reg_reach<M>(rt, *e.kid[k], frame, outer);
}

template <std::uint8_t Code, Mode L, Mode R>
RegValue reg_binary(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const RegValue l = reg_reach_at<L>(rt, e, 0, frame, outer);
    if (l.head == kRegBail) [[unlikely]]
        return kBailed;
    const RegValue r = reg_reach_at<R>(rt, e, 1, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return kBailed;
    RegValue out;
    if (number_op_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, out)) [[likely]]
        return out;
    return reg_binary_general(rt, Code, l, r);
}

RegValue reg_back(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return reg_reach<Mode::Back>(rt, e, frame, outer);
}

RegValue reg_literal(PineRuntime&, const Expr& e, PineFrame&, PineFrame*) { return reg_of(e.value); }
RegValue reg_slot(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*) { return reg_of(frame.slots[e.slot]); }

RegValue reg_bar(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return reg_reach<Mode::Bar>(rt, e, frame, outer);
}

template <std::uint8_t Code, Mode L, Mode R>
RegValue reg_conditional_cmp(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (compare_in_place<Code, L, R>(rt, *e.kid[0], frame, outer, yes) != Flow::Normal) return kBailed;
    return reg_eval(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer);
}

RegValue reg_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (cond(rt, *e.kid[0], frame, outer, yes) != Flow::Normal) return kBailed;
    return reg_eval(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer);
}

// and, or, not and the comparisons as values: their tests, made a bool.
RegValue reg_test(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (e.test(rt, e, frame, outer, yes) != Flow::Normal) return kBailed;
    return reg_bool(yes);
}

RegValue reg_neg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    RegValue x = reg_eval(rt, *e.kid[0], frame, outer);
    if (x.head == kRegBail) return x;
    if (tag_of(x) == ValueTag::Float) x.bits = std::bit_cast<std::int64_t>(-std::bit_cast<double>(x.bits));
    else if (tag_of(x) == ValueTag::Int) x.bits = std::int64_t(0 - std::uint64_t(x.bits));
    else x = kRegNa;
    return x;
}

// ---- float trees
// A tree of the register kind whose value, when it is a number, is always a
// float (an operator with a float on one side, a division, a choice between
// floats) runs on doubles with no kind tested at its nodes: na, and any value
// the general evaluator must make, is NaN, which every operator carries up
// to the root. A NaN root leaves the tree to its register evaluator, which
// gives it as before; a root that isn't NaN is the float that one would give.

// A register value as such a tree reads it: a float as it is; an int only
// where `Ints` (the operator has a float on its other side, so the general
// operator turns the int into a float too); NaN for the rest.
template <bool Ints>
[[gnu::always_inline]] inline double num_of(RegValue r) {
    if (tag_of(r) == ValueTag::Float) return std::bit_cast<double>(r.bits);
    if constexpr (Ints) {
        if (tag_of(r) == ValueTag::Int) return double(r.bits);
    }
    return kNaN;
}

// Operand `k` of node `e` as reg_reach_at reaches it, but read as a float
// tree reads values (raw_reg), and a past value whose offset needs the
// general read is kBailed.
template <Mode M>
[[gnu::always_inline]] inline RegValue num_reach_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame,
                                                    PineFrame* outer) {
    if constexpr (M == Mode::Slot) return raw_reg(frame.slots[e.operand_at[k]]);
    else if constexpr (M == Mode::Bar) return raw_reg(kept_field(rt, std::uint8_t(e.operand_at[k])));
    else if constexpr (M == Mode::Lit) return raw_reg(k == 1 ? e.value : e.kid[0]->value);
    else if constexpr (M == Mode::Back) return reg_back_read<false>(rt, *e.kid[k], frame, outer);
    else return reg_reach_at<M>(rt, e, k, frame, outer);
}

// Operand `k` of arithmetic node `e`: a leaf read in place as reg_reach_at
// reads it, or (Any) a float node of the tree through its evaluator.
template <Mode M>
[[gnu::always_inline]] inline double num_at(PineRuntime& rt, const Expr& e, int k, PineFrame& frame, PineFrame* outer) {
    if constexpr (M == Mode::Any) {
        const Expr& x = *e.kid[k];
        return x.num(rt, x, frame, outer);
    } else {
        return num_of<true>(num_reach_at<M>(rt, e, k, frame, outer));
    }
}

template <std::uint8_t Code, Mode L, Mode R>
double num_binary(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const double a = num_at<L>(rt, e, 0, frame, outer);
    const double b = num_at<R>(rt, e, 1, frame, outer);
    // As number_op_of, whose float forms these are; NaN stays NaN.
    if constexpr (Code == 0) return a + b;
    else if constexpr (Code == 1) return a - b;
    else if constexpr (Code == 2) return a * b;
    else return b == 0.0 ? kNaN : a / b;
}

// The value of a branch of a choice, which must be a float as it stands.
[[gnu::always_inline]] inline double num_branch(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    if (x.kind == ExprKind::Literal) return num_of<false>(reg_reach<Mode::Lit>(rt, x, frame, outer));
    return x.num(rt, x, frame, outer);
}

// A comparison of such a tree: 1 or 0, or NaN where the operands aren't two
// numbers that aren't na (the general test then decides).
template <std::uint8_t Code, Mode L, Mode R>
[[gnu::always_inline]] inline double num_test(PineRuntime& rt, const Expr& c, PineFrame& frame, PineFrame* outer) {
    const RegValue l = num_reach_at<L>(rt, c, 0, frame, outer);
    const RegValue r = num_reach_at<R>(rt, c, 1, frame, outer);
    bool yes = false;
    if (!compare_of<Code>(tag_of(l), l.bits, tag_of(r), r.bits, yes)) return kNaN;
    return yes ? 1.0 : 0.0;
}

template <std::uint8_t Code, Mode L, Mode R>
double num_compare(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    return num_test<Code, L, R>(rt, e, frame, outer);
}

template <std::uint8_t Code, Mode L, Mode R>
double num_conditional_cmp(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const double t = num_test<Code, L, R>(rt, *e.kid[0], frame, outer);
    if (std::isnan(t)) [[unlikely]]
        return kNaN;
    return num_branch(rt, t != 0.0 ? *e.kid[1] : *e.kid[2], frame, outer);
}

// and, or and not of conditions of such a tree, as test_logic and test_not
// make them.
template <bool IsAnd>
double num_logic(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& a = *e.kid[0];
    const double l = a.num(rt, a, frame, outer);
    if (std::isnan(l)) return kNaN;
    if (e.lazy && (IsAnd ? l == 0.0 : l != 0.0)) return l;
    const Expr& b = *e.kid[1];
    const double r = b.num(rt, b, frame, outer);
    if (std::isnan(r)) return kNaN;
    return IsAnd ? l * r : double(l != 0.0 || r != 0.0);
}

double num_not(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& a = *e.kid[0];
    const double x = a.num(rt, a, frame, outer);
    return std::isnan(x) ? kNaN : double(x == 0.0);
}

double num_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    bool yes = false;
    if (cond(rt, *e.kid[0], frame, outer, yes) != Flow::Normal) [[unlikely]]
        return kNaN;
    return num_branch(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer);
}

double num_neg(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    const Expr& x = *e.kid[0];
    return -x.num(rt, x, frame, outer);
}

// Leaves standing as a branch, read as the register form reads them: a
// float as it is, NaN for the rest.
template <Mode M>
double num_leaf(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer) {
    if constexpr (M == Mode::Back) return num_of<false>(reg_back_read<false>(rt, e, frame, outer));
    else if constexpr (M == Mode::Slot) return num_of<false>(raw_reg(frame.slots[e.slot]));
    else return num_of<false>(raw_reg(kept_field(rt, e.code)));
}
// A bar's past price where it lies; anything else (na, an offset the
// general read must check) is NaN.
double num_past_price(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame*) {
    double p;
    return past_price(rt, e, frame, p) ? p : kNaN;
}
// The same at a literal offset (the chooser has checked the node).
double num_past_price_lit(PineRuntime& rt, const Expr& e, PineFrame&, PineFrame*) {
    double p;
    return past_price_at(rt, e.code, e.offset, p) ? p : kNaN;
}

// A declaration (x = v) or assignment (x := v) of such a tree. `Keep`: the
// statement ends its block, whose value it gives; `Stamp`: the variable
// keeps history, which takes the values stamped on the bar.
template <bool Keep, bool Stamp>
[[gnu::always_inline]] inline void store_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, RegValue r, Value& out) {
    Value& slot = frame.slots[s.slot];
    put_reg(slot, r);
    if constexpr (Stamp) frame.stamps[s.slot] = rt.serial;
    if constexpr (Keep) out = slot;
}

template <bool Keep, bool Stamp>
Flow exec_declare_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const RegValue r = s.value->reg(rt, *s.value, frame, outer);
    if (r.head == kRegBail || shares(frame.slots[s.slot].tag)) [[unlikely]]
        return exec_declare(rt, s, frame, outer, out);
    store_reg<Keep, Stamp>(rt, s, frame, r, out);
    return Flow::Normal;
}

template <std::uint16_t Code, bool Keep, bool Stamp>
Flow exec_reassign_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    if (shares(frame.slots[s.slot].tag)) [[unlikely]]
        return exec_reassign_as<Code>(rt, s, frame, outer, out);
    RegValue r = s.value->reg(rt, *s.value, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return exec_reassign_as<Code>(rt, s, frame, outer, out);
    if constexpr (Code != 255) {
        const RegValue cur = reg_of(frame.slots[s.slot]);
        if (!number_op_of<std::uint8_t(Code)>(tag_of(cur), cur.bits, tag_of(r), r.bits, r))
            r = reg_of(binary_op(std::uint8_t(Code), value_of(cur), value_of(r)));
    }
    store_reg<Keep, Stamp>(rt, s, frame, r, out);
    return Flow::Normal;
}

// var x = v once its value is set: nothing but the stamp, and the value when
// the block gives it.
template <bool Keep, bool Stamp>
Flow exec_var_kept(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    if (!frame.marks[s.slot]) [[unlikely]]
        return exec_var_declare(rt, s, frame, outer, out);
    if constexpr (Stamp) frame.stamps[s.slot] = rt.serial;
    if constexpr (Keep) out = frame.slots[s.slot];
    return Flow::Normal;
}

// plot(v) of such a tree, with no colour.
Flow exec_plot_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const RegValue r = s.value->reg(rt, *s.value, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return exec_plot(rt, s, frame, outer, out);
    set_plot(rt, s.number, plot_number_reg(r));
    out = Value::na();
    return Flow::Normal;
}

// One statement of a block's loop.
[[gnu::always_inline]] inline Flow run_stmt(PineRuntime& rt, const StmtEntry& entry, PineFrame& frame, PineFrame* outer,
                                            Value& out) {
    const Stmt& s = entry.stmt;
    if (s.form & kStmtStore) {
        // The general statement (`exec`) takes a value that shares and a failed read.
        // A frame's slots stay where they are while it runs: the place is taken once.
        Value& slot = frame.slots[s.slot];
        if (!shares(slot.tag)) [[likely]] {
            if (s.form & kStmtNum) {
                const double v = s.value->num(rt, *s.value, frame, outer);
                if (!std::isnan(v)) [[likely]] {
                    if (s.form & kStmtFlag) [[unlikely]]
                        put_reg(slot, reg_bool(v != 0.0));
                    else
                        put_reg(slot, reg_float(v));
                    if (s.form & kStmtStamp) frame.stamps[s.slot] = rt.serial;
                    return Flow::Normal;
                }
            }
            const RegValue r = s.value->reg(rt, *s.value, frame, outer);
            if (r.head != kRegBail) [[likely]] {
                put_reg(slot, r);
                if (s.form & kStmtStamp) frame.stamps[s.slot] = rt.serial;
                return Flow::Normal;
            }
        }
    } else if (s.form & kStmtVarKept) {
        if (frame.marks[s.slot]) [[likely]] {
            if (s.form & kStmtStamp) frame.stamps[s.slot] = rt.serial;
            return Flow::Normal;
        }
    } else if (s.form & kStmtPlotSlot) {
        set_plot(rt, s.number, plot_number(frame.slots[s.value->slot]));
        return Flow::Normal;
    } else if (s.form & kStmtPlotReg) {
        if (s.form & kStmtNum) {
            const double v = s.value->num(rt, *s.value, frame, outer);
            if (!std::isnan(v)) [[likely]] {
                set_plot(rt, s.number, v);
                return Flow::Normal;
            }
        }
        const RegValue r = s.value->reg(rt, *s.value, frame, outer);
        if (r.head != kRegBail) [[likely]] {
            set_plot(rt, s.number, plot_number_reg(r));
            return Flow::Normal;
        }
    }
    // The forms above neither fail nor report: the line is the general
    // statement's, for its errors and messages.
    rt.line = entry.line;
    return s.exec ? s.exec(rt, s, frame, outer, out) : exec_stmt(rt, s, frame, outer, out);
}

}  // namespace

Flow exec_stmts(PineRuntime& rt, const Block& block, PineFrame& frame, PineFrame* outer, Value& out) {
    out = Value::na();
    for (const StmtEntry& entry : block)
        if (Flow f = run_stmt(rt, entry, frame, outer, out); f != Flow::Normal) return f;
    return Flow::Normal;
}

Flow exec_steady(PineRuntime& rt, const std::vector<const StmtEntry*>& body, Value& out) {
    for (const StmtEntry* entry : body)
        if (Flow f = run_stmt(rt, *entry, rt.main, nullptr, out); f != Flow::Normal) return f;
    return Flow::Normal;
}

bool steady_statements(const Block& body, const PineFrame& frame, std::vector<const StmtEntry*>& out) {
    out.clear();
    for (const StmtEntry& entry : body) {
        const Stmt& s = entry.stmt;
        // A var or constant declaration whose value is set and that stamps
        // no history does nothing more.
        if (s.form == kStmtVarKept) {
            if (frame.marks[s.slot]) continue;
            out.clear();
            return false;
        }
        out.push_back(&entry);
    }
    return out.size() < body.size();
}

// ---- choosing the evaluators ---------------------------------------------------------

namespace {

// A history read whose evaluator reads it without its general check: the
// operand form Back makes the same read in place.
bool direct_history(const Expr& x) {
    if (x.args.size() != 1 || !x.args[0]) return false;
    const bool bar = x.kind == ExprKind::BarFieldHistory;
    if (x.args[0]->kind == ExprKind::Literal) return x.eval == (bar ? ev_history_lit<true> : ev_history_lit<false>);
    return x.args[0]->kind == ExprKind::FrameVar && x.eval == (bar ? ev_history_slot<true> : ev_history_slot<false>);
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
        default: return Mode::Any;
    }
}

// The evaluators made per operator and operand forms, as types so that one
// chooser serves both.
template <std::uint8_t C, Mode L, Mode R>
struct BinaryEval {
    static constexpr EvalFn fn = ev_binary<C, L, R>;
};
template <std::uint8_t C, Mode L, Mode R>
struct CompareEval {
    static constexpr EvalFn fn = ev_conditional_cmp<C, L, R>;
};
template <std::uint8_t C, Mode L, Mode R>
struct CompareTest {
    static constexpr TestFn fn = test_compare<C, L, R>;
};
template <std::uint8_t C, Mode L, Mode R>
struct RegBinary {
    static constexpr RegFn fn = reg_binary<C, L, R>;
};
template <std::uint8_t C, Mode L, Mode R>
struct RegCompare {
    static constexpr RegFn fn = reg_conditional_cmp<C, L, R>;
};
// The function type a chooser gives.
template <template <std::uint8_t, Mode, Mode> class F>
using PickedFn = std::remove_const_t<decltype(F<5, Mode::Lit, Mode::Lit>::fn)>;

// Which operand forms a chooser makes evaluators of its own for: all, or
// only those read in place (Lit, Slot, Bar, Back), the rest taking Any's.
enum class Forms : std::uint8_t { All, InPlace };

template <template <std::uint8_t, Mode, Mode> class F, Forms S, std::uint8_t C, Mode L>
PickedFn<F> pick_right(Mode r) {
    switch (r) {
        case Mode::Lit: return F<C, L, Mode::Lit>::fn;
        case Mode::Slot: return F<C, L, Mode::Slot>::fn;
        case Mode::Bar: return F<C, L, Mode::Bar>::fn;
        case Mode::Back: return F<C, L, Mode::Back>::fn;
        case Mode::Item:
            if constexpr (S == Forms::All) return F<C, L, Mode::Item>::fn;
            else return F<C, L, Mode::Any>::fn;
        default: return F<C, L, Mode::Any>::fn;
    }
}

template <template <std::uint8_t, Mode, Mode> class F, Forms S, std::uint8_t C>
PickedFn<F> pick_left(Mode l, Mode r) {
    switch (l) {
        case Mode::Lit: return pick_right<F, S, C, Mode::Lit>(r);
        case Mode::Slot: return pick_right<F, S, C, Mode::Slot>(r);
        case Mode::Bar: return pick_right<F, S, C, Mode::Bar>(r);
        case Mode::Back: return pick_right<F, S, C, Mode::Back>(r);
        case Mode::SlotCopy:
            if constexpr (S == Forms::All) return pick_right<F, S, C, Mode::SlotCopy>(r);
            else return pick_right<F, S, C, Mode::Any>(r);
        case Mode::BarCopy:
            if constexpr (S == Forms::All) return pick_right<F, S, C, Mode::BarCopy>(r);
            else return pick_right<F, S, C, Mode::Any>(r);
        default: return pick_right<F, S, C, Mode::Any>(r);
    }
}

// The evaluator for operator `code`, one of C up to Last.
template <template <std::uint8_t, Mode, Mode> class F, std::uint8_t C, std::uint8_t Last = 10, Forms S = Forms::All>
PickedFn<F> pick_code(std::uint8_t code, Mode l, Mode r) {
    if constexpr (C > Last) return nullptr;
    else return code == C ? pick_left<F, S, C>(l, r) : pick_code<F, C + 1, Last, S>(code, l, r);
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

EvalFn pick_conditional(const Expr& e) {
    if (e.args.size() != 3 || !e.args[0] || !e.args[1] || !e.args[2]) return nullptr;
    const Expr& c = *e.args[0];
    if (c.kind != ExprKind::BinaryOp || c.args.size() != 2 || !c.args[0] || !c.args[1]) return ev_conditional;
    if (c.code < 5 || c.code > 10) return ev_conditional;
    const auto [l, r] = operand_modes(c);
    return pick_code<CompareEval, 5>(c.code, l, r);
}

// The test of a condition node: comparisons, and, or, not; none for the rest.
TestFn pick_test(const Expr& e) {
    switch (e.kind) {
        case ExprKind::BinaryOp: {
            if (e.code < 5 || e.code > 10 || e.args.size() != 2 || !e.args[0] || !e.args[1]) return nullptr;
            const auto [l, r] = operand_modes(e);
            return pick_code<CompareTest, 5>(e.code, l, r);
        }
        case ExprKind::And: return e.args.size() == 2 && e.args[0] && e.args[1] ? test_logic<true> : nullptr;
        case ExprKind::Or: return e.args.size() == 2 && e.args[0] && e.args[1] ? test_logic<false> : nullptr;
        case ExprKind::Not: return e.args.size() == 1 && e.args[0] ? test_not : nullptr;
        default: return nullptr;
    }
}

EvalFn pick_binary(const Expr& e) {
    if (e.args.size() != 2 || !e.args[0] || !e.args[1]) return nullptr;
    const auto [l, r] = operand_modes(e);
    return pick_code<BinaryEval, 0>(e.code, l, r);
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
        case ExprKind::BinaryOp: return std::all_of(x.args.begin(), x.args.end(), [](const ExprPtr& a) {
            return a && repeatable(*a);
        });
        default: return false;
    }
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

// How array.get reaches its index: a slot, a literal, a slot plus or minus
// an int literal (i - 1), or by evaluating it.
enum class Index : std::uint8_t { Slot, Lit, SlotPlus, SlotMinus, Any };

template <Index I>
[[gnu::always_inline]] inline const Value* reach_index(PineRuntime& rt, const Expr& x, PineFrame& frame,
                                                       PineFrame* outer, Value& tmp, Flow& f) {
    if constexpr (I == Index::Slot) return &frame.slots[x.slot];
    else if constexpr (I == Index::Lit) return &x.value;
    else if constexpr (I == Index::SlotPlus || I == Index::SlotMinus) {
        const Value& a = frame.slots[x.args[0]->slot];
        const Value& b = x.args[1]->value;
        if (a.tag != ValueTag::Int) return reach<Mode::Any>(rt, x, frame, outer, tmp, f);
        // Wrapping as the operator does.
        const auto sum = I == Index::SlotPlus ? std::uint64_t(a.i) + std::uint64_t(b.i)
                                              : std::uint64_t(a.i) - std::uint64_t(b.i);
        tmp = Value::integer(std::int64_t(sum));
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
        if (a.tag != ValueTag::Int) return false;
        // Wrapping as the operator does.
        if constexpr (I == Index::SlotPlus) k = std::int64_t(std::uint64_t(a.i) + std::uint64_t(x.args[1]->value.i));
        else if constexpr (I == Index::SlotMinus) k = std::int64_t(std::uint64_t(a.i) - std::uint64_t(x.args[1]->value.i));
        else k = a.i;
        return true;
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
    // The commonest form, an array variable and an int index, without a value made.
    if (id.kind == ExprKind::FrameVar && int_index<I>(index, frame, k)) {
        if (const Value* item = array_item(rt.ctx.heap, frame.slots[id.slot], k)) {
            out = *item;
            return work_guard(rt);
        }
        return Method ? eval_call(rt, e, frame, outer, out) : eval_compound(rt, e, frame, outer, out);
    }
    Value iv, ix;
    Flow f = Flow::Normal;
    const Value* a = id.kind == ExprKind::FrameVar ? &frame.slots[id.slot] : reach<Mode::Any>(rt, id, frame, outer, iv, f);
    if (f != Flow::Normal) return f;
    const Value* i = reach_index<I>(rt, index, frame, outer, ix, f);
    if (f != Flow::Normal) return f;
    if (i->tag == ValueTag::Int) {
        if (const Value* item = array_item(rt.ctx.heap, *a, i->i)) {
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

// array.set with an index inside the array, stored in place; anything else
// takes the general call with the arguments already evaluated, in the same order.
template <bool Method>
Flow ev_array_set(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Expr* operands[] = {Method ? e.receiver.get() : e.args[0].get(), e.args[Method ? 0 : 1].get(),
                              e.args[Method ? 1 : 2].get()};
    // Evaluated here, not in a pooled list: only the other cases need one.
    Value args[3];
    for (std::size_t k = 0; k < 3; ++k)
        if (Flow f = ev(rt, *operands[k], frame, outer, args[k]); f != Flow::Normal) return f;
    if (args[1].tag == ValueTag::Int) {
        if (Value* item = array_item(rt.ctx.heap, args[0], args[1].i)) {
            *item = std::move(args[2]);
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

template <bool Method>
EvalFn pick_array_get(const Expr& index) {
    const bool int_step = index.kind == ExprKind::BinaryOp && (index.code == 0 || index.code == 1) &&
                          index.args.size() == 2 && index.args[0]->kind == ExprKind::FrameVar &&
                          index.args[1]->kind == ExprKind::Literal && index.args[1]->value.tag == ValueTag::Int;
    if (int_step) return index.code == 0 ? ev_array_get<Method, Index::SlotPlus> : ev_array_get<Method, Index::SlotMinus>;
    switch (index.kind) {
        case ExprKind::FrameVar: return ev_array_get<Method, Index::Slot>;
        case ExprKind::Literal: return ev_array_get<Method, Index::Lit>;
        default: return ev_array_get<Method, Index::Any>;
    }
}

// An array.get that Mode::Item reads: an array variable at an index of a
// form ev_array_get reads in place.
bool item_read(const Expr& x) {
    const bool method = x.kind == ExprKind::DynamicMethodCall;
    const Expr* id = method ? x.receiver.get() : (x.args.empty() ? nullptr : x.args[0].get());
    if (!id || id->kind != ExprKind::FrameVar) return false;
    for (EvalFn fn : {ev_array_get<false, Index::Slot>, ev_array_get<false, Index::Lit>,
                      ev_array_get<false, Index::SlotPlus>, ev_array_get<false, Index::SlotMinus>,
                      ev_array_get<true, Index::Slot>, ev_array_get<true, Index::Lit>,
                      ev_array_get<true, Index::SlotPlus>, ev_array_get<true, Index::SlotMinus>})
        if (x.eval == fn) return true;
    return false;
}

const NativeEntry* entry_named(std::string_view name) { return native_lookup(name); }

EvalFn pick_call(const Expr& e) {
    static const NativeEntry* const array_get = entry_named("array.get");
    static const NativeEntry* const array_set = entry_named("array.set");
    static const NativeEntry* const na = entry_named("na");
    static const NativeEntry* const matrix_get = entry_named("matrix.get");
    static const NativeEntry* const matrix_set = entry_named("matrix.set");
    const auto all_there = [](const std::vector<ExprPtr>& args) {
        return std::all_of(args.begin(), args.end(), [](const ExprPtr& a) { return a != nullptr; });
    };
    if (e.kind == ExprKind::NativeCall) {
        if (e.state_slot != kNoStateSlot || !e.native) return eval_compound;
        if (e.native == na && na && e.args.size() == 1 && e.args[0]) return ev_is_na;
        if (matrix_get && e.native == matrix_get && e.args.size() == 3 && all_there(e.args))
            return ev_matrix_cell<false, false>;
        if (matrix_set && e.native == matrix_set && e.args.size() == 4 && all_there(e.args))
            return ev_matrix_cell<false, true>;
        if (e.native == array_set && array_set && e.args.size() == 3 && e.args[0] && e.args[1] && e.args[2])
            return ev_array_set<false>;
        if (e.native == array_get && array_get && e.args.size() == 2 && e.args[0] && e.args[1] &&
            repeatable(*e.args[0]) && repeatable(*e.args[1]))
            return pick_array_get<false>(*e.args[1]);
        return eval_compound;
    }
    // A method call that only the array namespace can answer as array.get.
    const bool plain = e.candidates.empty() && e.receiver && e.args.size() == 1 && e.args[0] &&
                       std::none_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (plain && e.methods && array_get && (*e.methods)[3] == array_get && repeatable(*e.receiver) &&
        repeatable(*e.args[0]))
        return pick_array_get<true>(*e.args[0]);
    const bool plain_set = e.candidates.empty() && e.receiver && e.args.size() == 2 && e.args[0] && e.args[1] &&
                           std::none_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (plain_set && e.methods && array_set && (*e.methods)[3] == array_set) return ev_array_set<true>;
    // A method call that only the matrix namespace can answer as matrix.get or matrix.set.
    const bool named = std::any_of(e.arg_names.begin(), e.arg_names.end(), [](const auto& n) { return n.has_value(); });
    if (e.candidates.empty() && e.receiver && !named && all_there(e.args) && e.methods) {
        if (matrix_get && e.args.size() == 2 && (*e.methods)[5] == matrix_get) return ev_matrix_cell<true, false>;
        if (matrix_set && e.args.size() == 3 && (*e.methods)[5] == matrix_set) return ev_matrix_cell<true, true>;
    }
    return eval_compound;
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

EvalFn pick_history(Expr& e) {
    if (e.args.size() != 1 || !e.args[0]) return nullptr;
    const bool bar = e.kind == ExprKind::BarFieldHistory;
    const Expr& off = *e.args[0];
    if (off.kind == ExprKind::Literal) {
        if (auto n = literal_offset(off.value)) {
            e.offset = *n;
            return bar ? ev_history_lit<true> : ev_history_lit<false>;
        }
    }
    if (off.kind == ExprKind::FrameVar) return bar ? ev_history_slot<true> : ev_history_slot<false>;
    return bar ? ev_bar_history : ev_frame_history;
}

EvalFn pick_eval(Expr& e) {
    switch (e.kind) {
        case ExprKind::Literal: return ev_literal;
        case ExprKind::FrameVar: return ev_frame_var;
        case ExprKind::BarField: return ev_bar_field;
        case ExprKind::FrameVarHistory:
        case ExprKind::BarFieldHistory: return pick_history(e);
        case ExprKind::BinaryOp: return pick_binary(e);
        case ExprKind::And: return e.args.size() == 2 ? ev_logic<true> : nullptr;
        case ExprKind::Or: return e.args.size() == 2 ? ev_logic<false> : nullptr;
        case ExprKind::Conditional: return pick_conditional(e);
        case ExprKind::IfExpr:
            return std::all_of(e.branches.begin(), e.branches.end(), [](const Branch& b) { return b.condition != nullptr; })
                       ? ev_if
                       : nullptr;
        case ExprKind::NativeCall:
        case ExprKind::DynamicMethodCall: return pick_call(e);
        case ExprKind::UserCall:
        case ExprKind::SwitchExpr:
        case ExprKind::Tuple:
        case ExprKind::ExprHistory:
        case ExprKind::FieldGet:
        case ExprKind::NewObject:
        case ExprKind::SecurityCall: return eval_compound;
        default: return nullptr;
    }
}

// The register evaluator of a node whose tree only reads; none for the rest.
RegFn pick_reg(const Expr& e) {
    if (e.receiver || !e.branches.empty() || e.else_block || e.security) return nullptr;
    const bool args_read = std::all_of(e.args.begin(), e.args.end(), [](const ExprPtr& a) { return a && a->reg; });
    if (!args_read) return nullptr;
    switch (e.kind) {
        case ExprKind::Literal: return shares(e.value.tag) ? nullptr : reg_literal;
        case ExprKind::FrameVar: return reg_slot;
        case ExprKind::GlobalVar:
        case ExprKind::InputRef:
        case ExprKind::SourceInput:
        case ExprKind::GlobalVarHistory:
        case ExprKind::SourceInputHistory: return reg_general;
        case ExprKind::BarField: return kept_bar_field(e.code) ? reg_bar : reg_general;
        case ExprKind::FrameVarHistory:
        case ExprKind::BarFieldHistory: return direct_history(e) ? reg_back : reg_general;
        case ExprKind::Neg: return e.args.size() == 1 ? reg_neg : nullptr;
        case ExprKind::Not: return e.args.size() == 1 && e.test ? reg_test : nullptr;
        case ExprKind::And:
        case ExprKind::Or: return e.args.size() == 2 && e.test ? reg_test : nullptr;
        case ExprKind::BinaryOp: {
            if (e.args.size() != 2 || e.code > 10) return nullptr;
            return pick_code<RegBinary, 0>(e.code, mode_of(*e.args[0]), mode_of(*e.args[1]));
        }
        case ExprKind::Conditional: {
            if (e.args.size() != 3) return nullptr;
            const Expr& c = *e.args[0];
            if (c.kind != ExprKind::BinaryOp || c.args.size() != 2 || c.code < 5 || c.code > 10) return reg_conditional;
            const auto [l, r] = operand_modes(c);
            return pick_code<RegCompare, 5>(c.code, l, r);
        }
        default: return nullptr;
    }
}

// ---- choosing the float evaluators

// Whether a node's value is a float or na whenever it is read.
bool num_float(const Expr& x) {
    switch (x.kind) {
        case ExprKind::Literal: return x.value.tag == ValueTag::Float;
        case ExprKind::BarField: return x.code <= 4;
        case ExprKind::BarFieldHistory: return x.code <= 4 && direct_history(x);
        case ExprKind::BinaryOp: return x.code <= 3 && x.num != nullptr;
        case ExprKind::Conditional:
        case ExprKind::Neg: return x.num != nullptr;
        default: return false;
    }
}

// Whether a node's float evaluator gives a condition's 1 or 0: the nodes
// with a test of their own (comparisons, and, or, not).
bool num_flag(const Expr& x) { return x.test != nullptr; }

// How a float tree reads an operand that `m` reads elsewhere: a bar's past
// in place for its prices only, the other fields through their evaluators.
Mode num_mode(Mode m, const Expr& x) {
    return m == Mode::Back && x.kind == ExprKind::BarFieldHistory && x.code > 4 ? Mode::Any : m;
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
        default: return num_float(x) ? std::optional<Mode>(Mode::Any) : std::nullopt;
    }
}

template <std::uint8_t C, Mode L, Mode R>
struct NumBinary {
    static constexpr NumFn fn = num_binary<C, L, R>;
};
template <std::uint8_t C, Mode L, Mode R>
struct NumChoice {
    static constexpr NumFn fn = num_conditional_cmp<C, L, R>;
};
template <std::uint8_t C, Mode L, Mode R>
struct NumCompare {
    static constexpr NumFn fn = num_compare<C, L, R>;
};

bool num_branch_ok(const Expr& x) {
    if (x.kind == ExprKind::Literal) return x.value.tag == ValueTag::Float || x.value.tag == ValueTag::Na;
    return x.num != nullptr && !num_flag(x);
}

// The float evaluator of a node of a tree that only reads; none for the rest.
NumFn pick_num(const Expr& e) {
    if (!e.reg) return nullptr;
    switch (e.kind) {
        case ExprKind::FrameVar: return num_leaf<Mode::Slot>;
        case ExprKind::BarField: return e.code <= 4 ? num_leaf<Mode::Bar> : nullptr;
        case ExprKind::FrameVarHistory: return direct_history(e) ? num_leaf<Mode::Back> : nullptr;
        case ExprKind::BarFieldHistory:
            if (e.code > 4 || !direct_history(e)) return nullptr;
            return e.operand_at[0] ? num_past_price : num_past_price_lit;
        case ExprKind::Neg: return num_branch_ok(*e.kid[0]) && e.kid[0]->kind != ExprKind::Literal ? num_neg : nullptr;
        case ExprKind::And:
        case ExprKind::Or:
        case ExprKind::Not: {
            // Conditions of conditions only.
            for (int k = 0; k < (e.kind == ExprKind::Not ? 1 : 2); ++k)
                if (!e.kid[k]->num || !num_flag(*e.kid[k])) return nullptr;
            if (e.kind == ExprKind::Not) return num_not;
            return e.kind == ExprKind::And ? num_logic<true> : num_logic<false>;
        }
        case ExprKind::BinaryOp: {
            if (e.code >= 5 && e.code <= 10) {
                const auto [l, r] = num_operand_modes(e);
                return pick_code<NumCompare, 5, 10, Forms::InPlace>(e.code, l, r);
            }
            if (e.code > 3) return nullptr;
            const auto l = num_operand(*e.kid[0]), r = num_operand(*e.kid[1]);
            if (!l || !r) return nullptr;
            // An int on both sides gives an int, but for a division.
            if (e.code != 3 && !num_float(*e.kid[0]) && !num_float(*e.kid[1])) return nullptr;
            return pick_code<NumBinary, 0, 3, Forms::InPlace>(e.code, *l, *r);
        }
        case ExprKind::Conditional: {
            if (!num_branch_ok(*e.kid[1]) || !num_branch_ok(*e.kid[2])) return nullptr;
            const Expr& c = *e.kid[0];
            if (c.kind != ExprKind::BinaryOp || c.args.size() != 2 || c.code < 5 || c.code > 10) return num_conditional;
            const auto [l, r] = num_operand_modes(c);
            return pick_code<NumChoice, 5, 10, Forms::InPlace>(c.code, l, r);
        }
        default: return nullptr;
    }
}

// A statement's tree that runs on floats first: an operator or choice, which
// leaves are not.
bool num_root(const Expr& x) {
    return x.num && (x.kind == ExprKind::BinaryOp || x.kind == ExprKind::Conditional || x.kind == ExprKind::Neg ||
                     num_flag(x));
}

// ---- statements

// An if standing as a statement: its branches run with no evaluator call between.
Flow exec_if(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return ev_if(rt, *s.value, frame, outer, out);
}

// Where a statement stands: whether it ends its block (and so gives the
// block's value) and whether its variable keeps history.
struct Place {
    bool last = true;
    bool stamp = true;
};

template <template <bool, bool> class F>
ExecFn pick_place(Place p) {
    if (p.last) return p.stamp ? F<true, true>::fn : F<true, false>::fn;
    return p.stamp ? F<false, true>::fn : F<false, false>::fn;
}
template <bool K, bool S>
struct DeclareReg {
    static constexpr ExecFn fn = exec_declare_reg<K, S>;
};
template <bool K, bool S>
struct VarKept {
    static constexpr ExecFn fn = exec_var_kept<K, S>;
};
template <std::uint16_t C>
struct ReassignReg {
    template <bool K, bool S>
    struct As {
        static constexpr ExecFn fn = exec_reassign_reg<C, K, S>;
    };
};

ExecFn pick_reassign_reg(const Stmt& s, Place p) {
    switch (s.code) {
        case 255: return pick_place<ReassignReg<255>::As>(p);
        case 0: return pick_place<ReassignReg<0>::As>(p);
        case 1: return pick_place<ReassignReg<1>::As>(p);
        case 2: return pick_place<ReassignReg<2>::As>(p);
        case 3: return pick_place<ReassignReg<3>::As>(p);
        default: return pick_reassign(s);
    }
}

ExecFn pick_exec(const Stmt& s, Place p) {
    if (!s.value) return nullptr;
    const bool reads = s.value->reg != nullptr;
    switch (s.kind) {
        case StmtKind::Declare: return reads ? pick_place<DeclareReg>(p) : exec_declare;
        case StmtKind::Reassign: return reads ? pick_reassign_reg(s, p) : pick_reassign(s);
        case StmtKind::Eval: return s.value->eval == ev_if ? exec_if : exec_eval;
        case StmtKind::ForRange: return exec_for;
        case StmtKind::VarDeclare: return pick_place<VarKept>(p);
        case StmtKind::Plot:
            if (s.mode == 0 && !s.color && s.value->kind == ExprKind::FrameVar) return exec_plot_slot;
            return s.mode == 0 && !s.color && reads ? exec_plot_reg : exec_plot;
        default: return exec_stmt_rest;
    }
}

void lower_expr(Expr& e, const FrameLayout* layout);
void lower_block(Block& b, const FrameLayout* layout, bool gives = true);

void lower_opt(ExprPtr& e, const FrameLayout* layout) {
    if (e) lower_expr(*e, layout);
}

// `layout`: the frame the node runs in, when known.
void lower_expr(Expr& e, const FrameLayout* layout) {
    for (auto& a : e.args) lower_opt(a, layout);
    lower_opt(e.receiver, layout);
    for (Branch& b : e.branches) {
        lower_opt(b.condition, layout);
        lower_block(b.body, layout);
    }
    if (e.else_block) lower_block(*e.else_block, layout);
    if (e.security) {
        SecurityRequest& r = *e.security;
        for (ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead}) lower_opt(*x, layout);
        lower_opt(r.expression, &r.layout);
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
            if (a && a->kind == ExprKind::FrameVar) e.operand_at[k] = a->slot;
            else if (a && a->kind == ExprKind::BarField) e.operand_at[k] = a->code;
        }
        // A literal on the right is kept in the node itself, which a binary
        // node's value doesn't otherwise use.
        if (e.args[1] && e.args[1]->kind == ExprKind::Literal) e.value = e.args[1]->value;
    }
    for (std::size_t k = 0; k < std::size(e.kid); ++k) e.kid[k] = k < e.args.size() ? e.args[k].get() : nullptr;
    e.eval = pick_eval(e);
    e.test = pick_test(e);
    e.reg = pick_reg(e);
    e.num = pick_num(e);
}

// `gives`: the block's value is used (every block but the script body's).
void lower_block(Block& b, const FrameLayout* layout, bool gives) {
    for (std::size_t k = 0; k < b.size(); ++k) {
        Stmt& s = b[k].stmt;
        for (ExprPtr* x : {&s.value, &s.a, &s.b, &s.c, &s.color}) lower_opt(*x, layout);
        lower_block(s.body, layout);
        const bool no_history = layout && s.slot < layout->history.size() && layout->history[s.slot] == 0;
        const Place place{gives && k + 1 == b.size(), !no_history};
        s.exec = pick_exec(s, place);
        s.form = 0;
        if (place.last || !s.value) continue;
        // A statement that doesn't give its block's value runs in the block's
        // own loop; `exec` is then its general form, for what that can't take.
        const std::uint8_t stamp = place.stamp ? kStmtStamp : 0;
        const std::uint8_t num = num_root(*s.value) ? kStmtNum | (num_flag(*s.value) ? kStmtFlag : 0) : 0;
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
        } else if (s.value->reg && s.kind == StmtKind::Reassign && s.code == 255) {
            s.form = kStmtStore | stamp | num;
            s.exec = exec_reassign_as<255>;
        } else if (s.exec == exec_plot_slot) {
            s.form = kStmtPlotSlot;
        } else if (s.exec == exec_plot_reg) {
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
        for_each_part(s, [&](const Expr& x) { count_writes(x, writes); },
                      [&](const Block& x) { count_writes(x, writes); });
    }
}
void count_writes(const Expr& e, std::vector<std::uint32_t>& writes) {
    if (e.kind == ExprKind::ExprHistory) {
        if (e.slot >= writes.size()) writes.resize(std::size_t(e.slot) + 1, 0);
        ++writes[e.slot];
    }
    for_each_part(e, [&](const Expr& x) { count_writes(x, writes); },
                  [&](const Block& x) { count_writes(x, writes); });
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
    if (e.kind == ExprKind::BinaryOp && e.code != 4 && e.args.size() == 2 && e.args[0] && e.args[1] &&
        e.args[0]->kind == ExprKind::Literal && e.args[1]->kind == ExprKind::Literal &&
        foldable_number(e.args[0]->value) && foldable_number(e.args[1]->value)) {
        Value v;
        if (!number_op(e.code, e.args[0]->value, e.args[1]->value, v))
            v = binary_op(e.code, e.args[0]->value, e.args[1]->value, version);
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
    }
}

// ---- the bar fields read

void fields_read(const Expr& e, std::uint16_t& bits);
void fields_read(const Block& b, std::uint16_t& bits) {
    for (const StmtEntry& entry : b)
        for_each_part(entry.stmt, [&](const Expr& x) { fields_read(x, bits); },
                      [&](const Block& x) { fields_read(x, bits); });
}
void fields_read(const Expr& e, std::uint16_t& bits) {
    if (e.kind == ExprKind::BarField && kept_bar_field(e.code)) bits |= std::uint16_t(1u << e.code);
    for_each_part(e, [&](const Expr& x) { fields_read(x, bits); }, [&](const Block& x) { fields_read(x, bits); });
    if (e.security) {
        const SecurityRequest& r = *e.security;
        for (const ExprPtr* x : {&r.symbol, &r.timeframe, &r.gaps, &r.lookahead, &r.expression})
            if (*x) fields_read(**x, bits);
    }
}

}  // namespace

void lower_program(CompiledScript& program) {
    literal_variables(program);
    lower_block(program.body, &program.global_layout, false);
    for (UserFunction& fn : program.functions) {
        lower_block(fn.body, &fn.layout);
        for (ExprPtr& d : fn.defaults) lower_opt(d, nullptr);
    }
    std::uint16_t bits = 0;
    fields_read(program.body, bits);
    for (const UserFunction& fn : program.functions) {
        fields_read(fn.body, bits);
        for (const ExprPtr& d : fn.defaults)
            if (d) fields_read(*d, bits);
    }
    program.bar_fields_read = bits;
}

void commit_child_history(PineFrame& frame, std::uint32_t serial) {
    for (auto& child : frame.children) {
        if (child) commit_history(*child, serial);
    }
}

void collect_heap_roots(const PineFrame& frame, std::vector<std::uint32_t>& out) {
    for (const Value& v : frame.slots) collect_value_heap_ids(out, v);
    for (const HistoryRing& r : frame.rings) {
        for (std::size_t k = 0; k < r.buf.size(); ++k) collect_value_heap_ids(out, r.buf[k]);
    }
    for (const auto& c : frame.children) {
        if (c) collect_heap_roots(*c, out);
    }
    for (const auto& s : frame.requests) {
        if (!s) continue;
        collect_heap_roots(s->frame, out);
        if (s->last.tag == ValueTag::Object) out.push_back(s->last.small);
    }
    for (const Value& v : frame.states) {
        if (v.tag == ValueTag::Object) out.push_back(v.small);
        if (const BuiltinState* st = v.state_object()) st->collect_ids(out);
    }
}

}  // namespace orv::pine::detail

