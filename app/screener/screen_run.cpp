/*
 * Runs a screen over a list of symbols and keeps one row for each entry. Starting a run lays out
 * the rows and returns history requests whose ids give the row's position; an accepted reply
 * becomes a job for the pool, and results come back through the channel in ScreenerState, to be
 * folded into the rows by polling. The id window keeps an earlier run's replies out of the current
 * rows, and the run number does the same for its results.
 */
#include "app/screener/screen_run.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "base/tasks.hpp"
#include "core/timeframe.hpp"

namespace orv::app {

struct ScreenPool {
    base::BackgroundTasks tasks;
};

ScreenerState::ScreenerState() : pool(std::make_shared<ScreenPool>()) {
    auto [tx, rx] = base::make_channel<ScreenResult>();
    results_tx = std::move(tx);
    results_rx = std::move(rx);
}

std::optional<std::vector<data::req::LoadHistory>> screener_start(ScreenerState& s, std::vector<core::Symbol> symbols) {
    // Parsed before anything is changed, so a timeframe that fails leaves the previous run's rows
    // and ids as they were.
    const auto tf = core::parse_timeframe_text(s.setup.tf);
    if (!tf) return std::nullopt;
    const std::uint64_t n = symbols.size();
    // Every position gets an id of this run's own window, however long the universe.
    const std::uint64_t window = std::max<std::uint64_t>(n, kScreenRunIds);
    if (s.next_id + window > kScreenIdEnd) s.next_id = kScreenIdBase + kScreenRunIds;
    s.run += 1;
    s.id_base = s.next_id;
    s.id_count = window;
    s.next_id += window;
    s.pending = n;
    s.pine.reset();
    s.rows.clear();
    ++s.rows_revision;
    s.rows.reserve(n);
    for (auto& sym : symbols) s.rows.push_back(ScreenRow{std::move(sym), std::nullopt, {}, false});
    s.status = fmt::format(kScreenLoading, n);
    std::vector<data::req::LoadHistory> requests;
    requests.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i)
        requests.push_back(data::req::LoadHistory{s.rows[i].symbol, *tf, s.id_base + i, kScreenBars});
    return requests;
}

std::optional<ScreenJob> screener_take_reply(ScreenerState& s, data::ev::History reply,
                                             const ScreenScriptResolver& script,
                                             std::shared_ptr<const std::function<void()>> repaint) {
    // The lower bound is tested first because the ids are unsigned and the subtraction would wrap.
    // With id_base 5000, reply 5007 is for row 7.
    if (reply.request_id < s.id_base || reply.request_id - s.id_base >= s.id_count || s.rows.empty())
        return std::nullopt;
    // The id names the position, so a symbol listed twice fills both of its rows.
    const std::uint64_t row = reply.request_id - s.id_base;
    // The window can be wider than the list, so an id inside it may still name no row.
    if (row >= s.rows.size() || s.rows[row].symbol.id != reply.symbol_id) return std::nullopt;
    const core::Symbol& symbol = s.rows[row].symbol;
    ScreenJob job;
    // A failed load becomes a job too, as it is a result that marks a row done.
    if (reply.error) job.bars = std::move(*reply.error);
    else job.bars = std::move(reply.bars);
    job.results = s.results_tx;
    job.symbol_id = symbol.id;
    job.time_zone = symbol.timezone;
    job.script = script ? script(symbol) : ScreenScriptJob{};
    job.timeframe = core::parse_timeframe_text(s.setup.tf).value_or(core::Timeframe{1, core::TimeUnit::Day});
    job.repaint = std::move(repaint);
    job.run = s.run;
    job.row = row;
    return job;
}

void screener_spawn(ScreenerState& s, ScreenJob job) {
    // The pool calls its tasks as const; the job moves out of a holder.
    s.pool->tasks.run([held = std::make_shared<ScreenJob>(std::move(job))] { screener_worker(std::move(*held)); });
}

void screener_settle(ScreenerState& s) { s.pool->tasks.wait(); }

bool poll_screener_results(ScreenerState& s) {
    bool received = false;
    for (ScreenResult& r : s.results_rx.drain()) {
        if (r.run != s.run) continue;
        received = true;
        if (r.row >= s.rows.size()) continue;
        ScreenRow& row = s.rows[r.row];
        // A row counts once: a second result for it must not lower pending again.
        if (row.done || row.symbol.id != r.symbol) continue;
        row.error = std::move(r.error);
        row.values = row.error ? std::map<ScreenField, double>{} : std::move(r.values);
        row.done = true;
        if (s.pending > 0) --s.pending;
    }
    if (!received) return false;
    ++s.rows_revision;
    const auto done = std::count_if(s.rows.begin(), s.rows.end(), [](const ScreenRow& r) { return r.done; });
    const auto failed =
        std::count_if(s.rows.begin(), s.rows.end(), [](const ScreenRow& r) { return r.error.has_value(); });
    // With 5 rows and 2 pending the line reads 3 of 5 done; failures are mentioned only when
    // nothing is pending.
    if (s.pending > 0) s.status = fmt::format(kScreenProgress, done, s.rows.size());
    else if (failed > 0) s.status = fmt::format(kScreenDoneWithErrors, failed);
    else s.status = kScreenDone;
    return true;
}

}  // namespace orv::app
