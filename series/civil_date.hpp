// Proleptic Gregorian dates of instants, in UTC or in an IANA time zone.
#pragma once

#include <cstdint>
#include <optional>

namespace date {
class time_zone;
}

namespace orv::series {

struct CivilDate {
    std::int32_t year = 1970;
    std::uint32_t month = 1;  // 1..12
    std::uint32_t day = 1;    // 1..31
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The range of instants that have a date (about the years -9999 to 9999).
inline constexpr std::int64_t kMinDatedMs = -377'705'023'201'000;
inline constexpr std::int64_t kMaxDatedMs = 253'402'207'200'000;
inline bool has_civil_date(std::int64_t ms) { return ms >= kMinDatedMs && ms <= kMaxDatedMs; }

// Days since 1970-01-01 of a date, and back.
constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

constexpr CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return CivilDate{std::int32_t(y + (m <= 2)), m, d};
}

// Whole days since 1970 of an instant, rounded toward minus infinity.
constexpr std::int64_t floor_days(std::int64_t ms) {
    return ms >= 0 ? ms / 86'400'000 : -((-ms + 86'400'000 - 1) / 86'400'000);
}

// Weekday with Monday = 0 of a day number.
constexpr unsigned weekday_monday0(std::int64_t days) {
    const std::int64_t w = (days + 3) % 7;  // 1970-01-01 was a Thursday
    return unsigned(w < 0 ? w + 7 : w);
}

constexpr bool is_leap_year(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Offsets of one zone with the last looked-up period cached, so walking a
// series in time order costs one database look-up per transition.
class ZoneOffsets {
public:
    explicit ZoneOffsets(const date::time_zone* zone) : zone_(zone) {}
    // UTC offset in seconds at an instant given in whole seconds; none when the
    // instant cannot be represented.
    std::optional<std::int64_t> offset_at(std::int64_t seconds);
    // The same into `offset`, false where there is none: for a walk over
    // many bars, as the cached period's offset comes back in line without
    // the optional, which the compiler builds and reads back through memory.
    bool offset_into(std::int64_t seconds, std::int64_t& offset) {
        if (seconds >= begin_ && seconds < end_) {  // an empty period until a look-up sets it
            offset = offset_;
            return true;
        }
        const auto found = offset_at(seconds);
        offset = found.value_or(0);
        return found.has_value();
    }

    // The same for an instant and an offset in milliseconds, for a walk over
    // bars, which then divides nothing while the period lasts.
    bool offset_ms_into(std::int64_t ms, std::int64_t& offset_ms) {
        if (ms >= begin_ms_ && ms < end_ms_) {
            offset_ms = offset_ * 1000;
            return true;
        }
        std::int64_t offset = 0;
        const bool found = offset_into(ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000), offset);
        offset_ms = offset * 1000;
        return found;
    }

private:
    const date::time_zone* zone_;
    std::int64_t begin_ = 1;
    std::int64_t end_ = 0;
    std::int64_t offset_ = 0;
    std::int64_t begin_ms_ = 1;  // the period in milliseconds, cut to the dated range
    std::int64_t end_ms_ = 0;
};

// The civil date of an instant in a zone (null zone = UTC); none outside the dated range.
std::optional<CivilDate> civil_date_in(ZoneOffsets& zone, std::int64_t ms);
// The same date as a day number since 1970 (one day number per civil date),
// for comparing dates without building them.
std::optional<std::int64_t> local_day_in(ZoneOffsets& zone, std::int64_t ms);

}  // namespace orv::series
