// The rows of the indices panel.
#include "app/indices/index_rows.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/indices/index_store.hpp"
#include "app/widgets/sort_orders.hpp"
#include "core/symbol_text.hpp"
#include "data/history.hpp"

namespace orv::app {

std::vector<IndexRow> member_rows(const engine::indices::IndexSummary& summary) {
    std::vector<IndexRow> rows;
    rows.reserve(summary.rows.size());
    for (const auto& m : summary.rows) {
        IndexRow r;
        r.name = std::string(core::symbol_ticker(m.symbol.id));
        r.symbol = m.symbol;
        r.note = m.note;
        r.action = OpenMember{m.symbol};
        r.first_time = m.first_time;
        r.last_time = m.last_time;
        // False becomes 0 and true 1; 2 keeps an unknown history length apart from a short one.
        r.history_flag = m.long_history ? std::uint8_t(*m.long_history) : 2;
        r.metrics = m.metrics;
        r.weight = m.weight;
        r.last = m.last;
        r.change = m.change;
        r.included = m.counts ? 1 : 0;
        r.missing = data::is_missing_at_yahoo(m.symbol.id);
        rows.push_back(std::move(r));
    }
    return rows;
}

IndexRow index_own_row(const engine::indices::IndexSummary& summary, const std::string& ticker, bool has_segments) {
    IndexRow r;
    r.name = "Index";
    // Without a segment the action stays monostate, so the row carries no index to open.
    if (has_segments) r.action = OpenIndex{ticker};
    r.first_time = summary.first_time;
    r.last_time = summary.last_time;
    r.history_flag = summary.history_cut ? std::uint8_t(*summary.history_cut) : 2;
    r.metrics = summary.metrics;
    r.last = summary.value;
    r.change = summary.day_change;
    return r;
}

IndexRow compare_row(const engine::indices::IndexSummary& summary, const std::string& name, const std::string& ticker,
                     bool has_segments, std::optional<std::pair<double, double>> quote) {
    IndexRow r;
    r.name = name;
    if (has_segments) r.action = OpenIndex{ticker};
    r.metrics = summary.metrics;
    // Without a quote both numbers keep their NaN default, which cannot be mistaken for a price or
    // change of zero.
    if (quote) {
        r.last = quote->first;
        r.change = quote->second;
    }
    return r;
}

bool cmp_index_rows(const IndexRow& a, const IndexRow& b, std::uint8_t key, bool by_number) {
    // Names compare backwards because direction 1 swaps the arguments: for Alpha and Beta it asks
    // whether Beta goes before Alpha, gets true, and so puts Alpha first.
    if (key == 255 && !by_number) return b.name < a.name;
    auto number = [&](const IndexRow& r) {
        if (key == 255) return r.weight;
        // A key past the last metric reads as NaN for each row, so the rows tie instead of reading
        // outside the array.
        return key < engine::indices::kIndexMetricCount ? r.metrics.v[key] : std::numeric_limits<double>::quiet_NaN();
    };
    return cmp_column_numbers(number(a), number(b), false);
}

std::vector<IndexRow> sorted_rows(std::vector<IndexRow> rows, std::uint8_t key, std::uint8_t direction, bool members) {
    // Direction 1 is high to low (names A to Z); equal rows keep their order either way.
    const bool descending = direction == 1;
    // The order is reversed by swapping the arguments, not by negating the result. Negation would
    // call equal rows smaller than each other, which breaks the strict ordering std::stable_sort
    // requires.
    std::stable_sort(rows.begin(), rows.end(), [&](const IndexRow& a, const IndexRow& b) {
        return descending ? cmp_index_rows(b, a, key, members) : cmp_index_rows(a, b, key, members);
    });
    return rows;
}

void click_sort(std::uint8_t& key, std::uint8_t& direction, std::uint8_t clicked) {
    // With key 3 and direction 1, a click on 3 gives direction 0; a click on 5 then gives key 5
    // and direction 1.
    if (clicked == key) {
        direction = direction == 1 ? 0 : 1;
    } else {
        key = clicked;
        direction = 1;
    }
}

}  // namespace orv::app
