#include "data/providers/request.hpp"
#include "data/reply_json.hpp"

#include "data/resample.hpp"
#include "core/zone_rules.hpp"
#include "series/civil_date.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>
#include "data/json.hpp"

#include <charconv>
#include <limits>

namespace orv::data {

namespace {

bool read_digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        char c = s[i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return true;
}

}  // namespace

Fetched<nlohmann::json> provider_json_get(const HttpAgent& agent, std::string_view url,
                                          std::span<const HeaderPair> headers) {
    HttpRequest req;
    req.url = std::string(url);
    req.headers.reserve(headers.size());
    for (const auto& [name, value] : headers) req.headers.push_back(name + ": " + value);
    auto reply = http_perform(agent, req);
    if (!reply) {
        const ReplyError& e = reply.error();
        switch (e.kind) {
            case ReplyError::Kind::HttpStatus:
                if (e.status == 401 || e.status == 403)
                    return std::unexpected(FetchError::failed(std::string(kRefusedKeyText)));
                return std::unexpected(
                    FetchError::failed(fmt::format("The data service answered with an error ({}).", e.status)));
            case ReplyError::Kind::TimedOut:
            case ReplyError::Kind::NetworkFailed: return std::unexpected(FetchError::unreachable());
            case ReplyError::Kind::OtherFailure: return std::unexpected(FetchError::failed(e.text));
        }
    }
    if (reply->status == 401 || reply->status == 403)
        return std::unexpected(FetchError::failed(std::string(kRefusedKeyText)));
    if (reply->status >= 400)
        return std::unexpected(
            FetchError::failed(fmt::format("The data service answered with an error ({}).", reply->status)));
    record_data_success(agent.clock().now_ms());
    auto tree = parse_reply_json(reply->body);
    if (!tree)
        return std::unexpected(FetchError::failed(
            fmt::format("Unexpected reply from the data service: {}", reply_error_for_user(tree.error()))));
    return std::move(*tree);
}

std::string format_rfc3339_utc(std::int64_t ms) {
    if (!series::has_civil_date(ms)) return {};
    std::int64_t s = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    auto tp = date::sys_seconds(std::chrono::seconds(s));
    return date::format("%Y-%m-%dT%H:%M:%SZ", tp);
}

std::optional<std::int64_t> rfc3339_to_ms(std::string_view t) {
    int y, mo, d, h, mi, se;
    if (!read_digits(t, 0, 4, y) || t.size() < 19 || t[4] != '-' || !read_digits(t, 5, 2, mo) || t[7] != '-' ||
        !read_digits(t, 8, 2, d))
        return std::nullopt;
    if (t[10] != 'T' && t[10] != 't' && t[10] != ' ') return std::nullopt;
    if (!read_digits(t, 11, 2, h) || t[13] != ':' || !read_digits(t, 14, 2, mi) || t[16] != ':' ||
        !read_digits(t, 17, 2, se))
        return std::nullopt;
    std::size_t i = 19;
    std::int64_t frac_ms = 0;
    if (i < t.size() && t[i] == '.') {
        ++i;
        std::size_t start = i;
        int scale = 100;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (scale > 0) frac_ms += (t[i] - '0') * scale;
            scale /= 10;
            ++i;
        }
        if (i == start) return std::nullopt;
    }
    if (i >= t.size()) return std::nullopt;
    std::int64_t offset_s = 0;
    if (t[i] == 'Z' || t[i] == 'z') {
        ++i;
    } else if (t[i] == '+' || t[i] == '-') {
        int oh, om;
        if (!read_digits(t, i + 1, 2, oh) || i + 3 >= t.size() || t[i + 3] != ':' || !read_digits(t, i + 4, 2, om))
            return std::nullopt;
        if (oh > 23 || om > 59) return std::nullopt;
        offset_s = (oh * 3600 + om * 60) * (t[i] == '-' ? -1 : 1);
        i += 6;
    } else {
        return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    date::year_month_day ymd{date::year(y), date::month(static_cast<unsigned>(mo)),
                             date::day(static_cast<unsigned>(d))};
    if (!ymd.ok() || h > 23 || mi > 59 || se > 60) return std::nullopt;
    std::int64_t days = date::sys_days(ymd).time_since_epoch().count();
    std::int64_t secs = days * 86'400 + h * 3600 + mi * 60 + se - offset_s;
    return secs * 1000 + frac_ms;
}

std::int64_t utc_offset_ms(std::int64_t ms, const date::time_zone* zone) {
    if (zone == nullptr || !series::has_civil_date(ms)) return 0;
    try {
        auto tp = date::sys_seconds(std::chrono::seconds(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000)));
        return static_cast<std::int64_t>(core::zone_info(*zone, tp).offset.count()) * 1000;
    } catch (const std::exception&) {
        return 0;
    }
}

std::int64_t local_day_stamp(std::int64_t ms, const date::time_zone* zone) {
    std::int64_t day = local_day_number(ms, zone);
    std::int64_t out = 0;
    if (__builtin_mul_overflow(day, std::int64_t{86'400'000}, &out)) return std::numeric_limits<std::int64_t>::min();
    return out;
}

std::string percent_encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        }
    }
    return out;
}

std::vector<core::Timeframe> parse_timeframe_list(std::initializer_list<std::string_view> texts) {
    std::vector<core::Timeframe> out;
    out.reserve(texts.size());
    for (std::string_view t : texts)
        if (auto tf = core::parse_timeframe_text(t)) out.push_back(*tf);
    return out;
}

FetchError no_bars_error(std::string_view provider, core::Timeframe tf) {
    return FetchError::failed(fmt::format("{} has no {} bars", provider, core::format_timeframe(tf)));
}

std::string too_much_history_text(std::string_view source) {
    return fmt::format(
        "{}: the span asked for is too long to load at once. Open the chart again to load the newest bars.", source);
}

}  // namespace orv::data
