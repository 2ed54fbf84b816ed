// How a custom index is built from its members' daily bars: the weighting
// periods (segments) kept current, and the index's own bars computed from them.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/indices/index_def.hpp"
#include "series/bar.hpp"

namespace orv::engine::indices {

// Member id to its daily bars, ascending; only members with at least one bar.
using MemberBars = std::unordered_map<std::string, std::span<const series::Bar>>;

// A member's share counts; NaN when unknown.
struct ShareCounts {
    double shares = std::numeric_limits<double>::quiet_NaN();
    double free_float = std::numeric_limits<double>::quiet_NaN();
};
// Member id to the answer of its fundamentals request: none when it held no data.
using MemberShares = std::unordered_map<std::string, std::optional<ShareCounts>>;

// The close of the last bar at or before `t`; NaN when there is none.
double close_at(std::span<const series::Bar> bars, std::int64_t t);

// The bar times every listed member has, ascending; empty when the list is
// empty or a member has no bars.
std::vector<std::int64_t> common_bar_times(std::span<const std::string> ids, const MemberBars& bars);

// The latest 1 April or 1 October (00:00 UTC) after `since` and not after `now`.
std::optional<std::int64_t> rebalance_instant(std::int64_t since, std::int64_t now);

struct Units {
    std::vector<double> units;
    bool fallback = false;  // weighted equally because a share count was missing
};
// Units whose value at `prices` is `level`: by share count, or the same value
// per member for `Equal` and whenever a share count is missing, zero or not a
// number. None when a price is not a positive number or the list is empty.
std::optional<Units> units_for_level(std::span<const double> prices, std::span<const double> shares,
                                     Weighting weighting, double level);

// The share count that weights a member: NaN for `Equal` or when unknown.
double weighting_shares(Weighting weighting, const std::optional<ShareCounts>& counts);

struct LinkPoint {
    std::int64_t c = 0;  // where the new member list takes effect
    std::int64_t e = 0;  // the bar before it, where the level is carried over
    double level = 0.0;
    std::vector<double> closes;  // of each listed id at e
};
// The first common bar of `ids` after `after` at which the index, as the
// given segments price it, and every listed member have a positive price.
std::optional<LinkPoint> find_link_point(std::span<const Segment> segments, const MemberBars& bars,
                                         std::span<const std::string> ids, std::int64_t after);

// Keeps the definition's segments current; true when it changed (then it
// must be saved). A change is made whole or not at all.
bool build_index(IndexDef& def, const MemberBars& bars, const MemberShares& shares,
                 std::span<const std::string> left_out, std::int64_t now);

// The index's daily bars from `since` on, appended to the cached bars before
// it (the smallest time recomputes everything).
std::vector<series::Bar> index_bar_series(std::span<const Segment> segments, const MemberBars& bars,
                                          std::vector<series::Bar> cached, std::int64_t since);

}  // namespace orv::engine::indices
