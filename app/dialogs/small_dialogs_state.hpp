// The states of the small dialogs: save template, change interval, go to
// date and what's new.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv::app {

struct SaveTemplateState {
    std::string name;
    bool indicator = true;  // false: a chart template
};

struct ChangeIntervalState {
    std::string text;
    bool cursor_placed = false;
};

// A civil date.
struct CivilDate {
    std::int32_t year = 1970;
    std::uint32_t month = 1;  // 1 to 12
    std::uint32_t day = 1;
    friend bool operator==(const CivilDate&, const CivilDate&) = default;
    friend auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

struct GoToDateState {
    std::string text;
    // The chart's zone: an IANA name, "UTC", or empty for a fixed offset or an unnamed zone.
    std::string zone;
    CivilDate shown_month;  // its first day
};

struct WhatsNewState {
    std::vector<std::string> releases;  // versions, newest first
};

}  // namespace orv::app
