// The matrix built-ins that compute: element-wise sums and differences,
// products, statistics, the trace, the determinant and the inverse. Elements
// take part through their numbers (na and other kinds as NaN); results are
// new objects of floats and the operands never change.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <variant>

#include "pine/natives/args.hpp"
#include "pine/natives/collection_args.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::collection {

namespace {

// Computes with whole matrices: handlers turn the elements into doubles, work on those copies, and
// wrap the outcome as a float, an array or a matrix. matrix_sum and matrix_diff share
// element_wise, and together with matrix_mult they resolve their other operand through
// second_operand. The determinant and the inverse both eliminate on private copies with the same
// pivot choice. Operands are pointers into the heap, so whatever is needed from them is read
// before a result is stored. Several sums start at -0.0, which leaves any first term unchanged,
// the sign of a zero included.
constexpr double kMatrixNaN = std::numeric_limits<double>::quiet_NaN();
// A product is built up to this many elements; beyond it the call fails
// instead of exhausting memory (creation allows only 100,000).
constexpr std::uint64_t kProductElementLimit = 10'000'000;

const Value& math_param(const std::vector<Value>& a, std::size_t i) { return arg_at(a, i); }

std::string shape_text(const PineMatrix& m) { return matrix_shape_text(m.rows, m.columns); }

// The second operand of sum, diff and mult: a scalar, a matrix or (for mult) an array.
struct Scalar {
    double x;
};
using Operand = std::variant<Scalar, const PineMatrix*, const PineArray*>;

// The returned pointers lead into the heap and hold until it stores a new object. With
// array_allowed false an array fails like any other object, so a caller that passes false need
// handle only a scalar or a matrix.
PineResult<Operand> second_operand(PineHeap& heap, const Value& v, bool array_allowed) {
    switch (v.tag) {
        case ValueTag::Bool:
        case ValueTag::Int:
        case ValueTag::Float: return Operand{Scalar{value_number(v)}};
        case ValueTag::Object: {
            // The lookup may yield null, which ends in the same failure as an object of the wrong
            // kind.
            const HeapObject* o = heap.get(v.small);
            if (const auto* m = o ? std::get_if<PineMatrix>(o) : nullptr) return Operand{m};
            if (const auto* arr = o && array_allowed ? std::get_if<PineArray>(o) : nullptr) return Operand{arr};
            return pine_fail("This isn't a matrix.", 0);
        }
        // na is no error here: it acts as a NaN scalar, so arithmetic with it makes each result
        // element NaN.
        default: return Operand{Scalar{kMatrixNaN}};
    }
}

// The elements as floats, row by row.
std::vector<double> matrix_numbers(const PineMatrix& m) {
    std::vector<double> out(m.items.size());
    for (std::size_t k = 0; k < out.size(); ++k) out[k] = value_number(m.items[k]);
    return out;
}

// Expects xs row by row with rows * columns entries; the shape is stored as given.
Value float_matrix(PineHeap& heap, const std::vector<double>& xs, std::uint64_t rows, std::uint64_t columns) {
    std::vector<Value> items;
    items.reserve(xs.size());
    for (double x : xs) items.push_back(Value::floating(x));
    return new_matrix_value(heap, std::move(items), rows, columns);
}

// Only the sign's direction matters: it selects addition or subtraction and is never multiplied
// in.
NativeResult element_wise(SymbolContext& c, const std::vector<Value>& a, double sign) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    auto op = second_operand(c.heap, math_param(a, 1), false);
    if (!op) return pine_fail(std::move(op.error()));
    const PineMatrix& left = **m;
    // A copy, so the left matrix stays as it was, also when both operands are the same matrix.
    std::vector<double> xs = matrix_numbers(left);
    if (const auto* s = std::get_if<Scalar>(&*op)) {
        for (double& x : xs) x = sign > 0 ? x + s->x : x - s->x;
    } else {
        // std::get can't throw here, because arrays were not allowed and the scalar case is
        // handled above.
        const PineMatrix& right = *std::get<const PineMatrix*>(*op);
        // Equal element counts aren't enough: 2 by 3 and 3 by 2 both have six elements, yet they
        // fail.
        if (right.rows != left.rows || right.columns != left.columns)
            return pine_fail("The matrices differ in size (" + shape_text(left) + " and " + shape_text(right) + ").",
                             0);
        for (std::size_t k = 0; k < xs.size(); ++k) {
            const double y = value_number(right.items[k]);
            xs[k] = sign > 0 ? xs[k] + y : xs[k] - y;
        }
    }
    // Taken out of the matrix before float_matrix stores the result, which may move the object
    // that left refers to.
    const std::uint64_t rows = left.rows, columns = left.columns;
    return float_matrix(c.heap, xs, rows, columns);
}

// The row with the largest pivot magnitude in column j from row j down; the
// last one on ties, and a NaN counts as larger than infinity.
std::size_t pivot_row(const std::vector<double>& m, std::size_t n, std::size_t j) {
    std::size_t best = j;
    // For doubles without a sign bit, the order of the bit patterns as unsigned integers is the
    // order of the values, with NaN patterns above infinity. A plain comparison with NaN would be
    // false whichever way it is asked.
    std::uint64_t best_bits = std::bit_cast<std::uint64_t>(std::fabs(m[j * n + j]));
    for (std::size_t r = j + 1; r < n; ++r) {
        const auto bits = std::bit_cast<std::uint64_t>(std::fabs(m[r * n + j]));
        // The >= lets a later row win a tie: for 2, -5, 5 the magnitudes are 2, 5, 5 and the last
        // row is chosen.
        if (bits >= best_bits) {
            best = r;
            best_bits = bits;
        }
    }
    return best;
}

void swap_matrix_rows(std::vector<double>& m, std::size_t n, std::size_t r1, std::size_t r2) {
    for (std::size_t k = 0; k < n; ++k) std::swap(m[r1 * n + k], m[r2 * n + k]);
}

}  // namespace

// Eliminates below each pivot and multiplies the pivots. For 1 2 / 3 4 the rows swap, so d is -1;
// pivot 3 makes it -3; the other row becomes 0 and 2 - 4/3 = 2/3, and d ends at -2, up to
// rounding. The matrix comes by value because the elimination overwrites it. With n = 0 the result
// is 1.
double matrix_determinant(std::vector<double> m, std::size_t n) {
    double d = 1;
    for (std::size_t j = 0; j < n; ++j) {
        const std::size_t p = pivot_row(m, n, j);
        // If the largest magnitude in the column is zero, so are all the others from row j down,
        // and the determinant is zero. This also keeps the division below from having a zero
        // divisor. NaN fails the test and carries on into d.
        if (m[p * n + j] == 0) return 0.0;
        if (p != j) {
            swap_matrix_rows(m, n, p, j);
            // Exchanging two rows negates a determinant.
            d = -d;
        }
        const double pivot = m[j * n + j];
        d *= pivot;
        for (std::size_t k = j + 1; k < n; ++k) {
            const double f = m[k * n + j] / pivot;
            // Starts at column j because the columns to its left are not read again.
            for (std::size_t l = j; l < n; ++l) m[k * n + l] -= m[j * n + l] * f;
        }
    }
    return d;
}

// Applies the same row operations to m and to an identity matrix; once m has become the identity,
// inv holds the inverse. For the single element 4, both are divided by 4 and inv is 0.25. An empty
// matrix yields an empty list, not a missing result.
std::optional<std::vector<double>> matrix_inverse(std::vector<double> m, std::size_t n) {
    std::vector<double> inv(n * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) inv[k * n + k] = 1.0;
    for (std::size_t col = 0; col < n; ++col) {
        const std::size_t u = pivot_row(m, n, col);
        // Stricter than the determinant's test for exact zero: the single element 1e-13 has a
        // non-zero determinant but no inverse here.
        if (std::fabs(m[u * n + col]) < 1e-12) return std::nullopt;
        if (u != col) {
            // Both matrices must see the same swap, or inv would no longer match the steps taken
            // on m.
            swap_matrix_rows(m, n, u, col);
            swap_matrix_rows(inv, n, u, col);
        }
        // Kept in a local because the loop overwrites this cell with 1 at k = col, and later
        // columns still need the old value.
        const double e = m[col * n + col];
        for (std::size_t k = 0; k < n; ++k) {
            m[col * n + k] /= e;
            inv[col * n + k] /= e;
        }
        for (std::size_t g = 0; g < n; ++g) {
            // The pivot row must survive: with its own factor of 1 it would be subtracted from
            // itself and vanish.
            if (g == col) continue;
            // Saved for the same reason as the pivot: this cell turns to zero partway through the
            // loop.
            const double f = m[g * n + col];
            for (std::size_t k = 0; k < n; ++k) {
                m[g * n + k] -= m[col * n + k] * f;
                inv[g * n + k] -= inv[col * n + k] * f;
            }
        }
    }
    return inv;
}

NativeResult matrix_sum(SymbolContext& c, const std::vector<Value>& a, Value&) { return element_wise(c, a, 1); }
NativeResult matrix_diff(SymbolContext& c, const std::vector<Value>& a, Value&) { return element_wise(c, a, -1); }

NativeResult matrix_mult(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    // Arrays are allowed here, so three cases follow: a scalar scales each element, an array acts
    // as a column vector and gives an array, and a matrix gives the matrix product.
    auto op = second_operand(c.heap, math_param(a, 1), true);
    if (!op) return pine_fail(std::move(op.error()));
    const PineMatrix& left = **m;
    const std::uint64_t rows = left.rows, inner = left.columns;
    if (const auto* s = std::get_if<Scalar>(&*op)) {
        std::vector<double> xs = matrix_numbers(left);
        for (double& x : xs) x *= s->x;
        return float_matrix(c.heap, xs, rows, inner);
    }
    if (const auto* arr = std::get_if<const PineArray*>(&*op)) {
        const auto& v = (*arr)->items;
        // One array item per column, one result per row: 1 2 / 3 4 times the array 5, 6 gives 17
        // and 39.
        if (v.size() != inner) return pine_fail("The array's size must equal the matrix's columns.", 0);
        std::vector<Value> out;
        out.reserve(rows);
        for (std::uint64_t r = 0; r < rows; ++r) {
            double s = -0.0;
            for (std::uint64_t k = 0; k < inner; ++k) s += value_number(left.items[r * inner + k]) * value_number(v[k]);
            out.push_back(Value::floating(s));
        }
        return new_array_value(c.heap, std::move(out), ItemKind::Numbers);
    }
    const PineMatrix& right = *std::get<const PineMatrix*>(*op);
    if (right.rows != inner)
        return pine_fail("Can't multiply " + shape_text(left) + " by " + shape_text(right) + ".", 0);
    const std::uint64_t columns = right.columns;
    // Dividing the limit avoids computing rows * columns, which could overflow, and the test for
    // zero rows protects the division. With 4,000 rows the quotient is 2,500, so 2,500 columns
    // pass and 2,501 fail.
    if (rows != 0 && columns > kProductElementLimit / rows)
        return pine_fail("Can't multiply " + shape_text(left) + " by " + shape_text(right) +
                             ": the product would have more than 10,000,000 elements.",
                         0);
    const std::vector<double> x = matrix_numbers(left), y = matrix_numbers(right);
    std::vector<double> out(rows * columns, -0.0);
    // This loop order runs along whole rows of y and out, which are contiguous. Each output cell
    // still adds its terms in order of k.
    for (std::uint64_t r = 0; r < rows; ++r)
        for (std::uint64_t k = 0; k < inner; ++k)
            for (std::uint64_t col = 0; col < columns; ++col)
                out[r * columns + col] += x[r * inner + k] * y[k * columns + col];
    return float_matrix(c.heap, out, rows, columns);
}

NativeResult matrix_avg(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const std::vector<double> xs = array_numbers((*m)->items);
    if (xs.empty()) return Value::na();
    double s = -0.0;
    for (double x : xs) s += x;
    // Divides by the number of values that array_numbers returned, not by the matrix's shape; the
    // test above rules out a zero count.
    return Value::floating(s / double(xs.size()));
}

NativeResult matrix_min(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const std::vector<double> xs = array_numbers((*m)->items);
    // With no numbers min_element would return the end iterator, which must not be dereferenced,
    // so the result is NaN.
    return Value::floating(xs.empty() ? kMatrixNaN : *std::min_element(xs.begin(), xs.end()));
}

NativeResult matrix_max(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const std::vector<double> xs = array_numbers((*m)->items);
    return Value::floating(xs.empty() ? kMatrixNaN : *std::max_element(xs.begin(), xs.end()));
}

NativeResult matrix_median(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    return Value::floating(median_of(array_numbers((*m)->items)));
}

NativeResult matrix_trace(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    const PineMatrix& mx = **m;
    double s = -0.0;
    // The shorter side bounds the diagonal, so the matrix need not be square: 2 by 3 adds items 0
    // and 4.
    for (std::uint64_t i = 0; i < std::min(mx.rows, mx.columns); ++i) s += value_number(mx.items[i * mx.columns + i]);
    return Value::floating(s);
}

NativeResult matrix_det(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    if ((*m)->rows != (*m)->columns) return pine_fail("Only a square matrix has a determinant.", 0);
    // matrix_numbers builds a fresh list, so the elimination never reaches the stored elements.
    return Value::floating(matrix_determinant(matrix_numbers(**m), std::size_t((*m)->rows)));
}

NativeResult matrix_inv(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto m = matrix_arg(c.heap, math_param(a, 0));
    if (!m) return pine_fail(std::move(m.error()));
    if ((*m)->rows != (*m)->columns) return pine_fail("Only a square matrix has an inverse.", 0);
    const std::size_t n = std::size_t((*m)->rows);
    auto inv = matrix_inverse(matrix_numbers(**m), n);
    // A matrix that can't be inverted gives na, whereas one that isn't square fails the call.
    if (!inv) return Value::na();
    return float_matrix(c.heap, *inv, n, n);
}

}  // namespace orv::pine::collection
