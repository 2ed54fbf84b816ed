/*
 * Turns an instant into a local calendar date: milliseconds floor to seconds, the zone's offset is
 * added, and the sum floors to a day number. The offset's period is cached in the caller's
 * ZoneOffsets, so even a date query can change that object.
 */
#include "series/civil_date.hpp"

#include "core/zone_rules.hpp"

#include <algorithm>

namespace orv::series {

std::optional<std::int64_t> ZoneOffsets::offset_at(std::int64_t seconds) {
    // The library's range: keep well inside what its calendar types hold.
    constexpr std::int64_t kMinSeconds = -377'705'116'800;
    constexpr std::int64_t kMaxSeconds = 253'402'300'799;
    // With no zone, offset_ keeps its initial 0, so offset_into can answer from this period
    // inline.
    if (zone_ == nullptr) {
        begin_ = kMinSeconds;
        end_ = kMaxSeconds + 1;
        begin_ms_ = begin_ * 1000;
        end_ms_ = end_ * 1000;
        return 0;
    }
    if (seconds >= begin_ && seconds < end_) return offset_;
    if (seconds < kMinSeconds || seconds > kMaxSeconds) return std::nullopt;
    try {
        const date::sys_seconds t{std::chrono::seconds{seconds}};
        // A throw here leaves the cached period intact, as the fields are written afterwards.
        const date::sys_info info = core::zone_info(*zone_, t);
        begin_ = info.begin.time_since_epoch().count();
        end_ = info.end.time_since_epoch().count();
        offset_ = info.offset.count();
        begin_ms_ = std::max(begin_, kMinSeconds) * 1000;
        end_ms_ = std::min(end_, kMaxSeconds + 1) * 1000;
        return offset_;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> local_day_in(ZoneOffsets& zone, std::int64_t ms) {
    if (!has_civil_date(ms)) return std::nullopt;
    // -1 ms gives second -1, where plain division would give 0.
    const std::int64_t seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);  // the second that holds the instant
    const auto offset = zone.offset_at(seconds);
    if (!offset) return std::nullopt;
    const std::int64_t local_ms = ms + *offset * 1000;
    return floor_days(local_ms);
}

std::optional<CivilDate> civil_date_in(ZoneOffsets& zone, std::int64_t ms) {
    const auto day = local_day_in(zone, ms);
    if (!day) return std::nullopt;
    return civil_from_days(*day);
}

}  // namespace orv::series
