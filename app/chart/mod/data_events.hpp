// The data hub's chart-session events applied to a chart and its compares:
// history, live bars with the merge rule, resets, status, minimum quantity
// and corporate events; diverted into the set-aside bars during replay.
#pragma once

#include "data/hub_messages.hpp"
#include "series/bar.hpp"

#include <cstdint>
#include <span>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::app {

struct Chart;
struct ChartCompare;

enum class MergeResult : std::uint8_t { Replaced, Appended, Ignored, Unchanged };

// One bar into a list: the same open time as the last bar replaces it, a
// later time appends, an earlier one is ignored. The last bar sent again with
// every field the same (series::same_bar) is unchanged: a feed resends its
// last bar while nothing trades, and that is no new data.
MergeResult merge_bar(std::vector<series::Bar>& bars, const series::Bar& bar);

void apply_chart_data_event(Chart& chart, data::HubEvent event);
// Finds the compare by session id; kinds other than reset, history, live bar
// and status are dropped.
void apply_compare_data_event(std::vector<ChartCompare>& compares, data::HubEvent event);

// A new history: working bars, day flags and every study rebuilt; the view
// keeps its bars when older ones were put in front.
void set_chart_bars(Chart& chart, std::vector<series::Bar> bars, bool no_older_history);
// One live bar: the last working bar and one incremental step of each study;
// brick chart types extend their elements from where they stood before the
// newest raw bar (and rebuild only what changed under the studies). Returns
// how the bar merged into the raw bars: an unchanged bar touches nothing.
MergeResult apply_live_bar(Chart& chart, const series::Bar& bar);
// Everything derived from the raw bars, recomputed.
void rebuild_chart_series(Chart& chart);

// The session id of a chart-session event, or 0 for other kinds.
std::uint64_t chart_event_session(const data::HubEvent& event);

}  // namespace orv::app

namespace orv::app {

// The hub request that opens (or reopens) a chart session for a symbol.
data::req::OpenChart open_chart_request(const core::Symbol& symbol, core::Timeframe tf, std::uint64_t session_id,
                                        bool extended_hours);
// Opens the chart's own data session under its request id.
void request_chart_data(const base::Sender<data::HubRequest>& hub, const Chart& chart);

}  // namespace orv::app
