// The members' data of the custom indices and what is computed from it.
#include "app/indices/index_store.hpp"

#include <atomic>
#include <ctime>

#include "app/active_symbol.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/window/window.hpp"
#include "app/layout_ops.hpp"
#include "app/request_ids.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/indices/last_point.hpp"
#include "base/clock.hpp"
#include "base/tasks.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "data/providers/fundamentals.hpp"
#include "engine/indices/index_series.hpp"

namespace orv::app {

using engine::indices::FundamentalsState;
using engine::indices::IndexDef;
using engine::indices::PriceState;

struct IndexComputeJob {
    tbb::task_group group;
    std::atomic<bool> done{false};
    std::vector<IndexDef> defs;
    engine::indices::MemberTable members;
    engine::indices::PrevCloses prev_closes;
    engine::indices::IndexCache cache;
    std::uint64_t revision = 0;
    ~IndexComputeJob() { base::wait_tasks(group); }
};

namespace {

constexpr std::int64_t kRetryMs = 900'000;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::uint64_t kHistoryBars = 10'000;

std::int32_t local_day(std::int64_t ms) {
    const std::time_t t = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&t, &tm);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// Due again: 15 minutes after the request while nothing usable came, else on a new local day or after 24 hours.
bool due(const std::optional<RequestStamp>& asked, bool have, std::int64_t now, std::int32_t today) {
    if (!asked) return true;
    const std::int64_t passed = now - asked->ms;  // a request in the future has not passed
    if (!have) return passed >= kRetryMs;
    return asked->local_day != today || passed >= kDayMs;
}

void touch(App& app, const std::string& id, bool replaced) {
    IndexStore& s = app.custom_indices.store;
    MemberRecord& r = s.members[id];
    ++app.custom_indices.data_revision;
    ++s.member_stamp;
    r.data.touched_stamp = s.member_stamp;
    if (replaced) r.data.replaced_stamp = s.member_stamp;
}

std::optional<engine::indices::ShareCounts> share_counts(const MemberRecord& r) {
    if (r.data.fundamentals != FundamentalsState::Present || !r.data.figures) return std::nullopt;
    return engine::indices::ShareCounts{r.data.figures->shares, r.data.figures->float_shares};
}

std::int64_t now_ms() { return base::system_clock().now_ms(); }

void take_finished_job(App& app) {
    IndexStore& s = app.custom_indices.store;
    if (!s.job || !s.job->done.load(std::memory_order_acquire)) return;
    base::wait_tasks(s.job->group);
    s.cache = std::move(s.job->cache);
    s.job.reset();
    ++s.results_generation;
}

}  // namespace

core::Symbol custom_index_symbol(const IndexDef& def) {
    core::Symbol s;
    s.id = "CUSTOM:" + def.ticker;
    s.description = def.name;
    s.kind = core::AssetClass::Index;
    if (!def.members.empty()) {
        s.currency = def.members.front().currency;
        s.timezone = def.members.front().timezone;
    }
    return s;
}

void request_index_member_history(App& app) {
    const std::int64_t now = now_ms();
    const std::int32_t today = local_day(now);
    IndexStore& s = app.custom_indices.store;
    for (const IndexDef& def : app.custom_indices.defs) {
        for (const core::Symbol& m : def.members) {
            MemberRecord& r = s.members[m.id];
            const bool need_history = due(r.history_requested, r.data.prices == PriceState::Loaded, now, today);
            const bool need_fundamentals =
                due(r.fundamentals_requested, r.data.fundamentals == FundamentalsState::Present, now, today);
            if (!need_history && !need_fundamentals) continue;
            ++s.request_counter;
            if (need_history) {
                r.history_requested = RequestStamp{now, today};
                if (app.hub)
                    data::send_hub_request(app.hub->requests,
                                           data::req::LoadHistory{m, core::Timeframe{1, core::TimeUnit::Day},
                                                                  s.request_counter + kIndexHistoryIdBase, kHistoryBars});
            }
            if (need_fundamentals) {
                r.fundamentals_requested = RequestStamp{now, today};
                r.fundamentals_request_id = s.request_counter;
                if (app.hub)
                    data::send_hub_request(app.hub->requests, data::req::LoadFundamentals{m, s.request_counter});
            }
        }
    }
}

void request_index_member_history_when_due(App& app) {
    CustomIndicesState& st = app.custom_indices;
    IndexStore& s = st.store;
    const std::int64_t now = now_ms();
    const bool changed = s.looked_over.revision != st.data_revision || s.looked_over.defs != st.defs.data() ||
                         s.looked_over.count != st.defs.size();
    if (!changed && now >= s.looked_over.at && now - s.looked_over.at < 1'000) return;
    s.looked_over = {.revision = st.data_revision, .defs = st.defs.data(), .count = st.defs.size(), .at = now};
    request_index_member_history(app);
}

void on_index_history(App& app, data::ev::History answer) {
    MemberRecord& r = app.custom_indices.store.members[answer.symbol_id];
    const bool keep = r.data.prices == PriceState::Loaded && answer.error;
    if (!keep) {
        if (answer.error) {
            r.data.prices = PriceState::Failed;
            r.data.price_error = std::move(*answer.error);
            r.data.bars.reset();
        } else {
            r.data.prices = PriceState::Loaded;
            r.data.price_error.clear();
            r.data.bars = std::make_shared<const std::vector<series::Bar>>(std::move(answer.bars));
        }
    }
    r.history_received = now_ms();
    if (!keep) touch(app, answer.symbol_id, true);
    if (!app.demo_mode)
        if (auto q = app.hub_state.live_quotes.find(answer.symbol_id); q != app.hub_state.live_quotes.end())
            update_indices_on_price(app, answer.symbol_id, q->second.last);
    refresh_custom_indices(app);
}

void on_index_fundamentals(App& app, const data::ev::Fundamentals& answer) {
    MemberRecord& r = app.custom_indices.store.members[answer.symbol_id];
    const bool no_data = !answer.data;
    if (!(no_data && r.data.fundamentals == FundamentalsState::Present)) {
        if (answer.data) {
            r.data.fundamentals = FundamentalsState::Present;
            r.data.figures = answer.data;
        } else if (answer.error) {
            r.data.fundamentals = FundamentalsState::Failed;
            r.data.fundamentals_error = *answer.error;
        } else {
            r.data.fundamentals = FundamentalsState::NoData;
        }
        double ref = std::numeric_limits<double>::quiet_NaN();
        if (auto q = app.hub_state.live_quotes.find(answer.symbol_id); q != app.hub_state.live_quotes.end())
            ref = q->second.last;
        else if (r.data.bars && !r.data.bars->empty())
            ref = r.data.bars->back().close;
        r.data.reference_price = ref;
    }
    r.fundamentals_received = now_ms();
    r.fundamentals_request_id = 0;
    touch(app, answer.symbol_id, false);
    refresh_custom_indices(app);
}

void update_indices_on_price(App& app, std::string_view id, double price) {
    IndexStore& s = app.custom_indices.store;
    if (!(std::isfinite(price) && price > 0.0) || app.demo_mode || s.members.empty()) return;
    const auto it = s.members.find(std::string(id));
    if (it == s.members.end() || it->second.data.prices != PriceState::Loaded || !it->second.data.bars) return;
    const core::Symbol* member = nullptr;
    for (const IndexDef& d : app.custom_indices.defs)
        for (const core::Symbol& m : d.members)
            if (!member && m.id == id) member = &m;
    if (!member) return;
    const auto start = core::session_start_of(core::market_of_symbol(*member), now_ms());
    const auto& held = *it->second.data.bars;
    if (!start || held.empty() || held.back().time > *start) return;
    if (held.back().time == *start && held.back().close == price) return;
    // The bars are shared with a pass that may be running: change a copy.
    auto bars = held;
    if (!merge_last_point(bars, start, price)) return;
    it->second.data.bars = std::make_shared<const std::vector<series::Bar>>(std::move(bars));
    touch(app, it->first, false);
}

void refresh_custom_indices(App& app) {
    CustomIndicesState& st = app.custom_indices;
    const std::int64_t now = now_ms();
    engine::indices::MemberBars bars;
    engine::indices::MemberShares shares;
    std::vector<std::string> left_out;
    for (const auto& [id, r] : st.store.members) {
        if (r.data.prices == PriceState::Loaded && r.data.bars && !r.data.bars->empty())
            bars.emplace(id, std::span<const series::Bar>(*r.data.bars));
        if (r.data.prices == PriceState::Failed ||
            (r.data.prices == PriceState::Loaded && (!r.data.bars || r.data.bars->empty())))
            left_out.push_back(id);
        if (r.data.fundamentals != FundamentalsState::Pending) shares.emplace(id, share_counts(r));
    }
    std::sort(left_out.begin(), left_out.end());
    std::vector<const IndexDef*> changed;
    for (IndexDef& d : st.defs)
        if (engine::indices::build_index(d, bars, shares, left_out, now)) changed.push_back(&d);
    if (!changed.empty()) {
        save_custom_indices(app);
        refresh_watchlist_quotes(app);
        for (const IndexDef* d : changed) {
            const core::Symbol sym = custom_index_symbol(*d);
            if (app.active_slot.chart.symbol.id == sym.id) {
                set_chart_symbol(app, sym);
                break;
            }
        }
    }
    if (const auto want = std::exchange(st.open_when_ready, std::nullopt)) {
        for (const IndexDef& d : st.defs) {
            if (d.ticker != *want) continue;
            if (d.segments.empty()) {
                st.open_when_ready = want;
            } else {
                const core::Symbol sym = custom_index_symbol(d);
                if (app.active_slot.chart.symbol.id != sym.id) set_symbol_in_layout(app, sym);
            }
            break;
        }
    }
}

void rebalance_custom_index(App& app, std::string_view ticker) {
    CustomIndicesState& st = app.custom_indices;
    for (IndexDef& d : st.defs) {
        if (d.ticker != ticker) continue;
        st.rebalance_started = std::pair{d.ticker, now_ms()};
        d.pending = true;
        for (const core::Symbol& m : d.members) {
            if (auto it = st.store.members.find(m.id); it != st.store.members.end()) {
                it->second.history_requested.reset();
                it->second.fundamentals_requested.reset();
            }
        }
        request_index_member_history(app);
        return;
    }
}

bool shown_index_data_ready(App& app, const IndexDef& def) {
    CustomIndicesState& st = app.custom_indices;
    if (!st.rebalance_started || st.rebalance_started->first != def.ticker) return false;
    const std::int64_t start = st.rebalance_started->second, now = now_ms();
    bool fresh = true;
    for (const core::Symbol& m : def.members) {
        const auto it = st.store.members.find(m.id);
        if (it == st.store.members.end() || !it->second.history_received || !it->second.fundamentals_received ||
            *it->second.history_received < start || *it->second.fundamentals_received < start)
            fresh = false;
    }
    if (fresh && !def.pending && now - start >= 700) {
        st.rebalance_started.reset();
        return false;
    }
    if (now - start < 30'000) return true;
    st.rebalance_started.reset();
    return false;
}

void compute_custom_indices(App& app) {
    CustomIndicesState& st = app.custom_indices;
    IndexStore& s = st.store;
    take_finished_job(app);
    if (s.job || s.computed_revision == st.data_revision) return;
    auto job = std::make_shared<IndexComputeJob>();
    job->revision = st.data_revision;
    job->defs = st.defs;
    for (const auto& [id, r] : s.members) job->members.emplace(id, r.data);
    if (!app.demo_mode)
        for (const auto& [id, q] : app.hub_state.live_quotes) job->prev_closes.emplace(id, q.prev_close);
    // The member figures travel with the pass; the views keep reading the results.
    job->cache.members = std::move(s.cache.members);
    job->cache.results = s.cache.results;
    s.computed_revision = st.data_revision;
    IndexComputeJob* j = job.get();
    base::run_task(j->group, [j] {
        engine::indices::compute_index_cache(j->cache, j->defs, j->members, j->prev_closes);
        j->done.store(true, std::memory_order_release);
        wake_window();
    });
    s.job = std::move(job);
}

void wait_for_custom_indices(App& app) {
    IndexStore& s = app.custom_indices.store;
    if (!s.job) return;
    base::wait_tasks(s.job->group);
    take_finished_job(app);
}

std::shared_ptr<const engine::indices::IndexResult> custom_index_series(const App& app, std::string_view ticker) {
    const auto& results = app.custom_indices.store.cache.results;
    const auto it = results.find(std::string(ticker));
    return it == results.end() ? nullptr : it->second;
}

std::optional<std::pair<double, double>> symbol_quote_change(const App& app, const IndexDef& def) {
    if (!app.demo_mode) {
        const auto it = app.hub_state.live_quotes.find("CUSTOM:" + def.ticker);
        if (it != app.hub_state.live_quotes.end() && it->second.prev_close != 0.0)
            return std::pair{it->second.last, (it->second.last / it->second.prev_close - 1.0) * 100.0};
    }
    const auto r = custom_index_series(app, def.ticker);
    if (!r || !(std::isfinite(r->summary.value) && r->summary.value > 0.0)) return std::nullopt;
    return std::pair{r->summary.value, r->summary.day_change};
}

void custom_indices_step(App& app, WindowFrame&) {
    CustomIndicesState& st = app.custom_indices;
    take_history_replies(app.hub_state.history_results, HistoryRequester::IndexMembers,
                         [&](data::ev::History h) { on_index_history(app, std::move(h)); });
    for (auto& [id, r] : st.store.members) {
        if (r.fundamentals_request_id == 0) continue;
        const auto f = app.hub_state.fundamentals.find(id);
        if (f == app.hub_state.fundamentals.end() || f->second.request_id != r.fundamentals_request_id) continue;
        on_index_fundamentals(app, f->second);
    }
    // Only a price that moved is merged: the merge looks the member up in every index.
    if (!app.demo_mode)
        for (auto& [id, r] : st.store.members)
            if (auto q = app.hub_state.live_quotes.find(id);
                q != app.hub_state.live_quotes.end() && q->second.last != r.folded_price) {
                r.folded_price = q->second.last;
                update_indices_on_price(app, id, q->second.last);
            }
    const bool waiting = std::any_of(st.defs.begin(), st.defs.end(), [](const IndexDef& d) {
        return !d.members.empty() && d.segments.empty();
    });
    if (waiting || st.open_when_ready) request_index_member_history(app);
    compute_custom_indices(app);
}

}  // namespace orv::app
