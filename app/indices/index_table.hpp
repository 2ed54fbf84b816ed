// The rows table of the indices panel: a band of metric groups, sortable
// column headers, and one 32-point row per member (the index's own row
// pinned on top) or per index in the comparison.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/indices/index_rows.hpp"
#include "app/widgets/panel_env.hpp"

namespace orv::app {

struct LogoState;

struct TableColumn {
    std::string_view label;
    float width = 0.0f;
};
struct TableLayout {
    float name_width = 0.0f;
    std::vector<TableColumn> fixed;  // after the name column
    float fixed_width = 0.0f;        // the name column included
    std::array<float, engine::indices::kIndexMetricCount> metric_left{};
    std::array<float, engine::indices::kIndexMetricCount> metric_width{};
    float total = 0.0f;
};
// Member column 196 with a "History" column, else 170; "Weight" in a member
// table; "Price" or "Value"; "1D"; then the fourteen metric columns, each its
// label's width plus 26 (at least 76) and a share of the spare width (at most 40).
TableLayout index_table_layout(const Painter& painter, float available, bool members, bool any_history);

// The fill of a hovered row, result or chip: strong text, faint.
Rgba index_hover_fill(const ThemePalette& p);

// The "Price" or "Value" cell's text: the tick's decimals and at least two,
// two for a row without a symbol (an index's own row, a compared index).
std::string index_value_text(double last, const core::Symbol* symbol);

// "12 mo", "7+ mo", "1 yr", "2.5 yrs", "12+ yrs".
std::string history_span_text(std::int64_t first, std::int64_t last, bool long_history);

std::optional<IndexPanelAction> index_rows_table(PanelEnv& env, const LogoState& logos, Rect area,
                                                 const IndexRow* pinned, std::span<const IndexRow> rows,
                                                 std::uint8_t& sort_key, std::uint8_t& sort_direction, bool members,
                                                 std::string_view salt);

}  // namespace orv::app
