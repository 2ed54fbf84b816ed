// Chart slot exchange and the layout-wide strategy tester step.
#include "app/chart_slots.hpp"

#include "app/app.hpp"

#include <utility>

namespace orv::app {

void with_chart_at(App& app, std::uint64_t index, const std::function<void(App&)>& op) {
    if (index == app.active_chart_index) {
        op(app);
        return;
    }
    if (index >= app.chart_slots.size() || !app.chart_slots[index]) return;
    ChartSlot held = std::move(*app.chart_slots[index]);
    app.chart_slots[index].reset();
    std::swap(app.active_slot, held);
    auto restore = [&] {
        std::swap(app.active_slot, held);
        app.chart_slots[index] = std::move(held);
    };
    try {
        op(app);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

void run_strategy_testers(App& app, std::int64_t now_ms) {
    TesterContext context;
    context.now_ms = now_ms;
    context.load_props = [&app](std::string_view id) { return load_strategy_props(app.workspace, id); };
    auto step = [&](App& a) {
        ChartSlot& slot = a.active_slot;
        run_script_strategy(slot.chart, slot.strategy_state, slot.scripts, context);
    };
    step(app);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index) with_chart_at(app, i, step);
}

}  // namespace orv::app
