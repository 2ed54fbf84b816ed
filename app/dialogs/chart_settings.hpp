// The chart settings dialog's "Symbol" page and its chart template rows.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "app/chart/mod/dialog_states.hpp"
#include "app/open_requests.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct DialogEnv;

// What the chart settings work on: the active chart, the workspace's chart
// templates, and the list a save dialog is asked for in.
struct ChartSettingsContext {
    Chart& chart;
    core::Workspace& workspace;
    OpenRequests& open_requests;
};

// The "Template" drop-down: save the style, apply defaults or a saved template.
// True when it changed `working`; `replaced` when it went to the chart and
// asked for the save dialog.
bool chart_settings_template_menu(core::StoreWrite can_write, DialogEnv& env, const ChartSettingsContext& cx,
                                  ChartStyle& working, bool& replaced);
// The dialog's body; true when it closed itself.
bool chart_settings_body(core::StoreWrite can_write, ChartSettingsState& s, const ChartSettingsContext& cx,
                         DialogEnv& env);

// The row labels the "Symbol" page shows for a chart type, headings included
// (as "# Heading"), top to bottom.
std::vector<std::string_view> symbol_page_rows(const ChartStyle& style);

// The "Symbol" page; true when a row changed the style.
bool chart_symbol_page(DialogEnv& env, ChartStyle& style, const date::time_zone* exchange_zone);

// One of the four pages (0 Symbol, 1 Status line, 2 Scales and lines, 3 Canvas)
// at the toolkit's cursor, as the dialog and the settings window show them.
bool chart_style_page(DialogEnv& env, std::uint8_t page, ChartStyle& style, const date::time_zone* exchange_zone);

// One transaction: every chart template loses its default mark, and the
// named one gets it unless it had it. False, and nothing changes, on an error.
bool set_default_chart_template(core::StoreWrite can_write, core::Workspace& ws, std::string_view name,
                                bool was_default);

// The label of a chart template row: the name, and "  (default)" for the default one.
std::string chart_template_label(std::string_view name, bool is_default);

}  // namespace orv::app
