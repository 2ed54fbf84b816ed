#include "data/providers/crypto/crypto_common.hpp"

#include "core/symbol_text.hpp"

#include <date/date.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <limits>

namespace orv::data::crypto {

StreamHosts StreamHosts::all_at(const std::string& host, std::uint16_t port) {
    StreamHosts s;
    s.binance_spot = {{{host, port}, {host, port}}};
    s.binance_futures = s.bybit = s.okx = s.coinbase = s.kraken = {host, port};
    return s;
}

std::string too_much_history_text(std::string_view exchange) {
    return fmt::format("{}: the span asked for is too long to load at once. Open the chart again to load the newest bars.",
                       exchange);
}

std::optional<double> lenient_number(const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    if (!v.is_string()) return std::nullopt;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty()) return std::nullopt;
    double out = 0;
    const char* first = s.data();
    const char* last = first + s.size();
    if (*first == '+') return std::nullopt;  // from_chars takes no sign of its own but '-'
    auto [ptr, ec] = std::from_chars(first, last, out);
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return out;
}

std::optional<std::int64_t> json_i64(const nlohmann::json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

std::int64_t saturate_i64(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

std::optional<std::pair<std::string, std::string>> split_quote(std::string_view t) {
    if (t.size() <= 3) return std::nullopt;
    static constexpr std::string_view kLong[] = {"USDT", "USDC", "FDUSD", "BUSD"};
    static constexpr std::string_view kShort[] = {"DAI", "USD", "EUR", "GBP", "JPY", "BTC", "ETH", "TRY"};
    for (auto q : kLong)
        if (t.size() > q.size() && t.ends_with(q)) return std::pair{std::string(t.substr(0, t.size() - q.size())), std::string(q)};
    for (auto q : kShort)
        if (t.size() > q.size() && t.ends_with(q)) return std::pair{std::string(t.substr(0, t.size() - q.size())), std::string(q)};
    return std::nullopt;
}

namespace {
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}
}  // namespace

std::optional<std::int64_t> rfc3339_ms(std::string_view s) {
    int y, mo, d, h, mi, se;
    if (!digits(s, 0, 4, y) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' ||
        !digits(s, 8, 2, d) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) ||
        s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' || !digits(s, 17, 2, se))
        return std::nullopt;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60) return std::nullopt;
    std::size_t at = 19;
    std::int64_t frac_ms = 0;
    if (at < s.size() && s[at] == '.') {
        ++at;
        std::size_t start = at;
        int scale = 100;
        while (at < s.size() && s[at] >= '0' && s[at] <= '9') {
            frac_ms += (s[at] - '0') * scale;
            scale /= 10;
            ++at;
        }
        if (at == start) return std::nullopt;
    }
    std::int64_t offset_ms = 0;
    if (at < s.size() && (s[at] == 'Z' || s[at] == 'z')) {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        int oh, om;
        if (!digits(s, at + 1, 2, oh) || at + 3 >= s.size() || s[at + 3] != ':' || !digits(s, at + 4, 2, om))
            return std::nullopt;
        offset_ms = (oh * 3600 + om * 60) * 1000LL * (s[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return std::nullopt;
    }
    if (at != s.size()) return std::nullopt;
    const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(mo)}, date::day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    const std::int64_t days = date::sys_days(ymd).time_since_epoch().count();
    return (days * 86'400 + h * 3600 + mi * 60 + se) * 1000 + frac_ms - offset_ms;
}

std::string rfc3339_utc(std::int64_t ms) {
    const std::int64_t secs = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    const std::int64_t days = secs >= 0 ? secs / 86'400 : -((-secs + 86'399) / 86'400);
    const std::int64_t rest = secs - days * 86'400;
    const date::year_month_day ymd{date::sys_days{date::days{days}}};
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", static_cast<int>(ymd.year()),
                       static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), rest / 3600,
                       rest / 60 % 60, rest % 60);
}

std::string url_escape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~';
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

bool is_perpetual(std::string_view ticker) { return ticker.size() >= 2 && ticker.ends_with(".P"); }

std::string strip_perpetual(std::string_view ticker) {
    if (is_perpetual(ticker)) ticker.remove_suffix(2);
    return std::string(ticker);
}

std::string bare_ticker(std::string_view symbol_id) { return strip_perpetual(core::symbol_ticker(symbol_id)); }

FetchError no_bars(std::string_view exchange, core::Timeframe tf) {
    return FetchError::failed(fmt::format("{} has no {}{} bars", exchange, tf.count, core::unit_letter(tf.unit)));
}

std::vector<core::Timeframe> timeframe_list(std::span<const std::string_view> texts) {
    std::vector<core::Timeframe> out;
    for (auto t : texts)
        if (auto tf = core::parse_timeframe_text(t)) out.push_back(*tf);
    return out;
}

void keep_newest(std::vector<Bar>& bars, std::uint64_t count) {
    if (bars.size() > count) bars.erase(bars.begin(), bars.end() - static_cast<std::ptrdiff_t>(count));
}

Fetched<std::vector<Bar>> page_backwards(std::int64_t before, std::uint64_t count, int max_pages, const BackwardPage& page) {
    std::vector<Bar> gathered;
    std::int64_t boundary = before;
    for (int page_no = 0; gathered.size() < count && page_no < max_pages; ++page_no) {
        auto bars = page(boundary);
        if (!bars) return bars;
        std::erase_if(*bars, [&](const Bar& b) { return b.time >= boundary; });
        if (bars->empty()) break;
        boundary = bars->front().time;
        bars->insert(bars->end(), gathered.begin(), gathered.end());
        gathered = std::move(*bars);
    }
    keep_newest(gathered, count);
    return gathered;
}

Fetched<std::vector<Bar>> with_older(Fetched<std::vector<Bar>> first, std::uint64_t count, const OlderBars& older) {
    if (!first || first->empty() || first->size() >= count) return first;
    auto bars = older(first->front().time, count - first->size());
    if (!bars) return bars;
    bars->insert(bars->end(), first->begin(), first->end());
    return bars;
}

Fetched<void> run_bar_stream(WsConnection& connection, const StreamPlan& plan, const StreamParser& parse,
                             const StreamSink& sink, const base::Clock& clock) {
    if (plan.subscribe && !send_ws_text(connection, *plan.subscribe)) return std::unexpected(FetchError::unreachable());
    WsKeepalive keepalive = WsKeepalive::starting_now(clock);
    auto last_ping = clock.mono();
    std::vector<Bar> bars;
    for (;;) {
        if (plan.app_ping &&
            std::chrono::duration_cast<std::chrono::seconds>(clock.mono() - last_ping) >= plan.app_ping_every) {
            if (!send_ws_text(connection, *plan.app_ping)) return std::unexpected(FetchError::unreachable());
            last_ping = clock.mono();
        }
        auto r = read_ws_text(connection, keepalive);
        if (!r) return std::unexpected(r.error());
        bars.clear();
        if (r->kind == WsRead::Kind::Text) parse(r->text, bars);
        bool go_on = true;
        if (bars.empty()) {
            StreamItem nothing = StreamItem::idle();
            go_on = sink(nothing);
        } else {
            for (const Bar& b : bars) {
                StreamItem item = StreamItem::update(b);
                go_on = sink(item) && go_on;
            }
        }
        if (!go_on) {
            close_websocket(connection);
            return {};
        }
    }
}

}  // namespace orv::data::crypto
