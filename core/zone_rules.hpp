// Where every time meets a zone: the offset in force at an instant and the
// instants of a local time. The zone file's transitions hold up to the last
// one it lists; after it, the rule the file closes with (a POSIX TZ text),
// which the zone library leaves unread, so that daylight time goes on past 2037.
#pragma once

#include <date/tz.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orv::core {

// The period of one offset that holds an instant.
date::sys_info zone_info(const date::time_zone& zone, date::sys_seconds t);
// A local time in the zone: once, in a gap (`first` before it, `second`
// after) or twice (`first` the earlier).
date::local_info zone_local_info(const date::time_zone& zone, date::local_seconds t);

template <class D>
date::local_time<std::common_type_t<D, std::chrono::seconds>> zone_to_local(const date::time_zone& zone,
                                                                            date::sys_time<D> t) {
    const date::sys_info info = zone_info(zone, date::floor<std::chrono::seconds>(t));
    return date::local_time<std::common_type_t<D, std::chrono::seconds>>{t.time_since_epoch() + info.offset};
}

// A local time's instant: in a gap, the moment the gap begins; twice, the
// one `choose` names.
template <class D>
date::sys_time<std::common_type_t<D, std::chrono::seconds>> zone_to_sys(const date::time_zone& zone,
                                                                        date::local_time<D> t, date::choose choose) {
    using Out = date::sys_time<std::common_type_t<D, std::chrono::seconds>>;
    const date::local_info info = zone_local_info(zone, date::floor<std::chrono::seconds>(t));
    if (info.result == date::local_info::nonexistent) return Out{info.first.end};
    const bool later = info.result == date::local_info::ambiguous && choose == date::choose::latest;
    return Out{t.time_since_epoch()} - (later ? info.second.offset : info.first.offset);
}

// The closing rule of a TZif file (version 2 or later), or none: a file of
// version 1, one cut short, or one whose rule line is empty.
std::optional<std::string> tzif_closing_rule(std::string_view bytes);

}  // namespace orv::core
