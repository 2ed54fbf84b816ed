// The statements: declarations, assignments, loops, plots and the rest, the
// loop of a block, and the history commit and heap roots of frames.
#include "pine/exec/forms.hpp"
#include "pine/exec/loop_items.hpp"
#include "pine/exec/registers.hpp"
#include "pine/exec/steady.hpp"

namespace orv::pine::detail {

namespace {

constexpr std::uint32_t kNoColor = 0xFFFFFF00u;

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

// For s := s + x and s += x: the expression x, whose text may be appended.
const Expr* appended_text(const Stmt& s) {
    if (s.op == Operator::Add) return s.value.get();
    if (s.op != Operator::Assign || s.value->kind != ExprKind::BinaryOp || s.value->op != Operator::Add) return nullptr;
    const Expr& left = *s.value->kid[0];
    return left.kind == ExprKind::FrameVar && left.slot == s.slot ? s.value->kid[1] : nullptr;
}

double as_number(const Value& v) { return numeric_view(v); }

bool is_int_value(const Value& v) { return v.tag == ValueTag::Int; }

// One statement of a block's loop, in the form lowering gave it (below).
[[gnu::always_inline]] inline Flow run_stmt(PineRuntime& rt, const StmtEntry& entry, std::uint16_t form,
                                            PineFrame& frame, PineFrame* outer, Value& out);

// The statements of a loop body from `from` to its end, each as a block's
// own loop runs it (run_pass); `v` holds the pass's value, kept in `last`
// when the statements all ran and the loop `gives` its value.
[[gnu::always_inline]] inline Pass run_pass_from(PineRuntime& rt, const StmtEntry* from, const StmtEntry* end,
                                                 PineFrame& frame, PineFrame* outer, Value& last, Value& v, Flow& f,
                                                 bool gives) {
    for (const StmtEntry* at = from; at != end; ++at) {
        const StmtEntry& entry = *at;
        const Stmt& s = entry.stmt;
        // A declaration or := of a tree that only reads, or a var whose value
        // is set, in its own form; the rest (x += v, ifs, calls) straight to
        // their statement, with no test of the forms.
        if (std::uint16_t form = s.form; form != 0) [[unlikely]] {
            // A float tree stored in a variable that keeps no history, the
            // commonest of those in a loop's body, with no other form tested
            // (a tree that tests its operands' kinds skips a variable holding
            // an int, as run_stmt does); what it can't finish goes on
            // without the float tree.
            const std::uint16_t store = form & std::uint16_t(~kStmtWhole);
            const bool checked = store == (kStmtStore | kStmtNumChecked);
            if (store == (kStmtStore | kStmtNum) || checked) {
                Value& slot = frame.slots[s.slot];
                if (!shares(slot.tag) && !(checked && slot.tag == ValueTag::Int)) [[likely]] {
                    const Expr& tree = *stored_tree(s);
                    const double x = tree.num(rt, tree, frame, outer);
                    if (!std::isnan(x)) [[likely]] {
                        put_reg(slot, reg_float(x));
                        continue;
                    }
                }
                form = std::uint16_t(kStmtStore | (form & kStmtWhole));
            }
            f = run_stmt(rt, entry, form, frame, outer, v);
        } else {
            rt.line = entry.line;
            f = s.exec ? s.exec(rt, s, frame, outer, v) : exec_stmt(rt, s, frame, outer, v);
        }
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
    if (gives) last = std::move(v);
    return Pass::Next;
}

// One pass of a loop body with its statements run here rather than through
// exec_stmts, each as a block's own loop runs it: `v` holds the pass's value,
// kept in `last` only when the pass ends normally and the loop `gives` its value.
[[gnu::always_inline]] inline Pass run_pass(PineRuntime& rt, const Block& body, PineFrame& frame, PineFrame* outer,
                                            Value& last, Value& v, Flow& f, bool gives) {
    // A text kept from the previous pass is let go before this pass runs, so
    // that s := s + x can grow a text only its variable holds.
    if (gives) {
        if (last.tag >= ValueTag::String) last = Value::na();
        v = Value::na();
    } else if (v.tag >= ValueTag::String) {
        v = Value::na();
    }
    return run_pass_from(rt, body.data(), body.data() + body.size(), frame, outer, last, v, f, gives);
}

// A loop of int bounds and step whose end is read once: the counter is kept
// as an int, counting exactly as the float counter does in this range.
[[gnu::always_inline]] inline Flow for_ints(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer,
                                            Value& out, std::int64_t start, std::int64_t end, std::int64_t step) {
    Value v;
    // A frame's slots stay where they are while it runs: the counter's
    // places are taken once.
    Value& slot = frame.slots[s.slot];
    std::uint32_t& stamp = frame.stamps[s.slot];
    const bool gives = s.gives;
    // A body whose value is unused may run as its straight program.
    if (!gives && !s.straight.empty()) return for_straight(rt, s, frame, outer, {start, end, step});
    for (std::int64_t counter = start; step > 0 ? counter <= end : counter >= end; counter += step) {
        if (Flow f = count_iteration(rt); f != Flow::Normal) return counter != start ? pass_stopped(rt, s.body, f) : f;
        // The counter's slot holds a number unless the body gave it a text:
        // its words are written as they stand.
        if (shares(slot.tag)) [[unlikely]]
            slot = Value::integer(counter);
        else put_reg(slot, reg_int(counter));
        stamp = rt.serial;
        Flow f;
        const Pass p = run_pass(rt, s.body, frame, outer, out, v, f, gives);
        if (p == Pass::Stop) return f;
        if (p == Pass::Leave) break;
    }
    return Flow::Normal;
}

}  // namespace

Flow exec_for_literal(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    out = Value::na();
    const std::int64_t start = s.value->value.i, end = s.a->value.i;
    const std::int64_t step = end >= start ? 1 : -1;
    // As for_ints hands it over, with no value of its own made.
    if (!s.gives && !s.straight.empty()) return for_straight(rt, s, frame, outer, {start, end, step});
    return for_ints(rt, s, frame, outer, out, start, end, step);
}

namespace {

[[gnu::always_inline]] inline RegValue bound_reg(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer);

// A loop whose start and end are made (`from`, `to`): its step, its
// counter's kind and its passes.
Flow for_bounds(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out, const Value& from,
                const Value& to) {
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
    const bool reread = rt.program->version >= 6 && s.a->kind != ExprKind::Literal && !s.end_fixed;
    // Well inside 2^53 every counter the float loop makes is a whole number
    // held exactly, so an int counter makes the same ones.
    constexpr double kExact = 0x1p52;
    if (ints && !reread && std::fabs(start) < kExact && std::fabs(end) < kExact && magnitude < kExact)
        return for_ints(rt, s, frame, outer, out, from.i, to.i, std::int64_t(inc));
    // A float counter of whole values (a whole start and step, whatever the
    // end) counts as the int counter does, to the last whole value the end
    // allows: its body's straight program runs with the counter a float.
    // -0.0 starts the float loop only, whose first counter keeps its sign.
    const auto whole = [](double x) { return x == std::trunc(x) && std::fabs(x) < kExact; };
    if (!ints && !reread && !s.gives && !s.straight.empty() && whole(start) && !std::signbit(start) && whole(inc) &&
        std::fabs(end) < kExact) {
        const double last = ascending ? std::floor(end) : std::ceil(end);
        return for_straight(rt, s, frame, outer, {std::int64_t(start), std::int64_t(last), std::int64_t(inc), true});
    }
    double counter = start;
    // Until the first pass runs: whether a pass ran can't be told by the
    // counter, which far out (from 2^63) may not move.
    bool first = true;
    Value v;
    for (;;) {
        if (reread && !first) {
            // A tree that only reads in registers, as its evaluator makes it.
            const RegValue r = s.a->reg ? bound_reg(rt, *s.a, frame, outer) : kBailed;
            Value t;
            if (r.head != kRegBail) [[likely]]
                t = value_of(r);
            else if (Flow f = ev(rt, *s.a, frame, outer, t); f != Flow::Normal) return f;
            end = as_number(t);
        }
        if (std::isnan(end) || (ascending ? counter > end : counter < end)) break;
        if (Flow f = count_iteration(rt); f != Flow::Normal) return first ? f : pass_stopped(rt, s.body, f);
        first = false;
        // A counter well inside the int range converts as saturating_int does.
        const std::int64_t whole = std::fabs(counter) < 0x1p62 ? std::int64_t(counter) : saturating_int(counter);
        assign_slot(rt, frame, s.slot, ints ? Value::integer(whole) : Value::floating(counter));
        Flow f;
        const Pass p = run_pass(rt, s.body, frame, outer, out, v, f, s.gives);
        if (p == Pass::Stop) return f;
        if (p == Pass::Leave) break;
        counter += inc;
    }
    return Flow::Normal;
}

// A loop bound of a tree that only reads, in registers: a literal or a
// variable read where it lies, any other through its register evaluator.
[[gnu::always_inline]] inline RegValue bound_reg(PineRuntime& rt, const Expr& x, PineFrame& frame, PineFrame* outer) {
    if (x.kind == ExprKind::Literal) return {x.value.first_word(), x.value.i};
    if (x.kind == ExprKind::FrameVar) return reg_of(frame.slots[x.slot]);
    return x.reg(rt, x, frame, outer);
}

// A bound made, in registers where its tree gives them, else by its evaluator.
[[gnu::always_inline]] inline Flow bound_value(PineRuntime& rt, const Expr& x, RegValue r, PineFrame& frame,
                                               PineFrame* outer, Value& v) {
    if (r.head != kRegBail) [[likely]] {
        v = value_of(r);
        return Flow::Normal;
    }
    return ev(rt, x, frame, outer, v);
}

}  // namespace

Flow exec_for(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    Value from, to;
    if (Flow f = ev(rt, *s.value, frame, outer, from); f != Flow::Normal) return f;
    if (Flow f = ev(rt, *s.a, frame, outer, to); f != Flow::Normal) return f;
    return for_bounds(rt, s, frame, outer, out, from, to);
}

namespace {

// for_ints in a function of its own: the loop of a block's passes keeps
// its registers to itself, away from the bounds' reads.
[[gnu::noinline]] Flow for_ints_block(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out,
                                      std::int64_t start, std::int64_t end, std::int64_t step) {
    return for_ints(rt, s, frame, outer, out, start, end, step);
}

// The end of such a loop: `Step`, a variable plus or minus an int literal
// (n - 1), made here as its register evaluator makes it for an int
// variable, or for a float one by the operators' rule; else as bound_reg
// reads it.
template <bool Step>
[[gnu::always_inline]] inline RegValue end_reg(PineRuntime& rt, const Expr& b, PineFrame& frame, PineFrame* outer) {
    if constexpr (Step) {
        const Value& v = frame.slots[b.operand_at[0]];
        if (v.tag == ValueTag::Int) [[likely]]
            return reg_int(int_step(b.op, v.i, b.value.i));
        RegValue r;
        if (v.tag == ValueTag::Float &&
            (b.op == Operator::Add ? number_op_of<Operator::Add>(ValueTag::Float, v.i, ValueTag::Int, b.value.i, r)
                                   : number_op_of<Operator::Sub>(ValueTag::Float, v.i, ValueTag::Int, b.value.i, r)))
            return r;
    }
    return bound_reg(rt, b, frame, outer);
}

// The cases of such a loop the int loop doesn't take, as exec_for runs
// them: its start `from` (none where its register tree couldn't make it)
// and its end `to` made so far, the rest made by their evaluators, in
// order: the start first, then the end.
template <bool Step>
[[gnu::noinline]] Flow for_reads_rest(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out,
                                      RegValue from, RegValue to) {
    const Expr& b = *s.a;
    Value x, y;
    if (from.head == kRegBail) {
        if (Flow f = ev(rt, *s.value, frame, outer, x); f != Flow::Normal) return f;
        to = end_reg<Step>(rt, b, frame, outer);
    } else {
        x = value_of(from);
    }
    if (Flow f = bound_value(rt, b, to, frame, outer, y); f != Flow::Normal) return f;
    return for_bounds(rt, s, frame, outer, out, x, y);
}

// An int well inside 2^52, where an int counter counts as the float one does.
[[gnu::always_inline]] inline bool exact_counter(RegValue r) {
    constexpr std::uint64_t kExact = std::uint64_t(1) << 52;
    return tag_of(r) == ValueTag::Int && std::uint64_t(r.bits) + (kExact - 1) < 2 * kExact - 1;
}

// A straight program's loop from an int of 0 or more to a float end within
// 2^52: the float counter of whole values for_bounds would choose, its last
// value the end's floor (ceiling counting down) from its whole part, held
// exactly here.
[[gnu::always_inline]] inline Flow for_straight_to_float(PineRuntime& rt, const Stmt& s, PineFrame& frame,
                                                         PineFrame* outer, Value& out, std::int64_t from, double end) {
    out = Value::na();
    const bool ascending = end >= double(from);
    const auto whole = std::int64_t(end);
    const std::int64_t last = ascending ? whole - (double(whole) > end) : whole + (double(whole) < end);
    return for_straight(rt, s, frame, outer, {from, last, ascending ? 1 : -1, true});
}

template <bool Step>
Flow exec_for_reads(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const RegValue from = bound_reg(rt, *s.value, frame, outer);
    if (from.head == kRegBail) [[unlikely]]
        return for_reads_rest<Step>(rt, s, frame, outer, out, from, from);
    const Expr& b = *s.a;
    const RegValue to = end_reg<Step>(rt, b, frame, outer);
    // Two ints well inside 2^52, the end read once (before version 6, or a
    // literal): the int loop for_bounds would choose, chosen here.
    const bool read_once = s.end_fixed || b.kind == ExprKind::Literal || rt.program->version < 6;
    if (exact_counter(from) && exact_counter(to) && read_once) [[likely]] {
        out = Value::na();
        const std::int64_t step = to.bits >= from.bits ? 1 : -1;
        if (!s.gives && !s.straight.empty()) return for_straight(rt, s, frame, outer, {from.bits, to.bits, step});
        return for_ints_block(rt, s, frame, outer, out, from.bits, to.bits, step);
    }
    // An int start of 0 or more and a float end (n - 1 of a float counter n),
    // read once, for a straight program: the float counter of whole values
    // for_bounds would choose, chosen here (a NaN end goes on to it).
    if (tag_of(to) == ValueTag::Float && exact_counter(from) && from.bits >= 0 && read_once && !s.gives &&
        !s.straight.empty()) {
        const double end = std::bit_cast<double>(to.bits);
        if (std::fabs(end) < 0x1p52) return for_straight_to_float(rt, s, frame, outer, out, from.bits, end);
    }
    return for_reads_rest<Step>(rt, s, frame, outer, out, from, to);
}

// A loop from an int literal of 0 or more to a float variable plus or minus
// an int literal (for i = 0 to n - 1), its end read once, for a straight
// program: its end made and floored as exec_for_reads makes them, without
// its tests of what the loop's form already says. The rest goes on to it.
Flow exec_for_from_literal(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const Expr& b = *s.a;
    const Value& v = frame.slots[b.operand_at[0]];
    if (v.tag == ValueTag::Float) [[likely]] {
        const double d = double(b.value.i);
        const double end = b.op == Operator::Add ? v.f + d : v.f - d;
        if (std::fabs(end) < 0x1p52) [[likely]]
            return for_straight_to_float(rt, s, frame, outer, out, s.value->value.i, end);
    }
    return exec_for_reads<true>(rt, s, frame, outer, out);
}

}  // namespace

ExecFn for_reads_form(const Stmt& s) {
    if (s.b || !s.a || !s.value || !s.value->reg || !s.a->reg) return nullptr;
    const Expr& b = *s.a;
    const bool step = b.kind == ExprKind::BinaryOp && (b.op == Operator::Add || b.op == Operator::Sub) &&
                      b.args.size() == 2 && b.kid[0] && b.kid[1] && b.kid[0]->kind == ExprKind::FrameVar &&
                      b.kid[1]->kind == ExprKind::Literal && b.kid[1]->value.tag == ValueTag::Int &&
                      b.operand_at[0] == b.kid[0]->slot && b.value.tag == ValueTag::Int;
    // Its end read once whatever the version, its straight program known
    // (lowering picks the form after both).
    const Expr& a = *s.value;
    if (step && s.end_fixed && !s.gives && !s.straight.empty() && a.kind == ExprKind::Literal &&
        a.value.tag == ValueTag::Int && a.value.i >= 0 && a.value.i < (std::int64_t(1) << 52))
        return exec_for_from_literal;
    return step ? exec_for_reads<true> : exec_for_reads<false>;
}

bool loop_bounds_in_registers(const Stmt& s) {
    return s.exec &&
           (s.exec == exec_for_reads<true> || s.exec == exec_for_reads<false> || s.exec == exec_for_from_literal);
}

bool loop_from_literal_start(const Stmt& s) { return s.exec == exec_for_from_literal; }

namespace {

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
        if (Flow f = count_iteration(rt); f != Flow::Normal) return k != 0 ? pass_stopped(rt, s.body, f) : f;
        Value* item = &(*items)[k * stride];
        if (s.index_flag)
            assign_slot(rt, frame, s.index_slot, stride == 1 ? Value::integer(std::int64_t(k)) : std::move(item[0]));
        assign_slot(rt, frame, s.slot, std::move(item[stride - 1]));
        Flow f;
        const Pass p = run_pass(rt, s.body, frame, outer, out, v, f, s.gives);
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

}  // namespace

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

namespace {

// A plot's or candle's colour, when it has one.
Flow plot_color(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer) {
    if (!s.color) return Flow::Normal;
    Value c;
    if (Flow f = ev(rt, *s.color, frame, outer, c); f != Flow::Normal) return f;
    record_plot_color(rt, s.number, c);
    return Flow::Normal;
}

}  // namespace

Flow exec_plot(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    Value v;
    if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
    if (s.mode == 0) {
        set_plot(rt, s.number, plot_number(v));
    } else if (s.mode == 1) {
        set_plot(rt, s.number, truth(v) ? 1.0 : kNaN);
    } else {
        double x = v.tag == ValueTag::Bool                                ? (v.flag ? 1.0 : kNaN)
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
                        cur = binary_op(Operator::Add, cur, v, rt.ctx.version);
                } else {
                    cur = binary_op(Operator::Add, cur, v, rt.ctx.version);
                }
                out = cur;
                assign_slot(rt, frame, s.slot, std::move(cur));
                return Flow::Normal;
            }
            if (Flow f = ev(rt, *s.value, frame, outer, v); f != Flow::Normal) return f;
            if (s.op == Operator::Add && v.tag == ValueTag::String &&
                text_bytes(frame.slots[s.slot]) + text_bytes(v) > kStringByteLimit)
                return string_too_long(rt);
            if (s.op != Operator::Assign) v = binary_op(s.op, frame.slots[s.slot], v);
            out = v;
            assign_slot(rt, frame, s.slot, std::move(v));
            return Flow::Normal;
        }
        case StmtKind::FieldAssign: return assign_field(rt, s, nullptr, frame, outer, out);
        case StmtKind::ForRange: return exec_for(rt, s, frame, outer, out);
        case StmtKind::ForEach: return exec_for_each(rt, s, frame, outer, out);
        case StmtKind::WhileLoop: {
            out = Value::na();
            Value v;
            const std::uint64_t passes_before = rt.loop_iterations;
            for (;;) {
                bool go = false;
                if (Flow f = cond(rt, *s.value, frame, outer, go); f != Flow::Normal) return f;
                if (!go) break;
                if (Flow f = count_iteration(rt); f != Flow::Normal)
                    return rt.loop_iterations > passes_before + 1 ? pass_stopped(rt, s.body, f, s.value.get()) : f;
                Flow f;
                const Pass p = run_pass(rt, s.body, frame, outer, out, v, f, s.gives);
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
        case StmtKind::AlertCondition: return exec_alert_condition(rt, s, frame, outer, out);
        default: break;  // the ones exec_stmt runs itself
    }
    return Flow::Normal;
}

Flow exec_declare(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    if (Flow f = ev(rt, *s.value, frame, outer, out); f != Flow::Normal) [[unlikely]]
        return s.before.empty() ? f : lifted_call_failed(rt, s, frame, outer, f);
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

namespace {

// x := v, and x += v and the like with the operator known when compiled
// (`Known`: Code, Assign for :=), or read from the statement.
template <bool Known, Operator Code = Operator::Assign>
Flow exec_reassign_as(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const Operator code = Known ? Code : s.op;
    // A text variable may grow in place: the general statement handles it.
    if (frame.slots[s.slot].tag == ValueTag::String) return exec_stmt_rest(rt, s, frame, outer, out);
    // The new value is made in the statement's own result, then copied to the slot.
    if (Flow f = ev(rt, *s.value, frame, outer, out); f != Flow::Normal) return f;
    Value& slot = frame.slots[s.slot];
    if (code == Operator::Add && out.tag == ValueTag::String && text_bytes(slot) + text_bytes(out) > kStringByteLimit)
        return string_too_long(rt);
    if (code != Operator::Assign && !number_op(code, slot, out, out)) out = binary_op(code, slot, out);
    slot = out;
    frame.stamps[s.slot] = rt.serial;
    return Flow::Normal;
}

Flow exec_reassign(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return exec_reassign_as<false>(rt, s, frame, outer, out);
}

}  // namespace

ExecFn reassign_form(Operator op) {
    if (op == Operator::Assign) return exec_reassign_as<true, Operator::Assign>;
    return with_operator(op, [&](auto k) -> ExecFn {
        constexpr Operator C = decltype(k)::value;
        // x op= v names an arithmetic operator alone.
        if constexpr (is_arithmetic(C)) return exec_reassign_as<true, C>;
        else no_such_operator(op);
    });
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

namespace {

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

template <Operator Code, bool Keep, bool Stamp>
Flow exec_reassign_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    if (shares(frame.slots[s.slot].tag)) [[unlikely]]
        return exec_reassign_as<true, Code>(rt, s, frame, outer, out);
    RegValue r = s.value->reg(rt, *s.value, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return exec_reassign_as<true, Code>(rt, s, frame, outer, out);
    if constexpr (Code != Operator::Assign) {
        const RegValue cur = reg_of(frame.slots[s.slot]);
        if (!number_op_of<Code>(tag_of(cur), cur.bits, tag_of(r), r.bits, r))
            r = reg_of(binary_op(Code, value_of(cur), value_of(r)));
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

}  // namespace

// plot(v) of such a tree, with no colour.
Flow exec_eval_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const RegValue r = s.value->reg(rt, *s.value, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return ev(rt, *s.value, frame, outer, out);
    out = value_of(r);
    return Flow::Normal;
}

Flow exec_plot_reg(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    const RegValue r = s.value->reg(rt, *s.value, frame, outer);
    if (r.head == kRegBail) [[unlikely]]
        return exec_plot(rt, s, frame, outer, out);
    set_plot(rt, s.number, plot_number_reg(r));
    out = Value::na();
    return Flow::Normal;
}

namespace {

// A branch taken, its first statement's line named as the general walk
// does as it begins it: its forms may name none, and a loop stopped after
// the pass tells by it which branch ran (pass_stopped).
[[gnu::always_inline]] inline Flow run_branch_named(PineRuntime& rt, const Block& body, PineFrame& frame,
                                                    PineFrame* outer, Value& out) {
    if (!body.empty()) rt.line = body.front().line;
    return exec_stmts(rt, body, frame, outer, out);
}

// The block's if form of one branch: its condition's test and, when it
// holds, the branch, as run_if runs them; nothing uses the if's value, so
// none is made when the branch doesn't run. An and or or of comparisons read
// in place is made here, with no call of its test between; what that can't
// make goes to the test. An if that ends a loop's body (kStmtIfNames) runs
// its branch by run_branch_named.
[[gnu::always_inline]] inline Flow run_if_form(PineRuntime& rt, const Branch& b, PineFrame& frame, PineFrame* outer,
                                               Value& out, bool names) {
    const Expr& c = *b.condition;
    bool yes = false;
    const bool made = c.flat && (c.kind == ExprKind::And ? flat_logic<true>(rt, c, frame, yes)
                                                         : flat_logic<false>(rt, c, frame, yes));
    if (!made)
        if (Flow f = c.test(rt, c, frame, outer, yes); f != Flow::Normal) return f;
    if (!yes) return Flow::Normal;
    if (names) [[unlikely]]
        return run_branch_named(rt, b.body, frame, outer, out);
    return exec_stmts(rt, b.body, frame, outer, out);
}

// One statement of a block's loop, in form `form` (its own, or the steady
// body's).
[[gnu::always_inline]] inline Flow run_stmt(PineRuntime& rt, const StmtEntry& entry, std::uint16_t form,
                                            PineFrame& frame, PineFrame* outer, Value& out) {
    const Stmt& s = entry.stmt;
    if (form & kStmtStore) {
        // The general statement (`exec`) takes a value that shares and a failed read.
        // A frame's slots stay where they are while it runs: the place is taken once.
        Value& slot = frame.slots[s.slot];
        if (!shares(slot.tag)) [[likely]] {
            // A variable holding an int was last given one, which a tree
            // that tests its operands' kinds likely makes again: the
            // register form straight away.
            if ((form & kStmtNum) || ((form & kStmtNumChecked) && slot.tag != ValueTag::Int)) {
                const Expr& tree = *stored_tree(s);
                const double v = tree.num(rt, tree, frame, outer);
                if (!std::isnan(v)) [[likely]] {
                    if (form & kStmtFlag) [[unlikely]]
                        put_reg(slot, reg_bool(v != 0.0));
                    else put_reg(slot, reg_float(v));
                    if (form & kStmtStamp) frame.stamps[s.slot] = rt.serial;
                    return Flow::Normal;
                }
            }
            // A whole tree's register form isn't the statement's: that one runs.
            const RegValue r = form & kStmtWhole ? kBailed : s.value->reg(rt, *s.value, frame, outer);
            if (r.head != kRegBail) [[likely]] {
                put_reg(slot, r);
                if (form & kStmtStamp) frame.stamps[s.slot] = rt.serial;
                return Flow::Normal;
            }
        }
    } else if (form & kStmtIf) {
        // With the line set for the errors of its test and branch.
        rt.line = entry.line;
        return run_if_form(rt, s.value->branches[0], frame, outer, out, form & kStmtIfNames);
    } else if (form & kStmtVarKept) {
        if (frame.marks[s.slot]) [[likely]] {
            if (form & kStmtStamp) frame.stamps[s.slot] = rt.serial;
            return Flow::Normal;
        }
    } else if (form & kStmtPlotSlot) {
        set_plot(rt, s.number, plot_number(frame.slots[s.value->slot]));
        return Flow::Normal;
    } else if (form & kStmtPlotReg) {
        if (form & kStmtNum) {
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
    // The forms above but the if neither fail nor report: the line is the
    // general statement's, for its errors and messages.
    rt.line = entry.line;
    return s.exec ? s.exec(rt, s, frame, outer, out) : exec_stmt(rt, s, frame, outer, out);
}

}  // namespace

// At a pass count the loops stop at: every kPassesPerCheck passes the clock
// is read, and past kLoopLimit the loop fails.
Flow loop_checkpoint(PineRuntime& rt) {
    if (rt.loop_iterations > kLoopLimit) return too_many_iterations(rt);
    rt.loop_check_at = std::min(rt.loop_iterations + kPassesPerCheck, kLoopLimit + 1);
    return rt.loop_iterations % kPassesPerCheck == 0 ? check_time(rt) : Flow::Normal;
}

Flow run_block_stmt(PineRuntime& rt, const StmtEntry& entry, std::uint16_t form, PineFrame& frame, PineFrame* outer,
                    Value& out) {
    return run_stmt(rt, entry, form, frame, outer, out);
}

Pass finish_pass(PineRuntime& rt, const Block& body, std::size_t from, PineFrame& frame, PineFrame* outer, Value& v,
                 Flow& f) {
    return run_pass_from(rt, body.data() + from, body.data() + body.size(), frame, outer, v, v, f, false);
}

Flow exec_stmts(PineRuntime& rt, const Block& block, PineFrame& frame, PineFrame* outer, Value& out) {
    out = Value::na();
    for (const StmtEntry& entry : block)
        if (Flow f = run_stmt(rt, entry, entry.stmt.form, frame, outer, out); f != Flow::Normal) return f;
    return Flow::Normal;
}

Flow exec_steady_from(PineRuntime& rt, const SteadyStep* step, const SteadyStep* end, Value& out) {
    PineFrame& frame = rt.main;
    if (Flow f = run_stmt(rt, *step->entry, step->form, frame, nullptr, out); f != Flow::Normal) return f;
    for (++step; step != end; ++step) {
        if (steady_fast(rt, *step, frame) || steady_skip(step)) continue;
        if (Flow f = run_stmt(rt, *step->entry, step->form, frame, nullptr, out); f != Flow::Normal) return f;
    }
    return Flow::Normal;
}

// An if standing as a statement: its branches run with no evaluator call between.
Flow exec_if(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return run_if(rt, *s.value, frame, outer, out);
}

// exec_if for an if that ends a loop's body (name_body_end): the branch
// taken names its first line. It runs where its statement's line is named,
// out of the way of every other if's.
Flow exec_if_named(PineRuntime& rt, const Stmt& s, PineFrame& frame, PineFrame* outer, Value& out) {
    return run_if<run_branch_named>(rt, *s.value, frame, outer, out);
}

namespace {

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
template <Operator C>
struct ReassignReg {
    template <bool K, bool S>
    struct As {
        static constexpr ExecFn fn = exec_reassign_reg<C, K, S>;
    };
};

}  // namespace

ExecFn declare_reg_form(Place p) { return pick_place<DeclareReg>(p); }
ExecFn var_kept_form(Place p) { return pick_place<VarKept>(p); }

ExecFn reassign_reg_form(Operator op, Place p) {
    if (op == Operator::Assign) return pick_place<ReassignReg<Operator::Assign>::As>(p);
    return with_operator(op, [&](auto k) -> ExecFn {
        constexpr Operator C = decltype(k)::value;
        // x %= v keeps the general statement's form.
        if constexpr (is_arithmetic(C) && C != Operator::Mod) return pick_place<ReassignReg<C>::template As>(p);
        else return reassign_form(op);
    });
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
