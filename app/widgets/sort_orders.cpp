#include "app/widgets/sort_orders.hpp"

#include <bit>
#include <cmath>
#include <limits>

#include "core/symbol_text.hpp"

namespace orv::app {

namespace {

// IEEE 754 totalOrder as a key: flipping the bits of negatives makes the
// integer order match, NaNs by sign at the ends.
std::int64_t total_order_key(double v) {
    const auto bits = std::bit_cast<std::int64_t>(v);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// Non-finite values below every finite one, equal among themselves.
bool finite_ascending(double a, double b) {
    const bool fa = std::isfinite(a), fb = std::isfinite(b);
    if (!fa || !fb) return !fa && fb;
    return a < b;
}

}  // namespace

bool cmp_watchlist_rows(const WatchRowView& a, const WatchRowView& b, int column, const QuoteLookup& quotes,
                        bool reverse) {
    if (a.section || b.section) return false;
    if (column == 0) {
        const std::string_view ta = core::symbol_ticker(a.symbol_id), tb = core::symbol_ticker(b.symbol_id);
        return reverse ? tb < ta : ta < tb;
    }
    auto value = [&](const WatchRowView& r) {
        constexpr double kMissing = -std::numeric_limits<double>::infinity();
        const auto q = quotes ? quotes(r.symbol_id) : std::nullopt;
        if (!q) return kMissing;
        if (column == 1) return q->last;
        return q->previous_close == 0.0 ? kMissing : q->last / q->previous_close - 1.0;
    };
    const std::int64_t ka = total_order_key(value(a)), kb = total_order_key(value(b));
    return reverse ? ka < kb : kb < ka;
}

bool cmp_column_numbers(double a, double b, bool descending) {
    return descending ? finite_ascending(b, a) : finite_ascending(a, b);
}

}  // namespace orv::app
