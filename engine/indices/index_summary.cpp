// Index summaries and the cache that keeps them.
#include "engine/indices/index_summary.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/tasks.hpp"
#include "data/providers/fundamentals.hpp"
#include "engine/indices/index_series.hpp"

namespace orv::engine::indices {
namespace {

constexpr double kNoFigure = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t kLongHistoryBars = 10'000;

constexpr std::string_view kNoPricesRenamed =
    "No prices: the ticker may have been renamed or delisted. Left out of the index.";
constexpr std::string_view kNoPricesCame = "No prices came back.";

std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
    return h * 0x100000001b3ull;
}
std::uint64_t mix(std::uint64_t h, std::string_view s) {
    h = mix(h, s.size());
    for (unsigned char c : s) h = mix(h, c);
    return h;
}

bool has_bars(const MemberData& m) { return m.prices == PriceState::Loaded && m.bars && !m.bars->empty(); }

MemberBars bars_by_member(const MemberTable& members) {
    MemberBars out;
    for (const auto& [id, m] : members)
        if (has_bars(m)) out.emplace(id, std::span<const series::Bar>(*m.bars));
    return out;
}

std::string price_note(const std::string& error) {
    if (error.find("(404)") != std::string::npos ||
        error.find("Yahoo has no data for this symbol") != std::string::npos)
        return std::string(kNoPricesRenamed);
    return error + " Left out of the index.";
}

// One member's share of the index's fundamentals.
struct Contribution {
    double cap, pe, ev, ebitda, revenue, growth, margins[4], earnings, factor;
};

double margin_or_nan(double m) { return m == 0.0 ? kNoFigure : m; }

// Fundamentals figures of a member, rescaled to its last close; adds its
// contribution to the index's aggregates when it counts in the last period.
void member_fundamentals(MemberSummary& row, const MemberData& data, const Segment* last_segment,
                         std::vector<Contribution>& out) {
    const data::CompanyFundamentals& f = *data.figures;
    double cap = f.market_cap, pe = f.trailing_pe, ev = f.enterprise_value, ev_ebitda = f.ev_to_ebitda;
    const double ratio = row.last / data.reference_price;
    if (std::isfinite(ratio) && ratio > 0.5 && ratio < 2.0) {
        const double cap2 = cap * ratio;
        pe *= ratio;
        if (std::isfinite(ev) && std::isfinite(cap) && ev != 0.0) {
            const double ev2 = ev + cap2 - cap;
            ev_ebitda = ev_ebitda * ev2 / ev;
            ev = ev2;
        }
        cap = cap2;
    }
    const double pe_m = std::abs(pe) > 1000.0 ? kNoFigure : pe;
    const double ev_ebitda_m = ev_ebitda > 0.0 && ev_ebitda <= 200.0 ? ev_ebitda : kNoFigure;
    row.metrics[IndexMetric::PE] = pe_m;
    row.metrics[IndexMetric::EvEbitda] = ev_ebitda_m;
    row.metrics[IndexMetric::RevenueGrowth] = f.revenue_growth * 100.0;
    row.metrics[IndexMetric::GrossMargin] = margin_or_nan(f.gross_margin) * 100.0;
    row.metrics[IndexMetric::EbitdaMargin] = margin_or_nan(f.ebitda_margin) * 100.0;
    const bool no_ebit = f.operating_margin == 0.0 && f.profit_margin == 0.0;
    row.metrics[IndexMetric::EbitMargin] = no_ebit ? kNoFigure : f.operating_margin * 100.0;
    row.metrics[IndexMetric::PatMargin] = f.profit_margin * 100.0;
    row.market_cap = cap;
    if (!last_segment || last_segment->members.empty() || !row.counts) return;
    const auto& ids = last_segment->members;
    const auto it = std::find(ids.begin(), ids.end(), row.symbol.id);
    if (it == ids.end()) return;
    const std::size_t i = std::size_t(it - ids.begin());
    const double units = i < last_segment->units.size() ? last_segment->units[i] : kNoFigure;
    const double ebitda = ev_ebitda > 200.0 || f.ebitda == 0.0 ? kNoFigure : f.ebitda;
    out.push_back(Contribution{cap,
                               pe_m,
                               ev,
                               ebitda,
                               f.revenue > 0.0 ? f.revenue : kNoFigure,
                               f.revenue_growth,
                               {margin_or_nan(f.gross_margin), margin_or_nan(f.ebitda_margin),
                                no_ebit ? kNoFigure : f.operating_margin, f.profit_margin},
                               f.net_income,
                               units / f.shares});
}

// Metrics 4 to 10 of the index over its members' contributions.
void aggregate(std::vector<Contribution>& parts, MetricMap& metrics) {
    const bool bad = std::any_of(parts.begin(), parts.end(),
                                 [](const Contribution& c) { return !(std::isfinite(c.factor) && c.factor > 0.0); });
    if (bad)
        for (Contribution& c : parts) c.factor = 1.0;
    auto ratio = [&](auto num, auto den) {
        double n = 0.0, d = 0.0;
        bool any = false;
        for (const Contribution& c : parts) {
            const double a = num(c), b = den(c);
            if (!std::isfinite(a) || !std::isfinite(b)) continue;
            n += a * c.factor;
            d += b * c.factor;
            any = true;
        }
        return any && d != 0.0 ? n / d : kNoFigure;
    };
    metrics[IndexMetric::PE] =
        ratio([](const Contribution& c) { return c.cap; },
              [](const Contribution& c) { return std::isfinite(c.pe) && c.pe != 0.0 ? c.cap / c.pe : c.earnings; });
    metrics[IndexMetric::EvEbitda] =
        ratio([](const Contribution& c) { return c.ev; }, [](const Contribution& c) { return c.ebitda; });
    metrics[IndexMetric::RevenueGrowth] = (ratio([](const Contribution& c) { return c.revenue; },
                                                 [](const Contribution& c) { return c.revenue / (1.0 + c.growth); }) -
                                           1.0) *
                                          100.0;
    constexpr IndexMetric kMargins[] = {IndexMetric::GrossMargin, IndexMetric::EbitdaMargin, IndexMetric::EbitMargin,
                                        IndexMetric::PatMargin};
    for (std::size_t k = 0; k < 4; ++k)
        metrics[kMargins[k]] = ratio([k](const Contribution& c) { return c.margins[k] * c.revenue; },
                                     [k](const Contribution& c) {
                                         return std::isfinite(c.margins[k] * c.revenue) ? c.revenue : kNoFigure;
                                     }) *
                               100.0;
}

// The member's figures from its bars; from scratch when its history was replaced.
void refresh_member(MemberFigures& f, const MemberData& data) {
    if (f.replaced_stamp != data.replaced_stamp) f.state.reset();
    f.metrics = MetricMap{};
    if (has_bars(data)) update_series_stats(*data.bars, f.state, f.metrics);
    f.replaced_stamp = data.replaced_stamp;
    f.touched_stamp = data.touched_stamp;
}

struct Stamps {
    std::uint64_t replaced = 0, touched = 0;
};
Stamps stamps_of(const IndexDef& def, const MemberTable& members) {
    Stamps s;
    auto take = [&](const std::string& id) {
        auto it = members.find(id);
        if (it == members.end()) return;
        s.replaced = std::max(s.replaced, it->second.replaced_stamp);
        s.touched = std::max(s.touched, it->second.touched_stamp);
    };
    for (const core::Symbol& m : def.members) take(m.id);
    if (!def.segments.empty())
        for (const std::string& id : def.segments.back().members) take(id);
    return s;
}

}  // namespace

std::uint64_t member_fingerprint(const IndexDef& def) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const core::Symbol& m : def.members) h = mix(h, m.id);
    h = mix(h, def.off.size());
    for (const std::string& id : def.off) h = mix(h, id);
    for (const Segment& s : def.segments) {
        h = mix(h, std::uint64_t(s.from));
        h = mix(h, s.members.size());
        for (const std::string& id : s.members) h = mix(h, id);
        for (double u : s.units) h = mix(h, std::bit_cast<std::uint64_t>(u));
    }
    return h;
}

IndexSummary summarise_index(const IndexDef& def, const MemberTable& members,
                             const std::unordered_map<std::string, MemberFigures>& figures,
                             const PrevCloses& prev_closes) {
    IndexSummary out;
    const Segment* last_segment = def.segments.empty() ? nullptr : &def.segments.back();
    std::vector<std::pair<std::size_t, double>> values;
    std::vector<Contribution> parts;
    out.rows.reserve(def.members.size());
    for (const core::Symbol& sym : def.members) {
        MemberSummary row;
        row.symbol = sym;
        row.counts = std::find(def.off.begin(), def.off.end(), sym.id) == def.off.end();
        const auto it = members.find(sym.id);
        bool loading = false;
        if (it == members.end() || it->second.prices == PriceState::Pending) {
            loading = true;
        } else if (it->second.prices == PriceState::Failed) {
            row.note = price_note(it->second.price_error);
        } else if (!has_bars(it->second)) {
            row.note = std::string(kNoPricesCame);
        } else {
            const auto& bars = *it->second.bars;
            row.first_time = bars.front().time;
            row.last_time = bars.back().time;
            row.long_history = bars.size() >= kLongHistoryBars;
            row.last = bars.back().close;
            const auto prev = prev_closes.find(sym.id);
            if (prev != prev_closes.end() && prev->second != 0.0) row.change = (row.last / prev->second - 1.0) * 100.0;
            else if (bars.size() >= 2 && bars[bars.size() - 2].close != 0.0)
                row.change = (row.last / bars[bars.size() - 2].close - 1.0) * 100.0;
            if (const auto f = figures.find(sym.id); f != figures.end()) row.metrics = f->second.metrics;
            if (last_segment) {
                const auto& ids = last_segment->members;
                const auto at = std::find(ids.begin(), ids.end(), sym.id);
                if (at != ids.end() && std::size_t(at - ids.begin()) < last_segment->units.size())
                    values.emplace_back(out.rows.size(), last_segment->units[std::size_t(at - ids.begin())] * row.last);
            }
        }
        if (it != members.end()) {
            const MemberData& d = it->second;
            switch (d.fundamentals) {
                case FundamentalsState::Failed:
                    if (!row.note) row.note = "Fundamentals: " + d.fundamentals_error;
                    break;
                case FundamentalsState::Pending: loading = true; break;
                case FundamentalsState::Present:
                    if (d.figures) member_fundamentals(row, d, last_segment, parts);
                    break;
                case FundamentalsState::NoData: break;
            }
        }
        if (loading) ++out.loading;
        out.rows.push_back(std::move(row));
    }
    double sum = 0.0;
    for (const auto& [i, v] : values) sum += v;
    if (!values.empty() && sum > 0.0)
        for (const auto& [i, v] : values) out.rows[i].weight = v / sum * 100.0;
    for (const Contribution& c : parts)
        if (std::isfinite(c.cap)) out.total_market_cap += c.cap;
    aggregate(parts, out.metrics);
    return out;
}

bool compute_index_cache(IndexCache& cache, std::span<const IndexDef> defs, const MemberTable& members,
                         const PrevCloses& prev_closes) {
    // Members whose data moved since their figures were worked out.
    std::vector<std::string> ids;
    for (const IndexDef& d : defs)
        for (const core::Symbol& m : d.members) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::vector<std::pair<const MemberData*, MemberFigures*>> stale;
    for (const std::string& id : ids) {
        const auto rec = members.find(id);
        if (rec == members.end()) continue;
        const auto have = cache.members.find(id);
        if (have != cache.members.end() && have->second.touched_stamp == rec->second.touched_stamp) continue;
        if (!has_bars(rec->second)) continue;
        stale.emplace_back(&rec->second, &cache.members[id]);
    }
    base::parallel_for(std::size_t(0), stale.size(),
                       [&](std::size_t i) { refresh_member(*stale[i].second, *stale[i].first); });

    struct Work {
        const IndexDef* def;
        std::uint64_t fingerprint;
        Stamps stamps;
        std::shared_ptr<const IndexResult> old;
        std::shared_ptr<const IndexResult> result;
    };
    std::vector<Work> work;
    for (const IndexDef& d : defs) {
        const std::uint64_t fp = member_fingerprint(d);
        const Stamps st = stamps_of(d, members);
        const auto it = cache.results.find(d.ticker);
        if (it != cache.results.end() && it->second->fingerprint == fp && it->second->max_replaced == st.replaced &&
            it->second->max_touched == st.touched)
            continue;
        work.push_back({&d, fp, st, it == cache.results.end() ? nullptr : it->second, nullptr});
    }
    if (work.empty()) return !stale.empty();
    const MemberBars bars = bars_by_member(members);
    base::parallel_for(std::size_t(0), work.size(), [&](std::size_t i) {
        Work& w = work[i];
        auto r = std::make_shared<IndexResult>();
        r->ticker = w.def->ticker;
        r->fingerprint = w.fingerprint;
        r->max_replaced = w.stamps.replaced;
        r->max_touched = w.stamps.touched;
        if (!w.def->segments.empty()) {
            // The same segments over bars only added to: extend from the last bar.
            const bool extend = w.old && w.old->fingerprint == w.fingerprint &&
                                w.old->max_replaced == w.stamps.replaced && !w.old->series.empty();
            const std::int64_t since = extend ? w.old->series.back().time : from_the_start;
            r->series =
                index_bar_series(w.def->segments, bars, extend ? w.old->series : std::vector<series::Bar>{}, since);
            if (extend) r->stats = w.old->stats;
        }
        r->summary = summarise_index(*w.def, members, cache.members, prev_closes);
        IndexSummary& s = r->summary;
        if (!w.def->segments.empty() && !r->series.empty()) {
            s.first_time = r->series.front().time;
            s.last_time = r->series.back().time;
            s.value = r->series.back().close;
            if (r->series.size() >= 2 && r->series[r->series.size() - 2].close != 0.0)
                s.day_change = (s.value / r->series[r->series.size() - 2].close - 1.0) * 100.0;
            s.history_cut = std::any_of(s.rows.begin(), s.rows.end(), [&](const MemberSummary& m) {
                return m.long_history == true && m.first_time >= s.first_time;
            });
            update_series_stats(r->series, r->stats, s.metrics);
        }
        w.result = std::move(r);
    });
    for (Work& w : work) cache.results.insert_or_assign(w.def->ticker, std::move(w.result));
    return true;
}

}  // namespace orv::engine::indices
