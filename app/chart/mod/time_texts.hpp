// Small time texts: UTC dates of corporate events, an instant in a zone, the
// times of the program's own events, and the legend's data-status text.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace date {
class time_zone;
}

namespace orv::app {

struct Chart;

// The months as every time text shortens them, January first.
inline constexpr std::array<std::string_view, 12> kMonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

struct ZonedTime {
    std::int64_t seconds = 0;               // since 1970
    std::int32_t nanoseconds = 0;           // within the second, with the instant's sign
    const date::time_zone* zone = nullptr;  // null: UTC
    // The civil date and time of day in the zone.
    std::int32_t year = 1970;
    std::uint32_t month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int32_t offset_seconds = 0;  // from UTC at that instant
};

// "05 Mar 2024"; empty outside the dated range.
std::string format_utc_date(std::int64_t ms);
// None outside the dated range.
std::optional<ZonedTime> zoned_time_of(const date::time_zone* zone, std::int64_t ms);
// The zoned time with a strftime-like pattern (%Y %m %d %H %M %S %Z %b); "—" when absent.
std::string format_zoned_time(const std::optional<ZonedTime>& time, const char* pattern = "%Y-%m-%d %H:%M:%S %Z");

// The computer's own time zone; UTC when the system cannot tell it.
const date::time_zone* computer_zone();
// When something happened in the program (an alert fired, a notice was posted),
// always in the computer's zone: the alert log, the notifications list and the
// desktop's own notification stamp then agree for one event, whatever zone a
// chart shows its bars in. Empty outside the dated range.
std::string event_time_text(std::int64_t ms, const char* pattern);

// Which zone a time is read in, said wherever a time is shown. A column of
// times names its zone by place ("Time (New York)"), which holds for every
// row whatever the season; a single instant names its offset at that
// instant, as the chart's clock does ("19:38 UTC−5").
// "UTC" for UTC, Etc/UTC and no zone; else the zone's city, underscores as spaces.
std::string zone_place_name(const date::time_zone* zone);
// The same for a zone given by name (one the database lacks is read as UTC).
std::string zone_place_name(std::string_view zone_name);
// "Time (New York)".
std::string title_in_zone(std::string_view title, std::string_view caption);
// The zone's offset from UTC at the instant: "UTC", "UTC−5", "UTC+5:30".
std::string zone_offset_at(const date::time_zone* zone, std::int64_t ms);
// The zone the chart shows its times in, by name ("UTC" when it has none):
// the tester's trades, the paper account's orders and the lab's runs are
// read in it.
std::string_view chart_zone_name(const Chart& chart);

// When the chart last got its history and a stream update.
struct DataStatus {
    std::optional<std::chrono::system_clock::time_point> history_at;
    std::optional<std::chrono::system_clock::time_point> stream_at;
};

// The data-status tooltip: receive times in the computer's zone, the newest
// candle (of the set-aside bars during replay) in the chart's zone.
std::string data_status_text(const date::time_zone* system_zone, const Chart& chart, const DataStatus& status);

}  // namespace orv::app
