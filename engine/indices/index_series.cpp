// Segments of a custom index built from member bars, and its daily bars.
#include "engine/indices/index_series.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace orv::engine::indices {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t ms_per_day = 86'400'000;

bool positive(double v) { return std::isfinite(v) && v > 0.0; }

std::span<const series::Bar> bars_of(const MemberBars& bars, const std::string& id) {
    auto it = bars.find(id);
    return it == bars.end() ? std::span<const series::Bar>{} : it->second;
}

// The last segment whose `from` is at or before t; the first when none.
const Segment& segment_at(std::span<const Segment> segments, std::int64_t t) {
    auto it = std::upper_bound(segments.begin(), segments.end(), t,
                               [](std::int64_t v, const Segment& s) { return v < s.from; });
    return it == segments.begin() ? segments.front() : *std::prev(it);
}

double level_at(const Segment& seg, const MemberBars& bars, std::int64_t t) {
    const std::size_t k = std::min(seg.members.size(), seg.units.size());
    double level = -0.0;
    for (std::size_t i = 0; i < k; ++i) {
        auto it = bars.find(seg.members[i]);
        level += seg.units[i] * (it == bars.end() ? nan : close_at(it->second, t));
    }
    return level;
}

int utc_year(std::int64_t ms) {
    using namespace std::chrono;
    const std::int64_t days = ms >= 0 ? ms / ms_per_day : -((-(ms + 1)) / ms_per_day) - 1;
    // Beyond what the calendar can hold counts as 1970.
    if (days > 11'000'000 || days < -11'000'000) return 1970;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    return static_cast<int>(ymd.year());
}

std::int64_t utc_instant(int y, unsigned m) {
    using namespace std::chrono;
    const sys_days d{year{y} / month{m} / day{1}};
    return static_cast<std::int64_t>(d.time_since_epoch().count()) * ms_per_day;
}

std::vector<std::string> counted_members(const IndexDef& def, std::span<const std::string> left_out) {
    std::vector<std::string> ids;
    for (const core::Symbol& m : def.members) {
        const bool out = std::find(left_out.begin(), left_out.end(), m.id) != left_out.end() ||
                         std::find(def.off.begin(), def.off.end(), m.id) != def.off.end();
        if (!out) ids.push_back(m.id);
    }
    return ids;
}

std::vector<double> shares_of(std::span<const std::string> ids, const std::unordered_map<std::string, double>& by_id) {
    std::vector<double> out;
    out.reserve(ids.size());
    for (const std::string& id : ids) {
        auto it = by_id.find(id);
        out.push_back(it == by_id.end() ? nan : it->second);
    }
    return out;
}

// The first build: the oldest members at `base`, each younger one joining,
// chain-linked, at the first common bar after its own first bar.
bool first_build(IndexDef& def, const MemberBars& bars, std::span<const std::string> ids,
                 const std::unordered_map<std::string, double>& shares, std::int64_t now) {
    std::vector<std::int64_t> first;
    first.reserve(ids.size());
    for (const std::string& id : ids) first.push_back(bars_of(bars, id).front().time);
    const std::int64_t t0 = *std::min_element(first.begin(), first.end());
    std::vector<std::string> initial;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (first[i] == t0) initial.push_back(ids[i]);
    const std::vector<std::int64_t> times = common_bar_times(initial, bars);
    if (times.empty()) return false;
    const std::int64_t t1 = times.front();
    std::vector<double> closes0;
    for (const std::string& id : initial) closes0.push_back(close_at(bars_of(bars, id), t1));
    auto units = units_for_level(closes0, shares_of(initial, shares), def.weighting, def.base);
    if (!units) return false;
    std::vector<Segment> built{Segment{from_the_start, initial, std::move(units->units), t1, closes0, now}};
    bool fallback = units->fallback;

    std::vector<std::int64_t> later;
    for (std::int64_t t : first)
        if (t > t0) later.push_back(t);
    std::sort(later.begin(), later.end());
    later.erase(std::unique(later.begin(), later.end()), later.end());
    for (std::int64_t t : later) {
        std::vector<std::string> list = built.back().members;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (first[i] == t) list.push_back(ids[i]);
        auto link = find_link_point(built, bars, list, t);
        if (!link) break;
        auto u = units_for_level(link->closes, shares_of(list, shares), def.weighting, link->level);
        if (!u) return false;
        built.push_back(Segment{link->c, std::move(list), std::move(u->units), link->e, std::move(link->closes), now});
        fallback = fallback || u->fallback;
    }
    def.segments = std::move(built);
    def.equal_fallback = fallback;
    def.pending = false;
    return true;
}

// A new segment at the current level when asked for, when the counted members
// changed, or at the half-yearly date. Segments it replaces are dropped only
// together with the new one being added.
bool rebalance(IndexDef& def, const MemberBars& bars, std::span<const std::string> ids,
               const std::vector<std::int64_t>& common, const std::unordered_map<std::string, double>& shares,
               std::int64_t now) {
    const Segment& last = def.segments.back();
    const auto due = rebalance_instant(last.made, now);
    std::vector<std::string> a = last.members, b(ids.begin(), ids.end());
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    const bool differ = a != b;
    if (!def.pending && !differ && !due) return false;
    std::int64_t start = common.back();
    if (due && !def.pending) {
        auto it = std::lower_bound(common.begin(), common.end(), *due);
        if (it == common.end()) return false;
        start = *it;
    }
    std::size_t keep = def.segments.size();
    while (keep >= 2 && def.segments[keep - 1].from >= start) --keep;
    const std::span<const Segment> kept(def.segments.data(), keep);
    auto link = find_link_point(kept, bars, ids, start - 1);
    if (!link) return false;
    auto units = units_for_level(link->closes, shares_of(ids, shares), def.weighting, link->level);
    if (!units) return false;
    def.segments.resize(keep);
    def.segments.push_back(Segment{link->c, std::vector<std::string>(ids.begin(), ids.end()), std::move(units->units),
                                   link->e, std::move(link->closes), now});
    def.equal_fallback = units->fallback;
    def.pending = false;
    return true;
}

// A restated history (a split) moves a member's close at the link time away
// from its stored reference; its units follow so its value there stays.
bool restate_anchors(IndexDef& def, const MemberBars& bars) {
    bool changed = false;
    for (Segment& seg : def.segments) {
        if (seg.anchors.size() == seg.members.size()) {
            if (bars.empty()) continue;
            for (std::size_t i = 0; i < seg.members.size() && i < seg.units.size(); ++i) {
                auto b = bars_of(bars, seg.members[i]);
                if (b.empty() || b.front().time > seg.anchor_time) continue;
                const double close = close_at(b, seg.anchor_time);
                if (!positive(close) || !std::isfinite(seg.anchors[i])) continue;
                const double r = seg.anchors[i] / close;
                if (std::fabs(r - 1.0) > 0.02) {
                    seg.units[i] *= r;
                    seg.anchors[i] = close;
                    changed = true;
                }
            }
        } else {
            std::vector<double> fresh;
            for (const std::string& id : seg.members)
                fresh.push_back(bars.empty() ? nan : close_at(bars_of(bars, id), seg.anchor_time));
            if (std::all_of(fresh.begin(), fresh.end(), [](double v) { return std::isfinite(v); })) {
                seg.anchors = std::move(fresh);
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace

double close_at(std::span<const series::Bar> bars, std::int64_t t) {
    auto it =
        std::upper_bound(bars.begin(), bars.end(), t, [](std::int64_t v, const series::Bar& b) { return v < b.time; });
    return it == bars.begin() ? nan : std::prev(it)->close;
}

std::vector<std::int64_t> common_bar_times(std::span<const std::string> ids, const MemberBars& bars) {
    if (ids.empty()) return {};
    std::vector<std::int64_t> common;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        auto it = bars.find(ids[n]);
        if (it == bars.end()) return {};
        std::vector<std::int64_t> times;
        times.reserve(it->second.size());
        for (const series::Bar& b : it->second) times.push_back(b.time);
        std::sort(times.begin(), times.end());
        times.erase(std::unique(times.begin(), times.end()), times.end());
        if (n == 0) {
            common = std::move(times);
        } else {
            std::vector<std::int64_t> both;
            std::set_intersection(common.begin(), common.end(), times.begin(), times.end(), std::back_inserter(both));
            common = std::move(both);
        }
        if (common.empty()) return {};
    }
    return common;
}

std::optional<std::int64_t> rebalance_instant(std::int64_t since, std::int64_t now) {
    const int first = utc_year(std::max<std::int64_t>(since, 0));
    const int last = utc_year(now);
    std::optional<std::int64_t> best;
    for (int y = first; y <= last; ++y)
        for (unsigned m : {4u, 10u}) {
            const std::int64_t at = utc_instant(y, m);
            if (at > since && at <= now) best = at;
        }
    return best;
}

std::optional<Units> units_for_level(std::span<const double> prices, std::span<const double> shares,
                                     Weighting weighting, double level) {
    if (prices.empty() || prices.size() != shares.size()) return std::nullopt;
    if (!std::all_of(prices.begin(), prices.end(), positive)) return std::nullopt;
    Units out;
    out.units.resize(prices.size());
    const bool by_shares = weighting != Weighting::Equal && std::all_of(shares.begin(), shares.end(), positive);
    if (by_shares) {
        double total = 0.0;
        for (std::size_t i = 0; i < prices.size(); ++i) total += prices[i] * shares[i];
        if (!(total > 0.0)) return std::nullopt;
        for (std::size_t i = 0; i < prices.size(); ++i) out.units[i] = shares[i] * level / total;
    } else {
        double total = 0.0;
        for (double p : prices) total += p * (1.0 / p);
        for (std::size_t i = 0; i < prices.size(); ++i) out.units[i] = (1.0 / prices[i]) * level / total;
        out.fallback = weighting != Weighting::Equal;
    }
    // Units are stored; one that overflowed would make the index unreadable.
    if (!std::all_of(out.units.begin(), out.units.end(), [](double u) { return std::isfinite(u); }))
        return std::nullopt;
    return out;
}

double weighting_shares(Weighting weighting, const std::optional<ShareCounts>& counts) {
    if (weighting == Weighting::Equal || !counts) return nan;
    if (weighting == Weighting::MarketCap) return counts->shares;
    return std::isfinite(counts->free_float) ? counts->free_float : counts->shares;
}

std::optional<LinkPoint> find_link_point(std::span<const Segment> segments, const MemberBars& bars,
                                         std::span<const std::string> ids, std::int64_t after) {
    if (segments.empty()) return std::nullopt;
    const std::vector<std::int64_t> old_times = common_bar_times(segments.back().members, bars);
    const std::vector<std::int64_t> new_times = common_bar_times(ids, bars);
    for (std::int64_t c : new_times) {
        if (c <= after) continue;
        auto it = std::lower_bound(old_times.begin(), old_times.end(), c);
        if (it == old_times.begin()) continue;
        const std::int64_t e = *std::prev(it);
        const double level = level_at(segment_at(segments, e), bars, e);
        if (!positive(level)) continue;
        LinkPoint link{c, e, level, {}};
        link.closes.reserve(ids.size());
        bool ok = true;
        for (const std::string& id : ids) {
            const double close = close_at(bars_of(bars, id), e);
            ok = ok && positive(close);
            link.closes.push_back(close);
        }
        if (ok) return link;
    }
    return std::nullopt;
}

bool build_index(IndexDef& def, const MemberBars& bars, const MemberShares& shares,
                 std::span<const std::string> left_out, std::int64_t now) {
    bool changed = restate_anchors(def, bars);
    const std::vector<std::string> ids = counted_members(def, left_out);
    if (ids.empty() || bars.empty()) return changed;
    for (const std::string& id : ids) {
        if (bars_of(bars, id).empty()) return changed;
        if (def.weighting != Weighting::Equal && !shares.contains(id)) return changed;
    }
    std::unordered_map<std::string, double> by_id;
    for (const std::string& id : ids) {
        auto it = shares.find(id);
        by_id[id] = weighting_shares(def.weighting, it == shares.end() ? std::nullopt : it->second);
    }
    const std::vector<std::int64_t> common = common_bar_times(ids, bars);
    if (common.empty()) return changed;
    if (def.segments.empty()) return first_build(def, bars, ids, by_id, now) || changed;
    return rebalance(def, bars, ids, common, by_id, now) || changed;
}

std::vector<series::Bar> index_bar_series(std::span<const Segment> segments, const MemberBars& bars,
                                          std::vector<series::Bar> cached, std::int64_t since) {
    auto cut = std::lower_bound(cached.begin(), cached.end(), since,
                                [](const series::Bar& b, std::int64_t v) { return b.time < v; });
    cached.erase(cut, cached.end());
    std::vector<std::int64_t> axis;
    for (const Segment& seg : segments)
        for (const std::string& id : seg.members) {
            auto it = bars.find(id);
            if (it == bars.end()) continue;
            // Only the bars from `since` on: extending by one bar stays cheap.
            auto from = std::lower_bound(it->second.begin(), it->second.end(), since,
                                         [](const series::Bar& b, std::int64_t v) { return b.time < v; });
            for (; from != it->second.end(); ++from) axis.push_back(from->time);
        }
    std::sort(axis.begin(), axis.end());
    axis.erase(std::unique(axis.begin(), axis.end()), axis.end());

    std::vector<std::span<const series::Bar>> member;
    std::vector<std::size_t> cursor;
    std::size_t pos = 0;
    while (pos < axis.size()) {
        const std::int64_t t = axis[pos];
        auto next = std::upper_bound(segments.begin(), segments.end(), t,
                                     [](std::int64_t v, const Segment& s) { return v < s.from; });
        if (next == segments.begin()) {
            ++pos;
            continue;
        }
        const Segment& seg = *std::prev(next);
        std::size_t end = axis.size();
        if (next != segments.end())
            end = static_cast<std::size_t>(std::lower_bound(axis.begin() + pos, axis.end(), next->from) - axis.begin());
        const std::size_t k = std::min(seg.members.size(), seg.units.size());
        member.clear();
        bool usable = k > 0 && !bars.empty();
        for (std::size_t i = 0; usable && i < k; ++i) {
            auto it = bars.find(seg.members[i]);
            if (it == bars.end()) usable = false;
            else member.push_back(it->second);
        }
        if (!usable) {
            pos = std::max(end, pos + 1);
            continue;
        }
        cursor.assign(k, 0);
        for (std::size_t i = 0; i < k; ++i)
            cursor[i] = static_cast<std::size_t>(
                std::lower_bound(member[i].begin(), member[i].end(), t,
                                 [](const series::Bar& b, std::int64_t v) { return b.time < v; }) -
                member[i].begin());
        for (; pos < end; ++pos) {
            const std::int64_t now_t = axis[pos];
            double o = 0, h = 0, l = 0, c = 0;
            bool complete = true, traded = false;
            for (std::size_t i = 0; i < k; ++i) {
                auto m = member[i];
                while (cursor[i] < m.size() && m[cursor[i]].time < now_t) ++cursor[i];
                const double u = seg.units[i];
                if (cursor[i] < m.size() && m[cursor[i]].time == now_t) {
                    o += u * m[cursor[i]].open;
                    h += u * m[cursor[i]].high;
                    l += u * m[cursor[i]].low;
                    c += u * m[cursor[i]].close;
                    traded = true;
                } else if (cursor[i] == 0) {
                    complete = false;
                } else {
                    const double last = u * m[cursor[i] - 1].close;
                    o += last;
                    h += last;
                    l += last;
                    c += last;
                }
            }
            if (!complete || !traded) continue;
            // fmax/fmin pass over NaN, so one missing price doesn't blank the range.
            const double high = std::fmax(h, std::fmax(o, c));
            const double low = std::fmin(l, std::fmin(o, c));
            cached.push_back(series::Bar{now_t, o, high, low, c, 0.0});
        }
    }
    return cached;
}

}  // namespace orv::engine::indices
