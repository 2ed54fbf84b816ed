#include "app/chart/replay/replay_date.hpp"

#include "core/sessions.hpp"

#include <date/tz.h>
#include <fmt/format.h>

namespace orv::app {

namespace {

std::optional<unsigned> digits(std::string_view s) {
    unsigned v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + unsigned(c - '0');
    }
    return v;
}

constexpr std::int16_t kFirstReplayYear = -9999;
constexpr std::int16_t kLastReplayYear = 9999;

}  // namespace

std::optional<core::CivilDate> parse_replay_date(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    const auto y = digits(text.substr(0, 4));
    const auto m = digits(text.substr(5, 2));
    const auto d = digits(text.substr(8, 2));
    if (!y || !m || !d) return std::nullopt;
    const core::CivilDate date{std::int16_t(*y), std::uint8_t(*m), std::uint8_t(*d)};
    if (!core::is_valid_date(date)) return std::nullopt;
    return date;
}

std::string replay_date_text(core::CivilDate d) {
    return fmt::format("{:04}-{:02}-{:02}", int(d.year), unsigned(d.month), unsigned(d.day));
}

std::optional<ReplayDay> replay_day_bounds(const date::time_zone* zone, core::CivilDate d) {
    const auto start = core::local_civil_time(zone, d, {0, 0});
    const auto next = core::local_civil_time(zone, core::add_days(d, 1), {0, 0});
    if (!start || !next || *next <= *start) return std::nullopt;
    if (core::market_day_of_instant(zone, *start) != d) return std::nullopt;
    return ReplayDay{*start, *next};
}

std::optional<core::CivilDate> replay_today(const date::time_zone* zone, std::int64_t now_ms) {
    return core::market_day_of_instant(zone, now_ms);
}

std::optional<ReplayDay> valid_replay_date(std::string_view text, const date::time_zone* zone, std::int64_t now_ms) {
    const auto d = parse_replay_date(text);
    const auto today = replay_today(zone, now_ms);
    if (!d || !today || *d > *today) return std::nullopt;
    return replay_day_bounds(zone, *d);
}

core::CivilDate replay_month_of(core::CivilDate d) { return {d.year, d.month, 1}; }

std::optional<core::CivilDate> replay_month_step(core::CivilDate month, int delta) {
    int y = month.year;
    int m = int(month.month) - 1 + delta;
    y += m >= 0 ? m / 12 : (m - 11) / 12;
    m = ((m % 12) + 12) % 12;
    if (y < kFirstReplayYear || y > kLastReplayYear) return std::nullopt;
    return core::CivilDate{std::int16_t(y), std::uint8_t(m + 1), 1};
}

unsigned replay_month_length(core::CivilDate month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = month.year;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return month.month == 2 && leap ? 29 : kDays[(month.month + 11) % 12];
}

unsigned replay_month_lead_cells(core::CivilDate month) {
    // weekday_of gives ISO numbering, Monday = 1 to Sunday = 7.
    return (core::weekday_of(replay_month_of(month)) + 6) % 7;
}

std::string replay_zone_name(const date::time_zone* zone) {
    if (!zone) return "UTC";
    const std::string_view name = zone->name();
    if (name.empty()) return "chart time";
    return std::string(name);
}

}  // namespace orv::app
