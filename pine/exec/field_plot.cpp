// A plotted tree of the bar's kept fields and number literals by arithmetic
// alone (plot(close * 2), plot((high - low) / volume)) made into a short
// program of steps over columns of bars: each step runs down a column of
// up to kFieldChunk bars, its fields read straight from the bars, so that
// a run of bars plots such a tree with no evaluator called and no field set
// per bar. Every operator is operations.hpp's, with binary_op's kinds: an
// int with an int stays an int (/ gives a float), anything with a float is
// a float, and an operator of na is na.
//
// Beside it, the plot's own float form of a choice between numbers on a
// variable's truth (plot(c ? 1 : 0)), which a plot reads as a number
// whatever its kind.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "pine/exec/forms.hpp"
#include "pine/exec/steady_run.hpp"
#include "pine/operations.hpp"
#include "pine/run.hpp"
#include "series/bar_fields.hpp"

namespace orv::pine::detail {

namespace {

constexpr std::uint8_t kFieldColumns = 8;
constexpr std::size_t kFieldMostSteps = 32;

// Whether `e` is a tree of the bar's kept fields and number literals by
// arithmetic alone, and (`floats`) whether its value is a float, as
// binary_op's kinds make it, else an int.
bool field_tree_kind(const Expr& e, bool& floats) {
    using namespace series::bar_field;
    switch (e.kind) {
        case ExprKind::BarField:
            floats = series::is_bar_price(e.code);
            return floats || e.code == Time || e.code == BarIndex;
        case ExprKind::Literal: floats = e.value.tag == ValueTag::Float; return number_literal(e);
        case ExprKind::Neg:
            return e.args.size() == 1 && e.args[0] && !e.receiver && field_tree_kind(*e.args[0], floats);
        case ExprKind::BinaryOp: {
            if (!is_arithmetic(e.op) || e.args.size() != 2 || !e.args[0] || !e.args[1] || e.receiver) return false;
            bool l = false, r = false;
            if (!field_tree_kind(*e.args[0], l) || !field_tree_kind(*e.args[1], r)) return false;
            floats = l || r || e.op == Operator::Div;
            return true;
        }
        default: return false;
    }
}

// Puts the steps that make `e` into column `at`; false where the tree isn't
// one of bar fields and number literals or needs more columns or steps
// than a program has. `floats`: its value is a float, else an int.
bool put_field_tree(const Expr& e, std::uint8_t at, FieldProgram& p, bool& floats) {
    if (at >= kFieldColumns || p.steps.size() >= kFieldMostSteps) return false;
    using namespace series::bar_field;
    FieldStep step;
    step.at = at;
    switch (e.kind) {
        case ExprKind::BarField:
            if (series::is_bar_price(e.code)) {
                constexpr double series::Bar::*prices[] = {&series::Bar::open, &series::Bar::high, &series::Bar::low,
                                                           &series::Bar::close, &series::Bar::volume};
                step.code = FieldCode::Price;
                step.price = prices[e.code];
                floats = true;
                p.prices = true;
            } else if (e.code == Time) {
                step.code = FieldCode::Time;
                floats = false;
                p.prices = true;
            } else if (e.code == BarIndex) {
                step.code = FieldCode::Index;
                floats = false;
            } else {
                return false;
            }
            p.steps.push_back(step);
            return true;
        case ExprKind::Literal:
            if (e.value.tag == ValueTag::Float) {
                step.code = FieldCode::Float;
                step.f = e.value.f;
                floats = true;
            } else if (e.value.tag == ValueTag::Int) {
                step.code = FieldCode::Int;
                step.i = e.value.i;
                floats = false;
            } else {
                return false;
            }
            p.steps.push_back(step);
            return true;
        case ExprKind::Neg:
            if (e.args.size() != 1 || !e.args[0] || e.receiver || !put_field_tree(*e.args[0], at, p, floats))
                return false;
            step.code = floats ? FieldCode::NegFloat : FieldCode::NegInt;
            p.steps.push_back(step);
            return true;
        case ExprKind::BinaryOp: {
            if (!is_arithmetic(e.op) || e.args.size() != 2 || !e.args[0] || !e.args[1] || e.receiver) return false;
            const Expr& l = *e.args[0];
            const Expr& r = *e.args[1];
            bool left_floats = false, right_floats = false;
            if (!field_tree_kind(l, left_floats) || !field_tree_kind(r, right_floats)) return false;
            step.op = e.op;
            floats = left_floats || right_floats;
            // A number beside a tree whose operator makes a float is taken
            // into the operator's step.
            const bool left_number = number_literal(l), right_number = number_literal(r);
            if (floats && left_number != right_number) {
                const Expr& tree = right_number ? l : r;
                const Value& lit = right_number ? r.value : l.value;
                bool tree_floats = false;
                if (!put_field_tree(tree, at, p, tree_floats)) return false;
                if (!tree_floats) p.steps.push_back({FieldCode::ToFloat, Operator::Add, at});
                step.code = right_number ? FieldCode::FloatLit : FieldCode::LitFloat;
                step.f = lit.tag == ValueTag::Float ? lit.f : double(lit.i);
                p.steps.push_back(step);
                return true;
            }
            if (!put_field_tree(l, at, p, left_floats) || !put_field_tree(r, std::uint8_t(at + 1), p, right_floats))
                return false;
            if (floats) {
                if (!left_floats) p.steps.push_back({FieldCode::ToFloat, Operator::Add, at});
                if (!right_floats) p.steps.push_back({FieldCode::ToFloat, Operator::Add, std::uint8_t(at + 1)});
                step.code = FieldCode::FloatOp;
            } else {
                step.code = FieldCode::IntOp;
                // An int / an int is a float; it and % are na by a zero.
                floats = e.op == Operator::Div;
                p.int_na = p.int_na || e.op == Operator::Mod;
            }
            p.steps.push_back(step);
            return true;
        }
        default: return false;
    }
}

// A column of bars: its floats or its ints, as its step's kind says.
struct FieldColumns {
    std::array<std::array<double, kFieldChunk>, kFieldColumns> f;
    std::array<std::array<std::int64_t, kFieldChunk>, kFieldColumns> i;
};

// The operator steps run down whole columns, kFieldChunk long whatever the
// bars, which makes them loops the compiler makes in vector registers: the
// rows past the bars hold zeros their leaf steps put there, and no
// operator traps on them.
template <Operator C>
void float_column(double* a, const double* b) {
    for (std::size_t j = 0; j < kFieldChunk; ++j) a[j] = float_op<C>(a[j], b[j]);
}
template <Operator C>
void float_literal_column(double* a, double b) {
    for (std::size_t j = 0; j < kFieldChunk; ++j) a[j] = float_op<C>(a[j], b);
}
template <Operator C>
void literal_float_column(double* a, double b) {
    for (std::size_t j = 0; j < kFieldChunk; ++j) a[j] = float_op<C>(b, a[j]);
}
// An int operator of two int columns; na where int_op_na says so. / gives
// a float, made as binary_op makes it.
template <Operator C>
void int_column(FieldColumns& c, std::uint8_t at, std::uint8_t* na) {
    std::int64_t* a = c.i[at].data();
    const std::int64_t* b = c.i[at + 1].data();
    if constexpr (C == Operator::Div) {
        double* out = c.f[at].data();
        for (std::size_t j = 0; j < kFieldChunk; ++j) out[j] = float_op<C>(double(a[j]), double(b[j]));
    } else {
        for (std::size_t j = 0; j < kFieldChunk; ++j) {
            const bool gone = int_op_na<C>(b[j]);
            na[j] |= std::uint8_t(gone);
            a[j] = gone ? 0 : int_op<C>(a[j], b[j]);
        }
    }
}

// The same, the operator known only at run time.
template <template <Operator> class Run, class... A>
void by_operator(Operator op, A&&... a) {
    with_operator(op, [&](auto k) {
        constexpr Operator C = decltype(k)::value;
        if constexpr (is_arithmetic(C)) Run<C>::run(a...);
        else no_such_operator(op);
    });
}
template <Operator C>
struct FloatColumn {
    static void run(double* a, const double* b) { float_column<C>(a, b); }
};
template <Operator C>
struct FloatLiteralColumn {
    static void run(double* a, double b) { float_literal_column<C>(a, b); }
};
template <Operator C>
struct LiteralFloatColumn {
    static void run(double* a, double b) { literal_float_column<C>(a, b); }
};
template <Operator C>
struct IntColumn {
    static void run(FieldColumns& c, std::uint8_t at, std::uint8_t* na) { int_column<C>(c, at, na); }
};

// A leaf's column: its value on each of the n bars, zeros past them.
template <class T, class F>
[[gnu::always_inline]] inline void leaf_column(T* out, std::size_t n, F value) {
    for (std::size_t j = 0; j < n; ++j) out[j] = value(j);
    if (n < kFieldChunk) [[unlikely]]
        std::fill(out + n, out + kFieldChunk, T{});
}

// Up to kFieldChunk bars of the program.
void field_chunk(const FieldProgram& p, const series::Bar* bars, std::size_t n, std::int64_t first_index, double* row) {
    FieldColumns c;
    std::array<std::uint8_t, kFieldChunk> na{};
    for (const FieldStep& s : p.steps) {
        double* const f = c.f[s.at].data();
        std::int64_t* const i = c.i[s.at].data();
        switch (s.code) {
            case FieldCode::Price: {
                const auto price = s.price;
                leaf_column(f, n, [&](std::size_t j) { return bars[j].*price; });
                break;
            }
            case FieldCode::Time: leaf_column(i, n, [&](std::size_t j) { return bars[j].time; }); break;
            case FieldCode::Index:
                leaf_column(i, n, [&](std::size_t j) { return first_index + std::int64_t(j); });
                break;
            case FieldCode::Float: std::fill(f, f + kFieldChunk, s.f); break;
            case FieldCode::Int: std::fill(i, i + kFieldChunk, s.i); break;
            case FieldCode::ToFloat:
                for (std::size_t j = 0; j < kFieldChunk; ++j) f[j] = double(i[j]);
                break;
            case FieldCode::NegFloat:
                for (std::size_t j = 0; j < kFieldChunk; ++j) f[j] = -f[j];
                break;
            case FieldCode::NegInt:
                for (std::size_t j = 0; j < kFieldChunk; ++j) i[j] = std::int64_t(0 - std::uint64_t(i[j]));
                break;
            case FieldCode::FloatOp: by_operator<FloatColumn>(s.op, f, c.f[s.at + 1].data()); break;
            case FieldCode::FloatLit: by_operator<FloatLiteralColumn>(s.op, f, s.f); break;
            case FieldCode::LitFloat: by_operator<LiteralFloatColumn>(s.op, f, s.f); break;
            case FieldCode::IntOp: by_operator<IntColumn>(s.op, c, s.at, na.data()); break;
        }
    }
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    double* const v = c.f[0].data();
    if (p.floats) {
        // An infinity is a gap (plot_output), made down the column.
        for (std::size_t j = 0; j < kFieldChunk; ++j) v[j] = plot_output(v[j]);
    } else {
        const std::int64_t* const i = c.i[0].data();
        for (std::size_t j = 0; j < kFieldChunk; ++j) v[j] = double(i[j]);
    }
    if (p.int_na)
        for (std::size_t j = 0; j < kFieldChunk; ++j) v[j] = na[j] ? nan : v[j];
    // A bar with no prices has na fields, and an operator of na is na.
    if (p.prices) {
        for (std::size_t j = 0; j < n; ++j) row[j] = bar_is_gap(bars[j]) ? nan : v[j];
    } else {
        std::copy(v, v + n, row);
    }
}

}  // namespace

std::shared_ptr<const FieldProgram> field_program(const Expr& tree) {
    auto p = std::make_shared<FieldProgram>();
    bool floats = false;
    if (!put_field_tree(tree, 0, *p, floats) || p->steps.empty() || p->steps.size() > kFieldMostSteps) return nullptr;
    p->floats = floats;
    return p;
}

namespace {
// The number a plotted choice between number literals on a variable's
// truth plots, as its register form (reg_conditional_var) and the plot
// make it; NaN for na, which the register form then gives.
double num_plotted_choice(PineRuntime&, const Expr& e, PineFrame& frame, PineFrame*) {
    const Expr& pick = truth_of(frame.slots[e.kid[0]->slot]) ? *e.kid[1] : *e.kid[2];
    return plot_number_reg(raw_reg(pick.value));
}

bool number_or_na(const Expr& e) {
    return number_literal(e) || (e.kind == ExprKind::Literal && e.value.tag == ValueTag::Na);
}
}  // namespace

NumFn plotted_choice_num_form(const Expr& e) {
    if (e.kind != ExprKind::Conditional || e.reg != reg_conditional_var || e.args.size() != 3 || !e.kid[1] ||
        !e.kid[2] || !number_or_na(*e.kid[1]) || !number_or_na(*e.kid[2]))
        return nullptr;
    return num_plotted_choice;
}

void field_plot_rows(const FieldProgram& p, const series::Bar* bars, std::size_t count, std::int64_t first_index,
                     double* row) {
    for (std::size_t from = 0; from < count; from += kFieldChunk) {
        const std::size_t n = std::min(kFieldChunk, count - from);
        field_chunk(p, bars + from, n, first_index + std::int64_t(from), row + from);
    }
}

}  // namespace orv::pine::detail
