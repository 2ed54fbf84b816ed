/*
 * Places dividends, splits and earnings on the bar axis and paints them as lettered circles in the
 * main pane. paint_corporate_events picks the zone that defines a bar's day, then sends each event
 * through one marker lambda, which asks corporate_event_place for a position, drops what is out of
 * view, and paints and hit-tests the rest. Event times are compared with day keys, a local day
 * number times a day's milliseconds, so an event stands for a date rather than a moment.
 */
#include "app/chart/ui/corporate_events.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/chart/view/axis_values.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/format.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"
#include "data/resample.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::app {

namespace {

constexpr std::int64_t kEventDayMs = 86'400'000;
constexpr std::int64_t kEventWeekMs = 7 * kEventDayMs;
constexpr Rgba kDividendFill = rgb(0x00897B);
constexpr Rgba kSplitFill = rgb(0xFF9800);
constexpr Rgba kUpcomingFill = rgb(0x787B86);
constexpr Rgba kMissedFill = rgb(0xF23645);
constexpr Rgba kBeatFill = rgb(0x089981);
constexpr FontSpec kEventLetterFont{FontFamily::Proportional, 9.5f};

// The start of a bar's local day in UTC milliseconds; bars beyond the
// representable range sort before every event.
std::int64_t event_day_key(std::int64_t open, const date::time_zone* zone) {
    const std::int64_t day = data::local_day_number(open, zone);
    // The limits are divided first because the multiplication below could otherwise overflow a
    // signed integer, which is undefined behaviour.
    if (day > std::numeric_limits<std::int64_t>::max() / kEventDayMs ||
        day < std::numeric_limits<std::int64_t>::min() / kEventDayMs)
        return std::numeric_limits<std::int64_t>::min();
    return day * kEventDayMs;
}

// Months since 1970 of a UTC instant, with the elapsed part of its month as the fraction.
double event_month_position(std::int64_t t) {
    const auto z = zoned_time_of(nullptr, t);
    // An instant that cannot be converted is counted in months of 30 days instead.
    if (!z) return double(t) / (30.0 * kEventDayMs);
    const auto days_in = [](std::int32_t y, std::uint32_t m) {
        static constexpr std::uint32_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        return kDays[m - 1] + (m == 2 && leap ? 1u : 0u);
    };
    // The fraction uses the month's own length: 16 April 00:00 is 15 of 30 days in, or 0.5, which
    // puts it 3.5 months after 1 January 00:00.
    const double into = double(z->day - 1) + (double(z->hour) * 3600.0 + z->minute * 60.0 + z->second) / 86'400.0;
    return double(std::int64_t(z->year) * 12 + std::int64_t(z->month) - 1) + into / double(days_in(z->year, z->month));
}

}  // namespace

std::string dividend_event_text(double amount, std::string_view currency, std::int64_t time) {
    return fmt::format("Dividend {} {}\nEx-date {}", format_short_decimal(amount), currency, format_utc_date(time));
}

std::string split_event_text(double ratio, std::int64_t time, bool indian_exchange) {
    // A ratio of 2 reads "Split 2:1", and 0.1 is inverted to read "Reverse split 1:10". The
    // exchange flag changes only the forward wording.
    const std::string line =
        ratio >= 1.0 ? fmt::format("{} {}:1", indian_exchange ? "Split or bonus" : "Split", format_short_decimal(ratio))
                     : fmt::format("Reverse split 1:{}", format_short_decimal(1.0 / ratio));
    return fmt::format("{}\n{}\nEarlier prices adjusted", line, format_utc_date(time));
}

std::string earnings_event_text(const data::EarningsRow& row) {
    const std::string estimate = row.estimate ? format_short_decimal(*row.estimate) : std::string(kMissing);
    // A missing reported value alone makes the row upcoming, whatever its date;
    // earnings_event_fill decides the same way, so text and colour agree.
    if (!row.actual) return fmt::format("Next earnings {}\nEstimate {}", format_utc_date(row.date), estimate);
    std::string text = fmt::format("Earnings {}\nReported EPS {}\nEstimate {}", format_utc_date(row.date),
                                   format_short_decimal(*row.actual), estimate);
    // Only the plus sign is added here, since a negative number formats with its own minus.
    if (row.surprise) text += fmt::format("\n\nSurprise {}{:.2f}%", *row.surprise >= 0.0 ? "+" : "", *row.surprise);
    return text;
}

Rgba earnings_event_fill(const data::EarningsRow& row) {
    if (!row.actual) return kUpcomingFill;
    if (row.estimate && *row.actual < *row.estimate) return kMissedFill;
    // Reached when the estimate is beaten, when it is matched exactly, and when there is no
    // estimate to compare with.
    return kBeatFill;
}

std::optional<EventPlace> corporate_event_place(std::span<const series::Bar> bars, const date::time_zone* zone,
                                                core::Timeframe tf, std::int64_t t) {
    if (bars.empty()) return std::nullopt;
    // This is a binary search, so the day keys must not decrease along the bars. It stops at the
    // first bar whose day is the event's date or later.
    const auto it = std::partition_point(bars.begin(), bars.end(),
                                         [&](const series::Bar& b) { return event_day_key(b.time, zone) < t; });
    const auto b = std::size_t(it - bars.begin());
    // A Saturday date lands on Monday's bar, two days on, while a bar a full seven days later is
    // already too far. An event less than a week before the first bar lands on bar 0.
    if (b < bars.size() && event_day_key(bars[b].time, zone) - t < kEventWeekMs) return EventPlace{double(b), false};
    const std::int64_t newest = bars.back().time;
    // Only a date after the newest bar may be extrapolated; what is left here has no bar close
    // enough.
    if (newest >= t) return std::nullopt;
    const double last = double(bars.size() - 1);
    // A count of 0 is read as 1, so the divisions below never divide by zero.
    const double count = double(std::max<std::uint32_t>(tf.count, 1));
    switch (tf.unit) {
        case core::TimeUnit::Second:
        case core::TimeUnit::Minute:
        case core::TimeUnit::Hour:
            // Elapsed time is counted straight through nights and weekends: on one-hour bars an
            // event 48 hours after the newest bar sits 48 slots beyond it.
            return EventPlace{last + double(t - newest) / (count * double(core::unit_ms(tf.unit))), true};
        // Daily bars skip weekends: five bars to seven calendar days.
        case core::TimeUnit::Day:
            // On one-day bars an event 14 days ahead sits 10 slots beyond the newest bar.
            return EventPlace{last + 5.0 / 7.0 * double(t - newest) / (count * kEventDayMs), true};
        // A weekly or monthly bar spans the weekend already.
        case core::TimeUnit::Week: return EventPlace{last + double(t - newest) / (count * kEventWeekMs), true};
        case core::TimeUnit::Month:
            return EventPlace{last + (event_month_position(t) - event_month_position(newest)) / count, true};
    }
    return std::nullopt;
}

std::optional<std::string> paint_corporate_events(Painter& painter, const Chart& chart, const PaneFrame& frame,
                                                  std::optional<Vec2> pointer) {
    if (!chart.corporate_events || chart.bars.empty() || frame.panes.empty() || !frame.has_bars) return std::nullopt;
    if (chart.replay && chart.replay->layout) return std::nullopt;
    const PaneLayout& main = frame.main();
    const data::ChartEventsData& events = *chart.corporate_events;
    const std::string_view exchange = core::symbol_exchange(chart.symbol.id);
    const bool indian = core::is_indian_exchange(exchange);
    const float y = main.rect.max.y - 13.0f;
    // Daily and longer bars are stamped at 00:00 UTC of their date: their day
    // is the UTC one (in the exchange's zone a western market's bar would fall
    // on the day before, and every event one bar late).
    const bool intraday = chart.tf.unit == core::TimeUnit::Second || chart.tf.unit == core::TimeUnit::Minute ||
                          chart.tf.unit == core::TimeUnit::Hour;
    const date::time_zone* event_zone = intraday ? chart.exchange_zone : nullptr;
    std::optional<std::string> tip;
    painter.push_clip({{std::max(main.rect.min.x, frame.area.min.x), std::max(main.rect.min.y, frame.area.min.y)},
                       {std::min(main.rect.max.x, frame.area.max.x), std::min(main.rect.max.y, frame.area.max.y)}});

    // text_of is called only on a hit, so no tooltip is formatted for the other markers. The
    // returns leave just this lambda, so the clip pushed above is still popped at the end.
    auto marker = [&](std::int64_t t, std::string_view letter, Rgba fill, auto text_of) {
        const auto place = corporate_event_place(chart.bars, event_zone, chart.tf, t);
        if (!place) return;
        // The visible range holds indices of real bars, so a place beyond the newest bar skips
        // this test and is judged by its x alone.
        if (!place->beyond && (std::size_t(place->index) < frame.first || std::size_t(place->index) > frame.last))
            return;
        const float x = frame.view.index_to_x(place->index);
        if (x < main.rect.min.x || x > frame.plot.max.x) return;
        painter.circle_filled({x, y}, 7.0f, fill);
        paint_text_at(painter, {x, y}, 0.5f, 0.5f, kEventLetterFont, Rgba{255, 255, 255, 255}, letter);
        if (pointer) {
            const float dx = pointer->x - x, dy = pointer->y - y;
            // The hit radius is 9 pixels (81 squared), 2 more than the painted circle.
            if (dx * dx + dy * dy <= 81.0f) tip = text_of();
        }
    };
    // The structured bindings are captured by name: clang 14 (the fuzz build) cannot capture them otherwise.
    for (const auto& [t, amount] : events.dividends)
        marker(t, "D", kDividendFill,
               [&, &t = t, &amount = amount] { return dividend_event_text(amount, chart.symbol.currency, t); });
    for (const auto& [t, ratio] : events.splits)
        marker(t, "S", kSplitFill, [&, &t = t, &ratio = ratio] { return split_event_text(ratio, t, indian); });
    for (const data::EarningsRow& row : events.earnings)
        marker(row.date, "E", earnings_event_fill(row), [&] { return earnings_event_text(row); });
    painter.pop_clip();
    return tip;
}

}  // namespace orv::app
