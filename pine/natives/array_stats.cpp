// The array built-ins that search, compute statistics, order and join. Only
// array.sort changes its array; statistics work on a list of the numbers.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

#include "pine/natives/args.hpp"
#include "pine/natives/collection_args.hpp"
#include "pine/natives/collection_handlers.hpp"
#include "pine/natives/order.hpp"
#include "pine/natives/ta.hpp"
#include "pine/symbol_context.hpp"

namespace orv::pine::collection {

namespace {

constexpr double kStatsNaN = std::numeric_limits<double>::quiet_NaN();

const Value& stats_param(const std::vector<Value>& a, std::size_t i) { return arg_at(a, i); }

// Searching: NaN floats find each other and na finds na; otherwise values_equal.
bool item_matches(const Value& item, const Value& v) {
    if (item.tag == ValueTag::Na && v.tag == ValueTag::Na) return true;
    if (item.tag == ValueTag::Float && v.tag == ValueTag::Float && std::isnan(item.f) && std::isnan(v.f)) return true;
    return values_equal(item, v);
}

// The biased argument of the spread statistics: true unless a zero, a NaN or false.
bool biased_arg(const Value& v) {
    switch (v.tag) {
        case ValueTag::Float: return !(v.f == 0 || std::isnan(v.f));
        case ValueTag::Int: return v.i != 0;
        case ValueTag::Bool: return v.flag;
        default: return true;
    }
}

double sum_in_order(const std::vector<double>& xs) {
    double s = -0.0;
    for (double x : xs) s += x;
    return s;
}

double squared_deviations(const std::vector<double>& xs, double mean) {
    double s = -0.0;
    for (double x : xs) s += (x - mean) * (x - mean);
    return s;
}

// Variance of the numbers, or NaN where the count doesn't allow one.
double variance_of(const std::vector<double>& xs, bool biased) {
    const std::size_t n = xs.size();
    if (n == 0 || (n == 1 && !biased)) return kStatsNaN;
    const double mean = sum_in_order(xs) / double(n);
    return squared_deviations(xs, mean) / double(biased ? n : n - 1);
}

Value number_value(double x, bool as_int) { return as_int ? Value::integer(saturating_int(x)) : Value::floating(x); }

// The first number of the items in sorted order (largest first where
// `Largest`), in one pass; false where none is a number. `ints`: every item
// is na or an int.
template <bool Largest>
[[gnu::noinline]] bool first_in_total_order(const std::vector<Value>& items, double& best, bool& ints) {
    // The key no number has (those of NaN lie beyond both ends), so the first
    // number replaces it.
    constexpr std::int64_t kNone =
        Largest ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    std::int64_t best_key = kNone;
    ints = true;
    for (const Value& v : items) {
        double x;
        if (v.tag == ValueTag::Float) [[likely]] {
            x = v.f;
            ints = false;
        } else {
            ints = ints && (v.tag == ValueTag::Na || v.tag == ValueTag::Int);
            x = value_number(v);
        }
        if (std::isnan(x)) continue;
        const std::int64_t key = float_order_key(x);
        if (Largest ? key > best_key : key < best_key) {
            best = x;
            best_key = key;
        }
    }
    return best_key != kNone;
}

// Where the passes by value start (no number beats it but its own
// infinity), and the better of two values: NaN never wins.
template <bool Largest>
constexpr double kStartOf = Largest ? -std::numeric_limits<double>::infinity()
                                    : std::numeric_limits<double>::infinity();
template <bool Largest>
[[gnu::always_inline]] inline double better_of(double x, double b) {
    return Largest ? (x > b ? x : b) : (x < b ? x : b);
}

// first_in_order over items that are all floats (nearly every call) by the
// order of their values, two at a time: NaN never wins a comparison with a
// number. Values give the total order's answer except where the best lands
// on a zero (-0 comes before +0) or stays at the starting infinity (no
// number, or none beyond it); those, and any item not a float, take the
// general pass.
template <bool Largest>
bool first_in_order(const std::vector<Value>& items, double& best, bool& ints) {
    constexpr double kStart = kStartOf<Largest>;
    const Value* p = items.data();
    const Value* const end = p + items.size();
    const Value* const pairs_end = p + (items.size() & ~std::size_t(1));
    double b0 = kStart, b1 = kStart;
    for (; p != pairs_end; p += 2) {
        if (p[0].tag != ValueTag::Float || p[1].tag != ValueTag::Float) [[unlikely]]
            break;
        b0 = better_of<Largest>(p[0].f, b0);
        b1 = better_of<Largest>(p[1].f, b1);
    }
    // One item left, by the distance: an empty list's pointers are null,
    // and null moved by one is no pointer.
    if (end - p == 1 && p->tag == ValueTag::Float) {
        b0 = better_of<Largest>(p->f, b0);
        ++p;
    }
    const double b = better_of<Largest>(b1, b0);
    if (p == end && b != 0 && b != kStart) [[likely]] {
        best = b;
        ints = false;
        return true;
    }
    return first_in_total_order<Largest>(items, best, ints);
}

// first_in_order over an array of Numbers (items of the kinds na to colour)
// with no test of an item's kind: every item's payload is taken as a float,
// four at a time, and the kinds are and-ed together, which leaves Float only
// where every item is a float, the one kind of those with both its bits.
// Where it isn't, or the best lands on a zero or stays at the starting
// infinity, the general pass.
static_assert(std::uint8_t(ValueTag::Na) == 0 && std::uint8_t(ValueTag::Bool) == 1 &&
              std::uint8_t(ValueTag::Int) == 2 && std::uint8_t(ValueTag::Float) == 3 &&
              std::uint8_t(ValueTag::Color) == 4 && std::uint8_t(ValueTag::String) == 5);
template <bool Largest>
bool first_of_numbers(const std::vector<Value>& items, double& best, bool& ints) {
    constexpr double kStart = kStartOf<Largest>;
    const Value* p = items.data();
    const Value* const end = p + items.size();
    const Value* const fours_end = p + (items.size() & ~std::size_t(3));
    double b0 = kStart, b1 = kStart, b2 = kStart, b3 = kStart;
    std::uint8_t all = std::uint8_t(ValueTag::Float);
    for (; p != fours_end; p += 4) {
        all &= std::uint8_t(p[0].tag) & std::uint8_t(p[1].tag) & std::uint8_t(p[2].tag) & std::uint8_t(p[3].tag);
        b0 = better_of<Largest>(p[0].f, b0);
        b1 = better_of<Largest>(p[1].f, b1);
        b2 = better_of<Largest>(p[2].f, b2);
        b3 = better_of<Largest>(p[3].f, b3);
    }
    for (; p != end; ++p) {
        all &= std::uint8_t(p->tag);
        b0 = better_of<Largest>(p->f, b0);
    }
    const double b = better_of<Largest>(better_of<Largest>(b3, b2), better_of<Largest>(b1, b0));
    if (all == std::uint8_t(ValueTag::Float) && b != 0 && b != kStart) [[likely]] {
        best = b;
        ints = false;
        return true;
    }
    return first_in_total_order<Largest>(items, best, ints);
}

// The nth number in sorted order (array.min, array.max).
NativeResult nth_extreme(SymbolContext& c, const std::vector<Value>& a, bool largest) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    // Without the nth argument (nearly every call) it is 0, with nothing to read.
    const std::int64_t nth = a.size() > 1 ? std::max<std::int64_t>(0, int_arg(a[1], 0)) : 0;
    if (nth == 0) return array_extreme(**arr, largest);
    std::vector<double> xs = array_numbers(items);
    if (std::uint64_t(nth) >= xs.size()) return Value::na();
    sort_float_list(xs, largest);
    return number_value(xs[std::size_t(nth)], int_valued(items));
}

NativeResult array_spread(SymbolContext& c, const std::vector<Value>& a, bool root) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const double v = variance_of(array_numbers((*arr)->items), biased_arg(stats_param(a, 1)));
    return Value::floating(root ? std::sqrt(v) : v);
}

NativeResult array_search_from(SymbolContext& c, const std::vector<Value>& a, bool from_end) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const Value& v = stats_param(a, 1);
    if (from_end) {
        for (std::size_t k = items.size(); k-- > 0;)
            if (item_matches(items[k], v)) return Value::integer(std::int64_t(k));
    } else {
        for (std::size_t k = 0; k < items.size(); ++k)
            if (item_matches(items[k], v)) return Value::integer(std::int64_t(k));
    }
    return Value::integer(-1);
}

// The positions of the items in their stably sorted order. Arrays of floats
// and bools, or of ints, with na items among them, sort by one number each;
// any other mix goes through compare_values item by item.
std::vector<std::uint64_t> sorted_positions(const std::vector<Value>& items, bool descending) {
    std::vector<std::uint64_t> positions(items.size());
    for (std::size_t k = 0; k < positions.size(); ++k) positions[k] = k;
    bool floats = true, ints = true;
    for (const Value& v : items) {
        floats = floats && (v.tag == ValueTag::Na || v.tag == ValueTag::Float || v.tag == ValueTag::Bool);
        ints = ints && (v.tag == ValueTag::Na || v.tag == ValueTag::Int);
    }
    if (!floats && !ints) {
        sort_indices_by_value(positions, items, descending);
        return positions;
    }
    // NaN and na come after every number and are equal among themselves.
    struct Keyed {
        bool nan;
        std::int64_t key;
        std::uint64_t position;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(items.size());
    for (std::size_t k = 0; k < items.size(); ++k) {
        const Value& v = items[k];
        if (ints) keyed.push_back({v.tag == ValueTag::Na, v.tag == ValueTag::Int ? v.i : 0, k});
        else {
            const double x = value_number(v);
            keyed.push_back({std::isnan(x), std::isnan(x) ? 0 : float_order_key(x), k});
        }
    }
    auto less = [](const Keyed& x, const Keyed& y) { return x.nan != y.nan ? y.nan : x.key < y.key; };
    std::stable_sort(keyed.begin(), keyed.end(),
                     [&](const Keyed& x, const Keyed& y) { return descending ? less(y, x) : less(x, y); });
    for (std::size_t k = 0; k < keyed.size(); ++k) positions[k] = keyed[k].position;
    return positions;
}

bool item_greater(const Value& item, const Value& v) { return compare_values(item, v) > 0; }
bool item_less(const Value& item, const Value& v) { return compare_values(item, v) < 0; }

// The halving of array.binary_search: the last position whose item isn't
// greater than the value, or 0 when every item is (the caller checks).
std::size_t last_not_greater(const std::vector<Value>& items, const Value& v) {
    std::size_t base = 0, size = items.size();
    while (size > 1) {
        const std::size_t half = size / 2, mid = base + half;
        if (!item_greater(items[mid], v)) base = mid;
        size -= half;
    }
    return base;
}

}  // namespace

Value array_extreme(const PineArray& a, bool largest) {
    // The first in sorted order, with no list of the numbers made (na where
    // none is a number).
    double best = 0;
    bool ints = true;
    const auto& items = a.items;
    const bool any =
        a.kind == ItemKind::Numbers
            ? (largest ? first_of_numbers<true>(items, best, ints) : first_of_numbers<false>(items, best, ints))
            : (largest ? first_in_order<true>(items, best, ints) : first_in_order<false>(items, best, ints));
    return any ? number_value(best, ints) : Value::na();
}

NativeResult array_includes(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto r = array_search_from(c, a, false);
    if (!r) return r;
    return Value::boolean(r->i >= 0);
}

NativeResult array_indexof(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return array_search_from(c, a, false);
}
NativeResult array_lastindexof(SymbolContext& c, const std::vector<Value>& a, Value&) {
    return array_search_from(c, a, true);
}

NativeResult array_sum(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const double s = sum_in_order(array_numbers(items));
    if (std::isnan(s)) return Value::na();
    return number_value(s, int_valued(items) && s == std::trunc(s));
}

NativeResult array_avg(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const std::vector<double> xs = array_numbers((*arr)->items);
    if (xs.empty()) return Value::na();
    return Value::floating(sum_in_order(xs) / double(xs.size()));
}

// Each in one frame with its pass over the items (hundreds a bar in some scripts).
[[gnu::flatten]] bool array_min_one(SymbolContext& c, const Value& id, Value& out) {
    const PineArray* a = array_in_hand(c.heap, id);
    if (!a) return false;
    out = array_extreme(*a, false);
    return true;
}
[[gnu::flatten]] bool array_max_one(SymbolContext& c, const Value& id, Value& out) {
    const PineArray* a = array_in_hand(c.heap, id);
    if (!a) return false;
    out = array_extreme(*a, true);
    return true;
}

NativeResult array_min(SymbolContext& c, const std::vector<Value>& a, Value&) { return nth_extreme(c, a, false); }
NativeResult array_max(SymbolContext& c, const std::vector<Value>& a, Value&) { return nth_extreme(c, a, true); }

NativeResult array_range(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const std::vector<double> xs = array_numbers((*arr)->items);
    if (xs.empty()) return Value::na();
    const auto [lo, hi] = std::minmax_element(xs.begin(), xs.end());
    return Value::floating(*hi - *lo);
}

NativeResult array_median(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    return Value::floating(median_of(array_numbers((*arr)->items)));
}

NativeResult array_mode(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    return Value::floating(mode_of(array_numbers((*arr)->items)));
}

NativeResult array_stdev(SymbolContext& c, const std::vector<Value>& a, Value&) { return array_spread(c, a, true); }
NativeResult array_variance(SymbolContext& c, const std::vector<Value>& a, Value&) { return array_spread(c, a, false); }

NativeResult array_covariance(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto first = array_arg(c.heap, stats_param(a, 0));
    if (!first) return pine_fail(std::move(first.error()));
    auto second = array_arg(c.heap, stats_param(a, 1));
    if (!second) return pine_fail(std::move(second.error()));
    const std::vector<double> x = array_numbers((*first)->items), y = array_numbers((*second)->items);
    if (x.empty() || x.size() != y.size()) return Value::na();
    const bool biased = biased_arg(stats_param(a, 2));
    const double n = double(x.size());
    const double mx = sum_in_order(x) / n, my = sum_in_order(y) / n;
    double s = -0.0;
    for (std::size_t k = 0; k < x.size(); ++k) s += (y[k] - my) * (x[k] - mx);
    return Value::floating(s / (biased ? n : n - 1));
}

NativeResult array_percentile_linear_interpolation(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    return Value::floating(percentile_linear(array_numbers((*arr)->items), value_number(stats_param(a, 1))));
}

NativeResult array_percentile_nearest_rank(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    return Value::floating(percentile_nearest_rank(array_numbers((*arr)->items), value_number(stats_param(a, 1))));
}

NativeResult array_percentrank(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    auto i = index_arg(stats_param(a, 1), items.size());
    if (!i) return pine_fail(std::move(i.error()));
    const double x = value_number(items[*i]);
    const std::vector<double> xs = array_numbers(items);
    // An item that isn't a number has no rank among the numbers.
    if (xs.size() < 2 || std::isnan(x)) return Value::na();
    const auto k = std::count_if(xs.begin(), xs.end(), [x](double y) { return y <= x; });
    return Value::floating(double(k - 1) * 100.0 / double(xs.size() - 1));
}

NativeResult array_standardize(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const std::vector<double> xs = array_numbers(items);
    const double mean = sum_in_order(xs) / double(xs.size());
    const double sd = std::sqrt(squared_deviations(xs, mean) / double(xs.size()));
    std::vector<Value> out;
    out.reserve(items.size());
    for (const Value& v : items) out.push_back(Value::floating((value_number(v) - mean) / sd));
    return new_array_value(c.heap, std::move(out), ItemKind::Numbers);
}

NativeResult array_abs(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    std::vector<Value> out;
    out.reserve(items.size());
    for (const Value& v : items) {
        if (v.tag == ValueTag::Float) out.push_back(Value::floating(std::fabs(v.f)));
        // The one int without a positive counterpart saturates.
        else if (v.tag == ValueTag::Int)
            out.push_back(Value::integer(v.i == std::numeric_limits<std::int64_t>::min()
                                             ? std::numeric_limits<std::int64_t>::max()
                                             : std::llabs(v.i)));
        else out.push_back(Value::na());
    }
    return new_array_value(c.heap, std::move(out), ItemKind::Numbers);
}

NativeResult array_sort(SymbolContext& c, const std::vector<Value>& a, Value&) {
    const bool descending = is_descending_order(stats_param(a, 1));
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    auto& items = (*arr)->items;
    // All floats none of which is NaN, or all ints: items of one key are the
    // same item, so sorting the numbers alone gives the stable order.
    const bool floats = std::all_of(items.begin(), items.end(),
                                    [](const Value& v) { return v.tag == ValueTag::Float && !std::isnan(v.f); });
    if (floats) {
        std::vector<double> xs(items.size());
        for (std::size_t k = 0; k < items.size(); ++k) xs[k] = items[k].f;
        sort_float_list(xs, descending);
        for (std::size_t k = 0; k < items.size(); ++k) items[k] = Value::floating(xs[k]);
        return Value::na();
    }
    if (std::all_of(items.begin(), items.end(), [](const Value& v) { return v.tag == ValueTag::Int; })) {
        std::vector<std::int64_t> xs(items.size());
        for (std::size_t k = 0; k < items.size(); ++k) xs[k] = items[k].i;
        if (descending) std::sort(xs.begin(), xs.end(), std::greater<>());
        else std::sort(xs.begin(), xs.end());
        for (std::size_t k = 0; k < items.size(); ++k) items[k] = Value::integer(xs[k]);
        return Value::na();
    }
    const std::vector<std::uint64_t> order = sorted_positions(items, descending);
    std::vector<Value> sorted;
    sorted.reserve(items.size());
    for (std::uint64_t p : order) sorted.push_back(std::move(items[p]));
    items.swap(sorted);
    return Value::na();
}

NativeResult array_sort_indices(SymbolContext& c, const std::vector<Value>& a, Value&) {
    const bool descending = is_descending_order(stats_param(a, 1));
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const std::vector<std::uint64_t> order = sorted_positions((*arr)->items, descending);
    std::vector<Value> out;
    out.reserve(order.size());
    for (std::uint64_t p : order) out.push_back(Value::integer(std::int64_t(p)));
    return new_array_value(c.heap, std::move(out), ItemKind::Numbers);
}

NativeResult array_binary_search(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const Value& v = stats_param(a, 1);
    if (items.empty()) return Value::integer(-1);
    const std::size_t base = last_not_greater(items, v);
    return Value::integer(compare_values(items[base], v) == 0 ? std::int64_t(base) : -1);
}

NativeResult array_binary_search_leftmost(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const Value& v = stats_param(a, 1);
    std::size_t below = 0;  // how many items compare less than the value
    if (!items.empty()) {
        std::size_t base = 0, size = items.size();
        while (size > 1) {
            const std::size_t half = size / 2, mid = base + half;
            if (item_less(items[mid], v)) base = mid;
            size -= half;
        }
        below = base + (item_less(items[base], v) ? 1 : 0);
    }
    if (below < items.size() && item_matches(items[below], v)) return Value::integer(std::int64_t(below));
    return Value::integer(std::int64_t(below) - 1);
}

NativeResult array_binary_search_rightmost(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const Value& v = stats_param(a, 1);
    if (items.empty()) return Value::integer(0);
    const std::size_t base = last_not_greater(items, v);
    const std::int64_t last = item_greater(items[base], v) ? std::int64_t(base) - 1 : std::int64_t(base);
    if (last < 0) return Value::integer(0);
    return Value::integer(item_matches(items[std::size_t(last)], v) ? last : last + 1);
}

namespace {
// The text an item adds to a join; texts are read in place, not copied.
template <class Use>
void with_item_text(const Value& v, Use&& use) {
    if (v.tag == ValueTag::String) use(v.text());
    else use(std::string_view(value_to_string(v)));
}
}  // namespace

NativeResult array_join(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    const std::string_view sep = arg_text_or(stats_param(a, 1), {});
    // The size first: a join of long texts fails before any of it is made.
    std::uint64_t bytes = items.empty() ? 0 : sep.size() * (items.size() - 1);
    for (const Value& v : items) with_item_text(v, [&](std::string_view t) { bytes += t.size(); });
    c.heap.work += items.size();
    if (auto room = take_text_room(c, bytes); !room) return pine_fail(std::move(room.error()));
    std::string out;
    out.reserve(std::size_t(bytes));
    for (std::size_t k = 0; k < items.size(); ++k) {
        if (k > 0) out += sep;
        with_item_text(items[k], [&](std::string_view t) { out += t; });
    }
    return Value::string(std::move(out));
}

NativeResult array_every(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    return Value::boolean(std::all_of(items.begin(), items.end(), [](const Value& v) { return truth(v); }));
}

NativeResult array_some(SymbolContext& c, const std::vector<Value>& a, Value&) {
    auto arr = array_arg(c.heap, stats_param(a, 0));
    if (!arr) return pine_fail(std::move(arr.error()));
    const auto& items = (*arr)->items;
    return Value::boolean(std::any_of(items.begin(), items.end(), [](const Value& v) { return truth(v); }));
}

}  // namespace orv::pine::collection
