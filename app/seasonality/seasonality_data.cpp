/*
 * Asks for the chart symbol's monthly and daily history and turns the replies into yearly rows,
 * curves and statistics. A request raises the shared counter and notes its number; a reply is
 * accepted only if both that number and the symbol still match. refresh_seasonality_symbol must
 * run first after a symbol change, since it resets the state the other functions read.
 * seasonality_stats does this itself, but leaves taking the replies to its caller.
 */
#include "app/seasonality/seasonality_data.hpp"

#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/request_ids.hpp"
#include "data/hub_messages.hpp"

#include "data/json.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

constexpr std::string_view kNoMonthly = "No monthly history for this symbol.";
constexpr std::string_view kNoDaily = "No daily history for this symbol.";
constexpr std::array<std::string_view, 12> kMonthKeys = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 13> kSeasonColumns = {"January",  "February", "March",  "April",     "May",
                                                             "June",     "July",     "August", "September", "October",
                                                             "November", "December", "Year"};

void send_history(SeasonalityContext cx, core::Timeframe tf, std::uint64_t counter, std::uint64_t count) {
    if (!cx.hub) return;
    data::send_hub_request(cx.hub->requests,
                           data::req::LoadHistory{cx.chart.symbol, tf, kSeasonalityHistoryIdBase + counter, count});
}

// The new number makes a late reply to an earlier request fail the match. Clearing the rows keeps
// one symbol's years from showing under another.
void send_monthly(SeasonalityContext cx) {
    SeasonalState& s = cx.seasonal;
    s.awaited_monthly = ++s.counter;
    s.loading = true;
    s.monthly_error.reset();
    s.monthly_rows.clear();
    send_history(cx, core::Timeframe{1, core::TimeUnit::Month}, s.awaited_monthly, 600);
}

// JSON has no NaN or infinity, so those become null; 12.3456 becomes 12.35.
nlohmann::json rounded_pct(double x) {
    if (!std::isfinite(x)) return nullptr;
    return std::round(x * 100.0) / 100.0;
}

}  // namespace

std::chrono::seconds seasonal_retry_wait(std::uint32_t failures) {
    // The waits are 5, 10, 20, 40, 80, 160 and then 300 seconds. The limit of 6 doublings keeps
    // the shift from overflowing on a long run of failures.
    const std::uint32_t doublings = std::min<std::uint32_t>(failures == 0 ? 0 : failures - 1, 6);
    return std::min(std::chrono::seconds(5) * (1 << doublings), std::chrono::seconds(300));
}

void refresh_seasonality_symbol(SeasonalityContext cx) {
    SeasonalState& s = cx.seasonal;
    const std::string& id = cx.chart.symbol.id;
    // With the symbol unchanged, this does nothing but retry a failed load, so frequent calls
    // don't flood the hub.
    if (id == s.monthly_symbol) {
        // A failed request is not final: the agent's tool and the tab ask again after a wait.
        if (s.monthly_error && !s.loading &&
            std::chrono::steady_clock::now() - s.failed_at >= seasonal_retry_wait(s.failures))
            send_monthly(cx);
        return;
    }
    // Failures, daily data and the chosen years belong to the former symbol. Clearing daily_symbol
    // lets request_daily_seasonality ask again for the new one.
    s.monthly_symbol = id;
    s.failures = 0;
    s.daily = SeasonalDailyLoading{};
    s.daily_symbol.clear();
    s.range_set = false;
    send_monthly(cx);
}

void request_daily_seasonality(SeasonalityContext cx) {
    SeasonalState& s = cx.seasonal;
    const std::string& id = cx.chart.symbol.id;
    // daily_symbol is set when the request is made, so repeated calls don't send another while one
    // is under way. A failed daily load also stays as it is while the symbol is the same.
    if (s.daily_symbol == id) return;
    s.daily_symbol = id;
    s.daily = SeasonalDailyLoading{};
    s.awaited_daily = ++s.counter;
    send_history(cx, core::Timeframe{1, core::TimeUnit::Day}, s.awaited_daily, 14640);
}

void accept_seasonal_history(SeasonalState& s, const data::ev::History& r) {
    if (r.request_id == kSeasonalityHistoryIdBase + s.awaited_daily && r.symbol_id == s.daily_symbol) {
        if (r.error) s.daily = *r.error;
        else if (r.bars.empty()) s.daily = std::string(kNoDaily);
        else {
            std::vector<SeasonalYear> years;
            for (series::SeasonalCurve& c :
                 series::seasonality_curves(r.bars.data(), r.bars.size(), "UTC", std::size_t(-1) >> 1)) {
                SeasonalYear y{c.year, {}};
                y.points.reserve(c.points.size());
                for (const auto& [x, v] : c.points) y.points.push_back({x, v});
                years.push_back(std::move(y));
            }
            s.daily = std::move(years);
        }
        return;
    }
    if (r.request_id == kSeasonalityHistoryIdBase + s.awaited_monthly && r.symbol_id == s.monthly_symbol) {
        s.loading = false;
        // A reply with no bars counts as a failure too, so it is retried after the growing wait.
        if (r.error || r.bars.empty()) {
            s.monthly_error = r.error ? *r.error : std::string(kNoMonthly);
            s.failed_at = std::chrono::steady_clock::now();
            ++s.failures;
            return;
        }
        s.failures = 0;
        s.monthly_rows = series::seasonality_rows(r.bars.data(), r.bars.size());
        // seasonality_window takes the front row as the newest year and the back row as the
        // oldest.
        std::stable_sort(s.monthly_rows.begin(), s.monthly_rows.end(),
                         [](const auto& a, const auto& b) { return a.year > b.year; });
    }
}

void take_seasonal_replies(SeasonalityContext cx) {
    take_history_replies(cx.hub_state.history_results, HistoryRequester::Seasonality,
                         [&](data::ev::History h) { accept_seasonal_history(cx.seasonal, h); });
}

std::optional<YearWindow> seasonality_window(const SeasonalState& s) {
    if (s.monthly_rows.empty()) return std::nullopt;
    YearWindow w;
    w.newest = s.monthly_rows.front().year;
    w.oldest = s.monthly_rows.back().year;
    // Both ends count, so a default of 10 years spans 9. Without a default, 5 gives six years,
    // such as 2019 to 2024 when older rows exist.
    const int span = s.default_years ? std::max<int>(*s.default_years, 1) - 1 : 5;
    int from = s.range_set ? s.from_year : std::max<int>(w.oldest, w.newest - span);
    int to = s.range_set ? s.to_year : w.newest;
    // A stored range can reach outside the years at hand, so both ends are clamped into them.
    w.from = std::int16_t(std::clamp<int>(from, w.oldest, w.newest));
    w.to = std::int16_t(std::clamp<int>(to, w.oldest, w.newest));
    return w;
}

double seasonal_cell(const series::SeasonalityRow& row, int column) {
    return column < 12 ? row.months[column] : row.total;
}

std::array<ColumnStats, 13> seasonal_column_stats(const std::vector<const series::SeasonalityRow*>& rows) {
    std::array<ColumnStats, 13> out{};
    for (int c = 0; c < 13; ++c) {
        double sum = 0.0;
        int n = 0;
        for (const series::SeasonalityRow* r : rows) {
            const double v = seasonal_cell(*r, c);
            // Missing values stay out of the average; a zero counts in it but is neither rise nor
            // fall. So 2, -1 and 0 give one rise, one fall and an average of 0.33. A column
            // without values averages NaN, which rounded_pct later turns into null.
            if (!std::isfinite(v)) continue;
            sum += v;
            ++n;
            if (v > 0) ++out[c].rises;
            if (v < 0) ++out[c].falls;
        }
        out[c].average = n > 0 ? sum / n : std::nan("");
    }
    return out;
}

SeasonalToolResult seasonality_stats(SeasonalityContext cx, std::optional<std::int16_t> from,
                                     std::optional<std::int16_t> to) {
    refresh_seasonality_symbol(cx);
    SeasonalState& s = cx.seasonal;
    // Gives the default result while loading; a call after the reply has been taken gets the
    // answer.
    if (s.loading) return {};
    if (s.monthly_error) return {SeasonalToolResult::Kind::Error, *s.monthly_error};
    const auto w = seasonality_window(s);
    if (!w) return {SeasonalToolResult::Kind::Error, std::string(kNoMonthly)};
    int lo = w->from, hi = w->to;
    if (from || to) {
        // A missing end means the oldest or newest year, and reversed ends are swapped: from 2020
        // to 2015 reads as 2015 to 2020.
        const int f = std::clamp<int>(from.value_or(w->oldest), w->oldest, w->newest);
        const int t = std::clamp<int>(to.value_or(w->newest), w->oldest, w->newest);
        lo = std::min(f, t);
        hi = std::max(f, t);
        // The range is kept in the state, so later seasonality_window calls return it too, until
        // the symbol changes.
        s.range_set = true;
        s.from_year = std::int16_t(lo);
        s.to_year = std::int16_t(hi);
    }
    std::vector<const series::SeasonalityRow*> rows;
    nlohmann::json returns = nlohmann::json::array();
    for (const series::SeasonalityRow& r : s.monthly_rows) {
        if (r.year < lo || r.year > hi) continue;
        // These point into monthly_rows, which must not change before the statistics are worked
        // out.
        rows.push_back(&r);
        nlohmann::json row;
        row["year"] = r.year;
        for (int m = 0; m < 12; ++m) row[std::string(kMonthKeys[m])] = rounded_pct(r.months[m]);
        row["whole_year"] = rounded_pct(r.total);
        returns.push_back(std::move(row));
    }
    nlohmann::json columns = nlohmann::json::array();
    const auto stats = seasonal_column_stats(rows);
    for (int c = 0; c < 13; ++c)
        columns.push_back({{"column", kSeasonColumns[c]},
                           {"rises", stats[c].rises},
                           {"falls", stats[c].falls},
                           {"average", rounded_pct(stats[c].average)}});
    nlohmann::json out;
    out["symbol"] = s.monthly_symbol;
    out["years_available"] = {w->oldest, w->newest};
    out["years_shown"] = {lo, hi};
    out["returns_pct"] = std::move(returns);
    out["per_column"] = std::move(columns);
    return {SeasonalToolResult::Kind::Json, out.dump()};
}

}  // namespace orv::app
