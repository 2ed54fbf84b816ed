// The script host: the state that the in-process engines' host functions work
// on, the locked cell through which they reach it, and the one gate every
// host call passes (`host_call`).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/json_value.hpp"
#include "base/run_time.hpp"
#include "base/script_memory.hpp"
#include "core/timeframe.hpp"
#include "engine/broker.hpp"
#include "script/engine.hpp"
#include "script/ta_state.hpp"
#include "script/value.hpp"
#include "series/bar.hpp"

namespace orv::script {

enum class InputKind : std::uint8_t { Int = 0, Float, Bool, Text, TextOptions, Source, Color };

struct ScriptInput {
    InputKind kind = InputKind::Int;
    std::string key;
    std::string title;
    std::optional<std::string> group;
    ScriptValue default_value;  // number, bool or text
    double min = 0, max = 0, step = 0;
    std::vector<std::string> options;
};

struct ScriptPlot {
    std::string title;
    std::uint32_t color = 0;  // RGBA, red in the top byte
    std::uint8_t style = 0;
    std::uint8_t width = 1;
};

struct ScriptLevel {
    std::string title;
    double price = 0;
    std::uint32_t color = 0;
    std::uint8_t style = 1;  // 0 solid, 1 dashed, 2 dotted
};

struct ScriptDeclaration {
    std::string name;
    std::string short_name;
    std::vector<ScriptInput> inputs;
    std::vector<ScriptPlot> plots;
    std::vector<ScriptLevel> levels;
    base::json::Value strategy_options;  // null, or an object for a strategy
    bool precision_given = false;
    std::uint8_t precision = 0;
    bool declared = false;
    bool strategy = false;
    bool overlay = false;
};

struct ScriptAlert {
    std::string message;
    std::uint64_t bar_index = 0;
    std::int64_t bar_time = 0;
};

inline constexpr std::size_t kBarWindow = 5000;

struct HostState {
    std::optional<engine::Broker> broker;
    std::deque<series::Bar> bars;  // newest last, at most kBarWindow
    std::vector<TaSite> ta_sites;
    std::vector<double> plot_values;
    std::vector<std::uint32_t> plot_colors;
    std::vector<ScriptAlert> alerts;
    std::vector<std::string> log_lines;
    // What the alerts' messages and the log lines hold, each cut where it
    // entered. They and the broker's ids and comments (once for each copy of
    // the broker a chart keeps) are counted in the process's account of
    // script memory through `text_grant` (host_texts_covered).
    std::uint64_t text_bytes = 0;
    base::ScriptMemoryGrant text_grant;
    std::vector<ScriptPlot> plots;
    ScriptSymbol symbol;
    ScriptValue state = ScriptValue(ScriptMap{});
    std::uint64_t ta_calls = 0;
    std::uint64_t ta_unkeyed = 0;                                  // calls of this bar whose place is unknown
    std::vector<std::pair<std::uint64_t, std::uint32_t>> ta_seen;  // calls per place this bar
    std::uint64_t plot_calls = 0;
    std::uint64_t bar_index = 0;
    std::uint64_t bar_count = 0;
    std::uint32_t tf_count = 0;             // the chart interval
    std::optional<core::TimeUnit> tf_unit;  // none until the first bar is pushed
    std::uint64_t state_generation = 0;
    std::uint32_t bgcolor = 0;
    std::uint32_t barcolor = 0;
    bool forming = false;
    // A copy stepped ahead of the committed study (the chart's last bar): its
    // runs are undone before the committed study runs again.
    bool scratch = false;
    bool new_session = false;
    bool collecting_plots = false;  // the check run: plot() declares plots
    // The time the whole calculation spent so far (`kRunBudgetNs`); once it
    // reached the last bars, each later bar's alone.
    base::RunTime run_time;
    bool run_caught_up = false;
};

HostState host_state_new(std::vector<ScriptPlot> plots, const std::optional<engine::StrategyProps>& props,
                         ScriptSymbol symbol);

struct PhaseIdle {};
struct PhaseTopLevel {
    ScriptDeclaration declaration;
    ScriptMap input_values;  // by input key
};
struct PhaseBar {
    HostState* state = nullptr;  // owned by the runner for the bar's duration
};
using HostPhase = std::variant<PhaseIdle, PhaseTopLevel, PhaseBar>;

// The locked cell of one script session. Engines' host functions hold a handle
// and lock it for the length of one call; only the runner changes the phase.
class HostCell {
public:
    explicit HostCell(ScriptMap input_values = {}) : phase_(PhaseTopLevel{{}, std::move(input_values)}) {}
    std::unique_lock<std::mutex> lock() const { return std::unique_lock(m_); }
    // Reading or changing the phase needs the lock.
    HostPhase& phase() { return phase_; }

private:
    mutable std::mutex m_;
    HostPhase phase_;
};

// Host results: a value or the message the engine raises.
using HostResult = std::expected<ScriptValue, std::string>;

// The gate of every generic host function; takes the cell's lock itself.
HostResult host_call(HostCell& cell, std::string_view name, const ScriptList& args);
// The bar-phase built-ins; the caller holds the lock.
HostResult host_dispatch(HostState& state, std::string_view name, const ScriptList& args);
// Records the value of the bar's next plot call (the engines' fast path).
std::optional<std::string> host_plot(HostState& state, double value, std::optional<std::uint32_t> color);
// strategy.* calls during a bar.
HostResult host_strategy(HostState& state, std::string_view rest, const ScriptList& args);
// Whether the broker may keep `more` bytes of ids and comments on top of what it
// keeps now; a script whose broker has no room ends with kTooMuchMemory.
bool host_broker_room(HostState& state, std::uint64_t more);
// Whether the process's script memory, within the engine's limit, covers the
// texts the state keeps and `more` bytes besides; its grant is made to fit.
bool host_texts_covered(HostState& state, std::uint64_t more);

// Names the engines install, in their fixed order.
extern const std::string_view kBarFunctionNames[32];
extern const std::string_view kTopLevelFunctionNames[9];

}  // namespace orv::script
