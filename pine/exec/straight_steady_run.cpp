// The bars' loop that runs the steady body's program of float stores
// (straight_steady_make.cpp makes it): each step goes straight on to the
// next one's code, and a store the program can't make leaves it at its
// statement, which then runs as the steady loop runs it.
#include <cmath>
#include <iterator>
#include <new>
#include <vector>

#include "pine/exec/steady.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/exec/straight_steady.hpp"
#include "pine/exec/straight_steps.hpp"

namespace orv::pine::detail {

namespace {

// Comparison C of two operands read as a comparison reads them, 1 or 0;
// NaN where one is NaN (not a number, or na).
template <Operator C>
[[gnu::always_inline]] inline double steady_test(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        return kNaN;
    return compare<C>(a, b) ? 1.0 : 0.0;
}

// Comparison C of operand a (a register, or a value in place) and operand b
// of kind KB, as compare_of makes it.
template <Operator C, std::uint8_t KA, std::uint8_t KB>
[[gnu::always_inline]] inline double steady_compare(const SteadyOp& op, const double* r) {
    if constexpr (KB == kI) {
        // An int literal: an int beside it compares as an int, a float as
        // a float beside the literal made one.
        if constexpr (KA == kV) {
            const Value& v = *op.pa;
            if (v.tag == ValueTag::Int) [[likely]]
                return compare<C>(v.i, op.lit) ? 1.0 : 0.0;
            return steady_test<C>(v.tag == ValueTag::Float ? v.f : kNaN, double(op.lit));
        } else {
            return steady_test<C>(r[op.a], double(op.lit));
        }
    } else {
        const double a = KA == kR ? r[op.a] : compare_number(*op.pa);
        const double b = KB == kR ? r[op.b] : compare_number(*op.pb);
        return steady_test<C>(a, b);
    }
}

// The bar ring as bar_back reaches it, the places back counted from the
// newest bar's place, worked out once a run.
struct BarView {
    const PineBar* bars;
    std::size_t held;
    std::size_t newest;
    // A bar's price n bars back, as past_price_at reads it; NaN where there is none.
    [[gnu::always_inline]] double price(std::uint64_t n, std::uint8_t code) const {
        if (n >= held) [[unlikely]]
            return kNaN;
        const std::size_t k = newest - std::size_t(n);
        const PineBar& b = bars[k >= held ? k - held : k];
        if (bar_is_gap(b)) [[unlikely]]
            return kNaN;
        return (&b.open)[code];
    }
};

// Comparison C of a value and an int literal, as compare_of makes it: an
// int as an int, a float beside the literal made a float; 1 or 0, and -1
// for the rest (NaN to the float evaluators).
template <Operator C>
[[gnu::always_inline]] inline int int_test(const Value& v, std::int64_t lit) {
    if (v.tag == ValueTag::Int) [[likely]]
        return compare<C>(v.i, lit);
    if (v.tag != ValueTag::Float || std::isnan(v.f)) return -1;
    return compare<C>(v.f, double(lit));
}
// steady_test the same way.
template <Operator C>
[[gnu::always_inline]] inline int test_of(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) [[unlikely]]
        return -1;
    return compare<C>(a, b);
}

// The tests below read a bar field, most often the bar's index, an int on
// every bar: that kind is a branch of its own, with no 1, 0 or -1 made for it.
template <Operator Code, Operator Inner, Operator Test>
[[gnu::always_inline]] inline double run_sum(const SteadyOp& op, const double* r, const BarView& view) {
    const double s = arith<Inner>(number_of(*op.pa), number_of(*op.pb));
    const Value& c = *op.pc;
    double b;
    if (c.tag == ValueTag::Int) [[likely]] {
        b = compare<Test>(c.i, op.lit) ? view.price(op.n, op.price) : r[op.no];
    } else {
        const int t = int_test<Test>(c, op.lit);
        b = t < 0 ? kNaN : t ? view.price(op.n, op.price) : r[op.no];
    }
    return arith<Code>(s, b);
}

// Its divisor may be 0 (s_mean) or not (s_mean_by): one division serves both.
template <Operator Test>
[[gnu::always_inline]] inline double run_mean(const SteadyOp& op, const double* r) {
    const Value& c = *op.pc;
    if (c.tag == ValueTag::Int) [[likely]] {
        if (!compare<Test>(c.i, op.lit)) return r[op.no];
    } else {
        const int t = int_test<Test>(c, op.lit);
        if (t < 0) [[unlikely]]
            return kNaN;
        if (t == 0) return r[op.no];
    }
    return arith<Operator::Div>(number_of(*op.pa), r[op.b]);
}

template <Operator Now, Operator Before>
[[gnu::always_inline]] inline double run_cross(const SteadyOp& op) {
    const int l = test_of<Now>(compare_number(*op.pa), compare_number(*op.pb));
    if (l < 0) [[unlikely]]
        return kNaN;
    if ((op.flag & 1) && l == 0) return 0.0;
    const Value* a = op.ring->find_back(std::size_t(op.n));
    const Value* b = op.ring_b->find_back(std::size_t(op.n_b));
    const int x = test_of<Before>(a ? compare_number(*a) : kNaN, b ? compare_number(*b) : kNaN);
    return x < 0 ? kNaN : l && x ? 1.0 : 0.0;
}

// The steady body's steps after its program, as exec_steady runs them.
[[gnu::noinline]] Flow steady_rest(PineRuntime& rt, const SteadyStep* step, const SteadyStep* end, Value& out) {
    for (; step != end; ++step)
        if (!steady_fast_first(rt, *step, rt.main)) [[unlikely]]
            return exec_steady_from(rt, step, end, out);
    return Flow::Normal;
}

// A step's value stored as a float, as steady_float stores it: false for a
// variable that shares, or a NaN, which leave the statement to the steady
// loop. A variable of the value's kind already (no sharing then) takes the
// payload alone.
[[gnu::always_inline]] inline bool float_stored(Value& place, double x) {
    if (std::isnan(x)) [[unlikely]]
        return false;
    return put_steady(place, reg_float(x));
}

// The same as a condition's bool: over a bool, whose flag is in its first
// word, the flag alone.
[[gnu::always_inline]] inline bool flag_stored(Value& place, double x) {
    if (std::isnan(x)) [[unlikely]]
        return false;
    if ((place.first_word() & ~std::uint64_t(0xFF00)) == reg_bool(false).head) [[likely]] {
        place.flag = x != 0.0;
        return true;
    }
    return put_steady(place, reg_bool(x != 0.0));
}

}  // namespace

// The formatter reads the label lists as one statement and never settles on their layout.
// clang-format off
// The program's steps, each a label of steady_program_bars that goes
// straight on to the next step's label (ORV_S_NEXT).
#define ORV_S_NEXT() \
    do { \
        ++op; \
        goto* op->go[kForm]; \
    } while (false)
// A step's value: into its register, or (s) stored as a float or a
// condition's bool (`to`), as the step's kind of tree is stored.
#define ORV_S_PUT(s, v, to) \
    do { \
        if constexpr (s) { \
            x = (v); \
            goto to; \
        } else { \
            r[op->dst] = (v); \
            ORV_S_NEXT(); \
        } \
    } while (false)
#define ORV_S_AK(m, f, c, s) m(f, c, kR, kR, s) m(f, c, kR, kV, s) m(f, c, kV, kR, s) m(f, c, kV, kV, s)
#define ORV_S_CK(m, f, c, s) m(f, c, kR, kR, s) m(f, c, kR, kV, s) m(f, c, kR, kI, s) \
    m(f, c, kV, kR, s) m(f, c, kV, kV, s) m(f, c, kV, kI, s)
#define ORV_S_ARITH(m, s) ORV_S_AK(m, arith, Add, s) ORV_S_AK(m, arith, Sub, s) ORV_S_AK(m, arith, Mul, s) \
    ORV_S_AK(m, arith, Div, s)
#define ORV_S_COMPARE(m, f, s) ORV_S_CK(m, f, Eq, s) ORV_S_CK(m, f, Ne, s) ORV_S_CK(m, f, Lt, s) \
    ORV_S_CK(m, f, Le, s) ORV_S_CK(m, f, Gt, s) ORV_S_CK(m, f, Ge, s)
#define ORV_S_LABEL(f, c, KA, KB, s) &&s_##f##_##c##_##KA##_##KB##_##s,
#define ORV_S_ARITH_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: ORV_S_PUT(s, (arith<Operator::c>(KA == kR ? r[op->a] : number_of(*op->pa), \
                                                                      KB == kR ? r[op->b] : number_of(*op->pb))), store_float);
#define ORV_S_CMP_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: ORV_S_PUT(s, (steady_compare<Operator::c, KA, KB>(*op, r)), store_flag);
#define ORV_S_CHOOSE_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: { \
        const double t = steady_compare<Operator::c, KA, KB>(*op, r); \
        ORV_S_PUT(s, (std::isnan(t) ? kNaN : t != 0.0 ? r[op->yes] : r[op->no]), store_float); \
    }
#define ORV_S_TEST_STEP(f, c, KA, KB, s) \
    s_##f##_##c##_##KA##_##KB##_##s: { \
        const double t = steady_compare<Operator::c, KA, KB>(*op, r); \
        if (std::isnan(t)) [[unlikely]] { \
            r[op->dst] = kNaN; \
            op = program + op->to - 1; \
        } else if (t == 0.0) { \
            op = program + op->at - 1; \
        } \
        ORV_S_NEXT(); \
    }
// The whole trees: in r[dst], or (_1) stored where the step has a variable.
#define ORV_S_WHOLE(label, v, to) \
    label: \
        r[op->dst] = (v); \
        ORV_S_NEXT(); \
    label##_1: \
        x = (v); \
        goto to;
#define ORV_S_SUM(c, i, t) ORV_S_WHOLE(s_sum_##c##_##i##_##t, (run_sum<Operator::c, Operator::i, Operator::t>(*op, r, view)), store_float)
#define ORV_S_HIST(read) \
    { \
        const Value* v = op->ring->find_back(std::size_t(op->n)); \
        r[op->dst] = v ? read(*v) : kNaN; \
        ORV_S_NEXT(); \
    }
// As num_logic makes them (op->flag & 1: lazy).
#define ORV_S_AND(l, v) (float_logic<true>(op->flag & 1, l, [&] { return v; }))
#define ORV_S_OR(l, v) (float_logic<false>(op->flag & 1, l, [&] { return v; }))
// clang-format on

template <class Bars>
Flow steady_program_bars(PineRuntime& rt, const std::vector<SteadyStep>& body, Value& out, Bars& bars) {
    constexpr int kForm = Bars::kForm;
    double* const r = rt.steady_regs.data();
    BarView view;
    double x;
    Flow f;
    // clang-format off
    static const void* const kSteps[] = {
        &&s_end, &&s_store, &&s_guard, &&s_call, &&s_past, &&s_hist_arith, &&s_hist_cmp, &&s_hist_branch,
        &&s_val_branch, &&s_neg, &&s_not, &&s_jump, &&s_move, &&s_and, &&s_or, &&s_and_store, &&s_or_store,
        &&s_none, &&s_none, &&s_none,
        ORV_S_ARITH(ORV_S_LABEL, 0) ORV_S_ARITH(ORV_S_LABEL, 1)
        ORV_S_COMPARE(ORV_S_LABEL, cmp, 0) ORV_S_COMPARE(ORV_S_LABEL, cmp, 1)
        ORV_S_COMPARE(ORV_S_LABEL, choose, 0) ORV_S_COMPARE(ORV_S_LABEL, choose, 1)
        ORV_S_COMPARE(ORV_S_LABEL, test, 0)
        &&s_sum_Add_Add_Ge, &&s_sum_Add_Add_Gt, &&s_sum_Add_Sub_Ge, &&s_sum_Add_Sub_Gt,
        &&s_sum_Sub_Add_Ge, &&s_sum_Sub_Add_Gt, &&s_sum_Sub_Sub_Ge, &&s_sum_Sub_Sub_Gt,
        &&s_mean_Ge, &&s_mean_Gt, &&s_mean_by_Ge, &&s_mean_by_Gt, &&s_cross_Gt_Le, &&s_cross_Gt_Ge, &&s_cross_Lt_Le, &&s_cross_Lt_Ge};
    // The whole trees that store their value, in the order of their codes.
    static const void* const kWholeStores[] = {
        &&s_sum_Add_Add_Ge_1, &&s_sum_Add_Add_Gt_1, &&s_sum_Add_Sub_Ge_1, &&s_sum_Add_Sub_Gt_1,
        &&s_sum_Sub_Add_Ge_1, &&s_sum_Sub_Add_Gt_1, &&s_sum_Sub_Sub_Ge_1, &&s_sum_Sub_Sub_Gt_1,
        &&s_mean_Ge_1, &&s_mean_Gt_1, &&s_mean_by_Ge_1, &&s_mean_by_Gt_1,
        &&s_cross_Gt_Le_1, &&s_cross_Gt_Ge_1, &&s_cross_Lt_Le_1, &&s_cross_Lt_Ge_1};
    // clang-format on
    static_assert(std::size(kSteps) == sCodes && sOrStore == 16 && sArith == 20 &&
                  std::size(kWholeStores) == sCodes - sRunSum);
    // Each step goes straight to its code's place in this form's loop, one
    // load less a step than through the table.
    if (!(rt.steady_program_linked & (1u << kForm))) [[unlikely]] {
        for (SteadyOp& step : rt.steady_program)
            step.go[kForm] = step.code >= sRunSum && step.place ? kWholeStores[step.code - sRunSum] : kSteps[step.code];
        rt.steady_program_linked = std::uint8_t(rt.steady_program_linked | (1u << kForm));
    }
    const SteadyOp* const program = rt.steady_program.data();
    const SteadyOp* op = program;
    // The steps after the program's, as the steady loop runs them, if any.
    const SteadyStep* const rest = body.data() + rt.steady_program_steps;
    const SteadyStep* const end = body.data() + body.size();
next_bar:
    if (!bars.start()) return Flow::Normal;
    {
        // The bar ring, as bar_back reaches it: the places back are counted
        // from the newest bar's place, worked out once a bar.
        const std::size_t held = bars.held(rt);
        view = BarView{rt.ctx.bars.data(), held, rt.ctx.bar_head + held - 1};
    }
    // clang-format off
    op = program;
    goto* op->go[kForm];
    ORV_S_ARITH(ORV_S_ARITH_STEP, 0)
    ORV_S_ARITH(ORV_S_ARITH_STEP, 1)
    ORV_S_COMPARE(ORV_S_CMP_STEP, cmp, 0)
    ORV_S_COMPARE(ORV_S_CMP_STEP, cmp, 1)
    ORV_S_COMPARE(ORV_S_CHOOSE_STEP, choose, 0)
    ORV_S_COMPARE(ORV_S_CHOOSE_STEP, choose, 1)
    ORV_S_COMPARE(ORV_S_TEST_STEP, test, 0)
    ORV_S_SUM(Add, Add, Ge) ORV_S_SUM(Add, Add, Gt) ORV_S_SUM(Add, Sub, Ge) ORV_S_SUM(Add, Sub, Gt)
    ORV_S_SUM(Sub, Add, Ge) ORV_S_SUM(Sub, Add, Gt) ORV_S_SUM(Sub, Sub, Ge) ORV_S_SUM(Sub, Sub, Gt)
    ORV_S_WHOLE(s_mean_Ge, (run_mean<Operator::Ge>(*op, r)), store_float)
    ORV_S_WHOLE(s_mean_Gt, (run_mean<Operator::Gt>(*op, r)), store_float)
    ORV_S_WHOLE(s_mean_by_Ge, (run_mean<Operator::Ge>(*op, r)), store_float)
    ORV_S_WHOLE(s_mean_by_Gt, (run_mean<Operator::Gt>(*op, r)), store_float)
    ORV_S_WHOLE(s_cross_Gt_Le, (run_cross<Operator::Gt, Operator::Le>(*op)), store_flag)
    ORV_S_WHOLE(s_cross_Gt_Ge, (run_cross<Operator::Gt, Operator::Ge>(*op)), store_flag)
    ORV_S_WHOLE(s_cross_Lt_Le, (run_cross<Operator::Lt, Operator::Le>(*op)), store_flag)
    ORV_S_WHOLE(s_cross_Lt_Ge, (run_cross<Operator::Lt, Operator::Ge>(*op)), store_flag)
        // clang-format on
        s_none : __builtin_unreachable();
s_end:
    f = rest == end ? Flow::Normal : steady_rest(rt, rest, end, out);
    goto bar_done;
leave:
    // The statement the program couldn't store, and the rest, as the steady loop runs them.
    f = exec_steady_from(rt, body.data() + op->at, end, out);
bar_done:
    if (bars.finish(f)) goto next_bar;
    return f;
s_store:
    x = r[op->a];
    if (op->flag & 2) goto store_flag;
store_float:
    if (float_stored(*op->place, x)) [[likely]]
        ORV_S_NEXT();
    goto leave;
store_flag:
    if (flag_stored(*op->place, x)) [[likely]]
        ORV_S_NEXT();
    goto leave;
s_guard:
    if (shares(op->place->tag)) [[unlikely]]
        goto leave;
    ORV_S_NEXT();
s_call:
    r[op->dst] = op->x->num(rt, *op->x, rt.main, nullptr);
    ORV_S_NEXT();
s_past:
    r[op->dst] = view.price(op->n, op->price);
    ORV_S_NEXT();
s_hist_arith:
    ORV_S_HIST(number_of)
s_hist_cmp:
    ORV_S_HIST(compare_number)
s_hist_branch:
    ORV_S_HIST(branch_number)
s_val_branch:
    r[op->dst] = branch_number(*op->pa);
    ORV_S_NEXT();
s_neg:
    r[op->dst] = float_neg(r[op->a]);
    ORV_S_NEXT();
s_not:
    r[op->dst] = float_not(r[op->a]);
    ORV_S_NEXT();
s_jump:
    op = program + op->at - 1;
    ORV_S_NEXT();
s_move:
    r[op->dst] = r[op->a];
    ORV_S_NEXT();
s_and:
    r[op->dst] = ORV_S_AND(r[op->a], r[op->b]);
    ORV_S_NEXT();
s_or:
    r[op->dst] = ORV_S_OR(r[op->a], r[op->b]);
    ORV_S_NEXT();
s_and_store:
    x = ORV_S_AND(r[op->a], r[op->b]);
    goto store_flag;
s_or_store:
    x = ORV_S_OR(r[op->a], r[op->b]);
    goto store_flag;
}

#undef ORV_S_OR
#undef ORV_S_AND
#undef ORV_S_HIST
#undef ORV_S_SUM
#undef ORV_S_WHOLE
#undef ORV_S_TEST_STEP
#undef ORV_S_CHOOSE_STEP
#undef ORV_S_CMP_STEP
#undef ORV_S_ARITH_STEP
#undef ORV_S_LABEL
#undef ORV_S_COMPARE
#undef ORV_S_ARITH
#undef ORV_S_CK
#undef ORV_S_AK
#undef ORV_S_PUT
#undef ORV_S_NEXT

template Flow steady_program_bars<OneBar>(PineRuntime&, const std::vector<SteadyStep>&, Value&, OneBar&);

void exec_steady_program_run(PineRuntime& rt, SteadyRunBars& bars) {
    try {
        steady_program_bars(rt, rt.steady_body, bars.result, bars);
    } catch (const std::bad_alloc&) {
        // Running out of memory in a body ends this script, never the program.
        if (!bars.in_body()) throw;
        rt.fault = kOutOfMemoryFault;
        bars.finish(Flow::Error);
    }
}

}  // namespace orv::pine::detail
