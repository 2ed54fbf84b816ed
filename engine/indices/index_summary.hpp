// What the indices panel shows of each custom index, worked out from the
// members' daily bars and fundamentals: the index's own series and figures,
// and one row per member with its weight, price, change and figures. Kept in
// a cache that recomputes only what changed, the work spread over the
// data-parallel pool.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/symbol.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/indices/index_metrics.hpp"
#include "series/bar.hpp"

namespace orv::data {
struct CompanyFundamentals;
}

namespace orv::engine::indices {

enum class PriceState : std::uint8_t { Pending, Loaded, Failed };
enum class FundamentalsState : std::uint8_t { Pending, NoData, Present, Failed };

// One member's data as last answered; the bars are shared so that a pass can
// hold them while the interface thread goes on.
struct MemberData {
    PriceState prices = PriceState::Pending;
    std::shared_ptr<const std::vector<series::Bar>> bars;  // ascending; set when loaded
    std::string price_error;
    FundamentalsState fundamentals = FundamentalsState::Pending;
    std::shared_ptr<const data::CompanyFundamentals> figures;
    std::string fundamentals_error;
    double reference_price = std::numeric_limits<double>::quiet_NaN();  // the price when the figures came
    std::uint64_t replaced_stamp = 0;                                   // moves when the history is replaced whole
    std::uint64_t touched_stamp = 0;                                    // moves with any change
};
using MemberTable = std::unordered_map<std::string, MemberData>;
// Symbol id to the close of the previous trading day.
using PrevCloses = std::unordered_map<std::string, double>;

struct MemberSummary {
    core::Symbol symbol;
    std::optional<std::string> note;  // why it is left out, or what is missing
    std::int64_t first_time = 0;
    std::int64_t last_time = 0;
    std::optional<bool> long_history;  // none: no prices; true: 10,000 bars or more
    MetricMap metrics;
    double weight = std::numeric_limits<double>::quiet_NaN();  // percent of the index today
    double last = std::numeric_limits<double>::quiet_NaN();
    double change = std::numeric_limits<double>::quiet_NaN();  // percent since the last close
    double market_cap = std::numeric_limits<double>::quiet_NaN();
    bool counts = true;
};

struct IndexSummary {
    std::vector<MemberSummary> rows;
    std::int64_t first_time = 0;
    std::int64_t last_time = 0;
    std::optional<bool> history_cut;
    MetricMap metrics;
    double value = std::numeric_limits<double>::quiet_NaN();
    double day_change = std::numeric_limits<double>::quiet_NaN();
    double total_market_cap = 0.0;
    std::uint32_t loading = 0;  // members whose prices or fundamentals have not come
};

struct IndexResult {
    std::string ticker;
    std::vector<series::Bar> series;
    std::optional<SeriesStatsState> stats;
    IndexSummary summary;
    std::uint64_t fingerprint = 0;
    std::uint64_t max_replaced = 0;
    std::uint64_t max_touched = 0;
};

struct MemberFigures {
    std::optional<SeriesStatsState> state;
    MetricMap metrics;
    std::uint64_t replaced_stamp = 0;
    std::uint64_t touched_stamp = 0;
};

struct IndexCache {
    std::unordered_map<std::string, MemberFigures> members;
    std::unordered_map<std::string, std::shared_ptr<const IndexResult>> results;
};

// A hash of what the series depends on: the members, those left out and the
// segments' starts, members and units (not the name, weighting or anchors).
std::uint64_t member_fingerprint(const IndexDef& def);

// The summary of one index over its (possibly extended) series; `figures`
// gives the members' bar-based figures.
IndexSummary summarise_index(const IndexDef& def, const MemberTable& members,
                             const std::unordered_map<std::string, MemberFigures>& figures,
                             const PrevCloses& prev_closes);

// Brings the cache up to date for `defs`: members whose data moved get their
// figures extended (from scratch when replaced), indices whose fingerprint or
// members moved get a new result, extended from the old one where it can.
// Waits for the pool; true when anything was recomputed.
bool compute_index_cache(IndexCache& cache, std::span<const IndexDef> defs, const MemberTable& members,
                         const PrevCloses& prev_closes);

}  // namespace orv::engine::indices
