// The value evaluators: each node kind's evaluator, chosen for its operand
// forms when the script is lowered, and the general tree walk for the rest.
#include "pine/exec/forms.hpp"
#include "pine/exec/operands.hpp"

namespace orv::pine::detail {

// Works out one field of bar b. A gap bar gives na for every field, its time and index too. Prices
// and volume come back as floats, times and the bar index as ints, and a code not listed is na.
// Here n, how many bars back b lies, only serves the bar index: the caller has already found the
// bar itself.
Value field_of_bar(const PineRuntime& rt, const PineBar& b, std::uint8_t code, std::uint64_t n) {
    if (bar_is_gap(b)) return Value::na();
    using namespace series::bar_field;
    switch (code) {
        case Open: return Value::floating(b.open);
        case High: return Value::floating(b.high);
        case Low: return Value::floating(b.low);
        case Close: return Value::floating(b.close);
        case Volume: return Value::floating(b.volume);
        case Hl2:
        case Hlc3:
        case Ohlc4:
        case Hlcc4: return Value::floating(series::derived_price(code, b.open, b.high, b.low, b.close));
        case Time: return Value::integer(b.time);
        case TimeClose:
            // The close time is worked out, not read from the bar: the bar's time plus one chart
            // timeframe, counted in the context's zone.
            return Value::integer(
                add_timeframe(rt.ctx.chart_timeframe.count, rt.ctx.chart_timeframe.unit, b.time, rt.ctx.zone));
        // The subtraction is made unsigned, where wrapping is defined, since a signed one could
        // overflow for a very large n. At bar index 100 with n 3 it gives 97.
        case BarIndex: return Value::integer(std::int64_t(std::uint64_t(rt.ctx.bar_index) - n));
        default: return Value::na();
    }
}

// The same as field_of_bar, but never inlined, so a caller doesn't carry the whole switch in its
// own body.
[[gnu::noinline]] Value bar_value_worked_out(const PineRuntime& rt, const PineBar& b, std::uint8_t code,
                                             std::uint64_t n) {
    return field_of_bar(rt, b, code, n);
}

// Finds a field's place by a linear search of the type's names, made at run time. index is set
// only when the result is Normal. A type number past the program's types fails with the same
// message as a name that isn't found.
Flow field_index_of(PineRuntime& rt, std::uint16_t type, std::string_view name, std::size_t& index) {
    if (type == kChartPointType) {
        // The place in this list is the place in the object's fields, as read_field uses it
        // ("price" gives 2), so the order must stay that in which a chart point's fields are
        // stored.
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

// The current bar's field `code`; na before the first bar.
[[gnu::noinline]] Value bar_field_worked_out(const PineRuntime& rt, std::uint8_t code) {
    if (rt.ctx.bar_len() == 0) return Value::na();
    return field_of_bar(rt, rt.ctx.bar_back(0), code, 0);
}

Flow string_too_long(PineRuntime& rt) { return rt.fail(std::string(kStringTooLongText)); }

// The slow path of the binary operators, for operands number_op didn't take. The byte counts are
// added up before binary_op joins anything, so a string over the limit is refused without being
// built; one of exactly kStringByteLimit bytes still passes. On failure out is left as it was.
[[gnu::noinline]] Flow binary_general(PineRuntime& rt, Operator code, const Value& l, const Value& r, Value& out) {
    if (code == Operator::Add && (l.tag == ValueTag::String || r.tag == ValueTag::String) &&
        text_bytes(l) + text_bytes(r) > kStringByteLimit)
        return string_too_long(rt);
    out = binary_op(code, l, r, rt.ctx.version);
    return Flow::Normal;
}

// Makes the comparison as an ordinary value through binary_general and then takes its truth. yes
// is written only on Normal, so a caller must look at the flow before using it.
[[gnu::noinline]] Flow compare_general(PineRuntime& rt, Operator code, const Value& l, const Value& r, bool& yes) {
    Value t;
    if (Flow f = binary_general(rt, code, l, r, t); f != Flow::Normal) return f;
    yes = truth_of(t);
    return Flow::Normal;
}

namespace {

// Turns an offset value into a bar count. An offset that can't be made a number is reported as na.
// The sign is tested before the cast: as an unsigned number, -1 would become the largest count
// there is instead of an error.
Flow check_history_offset(PineRuntime& rt, const Value& v, std::uint64_t& n) {
    std::int64_t x = 0;
    if (!history_offset_number(v.tag, v.flag, v.i, x)) return rt.fail("The history offset is na.");
    if (x < 0) return rt.fail("History offsets can't be negative.");
    n = std::uint64_t(x);
    return Flow::Normal;
}

Flow read_field(PineRuntime& rt, const Value& x, std::string_view name, Value& out) {
    if (x.tag == ValueTag::Na) return rt.fail("Can't read a field of an object that is na.");
    PineObject* obj = rt.ctx.heap.get_as<PineObject>(x);
    if (!obj) return rt.fail("This value has no fields.");
    std::size_t index = 0;
    // field_index_of has already recorded the message through rt.fail, so only the flow is passed
    // on.
    if (field_index_of(rt, obj->type, name, index) != Flow::Normal) return Flow::Error;
    // An object can hold fewer values than its type has names; a field past the last one held
    // reads as na.
    out = index < obj->fields.size() ? obj->fields[index] : Value::na();
    return Flow::Normal;
}

// Reads the offset in place where peek can reach it, which saves an evaluation and a copy, and
// evaluates it otherwise. Both ways end in check_history_offset, so the messages are the same.
Flow eval_offset(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, std::uint64_t& n) {
    if (const Value* v = peek(e, frame, outer)) return check_history_offset(rt, *v, n);
    Value off;
    if (Flow f = ev(rt, e, frame, outer, off); f != Flow::Normal) return f;
    return check_history_offset(rt, off, n);
}

template <Operator Code, Mode L, Mode R>
Flow ev_binary(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    // lv and rv are the room for operands that have to be evaluated. l and r may point into them
    // or straight at a value that lies elsewhere, so the rooms must live until the operator is
    // done.
    RoomFor<L> lv;
    RoomFor<R> rv;
    const Value *l = nullptr, *r = nullptr;
    if (Flow f = reach_both<L, R>(rt, e, frame, outer, lv, rv, l, r); f != Flow::Normal) return f;
    // Pairs of numbers end here; whatever number_op turns down, strings among it, goes to the
    // general path with the same two operands.
    if (number_op(Code, *l, *r, out)) return Flow::Normal;
    return binary_general(rt, Code, *l, *r, out);
}

}  // namespace

Flow ev_literal(PineRuntime&, const Expr& e, PineFrame&, PineFrame*, Value& out) {
    out = e.value;
    return Flow::Normal;
}

Flow ev_frame_var(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*, Value& out) {
    out = frame.slots[e.slot];
    return Flow::Normal;
}

Flow ev_global_var(PineRuntime&, const Expr& e, PineFrame&, PineFrame* outer, Value& out) {
    // Without an outer frame there is nowhere to read a global from, and the value is na, not an
    // error.
    out = outer ? outer->slots[e.slot] : Value::na();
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

namespace {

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
    // No check is made here: e.offset has to be set and valid before this evaluator is chosen for
    // the node.
    out = value_back<Bar>(rt, e, frame, e.offset);
    return Flow::Normal;
}

template <bool Bar>
Flow ev_history_slot(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    const Value& o = frame.slots[e.kid[0]->slot];
    // The slot's value can change from one run to the next, so its kind is tested each time. An
    // offset such as na or -1 goes to the general evaluator, which reads it again and gives the
    // error message; the cast below then only sees ints from 0 up.
    if (o.tag != ValueTag::Int || o.i < 0) [[unlikely]]
        return Bar ? ev_bar_history(rt, e, frame, outer, out) : ev_frame_history(rt, e, frame, outer, out);
    out = value_back<Bar>(rt, e, frame, std::uint64_t(o.i));
    return Flow::Normal;
}

template <bool IsAnd>
Flow ev_logic(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    bool yes = false;
    if (Flow f = test_logic_flat<IsAnd>(rt, e, frame, outer, yes); f != Flow::Normal) return f;
    out = Value::boolean(yes);
    return Flow::Normal;
}

}  // namespace

Flow ev_conditional(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    bool yes = false;
    if (Flow f = cond(rt, *e.kid[0], frame, outer, yes); f != Flow::Normal) return f;
    // Only the chosen side is evaluated, so calls in the other side don't run and their kept state
    // doesn't move on.
    return ev(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer, out);
}

namespace {

// c ? a : b whose condition is a comparison: the comparison is made here.
template <Operator Code, Mode L, Mode R>
Flow ev_conditional_cmp(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    bool yes = false;
    // L and R are the forms of the comparison's own operands, which are the kids of kid[0], not
    // those of this node.
    if (Flow f = compare_in_place<Code, L, R>(rt, *e.kid[0], frame, outer, yes); f != Flow::Normal) return f;
    return ev(rt, yes ? *e.kid[1] : *e.kid[2], frame, outer, out);
}

}  // namespace

Flow ev_if(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    return run_if(rt, e, frame, outer, out);
}

// The kinds that run blocks, call or allocate: kept out of eval_tree so that
// the common leaves and operators get a small stack frame.
[[gnu::noinline]] Flow eval_compound(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    switch (e.kind) {
        case ExprKind::IfExpr: return ev_if(rt, e, frame, outer, out);
        // The subject is evaluated once, before any branch. The conditions are then evaluated in
        // order up to the first match, so later ones don't run. A branch without a condition
        // matches as soon as it is reached, and with no match at all the switch is na.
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
                        // Without a subject each condition is a test of its own, as in a chain of
                        // ifs.
                        match = truth(v);
                    } else {
                        // Two na values, or two NaN floats, count as a match here before
                        // values_equal is asked, so a na subject can take a branch written for na.
                        // Both sides must be of the same kind for this: a Na tag beside a NaN
                        // float is left to values_equal.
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
            // The list gets its full size first, so each argument is evaluated straight into its
            // place and no later growth moves it. The arguments run from left to right, and the
            // first that fails ends the call before the function is entered.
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
            // A built-in with no state slot gets an empty scratch state that lasts for this one
            // call. With a slot, the state lies in the frame and is found again by the next call
            // made from this node with the same frame.
            if (e.state_slot == kNoStateSlot) {
                Value scratch = Value::absent();
                return run_native(rt, *e.native, *args, scratch, out);
            }
            return run_native(rt, *e.native, *args, frame.states[e.state_slot], out);
        }
        case ExprKind::Tuple: {
            // The items are gathered in a vector of their own, so out stays untouched until all of
            // them have been made.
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
            // The value is stored in the node's slot before the offset is evaluated, so the
            // history read below already finds it there. It stays stored even if the offset then
            // fails.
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
            // The object stays a local until all its fields are made: a field that fails leaves
            // nothing on the heap.
            PineObject obj;
            obj.type = e.number;
            // Each field made where it lies: nothing reads the object before it is made.
            obj.fields.resize(e.args.size());
            for (std::size_t k = 0; k < e.args.size(); ++k)
                if (Flow f = ev(rt, *e.args[k], frame, outer, obj.fields[k]); f != Flow::Normal) return f;
            out = Value::object(heap_alloc(rt.ctx.heap, std::move(obj)));
            // The flow is heap_guard's, so this node can still fail here, with out already holding
            // the new object.
            return heap_guard(rt);
        }
        case ExprKind::DynamicMethodCall: return eval_call(rt, e, frame, outer, out);
        case ExprKind::SecurityCall: return eval_security(rt, e, frame, outer, out);
        default: break;
    }
    // A kind that neither switch handles gives na and no error, so a new kind left out of both
    // would go unnoticed.
    out = Value::na();
    return Flow::Normal;
}

// The general evaluator, for nodes whose kind has no evaluator of its own.
Flow eval_tree(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    switch (e.kind) {
        case ExprKind::Literal: out = e.value; return Flow::Normal;
        case ExprKind::FrameVar: out = frame.slots[e.slot]; return Flow::Normal;
        case ExprKind::FrameVarHistory: return ev_frame_history(rt, e, frame, outer, out);
        case ExprKind::GlobalVar: out = outer ? outer->slots[e.slot] : Value::na(); return Flow::Normal;
        case ExprKind::GlobalVarHistory: {
            std::uint64_t n = 0;
            // The offset is evaluated and checked even when there is no outer frame, so a negative
            // one is an error there too and not na.
            if (Flow f = eval_offset(rt, *e.kid[0], frame, outer, n); f != Flow::Normal) return f;
            out = outer ? history_value(*outer, e.slot, n) : Value::na();
            return Flow::Normal;
        }
        case ExprKind::BarField: out = bar_field_now(rt, e.code); return Flow::Normal;
        case ExprKind::BarFieldHistory: return ev_bar_history(rt, e, frame, outer, out);
        case ExprKind::InputRef: out = (*rt.input_values)[e.number]; return Flow::Normal;
        case ExprKind::SourceInput: {
            // Which field a source input reads is an input's choice, so the code comes from the
            // run's inputs and not from the node's own code.
            const std::uint8_t code = (*rt.input_sources)[e.number];
            if (rt.ctx.bar_len() == 0) {
                out = Value::na();
            } else if (code == series::bar_field::BarIndex) {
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
            // The operand is evaluated into out and negated where it lies. What negate_payload
            // turns down becomes na.
            if (Flow f = ev(rt, *e.kid[0], frame, outer, out); f != Flow::Normal) return f;
            if (!negate_payload(out.tag, out.i)) out = Value::na();
            return Flow::Normal;
        }
        case ExprKind::Not: {
            if (Flow f = ev(rt, *e.kid[0], frame, outer, out); f != Flow::Normal) return f;
            out = Value::boolean(logic_not(truth(out)));
            return Flow::Normal;
        }
        case ExprKind::BinaryOp: {
            // leaf(right) stands for a right side that runs nothing, so the left operand may be
            // pointed at. A literal may be pointed at in any case, since nothing changes it.
            Value lv, rv;
            // A left slot is read in place only when the right side can't change it.
            const Value* l = leaf(*e.kid[1])                       ? operand(rt, *e.kid[0], frame, outer, lv)
                             : e.kid[0]->kind == ExprKind::Literal ? &e.kid[0]->value
                                                                   : nullptr;
            // The left value is copied before the right side runs. If a slot holds 5 and the right
            // side sets it to 7, the operator must still see 5; a pointer to the slot would see 7.
            if (!l) {
                if (Flow f = ev(rt, *e.kid[0], frame, outer, lv); f != Flow::Normal) return f;
                l = &lv;
            }
            const Value* r = operand(rt, *e.kid[1], frame, outer, rv);
            if (!r) {
                if (Flow f = ev(rt, *e.kid[1], frame, outer, rv); f != Flow::Normal) return f;
                r = &rv;
            }
            if (number_op(e.op, *l, *r, out)) return Flow::Normal;
            // The same length check and order as in binary_general, made here in place: a change
            // to one has to be made to the other.
            if (e.op == Operator::Add && (l->tag == ValueTag::String || r->tag == ValueTag::String) &&
                text_bytes(*l) + text_bytes(*r) > kStringByteLimit)
                return string_too_long(rt);
            out = binary_op(e.op, *l, *r, rt.ctx.version);
            return Flow::Normal;
        }
        case ExprKind::And: return ev_logic<true>(rt, e, frame, outer, out);
        case ExprKind::Or: return ev_logic<false>(rt, e, frame, outer, out);
        case ExprKind::Conditional: return ev_conditional(rt, e, frame, outer, out);
        default: return eval_compound(rt, e, frame, outer, out);
    }
}
Flow eval_expr(PineRuntime& rt, const Expr& e, PineFrame& frame, PineFrame* outer, Value& out) {
    return ev(rt, e, frame, outer, out);
}

namespace {

// The evaluators made per operator and operand forms, as types so that one
// chooser serves both.
template <Operator C, Mode L, Mode R>
struct BinaryEval {
    // A function template can't be passed as a template argument, but a class template can, so the
    // evaluator's address is held as a constant of a type.
    static constexpr EvalFn fn = ev_binary<C, L, R>;
};
template <Operator C, Mode L, Mode R>
struct CompareEval {
    static constexpr EvalFn fn = ev_conditional_cmp<C, L, R>;
};

}  // namespace

// The form for an offset known when the evaluator is chosen; history_slot_form is for one read
// from a slot at each run. bar picks a bar field over a variable of the frame.
EvalFn history_lit_form(bool bar) { return bar ? ev_history_lit<true> : ev_history_lit<false>; }
EvalFn history_slot_form(bool bar) { return bar ? ev_history_slot<true> : ev_history_slot<false>; }
EvalFn logic_eval_form(bool is_and) { return is_and ? ev_logic<true> : ev_logic<false>; }
EvalFn binary_eval_form(Operator op, Mode l, Mode r) { return pick_code<BinaryEval, Operator::Add>(op, l, r); }
// op is the operator of the conditional's comparison, with the choice based at Operator::Eq where
// binary_eval_form starts from Operator::Add. l and r are the forms of that comparison's operands.
EvalFn choice_eval_form(Operator op, Mode l, Mode r) { return pick_code<CompareEval, Operator::Eq>(op, l, r); }

}  // namespace orv::pine::detail
