// The studies of plot and script alerts: each made from the alert's stored
// study (a built-in indicator or a script of the scripts folder), computed
// over the alert's own bar series and stepped as bars arrive. The window and
// the background process share it; neither needs the other's objects.
#pragma once

#include "engine/alerts/alert_runtime.hpp"
#include "pine/folder_libraries.hpp"

#include <functional>
#include <optional>
#include <span>
#include <string>

namespace orv::script {

inline constexpr std::string_view kPythonAlertsNeedApp = "Python scripts' alerts need Orvantis open.";

struct AlertStudyEnv {
    pine::PineLibraries libraries;
    // Builds and whole recomputations run on a thread of their own, so a large
    // compile never holds the window's frame; the alert waits meanwhile.
    bool background = true;
    std::function<void()> wake;  // called from that thread when a build is done
};

// "<symbol>|<tf>|<study id>|<inputs as compact JSON>": what the study is made from.
std::string alert_study_fingerprint(const engine::Alert& alert);

// The alert's study, up to date with its series; none without a study,
// without bars, while it is being made, or when making it failed.
const series::StudyInstance* alert_study(engine::AlertRuntime& rt, const engine::Alert& alert,
                                         const AlertStudyEnv& env);

// A plot alert's pair from its own study; a script alert's calls.
std::optional<engine::WatchedPair> alert_plot_values(engine::AlertRuntime& rt, const engine::Alert& alert,
                                                     const AlertStudyEnv& env);
// The pair of an alert fed by a series of its own, the same in the window and
// in the background process: a plot alert's from its study, a price or line
// alert's from its bars at the wall clock `now_ms`.
std::optional<engine::WatchedPair> alert_feed_values(engine::AlertRuntime& rt, const engine::AlertEntry& entry,
                                                     const AlertStudyEnv& env, std::int64_t now_ms);
std::optional<engine::ScriptCalls> alert_script_calls(engine::AlertRuntime& rt, const engine::Alert& alert,
                                                      const AlertStudyEnv& env);
// The alert() and alertcondition calls of a script's study (a Pine or an
// in-process one) stepped up to the bar opened at `bar_time`: the alert's own
// study, or the chart's that serves it. None for other studies, or while the
// study steps on another thread.
std::optional<engine::ScriptCalls> study_alert_calls(const series::StudyInstance& study, std::int64_t bar_time);

// Forgets the studies of alerts that are no longer evaluated.
void keep_alert_studies(engine::AlertRuntime& rt, std::span<const engine::Alert* const> evaluated);

// What a plot or script alert whose stored study is missing says: one stored
// before alerts kept their study's script and inputs, which no chart study
// may stand in for.
inline constexpr std::string_view kAlertStudyMissing = "This alert's study is missing. Make the alert again.";

// Why the alert watches nothing, for its status line: the failure of its
// study (where it runs: its own, or the chart's), or its study missing;
// empty when none.
std::string alert_study_error(const engine::AlertRuntime& rt, std::int64_t id);

}  // namespace orv::script
