// The figures of a custom index and its members.
#include "engine/indices/index_metrics.hpp"

#include "base/text.hpp"

#include <algorithm>
#include <chrono>
#include <vector>

#include <fmt/format.h>

namespace orv::engine::indices {
namespace {

constexpr MetricInfo kMetrics[kIndexMetricCount] = {
    {"1M return", "1M", "Returns", "Change over the last month"},
    {"3M return", "3M", "Returns", "Change over the last three months"},
    {"6M return", "6M", "Returns", "Change over the last six months"},
    {"1Y return", "1Y", "Returns", "Change over the last year"},
    {"P/E", "P/E", "Valuation", "Price over trailing earnings. For the index: total market cap over total earnings"},
    {"EV/EBITDA", "EV/EBITDA", "Valuation",
     "Enterprise value over trailing EBITDA. For the index: total EV over total EBITDA"},
    {"Revenue growth", "Rev growth", "Growth and margins",
     "Revenue, year on year. For the index: the members' revenue together"},
    {"Gross margin", "Gross", "Growth and margins", "Trailing twelve months. For the index: weighted by revenue"},
    {"EBITDA margin", "EBITDA", "Growth and margins", "Trailing twelve months. For the index: weighted by revenue"},
    {"EBIT margin", "EBIT", "Growth and margins", "Trailing twelve months. For the index: weighted by revenue"},
    {"PAT margin", "PAT", "Growth and margins", "Trailing twelve months. For the index: weighted by revenue"},
    {"RSI (14)", "RSI", "Technicals", "Relative Strength Index, 14 days"},
    {"vs 50 SMA", "50 SMA", "Technicals", "How far the price is above or below its 50-day average"},
    {"vs 200 SMA", "200 SMA", "Technicals", "How far the price is above or below its 200-day average"},
};

constexpr std::int64_t kMetricMsPerDay = 86'400'000;

bool is_margin(IndexMetric m) { return m >= IndexMetric::GrossMargin && m <= IndexMetric::PatMargin; }
bool is_plain(IndexMetric m) { return m == IndexMetric::PE || m == IndexMetric::EvEbitda || m == IndexMetric::Rsi14; }

// The same time of day `months` calendar months before `ms` (a day the month
// lacks becomes its last day); none outside the calendar's range.
std::optional<std::int64_t> months_before(std::int64_t ms, int months) {
    using namespace std::chrono;
    std::int64_t days = ms / kMetricMsPerDay;
    if (ms % kMetricMsPerDay < 0) --days;
    if (days > 3'000'000 || days < -3'000'000) return std::nullopt;
    const std::int64_t time_of_day = ms - days * kMetricMsPerDay;
    const year_month_day ymd{sys_days{std::chrono::days{days}}};
    year_month ym = year_month{ymd.year(), ymd.month()} - std::chrono::months{months};
    const unsigned last = unsigned((ym / std::chrono::last).day());
    const unsigned d = std::min(unsigned(ymd.day()), last);
    const sys_days target{ym / day{d}};
    return std::int64_t(target.time_since_epoch().count()) * kMetricMsPerDay + time_of_day;
}

// The close of the last bar at or before t; NaN when none.
double close_at_or_before(std::span<const series::Bar> bars, std::int64_t t) {
    auto it =
        std::upper_bound(bars.begin(), bars.end(), t, [](std::int64_t v, const series::Bar& b) { return v < b.time; });
    return it == bars.begin() ? std::numeric_limits<double>::quiet_NaN() : std::prev(it)->close;
}

}  // namespace

const MetricInfo& metric_info(IndexMetric m) { return kMetrics[std::min<std::size_t>(std::size_t(m), 13)]; }

bool signed_metric(IndexMetric m) { return !is_margin(m) && !is_plain(m); }

std::string format_signed_change(IndexMetric m, double value) {
    if (!std::isfinite(value)) return "\u2014";
    if (is_margin(m)) return fmt::format("{:.1f}%", value);
    if (is_plain(m)) return fmt::format("{:.1f}", value);
    return base::signed_percent_text(value);
}

std::optional<float> metric_tone(IndexMetric m, double value, std::span<const double> column) {
    if (!std::isfinite(value)) return std::nullopt;
    if (signed_metric(m)) {
        double top = 0.0;
        for (double c : column)
            if (std::isfinite(c)) top = std::max(top, std::abs(c));
        if (top == 0.0) return 0.0f;
        return static_cast<float>(std::clamp(value / top, -1.0, 1.0));
    }
    if (m == IndexMetric::Rsi14) return static_cast<float>(std::clamp((value - 50.0) / 25.0, -1.0, 1.0));
    // Multiples rank a lower positive one higher, and a zero or negative one lowest.
    const bool multiple = m == IndexMetric::PE || m == IndexMetric::EvEbitda;
    auto key = [&](double v) {
        if (!multiple) return v;
        return v > 0.0 ? -v : -std::numeric_limits<double>::infinity();
    };
    const double me = key(value);
    std::size_t n = 0, below = 0, equal = 0;
    for (double c : column) {
        if (!std::isfinite(c)) continue;
        const double k = key(c);
        ++n;
        if (k < me) ++below;
        else if (k == me) ++equal;
    }
    if (n < 2) return 0.0f;
    const double rank = double(below) + (double(equal) - 1.0) / 2.0;
    return static_cast<float>(std::clamp(2.0 * rank / double(n - 1) - 1.0, -1.0, 1.0));
}

void update_series_stats(std::span<const series::Bar> bars, std::optional<SeriesStatsState>& state,
                         MetricMap& metrics) {
    const std::size_t n = bars.size();
    if (n == 0) return;
    const series::Bar& last = bars.back();
    constexpr std::pair<IndexMetric, int> kReturns[] = {{IndexMetric::Return1M, 1},
                                                        {IndexMetric::Return3M, 3},
                                                        {IndexMetric::Return6M, 6},
                                                        {IndexMetric::Return1Y, 12}};
    for (auto [id, months] : kReturns) {
        const auto at = months_before(last.time, months);
        if (!at || *at < bars.front().time) continue;
        const double reference = close_at_or_before(bars, *at);
        if (std::isfinite(reference) && reference != 0.0) metrics[id] = (last.close / reference - 1.0) * 100.0;
    }
    if (!state) state.emplace();
    SeriesStatsState& s = *state;
    if (s.committed > 0 && (s.committed > n - 1 || bars[s.committed - 1].time != s.last_time)) s = SeriesStatsState{};
    for (std::size_t i = s.committed; i + 1 < n; ++i) {
        const double c = bars[i].close;
        series::rsi_update(s.rsi, c);
        if (i + 1 + 50 >= n) series::sma_update(s.sma50, c);
        if (i + 1 + 200 >= n) series::sma_update(s.sma200, c);
    }
    s.committed = n - 1;
    s.last_time = n >= 2 ? bars[n - 2].time : std::numeric_limits<std::int64_t>::min();
    // The forming bar on a copy: it may change again before it is folded.
    SeriesStatsState forming = s;
    metrics[IndexMetric::Rsi14] = series::rsi_update(forming.rsi, last.close);
    const std::pair<IndexMetric, series::SmaState*> kAverages[] = {{IndexMetric::VsSma50, &forming.sma50},
                                                                   {IndexMetric::VsSma200, &forming.sma200}};
    for (auto [id, sma] : kAverages) {
        const double avg = series::sma_update(*sma, last.close);
        if (std::isfinite(avg) && avg != 0.0) metrics[id] = (last.close / avg - 1.0) * 100.0;
    }
}

}  // namespace orv::engine::indices
