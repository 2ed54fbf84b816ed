// The strategy lab's setup as the workspace keeps it (setting "lab"), with
// the value every field takes when a stored document lacks it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::app {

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

inline constexpr std::string_view kCryptoMajors = "Crypto majors";

enum class LabMode : std::uint8_t { Optimize, WalkForward, MonteCarlo, Portfolio };
enum class SearchMethod : std::uint8_t { Grid, Random, Bayesian };
enum class Objective : std::uint8_t {
    NetProfit, ProfitFactor, Sharpe, Sortino, PercentProfitable, MaxDrawdown, ReturnOverDrawdown, Cagr
};
enum class McMethod : std::uint8_t { Shuffle, Bootstrap };

struct McSetup {
    std::uint64_t runs = 1000;
    McMethod method = McMethod::Shuffle;
    double ruin_pct = 50.0;
    std::uint64_t seed = 1;
    friend bool operator==(const McSetup&, const McSetup&) = default;
};

// One optimised input: its id and the range searched.
struct ParamRow {
    std::string id;
    bool enabled = true;
    double from = 0, to = 0, step = 0;
    friend bool operator==(const ParamRow&, const ParamRow&) = default;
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

}  // namespace orv::app
