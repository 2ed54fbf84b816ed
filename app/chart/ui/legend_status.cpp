// The legend's data-status lines under the symbol line: the broker feed's
// state, a failed, unavailable or stalled data connection, and the gaps of
// Indian listings in the free daily history.
#include "app/chart/ui/legend_parts.hpp"

#include "app/chart/mod/bar_transform.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/chart/view/colors.hpp"
#include "app/connection_text.hpp"
#include "app/format.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "core/calendar.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

constexpr std::string_view kLegendGapNote = "Candle history may have a gap";
// The placeholder takes the ticker. The text goes through fmt::runtime, so no compile-time check
// ties it to its one argument; adding or dropping braces here would show only when the note is
// formatted.
constexpr std::string_view kLegendBseNote = "Yahoo has no daily history for this BSE listing. NSE:{} has it.";

// Reads chart.broker_feed without a check, so the caller must make sure the chart has one. The
// text is built left to right: environment, connection, the broker's note if it isn't empty, then
// the latest receipt. The colour comes back through the reference and is set on each path, weak by
// default and the warning colour for trouble.
std::string legend_feed_text(const Chart& chart, Rgba& colour, const ThemePalette& pal, const ChartColors& colors,
                             std::int64_t now_ms) {
    const BrokerFeed& feed = *chart.broker_feed;
    const std::string_view env = feed.kind == 0 ? "Sandbox" : feed.kind == 1 ? "Production" : "Disabled";
    std::string_view connection;
    colour = colors.text_weak;
    if (feed.kind > 1) {
        colour = pal[kWarning];
    } else {
        // A feed that has no details yet counts as Connecting. The chart's own warning status is
        // consulted only after the Reconnecting and Receiving tests, so a chart warning can't hide
        // a stream that is delivering; it only turns the waiting state into Unavailable.
        const auto conn = feed.details ? feed.details->connection : data::LiveConnection::Connecting;
        if (conn == data::LiveConnection::Reconnecting) {
            connection = " \u00b7 Reconnecting\u2026";
            colour = pal[kWarning];
        } else if (conn == data::LiveConnection::Receiving) {
            connection = " \u00b7 Connected";
        } else if (chart.status.kind == ChartStatus::Kind::Warning) {
            connection = " \u00b7 Unavailable";
            colour = pal[kWarning];
        } else {
            connection = " \u00b7 Connecting\u2026";
        }
    }
    std::string text = fmt::format("Tastytrade {}{}", env, connection);
    if (feed.details && feed.details->note && !feed.details->note->empty()) text += " \u00b7 " + *feed.details->note;

    std::optional<std::int64_t> history, stream;
    if (feed.details && feed.details->phase == data::LivePhase::HistoryReceived) history = feed.details->history_ms;
    if (feed.details) stream = feed.details->live_ms;
    std::optional<std::pair<std::string_view, std::int64_t>> receipt;
    // The later of the two receipts is shown, and a tie goes to the stream: history at 5000 and
    // stream at 5000 give "Stream", history at 5001 gives "History". The history time counts only
    // in the HistoryReceived phase.
    if (history)
        receipt = stream && *stream >= *history ? std::pair{"Stream", *stream} : std::pair{"History", *history};
    else if (stream) receipt = std::pair{"Stream", *stream};
    if (receipt) {
        const date::time_zone* zone = computer_zone();
        const auto at = zoned_time_of(zone, receipt->second);
        const auto today = zoned_time_of(zone, now_ms);
        if (at) {
            // If today's date can't be worked out, same_day is false and the longer form with the
            // date is used, so an old receipt is never passed off as today's. If the receipt's own
            // time can't be converted, the whole part is left out.
            const bool same_day =
                today && today->year == at->year && today->month == at->month && today->day == at->day;
            text += fmt::format(" \u00b7 {} received {}", receipt->first,
                                format_zoned_time(at, same_day ? "%H:%M:%S" : "%b %d %H:%M:%S"));
        }
    }
    return text;
}

// Paints the feed line and returns the y at which the next line starts. The row is at least 20
// units high and grows with the measured text.
float legend_feed_line(LegendCtx& c, Vec2 o, float y) {
    Rgba colour{};
    const std::string text = legend_feed_text(c.chart, colour, c.palette, c.colors, c.in.now_ms);
    // The pill and the hover area end 8 units short of the area's right edge. The floor of 1 keeps
    // their width positive when the legend starts at or beyond that edge.
    const float wrap = std::max(1.0f, c.area.max.x - o.x - 8.0f);
    const Vec2 size = c.painter.text_size(kLegendSmallFont, text);
    const float width = std::min(size.x, wrap);
    float h = std::max(20.0f, size.y);
    paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {o.x + width + 6.0f, y + h - 3.0f}}, false);
    c.painter.text({o.x, y}, kLegendSmallFont, colour, text);
    const Response r = legend_sense(c, {{o.x, y}, {o.x + width, y + size.y}},
                                    fmt::format("tastytrade-feed#{}", c.chart.identity), Sense::Hover);
    if (r.hovered && !c.sensing) {
        DataStatus status;
        if (const auto& d = c.chart.broker_feed->details) {
            // The same phase test as in legend_feed_text, so the tooltip doesn't give a history
            // time that the line itself would leave out.
            if (d->phase == data::LivePhase::HistoryReceived)
                status.history_at = std::chrono::system_clock::time_point(std::chrono::milliseconds(d->history_ms));
            if (d->live_ms)
                status.stream_at = std::chrono::system_clock::time_point(std::chrono::milliseconds(*d->live_ms));
        }
        legend_tip(c, r, data_status_text(computer_zone(), c.chart, status));
    }
    // The gap note takes a row of its own, and h grows with it so that the returned y clears both
    // rows.
    if (c.chart.broker_feed->details && c.chart.broker_feed->details->past_last) {
        c.painter.text({o.x, y + h}, kLegendSmallFont, c.palette[kWarning], kLegendGapNote);
        h += 20.0f;
    }
    return y + h;
}

}  // namespace

// Gives the one message the chart's state calls for, or nothing. Errors and warnings pass on the
// status text; a live chart is tested for stalled prices. Two clocks are needed: the steady one
// measures how long the price has stood still, so setting the computer's clock can't fake a stall,
// and the wall clock finds the market session.
std::optional<std::string> legend_data_notice(const Chart& chart, std::int64_t now_ms,
                                              std::chrono::steady_clock::time_point now) {
    switch (chart.status.kind) {
        case ChartStatus::Kind::Error: return chart.status.text;
        case ChartStatus::Kind::Warning:
            // A warning is shown only over bars that are already there; an empty chart returns
            // nothing here.
            if (!chart.bars.empty()) return chart.status.text;
            return std::nullopt;
        case ChartStatus::Kind::Live: break;
        default: return std::nullopt;
    }
    if (!chart.last_price_changed_at) return std::nullopt;
    // A paused replay brings no new prices, so its silence isn't a stall.
    if (chart.replay && !chart.replay->playing) return std::nullopt;
    const auto since = now - *chart.last_price_changed_at;
    // A change stamped later than now counts as zero seconds; a negative value would otherwise
    // turn into a huge one in the unsigned cast below.
    const std::int64_t elapsed =
        since.count() < 0 ? 0 : std::chrono::duration_cast<std::chrono::seconds>(since).count();
    if (elapsed < 300) return std::nullopt;
    // Only the regular session promises new prices: after hours the market
    // mark shows the market closed (a moon), and a warning beside it would
    // read as a fault of the connection.
    const core::Market market = core::market_of_symbol(chart.symbol);
    auto open_at = [&](std::int64_t t) {
        return core::market_session_state(market, t).kind == core::SessionState::Kind::Open;
    };
    // The market must be open now and must have been open five minutes ago. Shortly after an
    // opening the last price is still from the session before: with an opening at 09:15, a check
    // at 09:17 looks back to 09:12, finds the market closed and stays silent. Markets of kind
    // Other skip this test and can warn at any hour.
    if (market != core::Market::Other && (!open_at(now_ms) || !open_at(now_ms - 300'000))) return std::nullopt;
    return fmt::format("No new prices for {}", format_duration_short(std::uint64_t(elapsed)));
}

// Explains holes in the history of Indian stocks, judged on raw_bars, not on the bars the chart
// draws. It first looks for a nearly empty BSE history, then for a special session with no bar.
std::optional<std::string> india_listing_note(const Chart& chart, std::int64_t now_ms) {
    const std::vector<Bar>& source = chart.raw_bars;
    if (source.empty() || chart.symbol.kind != core::AssetClass::Stock) return std::nullopt;
    const std::string_view exchange = core::symbol_exchange(chart.symbol.id);
    if (!core::is_indian_exchange(exchange)) return std::nullopt;
    const auto u = chart.tf.unit;
    const bool daily = u == core::TimeUnit::Day;
    if (exchange == "BSE" && (daily || u == core::TimeUnit::Week || u == core::TimeUnit::Month) && source.size() < 3)
        return fmt::format(fmt::runtime(kLegendBseNote), core::symbol_ticker(chart.symbol.id));
    // A weekly or monthly bar spans many days, so a single missing session can't be told from it.
    if (u == core::TimeUnit::Week || u == core::TimeUnit::Month) return std::nullopt;
    const auto sessions = core::india_special_sessions();
    // Walks from the back of the list. The early returns below count on the dates running in
    // ascending order, so that the first session already begun is also the newest.
    for (auto it = sessions.rbegin(); it != sessions.rend(); ++it) {
        const auto day = core::special_session_of_date(core::Market::India, it->date);
        if (!day) continue;
        const auto opening = core::market_local_time(core::Market::India, it->date, day->open);
        const auto closing = core::market_local_time(core::Market::India, it->date, day->close);
        if (!opening || !closing) continue;
        if (*opening > now_ms) continue;
        // The newest session that has begun decides; one older than 30 days, or
        // before the chart's history, is no news.
        if (*opening < source.front().time || now_ms - *opening > 2'591'999'999) return std::nullopt;
        // A daily bar has to carry exactly this midnight stamp to count as present. For other
        // units one bar from the opening up to, but not including, the closing is enough.
        const std::int64_t midnight = core::day_number(it->date) * 86'400'000;
        const bool present = std::any_of(source.begin(), source.end(), [&](const Bar& b) {
            return daily ? b.time == midnight : b.time >= *opening && b.time < *closing;
        });
        if (present) return std::nullopt;
        static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        // Adding 11 before the remainder maps month 1 to index 0 and month 12 to index 11, and a
        // month of 0 still lands inside the table.
        const std::string date =
            fmt::format("{} {} {}", unsigned(it->date.day), kMonths[(it->date.month + 11) % 12], it->date.year);
        return fmt::format("Yahoo's prices skip {} on {}: it isn't on this chart.",
                           day->name.empty() ? std::string_view("A special session") : day->name, date);
    }
    return std::nullopt;
}

// Stacks the lines downwards: each block that paints moves y on, and the returned y is where the
// caller may go on. Collapsing the legend hides only the feed line, while switching the title off
// hides everything but the feed line.
float legend_status_lines(LegendCtx& c, Vec2 o, float y) {
    const Chart& chart = c.chart;
    if (!chart.legend_collapsed && chart.broker_feed) y = legend_feed_line(c, o, y);
    if (!chart.style.show_title) return y;
    // A stalled stream brings no event that would repaint the chart, so a timed repaint is needed
    // for the stall notice to appear and its duration to advance.
    if (chart.status.kind == ChartStatus::Kind::Live) c.ui.request_repaint_after(30.0);
    if (const auto message = legend_data_notice(chart, c.in.now_ms, c.in.now)) {
        const bool offline = message->size() > 48 && blames_connection(*message);
        const std::string line =
            fmt::format("{}  {}", offline ? legend_glyph::kWifiSlash : legend_glyph::kWarningCircle, *message);
        const float right = o.x + c.painter.text_size(kLegendSmallFont, line).x;
        paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {right + 6.0f, y + 17.0f}}, false);
        c.painter.text({o.x, y}, kLegendSmallFont, c.palette[kWarning], line);
        y += kLegendRowHeight;
    }
    if (chart.refused_box) {
        const std::string line = fmt::format("{}  {}", legend_glyph::kWarningCircle,
                                             refused_box_text(*chart.refused_box, chart.transform_param));
        const float right = o.x + c.painter.text_size(kLegendSmallFont, line).x;
        paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {right + 6.0f, y + 17.0f}}, false);
        c.painter.text({o.x, y}, kLegendSmallFont, c.palette[kWarning], line);
        y += kLegendRowHeight;
    }
    // This is information and no fault, hence the weak text colour where the lines above use the
    // warning colour.
    if (const auto note = india_listing_note(chart, c.in.now_ms)) {
        const std::string line = fmt::format("{}  {}", legend_glyph::kInfo, *note);
        const float right = o.x + c.painter.text_size(kLegendSmallFont, line).x;
        paint_legend_pill(c, {{o.x - 6.0f, y - 3.0f}, {right + 6.0f, y + 17.0f}}, false);
        c.painter.text({o.x, y}, kLegendSmallFont, c.colors.text_weak, line);
        y += kLegendRowHeight;
    }
    return y;
}

}  // namespace orv::app
