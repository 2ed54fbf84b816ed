// The strategy lab's one setup: which run comes next, how the optimiser
// searches and scores, the walk-forward and Monte Carlo settings, the
// portfolio universe and, per strategy, the inputs to vary over which ranges.
// Also its saved form (setting "lab").
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "core/store_write.hpp"

namespace orv::base::json {
class Reader;
class Writer;
}  // namespace orv::base::json

namespace orv::core {
struct Workspace;
}

namespace orv::engine {

// The symbols a lab run or a screen covers: a watchlist by id, or a named preset.
struct WatchlistUniverse {
    std::int64_t id = 0;
    friend bool operator==(const WatchlistUniverse&, const WatchlistUniverse&) = default;
};
struct PresetUniverse {
    std::string name;
    friend bool operator==(const PresetUniverse&, const PresetUniverse&) = default;
};
using Universe = std::variant<WatchlistUniverse, PresetUniverse>;
// {"Watchlist": id} or {"Preset": name}: the lab's and the screener's saved form.
bool read_json(base::json::Reader& r, Universe& u);
void write_json(base::json::Writer& w, const Universe& u);

inline constexpr std::string_view kCryptoMajors = "Crypto majors";

enum class LabMode : std::uint8_t { Optimize, WalkForward, MonteCarlo, Portfolio };
enum class SearchMethod : std::uint8_t { Grid, Random, Bayesian };
enum class Objective : std::uint8_t {
    NetProfit,
    ProfitFactor,
    Sharpe,
    Sortino,
    PercentProfitable,
    MaxDrawdown,
    ReturnOverDrawdown,
    Cagr
};
enum class McMethod : std::uint8_t { Shuffle, Bootstrap };

// Saved by variant name.
std::span<const std::string_view> variant_names(LabMode);
std::span<const std::string_view> variant_names(SearchMethod);
std::span<const std::string_view> variant_names(Objective);
std::span<const std::string_view> variant_names(McMethod);

struct McSetup {
    std::uint64_t runs = 1000;
    McMethod method = McMethod::Shuffle;
    double ruin_pct = 50.0;
    std::uint64_t seed = 1;
    friend bool operator==(const McSetup&, const McSetup&) = default;
};

struct IntRange {
    std::int64_t from = 0, to = 0, step = 1;
    friend bool operator==(const IntRange&, const IntRange&) = default;
};
struct FloatRange {
    double from = 0, to = 0, step = 0;
    friend bool operator==(const FloatRange&, const FloatRange&) = default;
};
struct BoolRange {
    friend bool operator==(const BoolRange&, const BoolRange&) = default;
};
struct ChoiceRange {
    std::vector<std::string> values;
    friend bool operator==(const ChoiceRange&, const ChoiceRange&) = default;
};
using Range = std::variant<IntRange, FloatRange, BoolRange, ChoiceRange>;

// One input of a strategy that a run may vary.
struct ParamRow {
    std::string id;
    std::string title;
    bool on = false;
    Range range;
    friend bool operator==(const ParamRow&, const ParamRow&) = default;
};

// A ticked row as a run gets it.
struct LabParam {
    Range range;
    std::string id;
    std::string title;
    friend bool operator==(const LabParam&, const LabParam&) = default;
};

struct LabSetup {
    LabMode mode = LabMode::Optimize;
    SearchMethod method = SearchMethod::Grid;
    std::uint64_t trials = 150;
    Objective objective = Objective::NetProfit;
    std::uint64_t min_trades = 1;
    std::uint64_t in_sample = 500;
    std::uint64_t out_sample = 100;
    bool anchored = false;
    McSetup mc;
    Universe universe = PresetUniverse{std::string(kCryptoMajors)};
    std::uint64_t port_bars = 2000;
    std::map<std::string, std::vector<ParamRow>> params;
    friend bool operator==(const LabSetup&, const LabSetup&) = default;
};

inline LabSetup lab_setup_default() { return LabSetup{}; }

// The bounds of the form's number fields. A stored setup is held to them
// when read, so that an edited or damaged file cannot ask for a run the
// form could never start (a trillion random draws, a window past any series).
struct LabLimit {
    double lo = 0, hi = 0;
};
inline constexpr LabLimit kLabTrialsLimit{10, 5000};
inline constexpr LabLimit kLabMinTradesLimit{0, 10000};
inline constexpr LabLimit kLabInSampleLimit{20, 1e6};
inline constexpr LabLimit kLabOutSampleLimit{5, 1e6};
inline constexpr LabLimit kLabMcRunsLimit{100, 100000};
inline constexpr LabLimit kLabRuinPctLimit{1, 100};
inline constexpr LabLimit kLabPortBarsLimit{100, 20000};
// The setup with each number moved into its field's bounds.
LabSetup lab_setup_within_limits(LabSetup setup);

// The first field of the setup whose number the form would not take ("Runs
// has to be a whole number from 10 to 5000."), or nothing: a setup handed to
// a run or to the store is checked so.
std::optional<std::string> lab_setup_problem(const LabSetup& setup);

// A varied input's range holds at most this many values: an input without a
// maxval would otherwise offer a trillion.
inline constexpr double kLabMaxRangeValues = 1'000'000;  // as the text says
// Why a ticked input's range cannot be run (it runs backwards, its step is not
// above zero, or it holds too many values); none when it can.
std::optional<std::string> lab_range_problem(const ParamRow& row);

// The ticked rows of one strategy, in row order.
std::vector<LabParam> ticked_params(const std::vector<ParamRow>& rows);

// The compact saved document. Only finite numbers are written: a non-finite
// `ruin_pct` is written as its default, a non-finite range bound as the other
// bound (0 when both are), a non-finite step as 0 (one step over the span),
// so what is saved always reads back.
std::string lab_setup_json(const LabSetup& setup);
// Reads the saved document (object or array form); the error is the reader's.
base::Result<LabSetup> read_lab_setup_text(std::string_view text);

inline constexpr std::string_view kLabSetting = "lab";
// Where an unreadable saved setup is kept, so that the next save does not
// destroy it unnoticed.
inline constexpr std::string_view kLabSettingAside = "lab.unreadable";

// Loading the saved setup once: the setup read, or nothing (none saved, or
// unreadable), and the sentence to show the user when something went wrong.
struct LabSetupLoad {
    std::optional<LabSetup> setup;
    std::optional<std::string> notice;
};
LabSetupLoad load_lab_setup(core::StoreWrite can_write, core::Workspace& ws);
// Stores the setup under "lab"; the error is the sentence to show.
base::Result<void> save_lab_setup(core::StoreWrite can_write, core::Workspace& ws, const LabSetup& setup);

}  // namespace orv::engine
