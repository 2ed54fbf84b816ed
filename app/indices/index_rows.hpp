// The rows the indices panel hands to its table and heat map, what a click on
// them asks for, and how the table orders them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/symbol.hpp"
#include "engine/indices/index_metrics.hpp"
#include "engine/indices/index_summary.hpp"

namespace orv::app {

struct OpenMember {
    core::Symbol symbol;
};
struct OpenIndex {
    std::string ticker;
};
struct ToggleMember {
    std::string id;
};
using IndexPanelAction = std::variant<std::monostate, OpenMember, OpenIndex, ToggleMember>;

struct IndexRow {
    std::string name;  // the member's ticker, "Index", or the index's name
    std::optional<core::Symbol> symbol;
    std::optional<std::string> note;
    IndexPanelAction action;
    std::int64_t first_time = 0;
    std::int64_t last_time = 0;
    std::uint8_t history_flag = 2;  // 0 fewer than 10,000 bars, 1 as many or more, 2 none
    engine::indices::MetricMap metrics;
    double weight = std::numeric_limits<double>::quiet_NaN();
    double last = std::numeric_limits<double>::quiet_NaN();
    double change = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t included = 2;  // 1 counts, 0 left out, 2 not a member row
    bool missing = false;       // the price service no longer has the symbol
};

// One row per member of the summary, in its order; `missing` marks the
// symbols the price service no longer has.
std::vector<IndexRow> member_rows(const engine::indices::IndexSummary& summary);
// The index's own row, pinned over its members; opens the index once it has a segment.
IndexRow index_own_row(const engine::indices::IndexSummary& summary, const std::string& ticker, bool has_segments);
// A row of the comparison of indices.
IndexRow compare_row(const engine::indices::IndexSummary& summary, const std::string& name, const std::string& ticker,
                     bool has_segments, std::optional<std::pair<double, double>> quote);

// Whether `a` goes before `b` in the ascending order of a column: key 255 is
// the row's own number (`by_number`, the members' weight) or its name, Z to A;
// any other key is that metric, missing as NaN. Non-finite numbers come
// before every finite one and tie with one another.
bool cmp_index_rows(const IndexRow& a, const IndexRow& b, std::uint8_t key, bool by_number);
// The table's order: by the sort metric (missing first), else by weight for
// members or by name for indices (descending bytes); direction 1 reverses it.
std::vector<IndexRow> sorted_rows(std::vector<IndexRow> rows, std::uint8_t key, std::uint8_t direction, bool members);
// A click on a sortable header: the same key flips the direction, another key sorts by it descending.
void click_sort(std::uint8_t& key, std::uint8_t& direction, std::uint8_t clicked);

}  // namespace orv::app
