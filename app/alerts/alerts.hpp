// The window's side of alerts: loading them at start, the per-frame pass that
// feeds them from the active chart or from bar series of their own, and the
// toasts and notices of the ones that fire.
#pragma once

#include "base/error.hpp"
#include "engine/alerts/alert.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace orv::app {

class App;

void load_alerts(App& app);
bool any_active_alert(const App& app);
std::size_t alert_log_count(const App& app);
// Brings the alert's symbol record (and a plot or script alert's study id and
// inputs) up to date from the open charts, then the watchlists.
void refresh_alert_spec(App& app, engine::Alert& alert);
// Refreshes every alert's symbol record from the charts and watchlists and
// saves those that changed.
void sync_alert_specs(App& app);

// Deletes the alert; when the workspace refuses, the alert stays (so it never
// comes back to fire at the next start) and the user is told.
bool remove_alert(App& app, std::int64_t id);

// Pauses or resumes the alert: stored first, the live list follows. A resumed
// alert whose expiry has passed loses it, as in the alerts list.
base::Result<void> set_alert_active(App& app, std::int64_t id, bool active);

// The bucket start an alert's interval gives `now` on a chart of another interval.
std::int64_t alert_bucket_start(std::string_view tf, std::int64_t now_ms);

}  // namespace orv::app
