// Running an operation on any chart of the layout: the chart is moved into the
// active slot for the operation and moved back afterwards. Also the live
// prices (live_prices.hpp) over the App's charts: closes into live quotes,
// the latest price of a symbol.
#pragma once

#include "app/live_prices.hpp"
#include "app/chart/mod/saved.hpp"
#include "app/ui/painter.hpp"
#include "base/json_value.hpp"
#include "data/hub_messages.hpp"
#include "series/study.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

class App;
class UiContext;
struct Chart;
struct ChartSlot;
struct PaneAction;
struct WindowFrame;

// Runs `op` with the chart at `index` in the active slot; the charts are put
// back before a failure of `op` is passed on. An index without a chart is skipped.
void with_chart_at(App& app, std::uint64_t index, const std::function<void(App&)>& op);

// The strategy tester over the layout: the active chart, then every other one.
void run_strategy_testers(App& app, std::int64_t now_ms);
// After the overrides of `script_id` changed: every chart of the layout that
// runs the script recompiles it (Pine, Luau, JavaScript, TypeScript) and
// recomputes its strategy runs, so the tester shows the new properties.
void rerun_strategy_scripts(App& app, std::string_view script_id);
// Stores the overrides and reruns the script on every chart of the layout that runs it.
void apply_strategy_props(core::StoreWrite can_write, App& app, std::string_view script_id,
                          const base::json::Value& json);

// Opens the data session of every chart not yet asked for (the start chart
// on the first frame, so that building the application starts no thread).
void open_chart_sessions(App& app);
// The same for one slot: a chart or compare restored without a session id
// gets one from the shared counter.
void open_slot_sessions(ChartSlot& slot, const base::Sender<data::HubRequest>& hub);

// The operations on the active chart that need the application: the user's
// study defaults and templates from the workspace, and the hub for compares.
std::uint64_t add_study_with_defaults(App& app, const series::BuiltinEntry& entry);
// Nothing happens when no indicator template has the name or it doesn't read.
void apply_study_template(App& app, std::string_view name);
void chart_add_compare(App& app, core::Symbol symbol, CompareMode mode);
void remove_compare(App& app, std::size_t index);

// The chart pane over the active slot with what it reads of the application
// (theme, tools, open menus, paper and alert lines), and its requests carried
// out on the application right after.
std::vector<PaneAction> chart_pane(App& app, UiContext& ui, Painter& painter, Rect area);
void apply_pane_actions(core::StoreWrite can_write, App& app, const std::vector<PaneAction>& actions);
// The drawing bar over the active chart's selected drawing, hidden under a
// dialog, the settings or the market map; its alert request opens the dialog.
void show_drawing_bar(core::StoreWrite can_write, App& app, WindowFrame& frame);

// Hub events first, then the chart closes into the live quotes (none in demo
// mode); `chart_closes_into_quotes` (live_prices.hpp) over every chart.
std::vector<QuoteUpdate> sync_chart_closes_to_quotes(App& app);

// The latest price of a symbol on the active chart and the hub's quotes
// (`latest_price` of live_prices.hpp).
std::optional<double> latest_price(const App& app, std::string_view symbol_id);

}  // namespace orv::app
