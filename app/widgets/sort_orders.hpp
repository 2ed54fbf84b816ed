// Is-less tests of the lists that sort by a column, each meant for a stable
// sort: the watchlist, the custom-index view and the screener.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// What the watchlist sort reads of a row and of the quote table.
struct WatchRowView {
    bool section = false;
    std::string_view symbol_id;
};
struct QuotePair {
    double last = 0.0;
    double previous_close = 0.0;
};
using QuoteLookup = std::function<std::optional<QuotePair>(std::string_view symbol_id)>;

// Column 0 by ticker (A to Z), 1 by last price and 2 by change (high to low,
// missing values as −∞, numbers in total order); `reverse` flips each.
// Section headers never compare less, so they keep their place.
bool cmp_watchlist_rows(const WatchRowView& a, const WatchRowView& b, int column, const QuoteLookup& quotes,
                        bool reverse);

// Column numbers of the screener and the index tables: a non-finite value
// ranks below every finite one and equals the other non-finite ones;
// `descending` is the exact opposite. Equal values compare neither way, so a
// stable sort keeps their order in both directions.
bool cmp_column_numbers(double a, double b, bool descending);

// A sortable column's header text: the sort column's label gains a space and
// an arrow pointing down when it sorts high to low, up when low to high.
inline std::string sorted_header_text(std::string_view label, std::optional<bool> descending) {
    std::string out(label);
    if (descending) out += *descending ? " \u2193" : " \u2191";
    return out;
}

}  // namespace orv::app
