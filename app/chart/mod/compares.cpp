// Compared symbols on a chart.
#include "app/chart/mod/compares.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/saturating.hpp"
#include "base/diag.hpp"

#include <algorithm>
#include <limits>

namespace orv::app {
namespace {

bool any_percent(const Chart& chart) {
    return std::ranges::any_of(chart.compares, [](const ChartCompare& c) { return c.mode == CompareMode::Percent; });
}

std::int64_t saturating_mul(std::int64_t a, std::int64_t b) {
    std::int64_t out = 0;
    if (!__builtin_mul_overflow(a, b, &out)) return out;
    return std::numeric_limits<std::int64_t>::max();
}

Color next_compare_color(const Chart& chart) {
    for (Color c : kComparePalette)
        if (std::ranges::none_of(chart.compares, [&](const ChartCompare& k) { return k.color == c; })) return c;
    return kComparePalette[chart.compares.size() % kComparePalette.size()];
}

}  // namespace

bool chart_add_compare(Chart& chart, core::Symbol symbol, CompareMode mode, const base::Sender<data::HubRequest>& hub) {
    if (symbol.id == chart.symbol.id) return false;
    if (std::ranges::any_of(chart.compares, [&](const ChartCompare& c) { return c.symbol.id == symbol.id; }))
        return false;
    base::note_action("compare " + symbol.id);
    ChartCompare compare;
    if (chart.replay && chart.replay->layout && chart.tf.unit != core::TimeUnit::Month)
        compare.cut = saturating_sub(chart.replay->layout->clock_ms,
                                     saturating_mul(std::int64_t(chart.tf.count), core::unit_ms(chart.tf.unit)));
    compare.symbol = std::move(symbol);
    compare.color = next_compare_color(chart);
    chart.compares.push_back(std::move(compare));
    set_compare_placement(chart, chart.compares.size() - 1, mode);
    ++chart.revision;
    ChartCompare& added = chart.compares.back();
    added.request_id = data::next_session_id();
    data::send_hub_request(hub, open_chart_request(added.symbol, chart.tf, added.request_id, false));
    return true;
}

void set_compare_placement(Chart& chart, std::size_t index, CompareMode mode) {
    if (index >= chart.compares.size()) return;
    ChartCompare& c = chart.compares[index];
    const CompareMode old = c.mode;
    const std::uint64_t pane = c.pane;
    if (mode != CompareMode::Pane && pane != 0) {
        std::erase_if(chart.panes, [&](const Pane& p) { return p.id == pane; });
        c.pane = 0;
    }
    if (mode == CompareMode::Pane && pane == 0) {
        const std::uint64_t id = chart.next_id++;
        chart.panes.push_back(Pane{id, 1.0f, PaneScale{}});
        c.pane = id;
        c.mode = CompareMode::Pane;
        c.scale = PaneScale{};
    } else {
        c.mode = mode;
        c.scale = PaneScale{};
        if (mode == CompareMode::Percent) {
            chart.log = false;
            chart.percent = true;
            ++chart.revision;
            return;
        }
    }
    if (old == CompareMode::Percent && !any_percent(chart)) chart.percent = false;
    ++chart.revision;
}

void remove_compare(Chart& chart, std::size_t index, const base::Sender<data::HubRequest>& hub) {
    if (index >= chart.compares.size()) return;
    ChartCompare removed = std::move(chart.compares[index]);
    chart.compares.erase(chart.compares.begin() + std::ptrdiff_t(index));
    if (removed.pane != 0) std::erase_if(chart.panes, [&](const Pane& p) { return p.id == removed.pane; });
    if (removed.mode == CompareMode::Percent && !any_percent(chart)) chart.percent = false;
    ++chart.revision;
    data::send_hub_request(hub, data::req::CloseChart{removed.request_id});
}

}  // namespace orv::app
