// The engine side of the strategy tester's runs: one finished strategy run
// with its report, the marks the chart paints for it, the replay of a Python
// strategy's order records and the test of a still-forming last bar.
//
// The tester itself (in the app) finds the chart's strategies, keeps the run
// key and calls these pieces.
#pragma once

#include "core/timeframe.hpp"
#include "engine/broker.hpp"
#include "engine/report.hpp"

#include "base/json_value.hpp"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace orv::engine {

struct StrategyRun {
    Broker broker;
    std::string name;
    std::uint64_t id = 0;
    StrategyReport report;
};

// Builds a run and computes its report over all the chart's bars.
StrategyRun make_strategy_run(Broker broker, std::string name, std::uint64_t id, std::span<const Bar> bars);

struct FillMark {
    std::string text;
    std::uint64_t bar_index = 0;
    double price = 0;
    bool buy = false;
};

struct TradeMark {
    std::uint64_t entry_bar_index = 0;
    double entry_price = 0;
    std::uint64_t exit_bar_index = 0;
    double exit_price = 0;
    bool profitable = false;
};

inline constexpr std::uint8_t kPositionShort = 0;
inline constexpr std::uint8_t kPositionLong = 1;
inline constexpr std::uint8_t kPositionFlat = 2;

// What the chart pane paints for the selected run.
struct StrategyMarks {
    std::vector<FillMark> fill_marks;
    std::vector<TradeMark> trade_marks;
    double position_price = std::numeric_limits<double>::quiet_NaN();
    std::uint8_t position_side = kPositionFlat;
};

StrategyMarks strategy_marks(const Broker& broker);

// The run whose id is the selected one, else the first; null without runs.
const StrategyRun* marked_run(std::span<const StrategyRun> runs, std::optional<std::uint64_t> selected);

// What decides whether a chart's runs are recomputed.
struct RunKey {
    std::uint64_t study_revision = 0;
    std::uint64_t data_revision = 0;
    std::uint64_t python_outputs = 0;
    bool forming = false;
    friend bool operator==(const RunKey&, const RunKey&) = default;
};

// Places the order of one Python order record (an element of an output's
// "intents" list) on the broker; records that do not fit are dropped.
void apply_python_intent(Broker& broker, const base::json::Value& intent);

// Replays a Python strategy's order records over the chart's whole history
// on a fresh broker. Records of the forming last bar are held back.
Broker replay_python_strategy(const StrategyProps& props, const base::json::Value& intents, std::span<const Bar> bars,
                              bool forming);

// Stores `now` as the chart's run key; true when it differs from the stored
// key, that is when the runs have to be recomputed.
bool update_run_key(RunKey& stored, const RunKey& now);

// A Python strategy as its script slot holds it.
struct PythonStrategy {
    base::json::Value declared;                  // the description's strategy properties
    base::json::Value overrides;                 // the saved overrides, an empty object when unset
    const base::json::Value* intents = nullptr;  // "intents" of the latest output; null before the first
};

// One study of the chart as the tester sees it, in the chart's study order.
struct StrategySource {
    std::uint64_t id = 0;
    std::string name;  // short name of the study's catalogue entry
    bool visible = true;
    // The brokers of a strategy stepped inside the application (Pine or an
    // in-process script): the committed study state's and the forming-bar
    // copy's (may be null). Both null for any other study.
    const Broker* committed = nullptr;
    const Broker* forming = nullptr;
    // The first strategy script slot feeding this study, when there is one.
    const PythonStrategy* python = nullptr;
};

// What the chart's symbol gives the properties of a replayed strategy.
struct SymbolSizing {
    double tick_size = 0.01;
    double min_qty = 0.0;
    std::string kind = "stock";  // "crypto", "stock", "fund", "index", "forex", "futures"
};

struct StrategyRuns {
    std::vector<StrategyRun> runs;
    std::shared_ptr<const StrategyMarks> marks;  // null: no marks
};

// The tester's recomputation for one chart: a run per strategy (a snapshot
// of an in-process broker or the replay of a Python strategy's records, each
// with its report over all the bars) and the marks of the selected run when
// its study is shown.
StrategyRuns compute_strategy_runs(std::span<const StrategySource> sources, std::span<const Bar> bars, bool forming,
                                   const SymbolSizing& symbol, std::optional<std::uint64_t> selected);

// The facts about the chart and its market that decide whether its last bar
// is still forming.
struct FormingClock {
    bool has_bars = false;
    bool replay_active = false;
    bool session_open = false;  // the market's session state at `now_ms` is "open"
    std::int64_t now_ms = 0;
    std::int64_t last_bar_time = 0;
    core::Timeframe interval;
    // For day and week bars: a session close after the last bar's open and at
    // or before its nominal end (`nominal_bar_end`), when the market has one.
    std::optional<std::int64_t> session_close;
};

// The last bar's open time plus one interval (months have no fixed end).
std::int64_t nominal_bar_end(std::int64_t open_ms, core::Timeframe interval);

bool last_bar_forming(const FormingClock& clock);

}  // namespace orv::engine
