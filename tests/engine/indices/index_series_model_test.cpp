// A custom index's segments and bars held to a second account of their rules,
// written step by step as the index's construction is described (reference
// prices, counted members, readiness, the first build with its chain links,
// the rebalance on request, on a change of members and at 1 April and 1
// October, and the unit-weighted daily bars), over generated members that
// start on different days, miss days, restate their history, lose their
// prices or share counts, across several refresh passes.
#include "engine/indices/index_series.hpp"
#include "tests/support/generated_docs.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orv::engine::indices::series_model {
namespace {

using series::Bar;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int64_t kDay = 86'400'000;
constexpr std::int64_t kFirstDay = 19'723;  // 2024-01-01

bool positive(double v) { return std::isfinite(v) && v > 0; }

double close_at_or_before(std::span<const Bar> bars, std::int64_t t) {
    double close = kNaN;
    for (const Bar& b : bars)
        if (b.time <= t) close = b.close;
    return close;
}

std::span<const Bar> bars_of(const MemberBars& bars, const std::string& id) {
    return bars.contains(id) ? bars.at(id) : std::span<const Bar>{};
}

std::vector<std::int64_t> common_times(const std::vector<std::string>& ids, const MemberBars& bars) {
    if (ids.empty()) return {};
    std::set<std::int64_t> common;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        if (!bars.contains(ids[n])) return {};
        std::set<std::int64_t> own;
        for (const Bar& b : bars.at(ids[n])) own.insert(b.time);
        if (n == 0) {
            common = own;
            continue;
        }
        std::set<std::int64_t> both;
        for (const std::int64_t t : common)
            if (own.contains(t)) both.insert(t);
        common = both;
    }
    return {common.begin(), common.end()};
}

int year_of(std::int64_t ms) {
    using namespace std::chrono;
    return int(year_month_day{floor<days>(sys_time<milliseconds>(milliseconds(ms)))}.year());
}

std::int64_t first_of_month(int y, unsigned m) {
    using namespace std::chrono;
    return std::int64_t(sys_days{year{y} / month{m} / day{1}}.time_since_epoch().count()) * kDay;
}

// Times here stay inside the calendar.
std::optional<std::int64_t> rebalance_at(std::int64_t since, std::int64_t now) {
    std::optional<std::int64_t> best;
    for (int y = year_of(std::max<std::int64_t>(since, 0)); y <= year_of(now); ++y)
        for (const unsigned m : {4u, 10u}) {
            const std::int64_t at = first_of_month(y, m);
            if (at > since && at <= now) best = at;
        }
    return best;
}

std::optional<Units> units_at(const std::vector<double>& prices, const std::vector<double>& shares, Weighting weighting,
                              double level) {
    if (prices.empty()) return std::nullopt;
    for (const double p : prices)
        if (!positive(p)) return std::nullopt;
    bool every_count = true;
    for (const double s : shares) every_count = every_count && positive(s);
    Units u;
    if (weighting != Weighting::Equal && every_count) {
        double total = 0;
        for (std::size_t i = 0; i < prices.size(); ++i) total += prices[i] * shares[i];
        if (!(total > 0)) return std::nullopt;
        for (std::size_t i = 0; i < prices.size(); ++i) u.units.push_back(shares[i] * level / total);
        u.fallback = false;
    } else {
        double total = 0;
        for (const double p : prices) total += p * (1 / p);
        for (const double p : prices) u.units.push_back((1 / p) * level / total);
        u.fallback = weighting != Weighting::Equal;
    }
    // Units that cannot be stored are none (the store keeps only finite numbers).
    for (const double x : u.units)
        if (!std::isfinite(x)) return std::nullopt;
    return u;
}

std::optional<LinkPoint> link_at(const std::vector<Segment>& segments, const MemberBars& bars,
                                 const std::vector<std::string>& ids, std::int64_t after) {
    const std::vector<std::int64_t> old_times = common_times(segments.back().members, bars);
    for (const std::int64_t c : common_times(ids, bars)) {
        if (c <= after) continue;
        std::optional<std::int64_t> e;
        for (const std::int64_t t : old_times)
            if (t < c) e = t;
        if (!e) continue;
        const Segment* in_force = &segments.front();
        for (const Segment& s : segments)
            if (s.from <= *e) in_force = &s;
        double level = -0.0;
        for (std::size_t i = 0; i < std::min(in_force->members.size(), in_force->units.size()); ++i)
            level +=
                in_force->units[i] *
                (bars.contains(in_force->members[i]) ? close_at_or_before(bars.at(in_force->members[i]), *e) : kNaN);
        LinkPoint link{c, *e, level, {}};
        bool every_close = true;
        for (const std::string& id : ids) {
            link.closes.push_back(close_at_or_before(bars_of(bars, id), *e));
            every_close = every_close && positive(link.closes.back());
        }
        if (positive(level) && every_close) return link;
    }
    return std::nullopt;
}

double share_count(Weighting w, const MemberShares& shares, const std::string& id) {
    if (w == Weighting::Equal) return kNaN;
    const auto& answer = shares.at(id);
    if (!answer) return kNaN;
    if (w == Weighting::MarketCap) return answer->shares;
    return std::isfinite(answer->free_float) ? answer->free_float : answer->shares;
}

// The refresh pass's build, step by step. Where the rebalance fails after
// dropping the segments it would replace, ours keeps them (a change is made
// whole or not at all), and so does this account.
bool build(IndexDef& def, const MemberBars& bars, const MemberShares& shares, const std::vector<std::string>& left_out,
           std::int64_t now) {
    bool changed = false;
    // 1. Reference prices.
    for (Segment& seg : def.segments) {
        if (seg.anchors.size() == seg.members.size()) {
            if (bars.empty()) continue;
            for (std::size_t i = 0; i < seg.members.size(); ++i) {
                const auto b = bars_of(bars, seg.members[i]);
                if (b.empty() || b.front().time > seg.anchor_time) continue;
                const double close = close_at_or_before(b, seg.anchor_time);
                if (!positive(close) || !std::isfinite(seg.anchors[i])) continue;
                const double r = seg.anchors[i] / close;
                if (std::abs(r - 1) > 0.02) {
                    seg.units[i] = seg.units[i] * r;
                    seg.anchors[i] = close;
                    changed = true;
                }
            }
        } else {
            std::vector<double> fresh;
            bool all_finite = true;
            for (const std::string& id : seg.members) {
                fresh.push_back(bars.empty() ? kNaN : close_at_or_before(bars_of(bars, id), seg.anchor_time));
                all_finite = all_finite && std::isfinite(fresh.back());
            }
            if (all_finite) {
                seg.anchors = fresh;
                changed = true;
            }
        }
    }
    // 2. Counted members.
    std::vector<std::string> ids;
    for (const auto& m : def.members) {
        const bool out =
            std::ranges::find(left_out, m.id) != left_out.end() || std::ranges::find(def.off, m.id) != def.off.end();
        if (!out) ids.push_back(m.id);
    }
    if (ids.empty()) return changed;
    // 3. Readiness.
    if (bars.empty()) return changed;
    for (const std::string& id : ids) {
        if (!bars.contains(id)) return changed;
        if (def.weighting != Weighting::Equal && !shares.contains(id)) return changed;
    }
    // 4.
    std::map<std::string, double> counts;
    for (const std::string& id : ids) counts[id] = share_count(def.weighting, shares, id);
    auto counts_of = [&](const std::vector<std::string>& list) {
        std::vector<double> out;
        for (const std::string& id : list) out.push_back(counts.at(id));
        return out;
    };
    // 5.
    const std::vector<std::int64_t> common = common_times(ids, bars);
    if (common.empty()) return changed;
    if (def.segments.empty()) {
        // 6. The first build.
        std::vector<std::int64_t> first;
        for (const std::string& id : ids) first.push_back(bars.at(id).front().time);
        const std::int64_t t0 = *std::ranges::min_element(first);
        std::vector<std::string> initial;
        for (std::size_t i = 0; i < ids.size(); ++i)
            if (first[i] == t0) initial.push_back(ids[i]);
        const std::vector<std::int64_t> t1s = common_times(initial, bars);
        if (t1s.empty()) return changed;
        std::vector<double> closes0;
        for (const std::string& id : initial) closes0.push_back(close_at_or_before(bars.at(id), t1s.front()));
        const auto units = units_at(closes0, counts_of(initial), def.weighting, def.base);
        if (!units) return changed;
        std::vector<Segment> built{Segment{from_the_start, initial, units->units, t1s.front(), closes0, now}};
        bool fallback = units->fallback;
        const std::set<std::int64_t> later(first.begin(), first.end());
        for (const std::int64_t t : later) {
            if (t <= t0) continue;
            std::vector<std::string> list = built.back().members;
            for (std::size_t i = 0; i < ids.size(); ++i)
                if (first[i] == t) list.push_back(ids[i]);
            const auto link = link_at(built, bars, list, t);
            if (!link) break;
            const auto u = units_at(link->closes, counts_of(list), def.weighting, link->level);
            if (!u) return changed;
            built.push_back(Segment{link->c, list, u->units, link->e, link->closes, now});
            fallback = fallback || u->fallback;
        }
        def.segments = built;
        def.equal_fallback = fallback;
        def.pending = false;
        return true;
    }
    // 7. The rebalance check.
    const Segment& last = def.segments.back();
    const auto due = rebalance_at(last.made, now);
    std::vector<std::string> a = last.members, b = ids;
    std::ranges::sort(a);
    std::ranges::sort(b);
    const bool differ = a != b;
    if (!def.pending && !differ && !due) return changed;
    std::int64_t start = common.back();
    if (due && !def.pending) {
        std::optional<std::int64_t> first_on_or_after;
        for (const std::int64_t t : common)
            if (t >= *due && !first_on_or_after) first_on_or_after = t;
        if (!first_on_or_after) return changed;
        start = *first_on_or_after;
    }
    std::vector<Segment> kept = def.segments;
    while (kept.size() >= 2 && kept.back().from >= start) kept.pop_back();
    const auto link = link_at(kept, bars, ids, start - 1);
    if (!link) return changed;
    const auto units = units_at(link->closes, counts_of(ids), def.weighting, link->level);
    if (!units) return changed;
    kept.push_back(Segment{link->c, ids, units->units, link->e, link->closes, now});
    def.segments = kept;
    def.equal_fallback = units->fallback;
    def.pending = false;
    return true;
}

// The index's bars, the cached ones before `since` kept.
std::vector<Bar> index_bars(const std::vector<Segment>& segments, const MemberBars& bars, std::vector<Bar> cached,
                            std::int64_t since) {
    std::erase_if(cached, [&](const Bar& b) { return b.time >= since; });
    std::set<std::int64_t> axis;
    for (const Segment& seg : segments)
        for (const std::string& id : seg.members)
            for (const Bar& b : bars_of(bars, id))
                if (b.time >= since) axis.insert(b.time);
    for (const std::int64_t t : axis) {
        const Segment* in_force = nullptr;
        for (const Segment& s : segments)
            if (s.from <= t) in_force = &s;
        if (!in_force) continue;
        const std::size_t k = std::min(in_force->members.size(), in_force->units.size());
        bool usable = k > 0 && !bars.empty();
        for (std::size_t i = 0; i < k; ++i) usable = usable && bars.contains(in_force->members[i]);
        if (!usable) continue;
        double o = 0, h = 0, l = 0, c = 0;
        bool complete = true, traded = false;
        for (std::size_t i = 0; i < k; ++i) {
            const double u = in_force->units[i];
            const Bar* today = nullptr;
            const Bar* before = nullptr;
            for (const Bar& b : bars.at(in_force->members[i])) {
                if (b.time == t && !today) today = &b;
                if (b.time < t) before = &b;
            }
            if (today) {
                o += u * today->open;
                h += u * today->high;
                l += u * today->low;
                c += u * today->close;
                traded = true;
            } else if (!before) {
                complete = false;
            } else {
                o += u * before->close;
                h += u * before->close;
                l += u * before->close;
                c += u * before->close;
            }
        }
        if (complete && traded)
            cached.push_back(Bar{t, o, std::fmax(h, std::fmax(o, c)), std::fmin(l, std::fmin(o, c)), c, 0.0});
    }
    return cached;
}

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b || std::abs(a - b) <= 1e-12 * std::max(std::abs(a), std::abs(b));
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!same(a[i], b[i])) return false;
    return true;
}

void require_same_def(const IndexDef& want, const IndexDef& got) {
    RC_ASSERT(got.pending == want.pending);
    RC_ASSERT(got.equal_fallback == want.equal_fallback);
    RC_ASSERT(got.segments.size() == want.segments.size());
    for (std::size_t s = 0; s < want.segments.size(); ++s) {
        const Segment &w = want.segments[s], &g = got.segments[s];
        RC_ASSERT(g.from == w.from);
        RC_ASSERT(g.members == w.members);
        RC_ASSERT(same(w.units, g.units));
        RC_ASSERT(g.anchor_time == w.anchor_time);
        RC_ASSERT(same(w.anchors, g.anchors));
        RC_ASSERT(g.made == w.made);
    }
}

void require_same_bars(const std::vector<Bar>& want, const std::vector<Bar>& got) {
    RC_ASSERT(got.size() == want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        RC_ASSERT(got[i].time == want[i].time);
        RC_ASSERT(same(want[i].open, got[i].open));
        RC_ASSERT(same(want[i].high, got[i].high));
        RC_ASSERT(same(want[i].low, got[i].low));
        RC_ASSERT(same(want[i].close, got[i].close));
        RC_ASSERT(got[i].volume == 0.0);
    }
}

// A member's whole history: days from a shared pool (so that members have
// common days) from its own first day, some skipped, now and then a bar an
// hour off the day; prices mostly positive, now and then 0 or not a number.
std::vector<Bar> gen_history(const std::vector<std::int64_t>& pool) {
    std::vector<Bar> bars;
    const std::size_t start = *orv::test::gen_any_of(pool.size());
    for (std::size_t k = start; k < pool.size(); ++k) {
        if (*orv::test::gen_any_of(4) == 0) continue;
        Bar b;
        b.time = pool[k] * kDay + (*orv::test::gen_any_of(25) == 0 ? 3'600'000 : 0);
        b.close = *orv::test::gen_any_of(25) == 0 ? *rc::gen::element(0.0, kNaN)
                                                  : *rc::gen::element(10.0, 12.5, 20.0, 40.0, 50.0, 80.0);
        b.open = *rc::gen::element(b.close, 11.0, 25.0);
        b.high = *rc::gen::element(std::max(b.open, b.close) + 1, 30.0, kNaN);
        b.low = *rc::gen::element(std::min(b.open, b.close) - 1, 5.0, kNaN);
        bars.push_back(b);
    }
    return bars;
}

std::optional<ShareCounts> gen_counts() {
    if (*orv::test::gen_any_of(6) == 0) return std::nullopt;
    ShareCounts c;
    c.shares = *rc::gen::element(100.0, 300.0, 1'000.0, 0.0, -5.0, kNaN);
    c.free_float = *rc::gen::element(40.0, 250.0, kNaN, 0.0);
    return c;
}

}  // namespace

// Each pass changes what a refresh would see (more bars, a restated history,
// a member without prices or left out, new share counts, a request, a later
// clock, reference prices saved without) and builds both ways.
RC_GTEST_PROP(IndexSeriesModel, EveryPassBuildsTheSegmentsAndBarsTheModelDoes, ()) {
    // About 70 days from February 2024 to beyond October, gaps of 1 to 9 days.
    std::vector<std::int64_t> pool{kFirstDay + 31 + std::int64_t(*orv::test::gen_any_of(20))};
    while (pool.size() < 70) pool.push_back(pool.back() + 1 + std::int64_t(*orv::test::gen_any_of(9)));
    const std::vector<std::string> names{"A", "B", "C", "D"};
    const std::size_t count = 1 + *orv::test::gen_any_of(4);
    std::vector<std::string> ids(names.begin(), names.begin() + std::ptrdiff_t(count));
    std::vector<std::vector<Bar>> history;
    for (std::size_t i = 0; i < count; ++i) history.push_back(gen_history(pool));

    IndexDef def;
    def.ticker = "IX";
    for (std::size_t i = 0; i < count; ++i) {
        core::Symbol s;
        s.id = ids[(i + *orv::test::gen_any_of(2)) % count];
        if (std::ranges::none_of(def.members, [&](const core::Symbol& m) { return m.id == s.id; }))
            def.members.push_back(s);
    }
    def.weighting = *rc::gen::element(Weighting::FreeFloat, Weighting::MarketCap, Weighting::Equal);
    def.base = *rc::gen::element(1000.0, 100.0);
    IndexDef model = def;

    std::vector<std::size_t> shown(count);
    for (std::size_t i = 0; i < count; ++i) shown[i] = history[i].size() / 2 + *orv::test::gen_any_of(3);
    MemberShares shares;
    for (const std::string& id : ids)
        if (*orv::test::gen_any_of(12) != 0) shares[id] = gen_counts();
    std::vector<std::string> left_out;
    std::int64_t now = (pool.front() + 40) * kDay;
    std::vector<Bar> cached_ours, cached_model;

    const std::size_t passes = 2 + *orv::test::gen_any_of(5);
    for (std::size_t pass = 0; pass < passes; ++pass) {
        if (pass > 0) {
            switch (*orv::test::gen_any_of(9)) {
                case 0: def.pending = model.pending = true; break;
                case 1:
                    for (auto& n : shown) n += *orv::test::gen_any_of(8);
                    break;
                case 2: {  // a split or a small correction restated in one member's history
                    auto& h = history[*orv::test::gen_any_of(count)];
                    const double r = *rc::gen::element(0.5, 2.0, 1.01, 1.03);
                    for (Bar& b : h) b.close *= r;
                    break;
                }
                case 3: {
                    const std::string& id = ids[*orv::test::gen_any_of(count)];
                    if (std::ranges::find(left_out, id) == left_out.end()) left_out.push_back(id);
                    else std::erase(left_out, id);
                    break;
                }
                case 4: {
                    const std::string& id = ids[*orv::test::gen_any_of(count)];
                    if (std::ranges::find(def.off, id) == def.off.end()) def.off.push_back(id);
                    else std::erase(def.off, id);
                    model.off = def.off;
                    break;
                }
                case 5: shares[ids[*orv::test::gen_any_of(count)]] = gen_counts(); break;
                case 6:
                    if (!def.segments.empty()) {  // saved before reference prices were kept
                        const std::size_t s = *orv::test::gen_any_of(def.segments.size());
                        def.segments[s].anchors.clear();
                        model.segments[s].anchors.clear();
                    }
                    break;
                default: now += std::int64_t(1 + *orv::test::gen_any_of(120)) * kDay; break;
            }
        }
        MemberBars bars;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t n = std::min(shown[i], history[i].size());
            if (n > 0) bars[ids[i]] = std::span<const Bar>(history[i]).first(n);
        }
        const bool want = build(model, bars, shares, left_out, now);
        const bool got = build_index(def, bars, shares, left_out, now);
        RC_ASSERT(got == want);
        require_same_def(model, def);

        // The whole series, and again from a time drawn among the cached bars.
        const auto whole_model = index_bars(model.segments, bars, {}, from_the_start);
        const auto whole = index_bar_series(def.segments, bars, {}, from_the_start);
        require_same_bars(whole_model, whole);
        std::int64_t since = now;
        if (!cached_ours.empty())
            since = cached_ours[*orv::test::gen_any_of(cached_ours.size())].time + *rc::gen::element(0, 0, -1, 1);
        cached_model = index_bars(model.segments, bars, cached_model, since);
        cached_ours = index_bar_series(def.segments, bars, cached_ours, since);
        require_same_bars(cached_model, cached_ours);
    }
}

// The half-yearly dates over generated moments, across year ends and at the
// dates themselves.
RC_GTEST_PROP(IndexSeriesModel, TheRebalanceDateIsTheLatestFirstOfAprilOrOctoberBetween, ()) {
    const std::int64_t base =
        first_of_month(2022 + int(*orv::test::gen_any_of(4)), unsigned(1 + *orv::test::gen_any_of(12)));
    const std::int64_t nudge[] = {0, 1, -1, kDay, 3'600'000};
    const std::int64_t since = base + nudge[*orv::test::gen_any_of(5)];
    const std::int64_t now = since + std::int64_t(*orv::test::gen_any_of(900)) * kDay * *rc::gen::element(1, -1) +
                             nudge[*orv::test::gen_any_of(5)];
    RC_ASSERT(rebalance_instant(since, now) == rebalance_at(since, now));
}

}  // namespace orv::engine::indices::series_model
