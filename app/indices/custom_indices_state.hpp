// The custom indices as the application holds them: the definitions, the
// members' data and what was computed from it, and the indices panel's view.
#pragma once

#include <chrono>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/overview/records.hpp"
#include "data/scopes.hpp"
#include "engine/indices/index_def.hpp"
#include "engine/indices/index_metrics.hpp"
#include "engine/indices/index_summary.hpp"

namespace orv::app {

// When a request went out: the instant and the local calendar day (yyyymmdd).
struct RequestStamp {
    std::int64_t ms = 0;
    std::int32_t local_day = 0;
};

// One member symbol of any index: its data and when it was asked for.
struct MemberRecord {
    engine::indices::MemberData data;
    std::optional<RequestStamp> history_requested;
    std::optional<RequestStamp> fundamentals_requested;
    std::optional<std::int64_t> history_received;
    std::optional<std::int64_t> fundamentals_received;
    std::uint64_t fundamentals_request_id = 0;                       // the answer awaited
    double folded_price = std::numeric_limits<double>::quiet_NaN();  // the live price last merged
};

struct IndexComputeJob;  // a pass in flight on the pool (index_store.cpp)

struct IndexStore {
    // Created on first use and kept for the run, also when the index goes.
    std::unordered_map<std::string, MemberRecord> members;
    std::uint64_t request_counter = 0;
    std::uint64_t member_stamp = 0;
    // The figures and summaries last computed; the views read these.
    engine::indices::IndexCache cache;
    std::uint64_t computed_revision = std::numeric_limits<std::uint64_t>::max();
    std::shared_ptr<IndexComputeJob> job;
    // Grows each time a pass's results are taken in.
    std::uint64_t results_generation = 0;
    // When the frame last looked the members over for due requests, and what for.
    struct LookedOver {
        std::uint64_t revision = std::numeric_limits<std::uint64_t>::max();
        const void* defs = nullptr;
        std::size_t count = 0;
        std::int64_t at = 0;
    } looked_over;
};

// The map of every index: every counted member of every index as a tile,
// grouped by its index, kept until the computed results change.
struct IndexMapModel {
    // The tiles as map items, in index order and, within one, member order:
    // the index's display name as their sector, its size times the member's
    // weight as their size.
    data::OverviewData map;
    bool indian_numbers = false;
    std::vector<double> weights;                               // each tile's member weight in percent
    std::map<std::string, data::PeriodReturns> index_returns;  // by display name
    bool any_pending = false;
    std::uint64_t generation = 0;  // of the results it was built from
};

// The indices panel's view, kept for the run.
struct IndicesView {
    bool every_index_map_on = false;
    bool compare_on = false;
    std::uint8_t style = 0;  // 0 table, 1 map
    engine::indices::IndexMetric metric = engine::indices::IndexMetric::Return1M;
    std::uint8_t sort_key = 255;  // 255: by weight (members) or name (compare)
    std::uint8_t sort_direction = 1;
    std::optional<std::string> search;  // the list's search while open
    data::PerfPeriod index_map_period = data::PerfPeriod::D1;
    std::optional<std::string> focused_map_index;  // the index the map is zoomed into
};

struct CustomIndicesState {
    std::vector<engine::indices::IndexDef> defs;
    std::optional<std::string> shown_index;
    // An index to open on the chart once it has a weighting period.
    std::optional<std::string> open_when_ready;
    // (ticker, ms) of the rebalance under way.
    std::optional<std::pair<std::string, std::int64_t>> rebalance_started;
    // The stored list couldn't be read nor kept aside: it is never written
    // over, so the indices made in this session are not saved.
    bool held = false;
    // Grows with every saved change and every change of member data, so
    // computed series know to catch up.
    std::uint64_t data_revision = 0;
    IndexStore store;
    IndicesView view;
    std::optional<IndexMapModel> map_model;
};

}  // namespace orv::app
