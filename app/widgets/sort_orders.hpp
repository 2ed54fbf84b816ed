// Is-less tests of the lists that sort by a column, each meant for a stable
// sort: the watchlist, the custom-index view and the screener.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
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

// Rows of the custom-index view and of the screener: numbers by column key.
struct KeyedRowView {
    std::string_view name;
    const std::map<std::uint8_t, double>* numbers = nullptr;
    double own = 0.0;  // the index view's row number
};
inline constexpr std::uint8_t kNameColumn = 255;
inline constexpr std::uint8_t kChangeColumn = 1;

bool cmp_index_rows(const KeyedRowView& a, const KeyedRowView& b, std::uint8_t column, bool by_number);
// Non-finite values first and finite ones ascending; `reverse` is the exact opposite.
bool cmp_screener_rows(const KeyedRowView& a, const KeyedRowView& b, std::uint8_t column, bool reverse);
// Largest change first. Rows without a change (NaN) go last, in their order:
// letting NaN compare neither way would break the ordering the sort needs.
bool cmp_screener_change(const KeyedRowView& a, const KeyedRowView& b);

}  // namespace orv::app
