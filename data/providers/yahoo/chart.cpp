/*
 * Fetches Yahoo chart replies and turns them into clean bars. A request picks a range and an
 * interval, fetch_chart downloads the reply, and read_yahoo_chart builds the bars from its
 * parallel columns. The bars are then corrected in a fixed order: the trailing quote bar is
 * removed, split jumps are scaled out, and an Indian special day is added. Weeks and months have
 * no request of their own but are resampled from daily bars. Reply times are in seconds and bar
 * times in milliseconds, so each crossing multiplies by 1000.
 */
#include "data/providers/yahoo/chart.hpp"
#include "data/providers/history_row.hpp"

#include "core/calendar.hpp"
#include "core/markets.hpp"
#include "core/sessions.hpp"
#include "core/symbol_text.hpp"
#include "data/chart_feed.hpp"
#include "data/providers/json_walk.hpp"
#include "data/providers/request.hpp"
#include "data/providers/yahoo/ticker.hpp"
#include "data/resample.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orv::data {

using core::Timeframe;
using core::TimeUnit;
using nlohmann::json;

namespace {

using json_walk::first_element;
using json_walk::member;
constexpr auto json_int = json_walk::int64_of;
constexpr auto json_num = json_walk::number_of;

// Out-of-range times are refused here, before callers multiply them by 1000.
std::optional<std::int64_t> valid_seconds(const json* v) {
    auto s = json_int(v);
    if (!s || !valid_yahoo_seconds(*s)) return std::nullopt;
    return s;
}

// Gives nullptr when the reply names no zone; callers pass that on to local_day_stamp.
const date::time_zone* reply_zone(const json* meta) {
    const json* name = member(meta, "exchangeTimezoneName");
    if (name == nullptr || !name->is_string()) return nullptr;
    return core::find_zone(name->get_ref<const std::string&>());
}

// Start and end may come from different members, so the extended session can run from the start of
// "pre" to the end of "post". One missing edge voids the whole period.
std::optional<std::pair<std::int64_t, std::int64_t>> period(const json* meta, const char* from_key,
                                                            const char* from_edge, const char* to_key,
                                                            const char* to_edge) {
    const json* tp = member(meta, "currentTradingPeriod");
    auto start = valid_seconds(member(member(tp, from_key), from_edge));
    auto end = valid_seconds(member(member(tp, to_key), to_edge));
    if (!start || !end) return std::nullopt;
    return std::pair{*start, *end};
}

// Each field is read on its own and stays empty when absent, so a partial meta is still usable.
YahooMeta read_meta(const json* meta) {
    YahooMeta m;
    if (const json* tz = member(meta, "exchangeTimezoneName"); tz && tz->is_string())
        m.timezone = tz->get<std::string>();
    m.regular_market_price = json_num(member(meta, "regularMarketPrice"));
    m.regular_market_time = valid_seconds(member(meta, "regularMarketTime"));
    m.fullday_change = json_num(member(meta, "fulldayChange"));
    m.day_high = json_num(member(meta, "regularMarketDayHigh"));
    m.day_low = json_num(member(meta, "regularMarketDayLow"));
    m.volume = json_num(member(meta, "regularMarketVolume"));
    m.chart_previous_close = json_num(member(meta, "chartPreviousClose"));
    m.previous_close = json_num(member(meta, "previousClose"));
    if (const json* g = member(meta, "dataGranularity"); g && g->is_string())
        m.data_granularity = g->get<std::string>();
    m.regular_period = period(meta, "regular", "start", "regular", "end");
    m.extended_period = period(meta, "pre", "start", "post", "end");
    return m;
}

// Open and volume stay as they are, since a quote brings neither.
void fold_close(Bar& p, double c) {
    p.close = c;
    p.high = std::max(p.high, c);
    p.low = std::min(p.low, c);
}

// Yahoo may end intraday data with a flat bar made from the current quote.
void drop_quote_bar(std::vector<Bar>& bars, Timeframe tf, const YahooMeta& m, bool include_prepost) {
    // Two bars are needed because the price may move into the one before the last.
    if (!intraday_unit(tf.unit) || bars.size() < 2 || !m.regular_market_time) return;
    const Bar l = bars.back();
    Bar& p = bars[bars.size() - 2];
    // A quote bar is known by three signs together: it is stamped with the market time of the
    // meta, it is flat, and it has no volume.
    if (l.time != *m.regular_market_time * 1000) return;
    if (!(l.open == l.high && l.high == l.low && l.low == l.close && l.volume == 0)) return;
    const std::int64_t span = tf.length_ms();
    // Must match the hours the request asked for, or a pre-market quote would be judged against
    // regular hours.
    auto session = include_prepost ? m.extended_period : m.regular_period;
    bool inside = session && session->first * 1000 <= l.time && l.time < session->second * 1000;
    // p stays valid, as only the element after it goes.
    bars.pop_back();
    // During the session a quote exactly at the end of p belongs to the next bar: 10:05 isn't
    // folded into the 5-minute bar of 10:00. Outside it the end counts too, so a closing quote at
    // 16:00 is folded into the bar of 15:55.
    bool fold = inside ? (p.time < l.time && l.time < p.time + span) : (p.time < l.time && l.time <= p.time + span);
    if (fold) fold_close(p, l.close);
}

// Yahoo's daily series has no bar of its own for Indian special sessions,
// weekend sessions and holiday sessions; the quote stands in for it.
void complete_indian_day(std::vector<Bar>& bars, const YahooMeta& m) {
    if (!m.regular_market_price || !std::isfinite(*m.regular_market_price) || *m.regular_market_price <= 0) return;
    if (!m.regular_market_time) return;
    const double price = *m.regular_market_price;
    const std::int64_t q = *m.regular_market_time * 1000;
    const date::time_zone* zone = core::market_time_zone(core::Market::India);
    auto day = core::market_day_of_instant(zone, q);
    if (!day) return;
    // Weekday numbers from 6 up are the weekend. On ordinary days nothing is added.
    bool special = core::special_session_of_date(core::Market::India, *day).has_value() ||
                   core::weekday_of(*day) >= 6 || core::is_market_holiday(core::Market::India, *day).has_value();
    if (!special) return;
    const std::int64_t stamp = local_day_stamp(q, zone);
    // A bar of this day or later is already there; adding another would break the rising order of
    // times.
    if (!bars.empty() && bars.back().time >= stamp) return;
    // The day's open isn't in the meta, so the price before the change stands in: price 105 with
    // change 5 opens at 100. Without a usable change the bar opens at the price.
    double open = price;
    if (m.fullday_change && price - *m.fullday_change > 0) open = price - *m.fullday_change;
    // The high and low are widened to hold the price, and below the open too, so the bar stays
    // consistent if the quote is newer than the day's extremes.
    double day_high = m.day_high ? std::max(*m.day_high, price) : price;
    double day_low = m.day_low ? std::min(*m.day_low, price) : price;
    bars.push_back(Bar{stamp, open, std::max(open, day_high), std::min(open, day_low), price, m.volume.value_or(0.0)});
}

// Fills out with pairs of local day stamp and value, the value being a split ratio or a dividend
// amount. Entries without a valid date or value are skipped one by one.
void read_events(const json* events, const char* key, const date::time_zone* zone, DayValues& out, bool splits) {
    const json* map = member(events, key);
    if (map == nullptr || !map->is_object()) return;
    for (const auto& [k, v] : map->items()) {
        if (!v.is_object()) continue;
        auto when = valid_seconds(member(&v, "date"));
        if (!when) continue;
        if (splits) {
            auto num = json_num(member(&v, "numerator"));
            auto den = json_num(member(&v, "denominator"));
            // Written as a negated comparison so that a NaN denominator is refused along with zero
            // and negatives. A split of 3 to 2 is stored as 1.5.
            if (!num || !den || !(*den > 0)) continue;
            out.emplace_back(local_day_stamp(*when * 1000, zone), *num / *den);
        } else {
            auto amount = json_num(member(&v, "amount"));
            if (!amount) continue;
            out.emplace_back(local_day_stamp(*when * 1000, zone), *amount);
        }
    }
    // The members of the object needn't come in date order; events of one day keep the order they
    // were read in.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

// Only these exact counts can be requested; weeks and months are missing because fetch_chart
// builds them from days.
std::optional<std::string_view> yahoo_interval(Timeframe tf) {
    if (tf.unit == TimeUnit::Minute) {
        switch (tf.count) {
            case 1: return "1m";
            case 2: return "2m";
            case 5: return "5m";
            case 15: return "15m";
            case 30: return "30m";
            case 90: return "90m";
            default: return std::nullopt;
        }
    }
    if (tf.unit == TimeUnit::Hour && tf.count == 1) return "60m";
    if (tf.unit == TimeUnit::Day && tf.count == 1) return "1d";
    return std::nullopt;
}

}  // namespace

// Has to cover each timeframe of yahoo_interval, plus week and month, because latest refuses a
// timeframe without a range.
std::optional<std::string_view> yahoo_latest_range(Timeframe tf) {
    if (tf.unit == TimeUnit::Minute) {
        if (tf.count == 1) return "7d";
        if (tf.count == 2 || tf.count == 5 || tf.count == 15 || tf.count == 30 || tf.count == 90) return "60d";
        return std::nullopt;
    }
    if (tf.unit == TimeUnit::Hour) return tf.count == 1 ? std::optional<std::string_view>("730d") : std::nullopt;
    if (tf.unit == TimeUnit::Day || tf.unit == TimeUnit::Week || tf.unit == TimeUnit::Month)
        return tf.count == 1 ? std::optional<std::string_view>("max") : std::nullopt;
    return std::nullopt;
}

Fetched<YahooChart> read_yahoo_chart(const json& reply, std::string_view symbol_id, Timeframe tf,
                                     std::string_view interval, bool include_prepost) {
    const json* chart = member(&reply, "chart");
    const json* result = first_element(member(chart, "result"));
    // Without a result the reply's own error description is passed on when it is text.
    if (result == nullptr || result->is_null()) {
        const json* desc = member(member(chart, "error"), "description");
        std::string text =
            desc && desc->is_string() ? desc->get<std::string>() : std::string("No data for this symbol.");
        return std::unexpected(FetchError::failed(fmt::format("Yahoo: {}", text)));
    }
    const json* meta = member(result, "meta");
    YahooChart out;
    out.meta = read_meta(meta);
    const date::time_zone* zone = reply_zone(meta);

    const json* stamps = member(result, "timestamp");
    const json* quote = first_element(member(member(result, "indicators"), "quote"));
    const json* opens = member(quote, "open");
    const json* highs = member(quote, "high");
    const json* lows = member(quote, "low");
    const json* closes = member(quote, "close");
    const json* volumes = member(quote, "volume");
    // A column that is absent or shorter than the timestamps gives nullptr, which leaves the value
    // empty and drops the row below instead of reading past the end.
    auto at = [](const json* arr, std::size_t i) -> const json* {
        if (arr == nullptr || !arr->is_array() || i >= arr->size()) return nullptr;
        return &(*arr)[i];
    };
    const bool daily = tf.unit == TimeUnit::Day;
    if (stamps != nullptr && stamps->is_array()) {
        out.bars.reserve(stamps->size());
        for (std::size_t i = 0; i < stamps->size(); ++i) {
            auto s = json_int(&(*stamps)[i]);
            if (!s) continue;
            auto o = json_num(at(opens, i));
            auto h = json_num(at(highs, i));
            auto l = json_num(at(lows, i));
            auto c = json_num(at(closes, i));
            // A row needs all four prices; only the volume may be missing.
            if (!o || !h || !l || !c || !valid_yahoo_seconds(*s)) continue;
            std::int64_t t = *s * 1000;
            // Daily rows are moved to their local date, so two rows of one day get equal times and
            // the check below keeps the first.
            if (daily) t = local_day_stamp(t, zone);
            double v = json_num(at(volumes, i)).value_or(0.0);
            if (!out.bars.empty() && out.bars.back().time == t) continue;  // the first of equal times stays
            if (auto b = history_bar(t, *o, *h, *l, *c, v)) out.bars.push_back(*b);
        }
    }
    drop_quote_bar(out.bars, tf, out.meta, include_prepost);

    ChartEventsData events = parse_yahoo_chart(reply);
    if (!events.splits.empty()) {
        // Daily bars already carry their local date as a UTC midnight; read in the
        // exchange zone again, a zone west of UTC would move them a day back.
        if (auto repaired = repair_split_jumps(out.bars, events.splits, daily ? nullptr : zone))
            out.bars = std::move(*repaired);
    }
    const std::string_view exchange = core::symbol_exchange(symbol_id);
    // Comes after the split repair, so the bar made from the current quote is never scaled.
    if (daily && core::is_indian_exchange(exchange)) complete_indian_day(out.bars, out.meta);

    // Bars of another length than asked for would pass as tf unnoticed, so a mismatch rejects the
    // whole chart. "1h" and "60m" are the same length, and a reply that states none is accepted.
    if (out.meta.data_granularity) {
        const std::string& g = *out.meta.data_granularity;
        if (g != interval && !(interval == "60m" && g == "1h"))
            return std::unexpected(FetchError::failed(fmt::format("Yahoo sent {} bars instead of {}.", g, interval)));
    }
    return out;
}

// A reply without result or events gives empty lists, not an error.
ChartEventsData parse_yahoo_chart(const json& reply) {
    ChartEventsData out;
    const json* result = first_element(member(member(&reply, "chart"), "result"));
    const date::time_zone* zone = reply_zone(member(result, "meta"));
    const json* events = member(result, "events");
    read_events(events, "dividends", zone, out.dividends, false);
    read_events(events, "splits", zone, out.splits, true);
    return out;
}

// Scales the bars before each split whose jump still shows in the prices, and returns nothing when
// no bar needed it. The bars must be in rising time order for the search below.
std::optional<std::vector<Bar>> repair_split_jumps(std::span<const Bar> bars, const DayValues& splits,
                                                   const date::time_zone* zone) {
    constexpr double kDeclaredMin = 0.1823215567939546;  // ln 1.2
    constexpr double kObservedMin = 0.6418538861723947;  // ln 1.9
    if (bars.empty()) return std::nullopt;
    std::vector<double> factor(bars.size(), 1.0);
    bool applied = false;
    for (const auto& [s, r] : splits) {
        if (!std::isfinite(r) || !(r > 0)) continue;
        // Finds the first bar on or after the split's day. If it is the very first bar, or there
        // is none, no jump can be measured.
        auto it = std::partition_point(bars.begin(), bars.end(),
                                       [&, s = s](const Bar& b) { return local_day_stamp(b.time, zone) < s; });
        std::size_t b = static_cast<std::size_t>(it - bars.begin());
        if (b == 0 || b >= bars.size()) continue;
        // More than seven days after the split, the price gap says too little about it.
        if (local_day_stamp(bars[b].time, zone) - s > 604'800'000) continue;
        const double e = bars[b - 1].close, d = bars[b].open;
        if (!(e > 0) || !(d > 0)) continue;
        // Logarithms make a split and its reverse symmetric. f is the jump seen, g the one
        // declared.
        const double f = std::log(e / d), g = std::log(r);
        double c = 0;
        // Close 200, open 101 and ratio 2 give f = 0.683 and g = 0.693, close enough to apply 2.
        // If the feed has already adjusted the close to 100, f is about -0.01, and the split is
        // left alone.
        if (std::fabs(g) >= kDeclaredMin && std::fabs(f - g) < 0.4 * std::fabs(g)) {
            c = r;
        } else if (std::isfinite(f) && std::fabs(f) >= kObservedMin) {
            // The jump is large but doesn't fit the declared ratio, so the nearest half step is
            // tried: close 300 and open 101 give 2.97, which rounds to 3 and lies within 0.03 in
            // logarithm, so 3 is used.
            const double m = std::exp(std::fabs(f));
            const double rounded = std::round(2 * m) / 2;
            if (!(rounded >= 2 && std::fabs(std::log(rounded) - std::log(m)) < 0.03)) continue;
            // A negative f is a price that rose, a reverse split, so the earlier bars are scaled
            // up.
            c = f <= 0 ? 1.0 / rounded : rounded;
        } else {
            continue;
        }
        // Factors multiply up: bars before both a 2 and a 3 split end at 1/6. The jumps are
        // measured on the untouched input, so one split doesn't disturb the test of another.
        for (std::size_t i = 0; i < b; ++i) factor[i] /= c;
        applied = true;
    }
    if (!applied) return std::nullopt;
    std::vector<Bar> out(bars.begin(), bars.end());
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double k = factor[i];
        out[i].open *= k;
        out[i].high *= k;
        out[i].low *= k;
        out[i].close *= k;
        // Volume moves against price, keeping their product: 1000 shares at 200 become 2000 at
        // 100. The test avoids dividing by a factor that has shrunk to zero.
        if (k > 0) out[i].volume /= k;
    }
    return out;
}

// --- the source -------------------------------------------------------------------

std::vector<Timeframe> YahooSource::timeframes() const {
    // A new minute, hour or day entry must also be known to yahoo_latest_range and yahoo_interval,
    // or latest answers with the no-bars error.
    return parse_timeframe_list({"1m", "2m", "5m", "15m", "30m", "90m", "1h", "1D", "1W", "1M"});
}

Fetched<YahooChart> YahooSource::fetch_chart(const core::Symbol& symbol, Timeframe tf, std::string_view range) const {
    // Calls itself once for daily bars; any range but "max" becomes two years, enough to fill
    // whole weeks and months.
    if (tf.unit == TimeUnit::Week || tf.unit == TimeUnit::Month) {
        if (tf.count == 0) return std::unexpected(no_bars_error("Yahoo", tf));
        const bool all = range == "max";
        auto daily = fetch_chart(symbol, Timeframe{1, TimeUnit::Day}, all ? "max" : "2y");
        if (!daily) return daily;
        YahooChart out;
        out.bars = resample_bars(daily->bars, tf.count, tf.unit, nullptr);
        // Two years back rarely falls on the start of a week or month, so the first bar may cover
        // only part of its period.
        if (!all && !out.bars.empty()) out.bars.erase(out.bars.begin());  // cut by the start of the range
        out.meta = std::move(daily->meta);
        return out;
    }
    auto interval = yahoo_interval(tf);
    if (!interval) return std::unexpected(no_bars_error("Yahoo", tf));
    // The full history is asked for as explicit times in seconds, from 0 to now.
    std::string range_part = range == "max" ? fmt::format("period1=0&period2={}", agent_.clock().now_ms() / 1000)
                                            : fmt::format("range={}", range);
    std::string url = fmt::format("{}/v8/finance/chart/{}?interval={}&{}&includePrePost={}&events=split",
                                  yahoo_bases()[0], percent_encode(yahoo_ticker_for(symbol.id)), *interval, range_part,
                                  include_prepost_ ? "true" : "false");
    auto reply = data_http_get(agent_, url);
    if (!reply) return std::unexpected(std::move(reply.error()));
    return read_yahoo_chart(*reply, symbol.id, tf, *interval, include_prepost_);
}

// Picks a short range that reaches back to since_ms, then cuts off what is older.
Fetched<YahooChart> YahooSource::fetch_since(const core::Symbol& symbol, Timeframe tf, std::int64_t since_ms) const {
    const std::int64_t age = agent_.clock().now_ms() - since_ms;
    std::string_view range = yahoo_latest_range(tf).value_or("max");
    // A start up to a day ahead of the clock still gets a short range.
    if (age > -86'400'000) {
        // The limits are 5 days and just under 26 days. A start 3 days back asks for "5d" on
        // 5-minute bars and "1mo" on daily ones; 40 days back keeps the full range.
        if (intraday_unit(tf.unit) && age < 432'000'000) range = "5d";
        else if (age <= 2'246'399'999) range = "1mo";
    }
    auto chart = fetch_chart(symbol, tf, range);
    if (!chart) return chart;
    // A bar exactly at since_ms stays.
    std::erase_if(chart->bars, [&](const Bar& b) { return b.time < since_ms; });
    return chart;
}

// The count isn't used: the answer is the whole range for the timeframe.
Fetched<std::vector<Bar>> YahooSource::latest(const core::Symbol& symbol, Timeframe tf, std::uint64_t) const {
    auto range = yahoo_latest_range(tf);
    if (!range) return std::unexpected(no_bars_error("Yahoo", tf));
    auto chart = fetch_chart(symbol, tf, *range);
    if (!chart) return std::unexpected(std::move(chart.error()));
    return std::move(chart->bars);
}

Fetched<std::vector<Bar>> YahooSource::since(const core::Symbol& symbol, Timeframe tf, std::int64_t t_ms) const {
    auto chart = fetch_since(symbol, tf, t_ms);
    if (!chart) return std::unexpected(std::move(chart.error()));
    return std::move(chart->bars);
}

}  // namespace orv::data
