// Saved chart state, symbol and style changes.
#include "app/chart/mod/chart_state.hpp"

#include "app/chart/mod/bar_transform.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/studies.hpp"
#include "core/markets.hpp"

#include <string>
#include <unordered_set>

namespace orv::app {

// Copies out the part of a chart that is saved, and applies changes of symbol, session hours,
// adjustment and style to a live one. Bars, replay and connection status are left out of the saved
// state. A symbol change empties everything that came from the old data but keeps studies, panes,
// compares and drawings, while a style change rebuilds the series only when the bar transform
// differs. Changes that take effect raise the chart's revision.
ChartState chart_state_of(const Chart& chart) {
    ChartState state;
    state.version = 1;
    state.symbol = chart.symbol;
    state.tf = chart.tf;
    state.style = chart.style;
    state.log = chart.log;
    state.legend_collapsed = chart.legend_collapsed;
    state.adj = chart.adj;
    state.ext = chart.ext;
    state.percent = chart.percent;
    for (const ChartCompare& c : chart.compares)
        state.compares.push_back(
            SavedCompare{c.symbol, c.color, c.mode != CompareMode::Percent, c.mode, c.pane, c.log, c.pct, c.visible});
    state.panes = chart.panes;
    state.studies = saved_studies_of(chart.studies);
    return state;
}

// Across all the charts given, the first study with a key keeps it and later ones lose theirs. An
// emptied key makes add_study draw a new one. Keys already empty are skipped, not counted as
// repeats.
void keep_study_keys_apart(std::span<ChartState> charts) {
    std::unordered_set<std::string> seen;
    for (ChartState& c : charts)
        for (SavedStudy& s : c.studies)
            if (!s.key.empty() && !seen.insert(s.key).second) s.key.clear();
}

void reinit_chart_symbol(Chart& chart, core::Symbol symbol, std::uint32_t count, core::TimeUnit unit) {
    // Must precede the move of the symbol, whose timezone it reads.
    chart.exchange_zone = core::zone_or_utc(symbol.timezone);
    chart.symbol = std::move(symbol);
    chart.tf = core::Timeframe{count, unit};
    chart.raw_bars.clear();
    chart.bars.clear();
    chart.day_flags.clear();
    chart.bricks.reset();
    chart.refused_box.reset();
    chart.corporate_events.reset();
    chart.status = ChartStatus{};
    chart.broker_feed.reset();
    chart.last_price.reset();
    chart.last_price_changed_at.reset();
    chart.last_update_at.reset();
    chart.no_older_history = false;
    chart.older_history_requested = false;
    // Ends any replay along with its set-aside bars, which belong to the old series. The compares'
    // cuts and the studies' replay flags are reset below to match.
    chart.replay.reset();
    for (ChartCompare& c : chart.compares) {
        c.cut.reset();
        c.bars.clear();
        c.status = ChartStatus{};
    }
    chart.right_bar = 6.0;
    for (Pane& p : chart.panes) p.scale = PaneScale{};
    // Needs the new exchange zone, or a chart that follows its exchange would keep showing the old
    // one's time.
    resolve_chart_time_zone(chart);
    for (StudyEntry& s : chart.studies) {
        s.instance.replay = false;
        // Rebuilt over zero bars, so no study keeps values from the old series.
        series::rebuild_study(s.instance, chart.bars.data(), 0, chart.day_flags.data(), 0, chart.tf.count,
                              chart.tf.unit);
    }
    ++chart.revision;
}

void set_chart_dividend_adjustment(Chart& chart, bool on) {
    chart.adj = on;
    rebuild_chart_series(chart);
    ++chart.revision;
}

void set_chart_extended_hours(Chart& chart, bool on) {
    chart.ext = on;
    // The symbol parameter is taken by value, so the function works on a copy and can clear and
    // reassign the chart freely. The bars are emptied even when the flag already had this value.
    reinit_chart_symbol(chart, chart.symbol, chart.tf.count, chart.tf.unit);
}

void set_chart_style(Chart& chart, ChartStyle style) {
    // An equal style leaves the revision alone, so nothing counts as changed.
    if (style == chart.style) return;
    chart.style = std::move(style);
    resolve_chart_time_zone(chart);
    // A change of colours or time zone alone leaves the transform key equal and skips the rebuild.
    if (chart_bar_transform_key(chart.style) != chart.transform_key) rebuild_chart_series(chart);
    ++chart.revision;
}

}  // namespace orv::app
