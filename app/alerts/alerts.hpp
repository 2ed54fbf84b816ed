// The window's side of alerts: loading them at start, the per-frame pass that
// feeds them from the active chart or from bar series of their own, and the
// toasts and notices of the ones that fire.
#pragma once

#include "base/error.hpp"
#include "engine/alerts/alert.hpp"
#include "engine/alerts/alert_checks.hpp"
#include "engine/alerts/alert_plot.hpp"
#include "engine/alerts/alert_series.hpp"
#include "core/store_write.hpp"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}
namespace orv::engine {
struct UnreadableAlert;
}

namespace orv::app {

struct WindowFrame;

struct AlertsState;
struct Chart;
struct ChartScriptsState;
struct ChartSlot;
struct StudyEntry;
struct Drawing;
struct HubEventsState;
struct NotesState;
struct Watchlist;

// What the window's alerts work with besides their state: the workspace they
// are stored in, the notices and toasts of firings and failures, the charts
// of the layout (their bars feed the alerts; their symbols and studies give
// an alert its spec, then the watchlists do), the hub and its live prices,
// and the scripts (their folder, the running scripts' libraries).
struct AlertsContext {
    AlertsState& alerts;
    core::Workspace& workspace;
    NotesState& notes;
    const Chart& chart;
    const std::vector<std::optional<ChartSlot>>& chart_slots;
    const std::vector<Watchlist>& watchlists;
    const HubEventsState& hub_state;
    std::optional<data::HubHandles>& hub;
    const std::optional<std::filesystem::path>& own_scripts_folder;
    const std::shared_ptr<ChartScriptsState>& chart_scripts;
};

// Stored alerts that didn't read, told once when the window loads them: the
// first one's words and how many more.
inline constexpr std::string_view kAlertUnreadable = "An alert couldn't be read";
inline constexpr std::string_view kAlertsUnreadable = "{} alerts couldn't be read";
void tell_unreadable_alerts(NotesState& notes, std::span<const engine::UnreadableAlert> unreadable);

// The line a drawing gives a line alert; none for tools that are no straight line.
std::optional<engine::condition::Line> drawing_line(const Drawing& d, engine::AlertOp op);

void load_alerts(core::StoreWrite can_write, const AlertsContext& cx);
// Ends the alert delivery as the window goes: what is queued gets a few
// seconds to go out, then what is left is cancelled and logged; how each
// went is stored with its firing.
void finish_alert_delivery(core::StoreWrite can_write, AlertsState& alerts, core::Workspace& workspace);
bool any_active_alert(const AlertsState& alerts, core::Workspace& workspace);
// A plot or script alert's study id and inputs taken from the chart study it
// names by its saved key (alert_chart_study); false and no change when the
// charts hold none, so an alert is never rewritten from another study.
bool follow_alert_study(engine::Alert& alert, std::span<const Chart* const> charts);
// Brings the alert's symbol record (and a plot or script alert's study id and
// inputs, by follow_alert_study) up to date from the open charts, then the
// watchlists.
void refresh_alert_spec(const AlertsContext& cx, engine::Alert& alert);
// Refreshes every alert's symbol record from the charts and watchlists and
// saves those that changed; a refused save is told as "Couldn't save the
// alerts" (once for a run of failures) and leaves the alert as stored.
inline constexpr std::string_view kAlertsSaveKind = "alerts";
void sync_alert_specs(core::StoreWrite can_write, const AlertsContext& cx);
// Whether an open chart changed (a study's inputs among what it counts) since
// the stored alerts last followed their studies, which they then do at once
// (the alerts' frame step); `followed` keeps each chart's identity and change
// count as they are now. Allocates nothing unless one changed.
bool open_charts_changed(std::vector<std::pair<std::uint64_t, std::uint64_t>>& followed,
                         std::span<const Chart* const> charts);

// Deletes the alert; when the workspace refuses, the alert stays (so it never
// comes back to fire at the next start) and the user is told.
bool remove_alert(core::StoreWrite can_write, const AlertsContext& cx, std::int64_t id);

// The ids of the drawings that line alerts on the chart's symbol name count
// as taken on the chart, so that a new drawing never gets the id of a deleted
// one an alert still names (a loaded list knows only the ids it holds).
void keep_alert_drawing_ids(Chart& chart, std::span<const engine::AlertEntry> alerts);

// Stores the line alerts drawn from the chart's drawings with the points the
// drawings now have, so that the background process and the next start watch
// the line the user sees.
void follow_drawing_alerts(core::StoreWrite can_write, const AlertsContext& cx, const Chart& chart);

// Pauses or resumes the alert: stored first, the live list follows. A resumed
// alert whose expiry has passed loses it, as in the alerts list.
base::Result<void> set_alert_active(core::StoreWrite can_write, const AlertsContext& cx, std::int64_t id, bool active);

// The saved key of the chart study a plot or script alert names; empty for
// other alerts and for alerts stored before studies had keys.
std::string_view alert_study_key(const engine::Condition& c);

// Where a plot or script alert's study is on the open charts.
struct BoundStudy {
    const Chart* chart = nullptr;
    const StudyEntry* study = nullptr;
};
// The one study of those charts (of the alert's symbol) that holds the key the
// alert names, when its catalogue or script id is the alert's stored one.
// None without a key, when no chart holds it, or when two do: an alert is
// never matched by a running number or by likeness, so a missing study is
// never replaced by another.
std::optional<BoundStudy> alert_chart_study(const engine::Alert& a, std::span<const Chart* const> charts);
// The plot of that study a plot alert watches (engine::alert_plot_index over
// the study's plots and the text its script was made from), or why none.
std::expected<std::size_t, engine::PlotLost> alert_chart_plot(const engine::condition::Plot& p, const BoundStudy& b);

// What the Alerts list says of a line alert whose drawing was deleted: it
// goes on watching the line it had, and no other drawing takes its place.
inline constexpr std::string_view kAlertDrawingGone =
    "Its drawing was deleted: it watches the line the drawing last had.";
// True for a line alert made from a drawing that no open chart of its symbol
// holds any more (false while no chart shows the symbol: nothing is known).
bool alert_drawing_gone(const engine::Alert& a, std::span<const Chart* const> charts);

// Whether the active chart gives the alert its values: price and line alerts
// on the chart's symbol, plot alerts whose study (of all the open charts
// `open`) is on it, at the alert's interval, and script alerts whose study is
// on it as their own would run (the same script and inputs, the symbol record
// they store, over the bars as the source sends them). The second form knows
// only this chart.
bool served_by_chart(const engine::Alert& a, const Chart& chart, std::span<const Chart* const> open);
bool served_by_chart(const engine::Alert& a, const Chart& chart);
// The watched pair the chart gives such an alert at the wall clock `now_ms`.
std::optional<engine::WatchedPair> chart_alert_values(const engine::Alert& a, const Chart& chart, std::int64_t now_ms);

// The bucket start an alert's interval gives `now` on a chart of another interval.
std::int64_t alert_bucket_start(std::string_view tf, std::int64_t now_ms);

// The frame step: the alerts checked against the charts and the hub's prices.
void alerts_step(core::StoreWrite can_write, const AlertsContext& cx, WindowFrame& frame);

}  // namespace orv::app
