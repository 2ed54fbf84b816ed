// Chart time texts.
#include "app/chart/mod/time_texts.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/zone_list.hpp"
#include "core/markets.hpp"
#include "core/zone_rules.hpp"
#include "series/civil_date.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>

namespace orv::app {
namespace {

// Turns instants in milliseconds since 1970 into the texts a chart shows. zoned_time_of splits an
// instant into civil fields for a zone, and format_zoned_time writes those fields by a pattern. A
// null zone stands for UTC throughout, and a missing time travels as an empty optional until it is
// written as a dash.
constexpr const char* kDataStatus =
    "History received {}\nLast stream update received {}\nLatest candle opened {}\n"
    "Market data may be delayed depending on entitlement.";
constexpr const char* kNone = "\u2014";

std::string zone_abbreviation(const ZonedTime& t) {
    if (!t.zone) return "UTC";
    try {
        // The lookup can throw; the text then falls back to UTC rather than failing the whole
        // line.
        return core::zone_info(*t.zone, date::sys_seconds{std::chrono::seconds{t.seconds}}).abbrev;
    } catch (const std::exception&) {
        return "UTC";
    }
}

std::optional<ZonedTime> time_from_ms(std::optional<std::chrono::system_clock::time_point> at,
                                      const date::time_zone* zone) {
    // A time that never came stays empty, so format_zoned_time shows the dash for it.
    if (!at) return std::nullopt;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at->time_since_epoch()).count();
    return zoned_time_of(zone, ms);
}

}  // namespace

const date::time_zone* computer_zone() {
    try {
        return date::current_zone();
    } catch (const std::exception&) {
        return core::zone_or_utc("UTC");
    }
}

std::string event_time_text(std::int64_t ms, const char* pattern) {
    const auto t = zoned_time_of(computer_zone(), ms);
    return t ? format_zoned_time(t, pattern) : std::string();
}

std::string zone_place_name(const date::time_zone* zone) {
    if (!zone) return "UTC";
    const std::string_view name = zone->name();
    // Matched by name because the city rule below would turn "Etc/Zulu" into "Zulu".
    if (name == "UTC" || name == "Etc/UTC" || name == "Etc/UCT" || name == "Etc/Universal" || name == "Etc/Zulu")
        return "UTC";
    // Only the part after the last slash counts: "America/Argentina/Buenos_Aires" gives "Buenos
    // Aires".
    const auto slash = name.rfind('/');
    std::string city(slash == std::string_view::npos ? name : name.substr(slash + 1));
    std::ranges::replace(city, '_', ' ');
    return city;
}

std::string zone_place_name(std::string_view zone_name) { return zone_place_name(core::find_zone(zone_name)); }

std::string title_in_zone(std::string_view title, std::string_view caption) {
    return fmt::format("{} ({})", title, caption);
}

std::string zone_offset_at(const date::time_zone* zone, std::int64_t ms) {
    const auto t = zoned_time_of(zone, ms);
    // An instant outside the dated range is given offset 0.
    return zone_offset_text(t ? t->offset_seconds : 0);
}

std::string_view chart_zone_name(const Chart& chart) {
    return chart.display_zone ? chart.display_zone->name() : std::string_view("UTC");
}

std::string format_utc_date(std::int64_t ms) {
    if (!series::has_civil_date(ms)) return {};
    const series::CivilDate d = series::civil_from_days(series::floor_days(ms));
    return fmt::format("{:02} {} {:04}", d.day, kMonthNames[d.month - 1], d.year);
}

std::optional<ZonedTime> zoned_time_of(const date::time_zone* zone, std::int64_t ms) {
    if (!series::has_civil_date(ms)) return std::nullopt;
    ZonedTime t;
    t.seconds = ms / 1000;
    // The remainder keeps the sign of ms: -1500 gives -1 second and -500,000,000 nanoseconds.
    t.nanoseconds = std::int32_t((ms % 1000) * 1'000'000);
    t.zone = zone;
    std::int64_t offset = 0;
    if (zone) {
        series::ZoneOffsets offsets(zone);
        // Rounds down, where plain division would round towards zero: -1500 ms gives -2, the
        // second the instant falls in, so the offset is looked up on the right side of a zone
        // change.
        const std::int64_t floor_seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
        offset = offsets.offset_at(floor_seconds).value_or(0);
    }
    t.offset_seconds = std::int32_t(offset);
    const std::int64_t local_ms = ms + offset * 1000;
    // The day is taken after the offset is added, so 20:00 UTC at +5:30 becomes 01:30 on the next
    // day. Rounding down keeps in_day from 0 to 86,399,999 before 1970 too: -1500 ms in UTC is day
    // -1 at 23:59:58.
    const std::int64_t days = series::floor_days(local_ms);
    const series::CivilDate d = series::civil_from_days(days);
    const std::int64_t in_day = local_ms - days * 86'400'000;
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = std::uint32_t(in_day / 3'600'000);
    t.minute = std::uint32_t(in_day / 60'000 % 60);
    t.second = std::uint32_t(in_day / 1000 % 60);
    return t;
}

std::string format_zoned_time(const std::optional<ZonedTime>& time, const char* pattern) {
    if (!time) return kNone;
    const ZonedTime& t = *time;
    std::string out;
    for (const char* p = pattern; *p; ++p) {
        // A lone % at the end of the pattern is copied as it is, which also keeps the step below
        // from passing the terminator.
        if (*p != '%' || !p[1]) {
            out += *p;
            continue;
        }
        switch (*++p) {
            // The sign is written apart because a width of 4 would count it: year -44 gives
            // "-0044", not "-044".
            case 'Y': out += t.year < 0 ? fmt::format("-{:04}", -t.year) : fmt::format("{:04}", t.year); break;
            case 'm': out += fmt::format("{:02}", t.month); break;
            case 'd': out += fmt::format("{:02}", t.day); break;
            // The same as month - 1 for 1 to 12, and the remainder keeps the index inside the
            // table.
            case 'b': out += kMonthNames[(t.month + 11) % 12]; break;
            case 'H': out += fmt::format("{:02}", t.hour); break;
            case 'M': out += fmt::format("{:02}", t.minute); break;
            case 'S': out += fmt::format("{:02}", t.second); break;
            case 'Z': out += zone_abbreviation(t); break;
            // An unknown letter is written out together with its %.
            default: out += '%', out += *p; break;
        }
    }
    return out;
}

std::string data_status_text(const date::time_zone* system_zone, const Chart& chart, const DataStatus& status) {
    // During replay raw_bars stops short of the newest candle, so the full set is read instead.
    const std::vector<series::Bar>& bars = chart.replay ? chart.replay->full_bars : chart.raw_bars;
    std::optional<ZonedTime> candle;
    if (!bars.empty()) candle = zoned_time_of(chart.display_zone, bars.back().time);
    // The arguments follow the order of the three places in kDataStatus; with no bars the candle
    // shows as a dash.
    return fmt::format(fmt::runtime(kDataStatus), format_zoned_time(time_from_ms(status.history_at, system_zone)),
                       format_zoned_time(time_from_ms(status.stream_at, system_zone)),
                       format_zoned_time(candle, "%Y-%m-%d %H:%M %Z"));
}

}  // namespace orv::app
