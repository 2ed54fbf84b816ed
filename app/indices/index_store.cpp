// The members' data of the custom indices and what is computed from it.
#include "app/indices/index_store.hpp"

#include <atomic>
#include <ctime>

#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_store.hpp"
#include "app/window/window.hpp"
#include "app/request_ids.hpp"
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

// One pass's own copy of its inputs and its cache. The task works on these fields and not on the
// store, so frames may go on changing the store meanwhile; the cache returns through
// take_finished_job.
struct IndexComputeJob {
    base::BackgroundTasks tasks;
    // Set by the task once the cache is complete; until then the frame must not read the cache.
    std::atomic<bool> done{false};
    std::vector<IndexDef> defs;
    engine::indices::MemberTable members;
    engine::indices::PrevCloses prev_closes;
    engine::indices::IndexCache cache;
    std::uint64_t revision = 0;
    // The pass reads the fields above: it ends before they go.
    ~IndexComputeJob() { tasks.wait(); }
};

namespace {

constexpr std::int64_t kRetryMs = 900'000;
constexpr std::int64_t kDayMs = 86'400'000;
constexpr std::uint64_t kHistoryBars = 10'000;

// The local calendar date as one number, so that two days compare with a single test: 5 March 2024
// becomes 2024 * 10000 + 3 * 100 + 5 = 20240305.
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
    // With loaded data, a request made at 23:50 is due again at midnight, after ten minutes;
    // without data the same request waits until 00:05.
    return asked->local_day != today || passed >= kDayMs;
}

// Records that a member's data changed. The new data_revision makes compute_custom_indices start
// another pass. A live price moves touched_stamp alone, while a new history moves replaced_stamp
// to the same value, so the two kinds of change can be told apart.
void touch(const IndicesContext& cx, const std::string& id, bool replaced) {
    IndexStore& s = cx.indices.store;
    MemberRecord& r = s.members[id];
    ++cx.indices.data_revision;
    ++s.member_stamp;
    r.data.touched_stamp = s.member_stamp;
    if (replaced) r.data.replaced_stamp = s.member_stamp;
}

// Empty unless the figures are present, so a member whose request failed or brought no data has an
// entry without counts in refresh_custom_indices.
std::optional<engine::indices::ShareCounts> share_counts(const MemberRecord& r) {
    if (r.data.fundamentals != FundamentalsState::Present || !r.data.figures) return std::nullopt;
    return engine::indices::ShareCounts{r.data.figures->shares, r.data.figures->float_shares};
}

std::int64_t now_ms() { return base::system_clock().now_ms(); }

void take_finished_job(const IndicesContext& cx) {
    IndexStore& s = cx.indices.store;
    // The acquire load pairs with the task's release store: once done reads true, everything the
    // pass wrote to the cache is visible here.
    if (!s.job || !s.job->done.load(std::memory_order_acquire)) return;
    // The task sets done before it calls wake_window, so it may still be running at this point; it
    // has to return before the job is released.
    s.job->tasks.wait();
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
    // Currency and time zone come from the first member; an index without members keeps the
    // symbol's defaults.
    if (!def.members.empty()) {
        s.currency = def.members.front().currency;
        s.timezone = def.members.front().timezone;
    }
    return s;
}

void request_index_member_history(const IndicesContext& cx) {
    const std::int64_t now = now_ms();
    const std::int32_t today = local_day(now);
    IndexStore& s = cx.indices.store;
    for (const IndexDef& def : cx.indices.defs) {
        for (const core::Symbol& m : def.members) {
            // Creates the record on first sight. A member shared by two indices has one record,
            // and the stamp set for the first index keeps the second from asking again.
            MemberRecord& r = s.members[m.id];
            const bool need_history = due(r.history_requested, r.data.prices == PriceState::Loaded, now, today);
            const bool need_fundamentals =
                due(r.fundamentals_requested, r.data.fundamentals == FundamentalsState::Present, now, today);
            if (!need_history && !need_fundamentals) continue;
            // One number serves both requests of a member. History ids are shifted by
            // kIndexHistoryIdBase, which tells their answers from those of other requesters.
            ++s.request_counter;
            if (need_history) {
                // The stamp is set even without a hub, so the member is not due again at the next
                // call but only after the retry time.
                r.history_requested = RequestStamp{now, today};
                if (cx.hub)
                    data::send_hub_request(
                        cx.hub->requests,
                        data::req::LoadHistory{m, core::Timeframe{1, core::TimeUnit::Day},
                                               s.request_counter + kIndexHistoryIdBase, kHistoryBars});
            }
            if (need_fundamentals) {
                r.fundamentals_requested = RequestStamp{now, today};
                // Remembered so that custom_indices_frame can tell the answer to this request from
                // an older one held for the same symbol.
                r.fundamentals_request_id = s.request_counter;
                if (cx.hub) data::send_hub_request(cx.hub->requests, data::req::LoadFundamentals{m, s.request_counter});
            }
        }
    }
}

void request_index_member_history_when_due(const IndicesContext& cx) {
    CustomIndicesState& st = cx.indices;
    IndexStore& s = st.store;
    const std::int64_t now = now_ms();
    // The address and length of the definitions stand for the list itself: a list that was
    // reallocated, or that gained or lost an index, is looked over at once.
    const bool changed = s.looked_over.revision != st.data_revision || s.looked_over.defs != st.defs.data() ||
                         s.looked_over.count != st.defs.size();
    // A clock set back makes now smaller than the last look; that counts as due, or the members
    // would be left alone until the clock caught up.
    if (!changed && now >= s.looked_over.at && now - s.looked_over.at < 1'000) return;
    s.looked_over = {.revision = st.data_revision, .defs = st.defs.data(), .count = st.defs.size(), .at = now};
    request_index_member_history(cx);
}

void on_index_history(core::StoreWrite can_write, const IndicesContext& cx, data::ev::History answer) {
    MemberRecord& r = cx.indices.store.members[answer.symbol_id];
    // A failed reload does not discard bars that are already loaded: state, bars and stamps stay
    // as they were, and the error is dropped.
    const bool keep = r.data.prices == PriceState::Loaded && answer.error;
    if (!keep) {
        if (answer.error) {
            r.data.prices = PriceState::Failed;
            r.data.price_error = std::move(*answer.error);
            r.data.bars.reset();
        } else {
            r.data.prices = PriceState::Loaded;
            r.data.price_error.clear();
            // A new vector each time, never a change in place: a running pass may still hold the
            // previous one.
            r.data.bars = std::make_shared<const std::vector<series::Bar>>(std::move(answer.bars));
        }
    }
    // Stamped for failures as well, because shown_index_data_ready waits for an answer from each
    // member, whether it brought data or not.
    r.history_received = now_ms();
    if (!keep) touch(cx, answer.symbol_id, true);
    // The new bars may not contain the latest price, and custom_indices_frame passes on only a
    // price that differs from folded_price. Without this merge an unchanged quote would stay out
    // of the new bars.
    if (!cx.demo_mode)
        if (auto q = cx.hub_state.live_quotes.find(answer.symbol_id); q != cx.hub_state.live_quotes.end())
            update_indices_on_price(cx, answer.symbol_id, q->second.last);
    refresh_custom_indices(can_write, cx);
}

void on_index_fundamentals(core::StoreWrite can_write, const IndicesContext& cx, const data::ev::Fundamentals& answer) {
    MemberRecord& r = cx.indices.store.members[answer.symbol_id];
    const bool no_data = !answer.data;
    // As with the history, an answer without data does not displace figures that are present.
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
        // The price that goes with these figures: the live quote if there is one, else the newest
        // close, else NaN.
        double ref = std::numeric_limits<double>::quiet_NaN();
        if (auto q = cx.hub_state.live_quotes.find(answer.symbol_id); q != cx.hub_state.live_quotes.end())
            ref = q->second.last;
        else if (r.data.bars && !r.data.bars->empty()) ref = r.data.bars->back().close;
        r.data.reference_price = ref;
    }
    r.fundamentals_received = now_ms();
    // Zero means that no answer is awaited; otherwise the next frame would find the same answer
    // again and take it in once more.
    r.fundamentals_request_id = 0;
    touch(cx, answer.symbol_id, false);
    refresh_custom_indices(can_write, cx);
}

void update_indices_on_price(const IndicesContext& cx, std::string_view id, double price) {
    IndexStore& s = cx.indices.store;
    // Written as a negated test so that NaN is refused along with infinities, zero and negative
    // prices.
    if (!(std::isfinite(price) && price > 0.0) || cx.demo_mode || s.members.empty()) return;
    const auto it = s.members.find(std::string(id));
    if (it == s.members.end() || it->second.data.prices != PriceState::Loaded || !it->second.data.bars) return;
    // The symbol itself is needed for its market's session. A record whose member is no longer in
    // an index finds none and is left alone.
    const core::Symbol* member = nullptr;
    for (const IndexDef& d : cx.indices.defs)
        for (const core::Symbol& m : d.members)
            if (!member && m.id == id) member = &m;
    if (!member) return;
    const auto start = core::session_start_of(core::market_of_symbol(*member), now_ms());
    const auto& held = *it->second.data.bars;
    // The price belongs to the session that start names. A newest bar later than that must not be
    // altered by it, and an empty history has no bar to extend.
    if (!start || held.empty() || held.back().time > *start) return;
    // A repeated price would otherwise copy the whole history and raise the revision, starting a
    // pass with nothing new in it.
    if (held.back().time == *start && held.back().close == price) return;
    // The bars are shared with a pass that may be running: change a copy.
    auto bars = held;
    if (!merge_last_point(bars, start, price)) return;
    it->second.data.bars = std::make_shared<const std::vector<series::Bar>>(std::move(bars));
    touch(cx, it->first, false);
}

void refresh_custom_indices(core::StoreWrite can_write, const IndicesContext& cx) {
    CustomIndicesState& st = cx.indices;
    const std::int64_t now = now_ms();
    // The spans point into the bars held by the member records, so those must not be replaced
    // before the loop over the definitions ends.
    engine::indices::MemberBars bars;
    engine::indices::MemberShares shares;
    std::vector<std::string> left_out;
    for (const auto& [id, r] : st.store.members) {
        if (r.data.prices == PriceState::Loaded && r.data.bars && !r.data.bars->empty())
            bars.emplace(id, std::span<const series::Bar>(*r.data.bars));
        // A member whose load failed, or whose loaded history is empty, is named as left out. One
        // still waiting for its first answer is in neither list, so build_index can tell the two
        // apart.
        if (r.data.prices == PriceState::Failed ||
            (r.data.prices == PriceState::Loaded && (!r.data.bars || r.data.bars->empty())))
            left_out.push_back(id);
        // A pending member has no entry at all; one that was answered without usable figures has
        // an empty entry.
        if (r.data.fundamentals != FundamentalsState::Pending) shares.emplace(id, share_counts(r));
    }
    // Sorted so that the list does not depend on the order in which the records are walked.
    std::sort(left_out.begin(), left_out.end());
    std::vector<const IndexDef*> changed;
    for (IndexDef& d : st.defs)
        if (engine::indices::build_index(d, bars, shares, left_out, now)) changed.push_back(&d);
    if (!changed.empty()) {
        save_custom_indices(can_write, cx);
        cx.refresh_watchlist_quotes();
        for (const IndexDef* d : changed) {
            const core::Symbol sym = custom_index_symbol(*d);
            // The chart holds its own copy of the symbol, so it is set again when its index
            // changed. Only one symbol can match, hence the break.
            if (cx.chart_symbol.id == sym.id) {
                cx.set_chart_symbol(can_write, sym);
                break;
            }
        }
    }
    // The request is taken out first and put back only if its index exists but has no segment yet.
    // If no index has that ticker, the request is dropped.
    if (const auto want = std::exchange(st.open_when_ready, std::nullopt)) {
        for (const IndexDef& d : st.defs) {
            if (d.ticker != *want) continue;
            if (d.segments.empty()) {
                st.open_when_ready = want;
            } else {
                const core::Symbol sym = custom_index_symbol(d);
                if (cx.chart_symbol.id != sym.id) cx.set_symbol_in_layout(can_write, sym);
            }
            break;
        }
    }
}

void rebalance_custom_index(const IndicesContext& cx, std::string_view ticker) {
    CustomIndicesState& st = cx.indices;
    for (IndexDef& d : st.defs) {
        if (d.ticker != ticker) continue;
        // Noted before the requests go out: shown_index_data_ready accepts only answers received
        // at or after this time.
        st.rebalance_started = std::pair{d.ticker, now_ms()};
        d.pending = true;
        for (const core::Symbol& m : d.members) {
            if (auto it = st.store.members.find(m.id); it != st.store.members.end()) {
                // Clearing the stamps makes both requests due at once, even if they were already
                // made today.
                it->second.history_requested.reset();
                it->second.fundamentals_requested.reset();
            }
        }
        request_index_member_history(cx);
        return;
    }
}

bool shown_index_data_ready(const IndicesContext& cx, const IndexDef& def) {
    CustomIndicesState& st = cx.indices;
    if (!st.rebalance_started || st.rebalance_started->first != def.ticker) return false;
    const std::int64_t start = st.rebalance_started->second, now = now_ms();
    bool fresh = true;
    // An index is fresh when each member has both answers, received since the start; a single
    // older or absent one is enough to keep it waiting.
    for (const core::Symbol& m : def.members) {
        const auto it = st.store.members.find(m.id);
        if (it == st.store.members.end() || !it->second.history_received || !it->second.fundamentals_received ||
            *it->second.history_received < start || *it->second.fundamentals_received < start)
            fresh = false;
    }
    // The 700 ms minimum keeps the state visible when answers come quickly: with all of them in
    // after 200 ms, it still lasts until 700.
    if (fresh && !def.pending && now - start >= 700) {
        st.rebalance_started.reset();
        return false;
    }
    // The upper limit ends the wait when an answer never arrives; the mark is then cleared, so
    // later calls return false at the first test.
    if (now - start < 30'000) return true;
    st.rebalance_started.reset();
    return false;
}

void compute_custom_indices(const IndicesContext& cx) {
    CustomIndicesState& st = cx.indices;
    IndexStore& s = st.store;
    // A finished pass is taken in first, so that its cache is back in the store before the next
    // pass takes it out.
    take_finished_job(cx);
    // One pass at a time. Changes made while it runs leave data_revision ahead of
    // computed_revision, so the first call after it ends starts another.
    if (s.job || s.computed_revision == st.data_revision) return;
    // No index and none to forget: a pass would find nothing (and the first
    // one would start the task pool, which the first frame does not need).
    if (st.defs.empty() && s.cache.results.empty()) {
        s.computed_revision = st.data_revision;
        return;
    }
    auto job = std::make_shared<IndexComputeJob>();
    job->revision = st.data_revision;
    job->defs = st.defs;
    // The records are copied but their bars are shared through the pointer, so long histories are
    // not duplicated.
    for (const auto& [id, r] : s.members) job->members.emplace(id, r.data);
    if (!cx.demo_mode)
        for (const auto& [id, q] : cx.hub_state.live_quotes) job->prev_closes.emplace(id, q.prev_close);
    // The member figures travel with the pass; the views keep reading the results.
    job->cache.members = std::move(s.cache.members);
    // Copied, not moved: custom_index_series goes on finding the previous results until the new
    // cache arrives.
    job->cache.results = s.cache.results;
    s.computed_revision = st.data_revision;
    // The task holds a plain pointer. The job outlives it because its destructor waits; a shared
    // pointer held by the task could make the task itself the last owner, and so wait for its own
    // end.
    IndexComputeJob* j = job.get();
    j->tasks.run([j] {
        engine::indices::compute_index_cache(j->cache, j->defs, j->members, j->prev_closes);
        j->done.store(true, std::memory_order_release);
        wake_window();
    });
    s.job = std::move(job);
}

void wait_for_custom_indices(const IndicesContext& cx) {
    IndexStore& s = cx.indices.store;
    if (!s.job) return;
    // The wait ends after done is set, so the call below finds the pass finished and takes it in.
    s.job->tasks.wait();
    take_finished_job(cx);
}

// The shared pointer keeps a result alive for its holder even after a later pass replaces the
// cache.
std::shared_ptr<const engine::indices::IndexResult> custom_index_series(const IndicesContext& cx,
                                                                        std::string_view ticker) {
    const auto& results = cx.indices.store.cache.results;
    const auto it = results.find(std::string(ticker));
    return it == results.end() ? nullptr : it->second;
}

std::optional<std::pair<double, double>> symbol_quote_change(const IndicesContext& cx, const IndexDef& def) {
    if (!cx.demo_mode) {
        const auto it = cx.hub_state.live_quotes.find("CUSTOM:" + def.ticker);
        // A previous close of zero cannot be divided by, so such a quote gives way to the computed
        // series. Otherwise a last of 210 over a close of 200 gives (210 / 200 - 1) * 100 = 5
        // percent.
        if (it != cx.hub_state.live_quotes.end() && it->second.prev_close != 0.0)
            return std::pair{it->second.last, (it->second.last / it->second.prev_close - 1.0) * 100.0};
    }
    const auto r = custom_index_series(cx, def.ticker);
    if (!r || !(std::isfinite(r->summary.value) && r->summary.value > 0.0)) return std::nullopt;
    return std::pair{r->summary.value, r->summary.day_change};
}

void custom_indices_frame(core::StoreWrite can_write, const IndicesContext& cx) {
    CustomIndicesState& st = cx.indices;
    // Answers come before prices and the computation comes last, so a single pass covers
    // everything this frame brought in.
    take_history_replies(cx.hub_state.history_results, HistoryRequester::IndexMembers,
                         [&](data::ev::History h) { on_index_history(can_write, cx, std::move(h)); });
    for (auto& [id, r] : st.store.members) {
        if (r.fundamentals_request_id == 0) continue;
        const auto f = cx.hub_state.fundamentals.find(id);
        // An answer with another id belongs to an earlier request or another requester and is
        // passed over.
        if (f == cx.hub_state.fundamentals.end() || f->second.request_id != r.fundamentals_request_id) continue;
        on_index_fundamentals(can_write, cx, f->second);
    }
    // Only a price that moved is merged: the merge looks the member up in every index.
    if (!cx.demo_mode)
        for (auto& [id, r] : st.store.members)
            if (auto q = cx.hub_state.live_quotes.find(id);
                q != cx.hub_state.live_quotes.end() && q->second.last != r.folded_price) {
                // Remembered even if the merge then refuses the price, so the same price is not
                // tried again in each frame.
                r.folded_price = q->second.last;
                update_indices_on_price(cx, id, q->second.last);
            }
    const bool waiting = std::any_of(st.defs.begin(), st.defs.end(),
                                     [](const IndexDef& d) { return !d.members.empty() && d.segments.empty(); });
    // While an index has no segment this runs each frame, but the request stamps keep it from
    // sending anything before it is due.
    if (waiting || st.open_when_ready) request_index_member_history(cx);
    compute_custom_indices(cx);
}

}  // namespace orv::app
