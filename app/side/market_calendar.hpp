// The Calendar widget's body: the coming four months of closed days, early
// closes and special sessions of the chart's own market, the U.S. and Indian
// markets and the world's main exchanges by region, each section foldable.
// The host keeps the fold keys; the body only reports the headers clicked.
#pragma once

#include "core/calendar.hpp"
#include "core/markets.hpp"
#include "core/symbol.hpp"
#include "app/ui/painter.hpp"
#include "data/chart_feed.hpp"

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace orv::app {

struct PanelEnv;

struct CalendarSection {
    std::string_view title;
    std::string_view subtitle;
    bool standalone = true;
    core::Market market = core::Market::UnitedStates;
    std::optional<std::string_view> region;  // on the first member of a region
};

struct CalendarEntry {
    enum class Kind : std::uint8_t { Holiday, EarlyClose, Special };
    core::CivilDate date;
    Kind kind = Kind::Holiday;
    std::string name;  // the holiday's or the special session's
    core::LocalTime open, close;
};

std::vector<CalendarSection> calendar_sections(const core::Symbol& chart_symbol);
std::string calendar_fold_key(const CalendarSection& s);
bool calendar_section_open(const CalendarSection& s, const std::set<std::string>& folded);
// The entries of the 120 days from today, in date order.
std::vector<CalendarEntry> calendar_entries(core::Market market, core::CivilDate today);
// "Today", "Tomorrow", "in 5 days", "in 2 weeks".
std::string calendar_relative_day(std::int64_t days);
// Two to four decimals: 1.5 gives "1.50", 0.125 gives "0.125".
std::string format_trim_zeros(double amount);

// One dividend (cash per share) or split (new shares per old one).
struct EventRow {
    std::int64_t time = 0;
    bool dividend = true;
    double value = 0.0;
    friend bool operator==(const EventRow&, const EventRow&) = default;
};

// Every dividend, then every split, newest first; equal times keep that order.
std::vector<EventRow> corporate_event_rows(const data::ChartEventsData& events);
// "₹", "$", "€", "£" or nothing, from the symbol's currency and exchange.
std::string_view corporate_currency_sign(const core::Symbol& symbol);
// "Split or bonus" on the Indian exchanges, else "Split".
std::string_view split_label(const core::Symbol& symbol);
// "$0.50" for a dividend, "2.00:1" for a split.
std::string corporate_event_value(const EventRow& row, std::string_view sign);

// The fold set read from its stored text: a JSON array of strings, else empty.
std::set<std::string> parse_calendar_folded(std::string_view text);
std::string calendar_folded_text(const std::set<std::string>& folded);

// Draws the body from `top`; returns its height. Clicked headers' keys are
// appended to `clicked`. `events`: the chart's dividends and splits, dated in `zone`.
float market_calendar_widget(PanelEnv& env, Rect view, float top, const core::Symbol& symbol,
                             const date::time_zone* zone, const data::ChartEventsData* events,
                             const std::set<std::string>& folded, core::CivilDate today,
                             std::vector<std::string>& clicked);

}  // namespace orv::app
