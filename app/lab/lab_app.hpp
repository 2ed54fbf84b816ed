// The strategy lab inside the application: its saved setup, the chart's
// strategy it reruns, starting, stopping and taking in runs, putting a
// result's inputs on the chart and exporting the results.
#pragma once

#include "app/chart/mod/chart_script.hpp"
#include "app/lab/lab_setup.hpp"
#include "base/error.hpp"
#include "base/json_value.hpp"
#include "data/hub_messages.hpp"
#include "engine/lab/optimizer.hpp"
#include "series/study.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Arrangement;
struct Chart;
struct ChartScriptsState;
struct ChartSlot;
struct HubEventsState;
struct LabState;
struct NotesState;
struct StrategyPropsCache;
struct WatchlistsState;
enum class BottomTab : std::uint8_t;

// What the lab reads and keeps besides its setup and state: the workspace it
// is saved in, the notices, the active chart's slot whose strategy it reruns,
// the scripts' folder and libraries, the strategies' stored properties, the
// hub a portfolio run loads its symbols from and the watchlists it may name.
struct LabContext {
    LabSetup& lab;
    LabState& lab_state;
    core::Workspace& workspace;
    NotesState& notes;
    ChartSlot& slot;
    const std::shared_ptr<ChartScriptsState>& chart_scripts;
    StrategyPropsCache& strategy_props;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    const WatchlistsState& watchlists;
};

inline constexpr std::string_view kLabNoStrategy =
    "Add a strategy to the chart first. A strategy is a script that starts with strategy(\u2026).";
inline constexpr std::string_view kLabStrategyGone = "The strategy isn't on the chart any more.";
inline constexpr std::string_view kLabPythonRefused =
    "The lab reruns Pine, Luau, JavaScript and TypeScript strategies; a Python strategy can't be run here yet.";
inline constexpr std::string_view kLabStillLoading = "The strategy is still loading.";
inline constexpr std::string_view kLabApplied = "Applied to the chart.";
inline constexpr std::string_view kLabTickInputs = "Tick the inputs to vary.";
inline constexpr std::string_view kLabNoTrades = "The strategy has no closed trades to replay yet.";
inline constexpr std::string_view kLabRunning = "Running\u2026";
inline constexpr std::string_view kLabStopped = "Stopped.";
// The status while a run waits for another symbol's bars: the symbol.
inline constexpr std::string_view kLabWaitingFor = "Loading {} for request.security\u2026";
// A pair the strategy asks for was refused past the caps.
inline constexpr std::string_view kLabSecurityRefused =
    "Couldn't load {} for request.security; the strategy can't be tested here.";

inline constexpr std::string_view kLabNoSymbolTested = "No symbol could be tested.";

// A portfolio run in which no symbol ran: the refusal with the first symbol's
// words (usually the script's own error), and how many more failed.
std::string lab_untested_text(std::span<const std::string> couldnt_run);

// The zone whose midnights start new days in a lab run: the exchange's, as on
// the chart and in the tester, whatever zone the chart displays.
std::string lab_day_zone(const Chart& chart);

// The chart's strategy as the lab reruns it.
struct LabStrategy {
    ScriptLang language = ScriptLang::Pine;
    std::string path;  // in the scripts folder
    std::string name;
    std::uint64_t study_id = 0;
    std::shared_ptr<const series::BuiltinEntry> entry;
    series::Inputs inputs;  // as on the chart now
};

// Loads the saved setup on the first call; a notice tells of an unreadable one.
void read_lab_setup(core::StoreWrite can_write, const LabContext& cx);
// The strategy the strategy tester shows on the active chart (else the
// chart's first strategy), or the text that says why there is none.
std::expected<LabStrategy, std::string> lab_strategy_source(const LabContext& cx);
bool lab_busy(const LabState& lab_state);
// Starts a run of the setup's mode; the status line tells of a refusal.
void start_lab_run(core::StoreWrite can_write, const LabContext& cx);
void stop_lab_run(const LabContext& cx);
// A history reply for the portfolio loading (ids from 2^41 up); the run
// starts when every symbol has answered.
void portfolio_history_arrived(const LabContext& cx, data::ev::History reply);
// Takes in a finished run without waiting; true when one ended.
bool take_lab_result(const LabContext& cx);
// A staged run starts once the active chart holds more than 300 bars.
void start_staged_lab_run(core::StoreWrite can_write, const LabContext& cx);
// The result's values (one per varied input of the optimizer result) on the
// chart's strategy.
void apply_lab_inputs(const LabContext& cx, std::span<const engine::LabParam> params,
                      std::span<const engine::InputValue> values);
// Writes the current mode's results on a worker; the status line tells how it went.
void export_lab_results(const LabContext& cx, bool as_json);
// Takes in a finished export; true when one ended.
bool take_lab_export(const LabContext& cx);
// The file name of an export: "<strategy name> <label>.<json|csv>".
std::string lab_export_file_name(std::string_view strategy_name, std::uint8_t mode, bool as_json);
// The fraction of the running job done, 0 to 1.
float lab_progress_fraction(std::uint64_t done, std::uint64_t total);

inline constexpr std::string_view kLabSamplePath = "SMA cross.pine";
// Writes the sample into the scripts folder when it is not there yet.
bool write_lab_sample(const LabContext& cx);
// The first run kind whose label, lowered and without "-", begins with the
// text so treated; Optimize when none does.
LabMode lab_mode_from_text(std::string_view text);
// The still-picture option "lab:<text>": the Lab tab in that mode, with the
// sample strategy staged (as the still's script) and a run that starts once
// the chart has its bars.
void stage_lab_still(core::StoreWrite can_write, const LabContext& cx, Arrangement& arrangement, BottomTab& shown_tab,
                     std::vector<std::string>& still_scripts, std::string_view text);

// Replaces the setup and stores it; the sentence when storing failed (the
// setup stays in use).
base::Result<void> set_lab_setup(core::StoreWrite can_write, const LabContext& cx, LabSetup setup);

// What the agent's strategy_lab tool returns for its results: the summary
// of the current mode as one text item.
base::json::Value lab_summary_json(const LabSetup& lab, const LabState& lab_state);

// The frame step: setup, staged start, finished runs and exports.
void lab_frame_step(core::StoreWrite can_write, const LabContext& cx);

}  // namespace orv::app
