// Running an operation on any chart of the layout: the chart is moved into the
// active slot for the operation and moved back afterwards.
#pragma once

#include <cstdint>
#include <functional>

namespace orv::app {

class App;

// Runs `op` with the chart at `index` in the active slot; the charts are put
// back before a failure of `op` is passed on. An index without a chart is skipped.
void with_chart_at(App& app, std::uint64_t index, const std::function<void(App&)>& op);

// The strategy tester over the layout: the active chart, then every other one.
void run_strategy_testers(App& app, std::int64_t now_ms);

}  // namespace orv::app
