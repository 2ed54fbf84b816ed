/*
 * Orders two Pine values and sorts lists of positions by the values they point at. Two strings
 * compare by bytes; other pairs are read as doubles with NaN above every number, and sorting uses
 * the same comparison in both directions.
 */
#include "pine/natives/order.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "pine/natives/args.hpp"

namespace orv::pine {

namespace {

// IEEE 754 total order for non-NaN doubles: -0.0 before +0.0.
std::weak_ordering total_order(double a, double b) {
    // Bit patterns of negative doubles grow with magnitude, so they are mirrored: -0.0 maps to -1,
    // just below +0.0 at 0.
    auto key = [](double x) {
        const auto bits = std::bit_cast<std::int64_t>(x);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits - 1 : bits;
    };
    const auto ka = key(a), kb = key(b);
    return ka < kb ? std::weak_ordering::less : ka > kb ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

}  // namespace

std::weak_ordering compare_values(const Value& a, const Value& b) {
    if (a.tag == ValueTag::String && b.tag == ValueTag::String) {
        const int c = a.text().compare(b.text());  // char_traits<char> compares as unsigned bytes
        return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
    }
    const double x = arg_float(a), y = arg_float(b);
    if (std::isnan(x)) return std::isnan(y) ? std::weak_ordering::equivalent : std::weak_ordering::greater;
    if (std::isnan(y)) return std::weak_ordering::less;
    // Ints past 2^53 can round to one double, so 9007199254740993 and 9007199254740992 would tie
    // without this exact comparison.
    if (a.tag == ValueTag::Int && b.tag == ValueTag::Int)
        return a.i < b.i   ? std::weak_ordering::less
               : a.i > b.i ? std::weak_ordering::greater
                           : std::weak_ordering::equivalent;
    return total_order(x, y);
}

void sort_indices_by_value(std::vector<std::uint64_t>& indices, std::span<const Value> values, bool descending) {
    static const Value na;
    // A position past the end stands for na instead of reading out of bounds.
    auto at = [&](std::uint64_t i) -> const Value& { return i < values.size() ? values[std::size_t(i)] : na; };
    std::stable_sort(indices.begin(), indices.end(), [&](std::uint64_t x, std::uint64_t y) {
        // Swapped arguments put NaN first when descending.
        return descending ? compare_values(at(y), at(x)) < 0 : compare_values(at(x), at(y)) < 0;
    });
}

bool is_descending_order(const Value& order) { return order.tag == ValueTag::Int && order.i == -1; }

}  // namespace orv::pine
