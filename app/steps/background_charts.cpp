// Frame steps for the charts the user is not looking at: funding rates of
// perpetual futures, paper marks and drawings of the layout's other charts.
#include "app/steps/background_charts.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/drawings_store.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/steps/steps.hpp"
#include "core/symbol_text.hpp"
#include "data/providers/crypto/crypto_common.hpp"

namespace orv::app {

bool funding_request_due(const Chart& chart, Instant now) {
    if (!core::is_perpetual_ticker(chart.symbol.id)) return false;
    if (!chart.funding_asked || chart.funding_asked->first != chart.symbol.id) return true;
    // A clock that went backwards counts as "just asked".
    return now >= chart.funding_asked->second && now - chart.funding_asked->second >= std::chrono::seconds(60);
}

void funding_rates_step(App& app, WindowFrame&) {
    const Instant now = std::chrono::steady_clock::now();
    std::vector<core::Symbol> asks;
    auto visit = [&](Chart& chart) {
        if (!funding_request_due(chart, now)) return;
        chart.funding_asked = std::pair{chart.symbol.id, now};
        asks.push_back(chart.symbol);
    };
    visit(app.active_slot.chart);
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i]) visit(app.chart_slots[i]->chart);
    if (!app.hub) return;
    for (auto& s : asks) app.hub->requests.send(data::req::LoadFundingRate{std::move(s)});
}

void background_charts_step(core::StoreWrite can_write, App& app, WindowFrame&) {
    // Scripts and strategies of every chart run in their own steps; here the
    // other charts get their paper marks and their drawings saved.
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i)
        if (i != app.active_chart_index && app.chart_slots[i])
            with_chart_at(app, i, [can_write](App& a) {
                paper_trade_marks(paper_context(a));
                drawings_store_write(can_write, a, false);
            });
}

}  // namespace orv::app
