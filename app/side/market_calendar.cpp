/*
 * Lays out the Calendar panel in one pass from top to bottom: calendar_sections picks the markets,
 * calendar_entries works out the unusual days of each open one, and the widget draws those, then
 * the chart symbol's dividends and splits. Nothing is kept between draws: the fold set passed in
 * decides what is open, and a header click only appends a key to `clicked`. The y position
 * advances through rows outside the view too, so the returned height covers the whole body at any
 * scroll position.
 */
#include "app/side/market_calendar.hpp"

#include "app/format.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/side_text.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/colour_rules.hpp"
#include "core/sessions.hpp"
#include "core/markets.hpp"
#include "core/symbol_text.hpp"

#include <fmt/format.h>
#include "data/json.hpp"

#include <array>
#include <cctype>

namespace orv::app {

namespace {

// The strip at the view's right edge where its scroll handle shows: the pills end before it.
constexpr float kHandleRoom = 10.0f;

// The numbers are core::Market values, cast back in calendar_sections, so reordering that enum
// would put cities under the wrong region. -1 pads a shorter region to the fixed seven slots and
// is skipped.
constexpr std::array<std::pair<std::string_view, std::array<int, 7>>, 3> kCalendarRegions = {{
    {"Europe", {1, 2, 3, 4, -1, -1, -1}},
    {"Asia-Pacific", {0, 5, 6, 7, 8, 9, 10}},
    {"Americas", {11, 12, -1, -1, -1, -1, -1}},
}};
constexpr std::string_view kNoHolidays = "No holidays in the next four months.";
// Serves as header title, widget id and fold key at once, so a change of wording also makes a
// stored fold of this section stop matching.
constexpr std::string_view kDividendsAndSplits = "Dividends and splits";
constexpr std::string_view kDividend = "Dividend";
constexpr std::array<std::string_view, 12> kEventMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<std::string_view, 12> kCalendarMonths = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
// Monday comes first because core::weekday_of counts from 1 for Monday; the lookup subtracts one.
constexpr std::array<std::string_view, 7> kCalendarWeekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                               "Friday", "Saturday", "Sunday"};

std::string calendar_hm(core::LocalTime t) { return fmt::format("{:02}:{:02}", t.hour, t.minute); }

// The foldable header of a section: title, subtitle and a caret.
bool calendar_section_header(PanelEnv& env, Rect r, std::string_view title, std::string_view subtitle, bool folded,
                             std::string_view id) {
    const ThemePalette& p = env.palette;
    // The id is the section's fold key, which keeps a header's interaction tied to its section
    // when sections above it come or go.
    const Response resp = interact(r, widget_id(id), Sense::Click);
    if (resp.hovered) {
        env.painter.rect_filled(r, hover_wash(p, 1.0f), 6.0f);
        set_cursor(Cursor::PointingHand);
    }
    const float cy = r.center().y;
    text_at(env.painter, TextAnchor::Centre, r.min.x + 8.0f, cy, {FontFamily::Proportional, 11.0f}, p[kFaintText],
            icon::text(folded ? icon::kCaretRight : icon::kCaretDown));
    // The returned rectangle is the space the title took; the subtitle starts 8 px after its right
    // edge, so it follows titles of any length.
    const Rect t = text_at(env.painter, TextAnchor::Left, r.min.x + 20.0f, cy, {FontFamily::Semibold, 13.0f},
                           p[kStrongText], title);
    text_at(env.painter, TextAnchor::Left, t.max.x + 8.0f, cy, {FontFamily::Proportional, 11.5f}, p[kFaintText],
            subtitle);
    return resp.clicked;
}

}  // namespace

// Builds the list afresh from the chart's symbol: its own market if that is a table market, the
// U.S. and India, then the regions. The `open` flag becomes `standalone`, which also sets whether
// a section starts unfolded.
std::vector<CalendarSection> calendar_sections(const core::Symbol& chart_symbol) {
    std::vector<CalendarSection> out;
    const core::Market own = core::market_of_symbol(chart_symbol);
    const int own_id = int(own);
    auto section = [](core::Market m, bool open, std::optional<std::string_view> region) {
        return CalendarSection{core::market_city(m), core::market_exchange_name(m), open, m, region};
    };
    if (core::is_table_market(own)) out.push_back(section(own, true, {}));
    out.push_back(section(core::Market::UnitedStates, true, {}));
    out.push_back(section(core::Market::India, true, {}));
    for (const auto& [region, members] : kCalendarRegions) {
        bool first = true;
        for (int id : members) {
            // The chart's own market already leads the list, so its region leaves it out. The
            // region name goes to the first member that remains: with own id 1, the Europe heading
            // moves to id 2.
            if (id < 0 || id == own_id) continue;
            out.push_back(section(core::Market(id), false, first ? std::optional(region) : std::nullopt));
            first = false;
        }
    }
    return out;
}

// The "+" keeps a city's two roles apart. A city folded as the chart's own market does not change
// its state in the region list once another symbol is charted.
std::string calendar_fold_key(const CalendarSection& s) {
    return s.standalone ? std::string(s.title) : "+" + std::string(s.title);
}

// Membership in the set means the opposite for the two kinds: a standalone section is listed when
// folded, a region member when opened. An empty set therefore gives the default view, with
// standalone sections open and region members closed.
bool calendar_section_open(const CalendarSection& s, const std::set<std::string>& folded) {
    const bool in = folded.contains(calendar_fold_key(s));
    return s.standalone ? !in : in;
}

// Walks the days from today (i = 0) to today + 119 and adds at most one entry for a day, which
// keeps the list in date order without sorting. Ordinary days add nothing.
std::vector<CalendarEntry> calendar_entries(core::Market market, core::CivilDate today) {
    std::vector<CalendarEntry> out;
    const core::MarketCalendar* cal = core::market_calendar(market);
    for (int i = 0; i < 120; ++i) {
        const core::CivilDate d = core::add_days(today, i);
        if (core::is_table_market(market) && cal) {
            // Only hours that differ from the regular session are handled here. A day without
            // hours, or with the regular ones, falls through to the special session and holiday
            // checks below.
            if (auto hours = core::session_hours_on_date(market, d);
                hours && (hours->open != cal->regular.open || hours->close != cal->regular.close)) {
                const bool weekday = core::weekday_of(d) <= 5;
                // With a regular session of 09:00 to 17:00, a Tuesday of 09:00 to 13:00 is listed
                // as an early close. A Saturday session, or one that opens at 08:00, is listed as
                // special with both of its times.
                if (weekday && hours->open >= cal->regular.open)
                    out.push_back({d, CalendarEntry::Kind::EarlyClose, {}, {}, hours->close});
                else out.push_back({d, CalendarEntry::Kind::Special, "Special hours", hours->open, hours->close});
                continue;
            }
        }
        // The special session is looked up before the holiday, so a date that has both shows its
        // trading hours and not "Closed".
        if (auto special = core::special_session_of_date(market, d)) {
            out.push_back({d, CalendarEntry::Kind::Special, std::string(special->name), special->open, special->close});
        } else if (auto name = core::holiday_name_on_date(market, d)) {
            out.push_back({d, CalendarEntry::Kind::Holiday, std::string(*name), {}, {}});
        } else if (market == core::Market::UnitedStates && core::us_early_close_days(d.year).contains(d)) {
            out.push_back({d, CalendarEntry::Kind::EarlyClose, {}, {}, {13, 0}});
        }
    }
    return out;
}

// Weeks start at 14 days and round to the nearest: 17 days give 20 / 7 = 2 weeks, 18 days give 21
// / 7 = 3. Past days read as "Today".
std::string calendar_relative_day(std::int64_t days) {
    if (days <= 0) return "Today";
    if (days == 1) return "Tomorrow";
    if (days <= 13) return fmt::format("in {} days", days);
    return fmt::format("in {} weeks", (days + 3) / 7);
}

// Prints four decimals and strips zeros from the end; the loop stops at the point, so zeros of the
// whole part survive.
std::string format_trim_zeros(double amount) {
    std::string s = fmt::format("{:.4f}", amount);
    while (!s.empty() && s.back() == '0') s.pop_back();
    const auto dot = s.find('.');
    // Fewer than two decimals left means printing again with two: 10 becomes "10.0000", then
    // "10.", and is returned as "10.00".
    if (dot != std::string::npos && s.size() - dot - 1 >= 2) return s;
    return fmt::format("{:.2f}", amount);
}

std::vector<EventRow> corporate_event_rows(const data::ChartEventsData& events) {
    std::vector<EventRow> rows;
    rows.reserve(events.dividends.size() + events.splits.size());
    for (const auto& [t, amount] : events.dividends) rows.push_back({t, true, amount});
    for (const auto& [t, ratio] : events.splits) rows.push_back({t, false, ratio});
    std::stable_sort(rows.begin(), rows.end(), [](const EventRow& a, const EventRow& b) { return a.time > b.time; });
    return rows;
}

// The order of the tests decides. An Indian exchange gives the rupee sign whatever the currency
// says, and a U.S. exchange gives the dollar before the euro and the pound are tried. A currency
// not listed gives an empty sign, and the amount then stands alone.
std::string_view corporate_currency_sign(const core::Symbol& symbol) {
    const std::string_view ex = core::symbol_exchange(symbol.id);
    const std::string_view cur = symbol.currency;
    if (cur == "INR" || core::is_indian_exchange(ex)) return "₹";
    if (cur == "USD") return "$";
    if (core::is_us_stock_exchange(ex) || ex == "ARCA") return "$";  // NYSE Arca's funds are U.S. listings too
    if (cur == "EUR") return "€";
    if (cur == "GBP") return "£";
    return "";
}

std::string_view split_label(const core::Symbol& symbol) {
    const std::string_view ex = core::symbol_exchange(symbol.id);
    return core::is_indian_exchange(ex) ? "Split or bonus" : "Split";
}

std::string corporate_event_value(const EventRow& row, std::string_view sign) {
    if (row.dividend) return std::string(sign) + format_trim_zeros(row.value);
    return format_trim_zeros(row.value) + ":1";
}

// Text that does not start with "[" after blanks is turned away before the JSON parser sees it.
std::set<std::string> parse_calendar_folded(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    std::set<std::string> out;
    if (i >= text.size() || text[i] != '[') return out;
    // The `false` turns exceptions off: malformed text yields a discarded value, which fails the
    // array test below and gives an empty set.
    const nlohmann::json v = nlohmann::json::parse(text.substr(i), nullptr, false);
    if (!v.is_array()) return out;
    for (const auto& e : v) {
        // One element of another type drops the whole set, including the strings already read:
        // ["London", 3] gives an empty set, not one with London.
        if (!e.is_string()) return {};
        out.insert(e.get<std::string>());
    }
    return out;
}

// The set is sorted, so equal fold states give the same text; an empty one is written as [] and
// reads back as empty.
std::string calendar_folded_text(const std::set<std::string>& folded) { return nlohmann::json(folded).dump(); }

namespace {

// The chart symbol's dividends and splits by year, newest first; returns the bottom.
float dividends_and_splits(PanelEnv& env, Rect view, float y, const core::Symbol& symbol, const date::time_zone* zone,
                           const data::ChartEventsData* events, const std::set<std::string>& folded,
                           core::CivilDate today, std::vector<std::string>& clicked) {
    // Without events, or with none in the lists, y comes back unchanged and the section takes up
    // no height, not even a header.
    if (!events) return y;
    const std::vector<EventRow> rows = corporate_event_rows(*events);
    if (rows.empty()) return y;
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    const float x0 = view.min.x, x1 = view.max.x - kHandleRoom;
    y += 10.0f;
    // The bare title is the key, as for a standalone section, so this one starts open and is
    // listed when folded.
    const bool is_folded = folded.contains(std::string(kDividendsAndSplits));
    if (calendar_section_header(env, Rect{{x0, y}, {x1, y + 30.0f}}, kDividendsAndSplits,
                                core::symbol_ticker(symbol.id), is_folded, kDividendsAndSplits))
        clicked.emplace_back(kDividendsAndSplits);
    y += 32.0f;
    if (is_folded) return y;
    const std::string_view sign = corporate_currency_sign(symbol);
    const std::string_view split = split_label(symbol);
    std::optional<int> shown_year;
    const FontSpec text_font{FontFamily::Proportional, 12.5f}, value_font{FontFamily::Medium, 12.5f};
    // The rows are sorted newest first, so the cap keeps the twelve latest. A row whose time
    // yields no day is skipped but still uses one of the twelve places.
    for (std::size_t i = 0; i < std::min<std::size_t>(rows.size(), 12); ++i) {
        const EventRow& row = rows[i];
        const auto day = core::market_day_of_instant(zone, row.time);
        if (!day) continue;
        // A year heading appears when the year differs from that of the last dated row, so the
        // descending order gives one heading per year.
        if (!shown_year || *shown_year != day->year) {
            y += row.time == rows.front().time ? 0.0f : 6.0f;
            text_at(painter, TextAnchor::Left, x0, y + 9.0f, {FontFamily::Medium, 11.5f}, p[kFaintText],
                    std::to_string(day->year));
            y += 20.0f;
            shown_year = day->year;
        }
        const float cy = y + 13.0f;
        y += 28.0f;
        // The test comes after y has moved on by 28 px, so hidden rows still count towards the
        // height.
        if (cy + 13.0f < view.min.y || cy - 13.0f > view.max.y) continue;
        text_at(painter, TextAnchor::Left, x0, cy, text_font, *day >= today ? p[kAccent] : p[kWeakText],
                fmt::format("{:02} {}", day->day, kEventMonths[day->month - 1]));
        text_at(painter, TextAnchor::Left, x0 + 64.0f, cy, text_font, p[kStrongText], row.dividend ? kDividend : split);
        text_at(painter, TextAnchor::Right, x1, cy, value_font, p[kStrongText], corporate_event_value(row, sign));
    }
    return y;
}

}  // namespace

// `top` may lie above the view when the body is scrolled. Clicks do not alter `folded` here, so a
// section opens or closes once the host passes in a changed set.
float market_calendar_widget(PanelEnv& env, Rect view, float top, const core::Symbol& symbol,
                             const date::time_zone* zone, const data::ChartEventsData* events,
                             const std::set<std::string>& folded, core::CivilDate today,
                             std::vector<std::string>& clicked) {
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    float y = top;
    const float x0 = view.min.x, x1 = view.max.x - kHandleRoom;
    for (const CalendarSection& s : calendar_sections(symbol)) {
        if (s.region) {
            y += 8.0f;
            text_at(painter, TextAnchor::Left, x0, y + 8.0f, {FontFamily::Medium, 12.0f}, p[kFaintText], *s.region);
            y += 18.0f;
        }
        const bool open = calendar_section_open(s, folded);
        const std::string key = calendar_fold_key(s);
        if (calendar_section_header(env, Rect{{x0, y}, {x1, y + 30.0f}}, s.title, s.subtitle, !open, key))
            clicked.push_back(key);
        y += 32.0f;
        if (!open) {
            if (s.standalone) y += 6.0f;
            continue;
        }
        const std::vector<CalendarEntry> entries = calendar_entries(s.market, today);
        if (entries.empty()) {
            text_at(painter, TextAnchor::Left, x0, y + 9.0f, {FontFamily::Proportional, 13.5f}, p[kFaintText],
                    kNoHolidays);
            y += 20.0f;
        }
        // Eight entries at most are drawn for a section, the nearest ones, since the list runs
        // forward from today.
        for (std::size_t i = 0; i < std::min<std::size_t>(entries.size(), 8); ++i) {
            const CalendarEntry& e = entries[i];
            const Rect r{{x0, y}, {x1, y + 46.0f}};
            y += 48.0f;
            if (r.max.y < view.min.y || r.min.y > view.max.y) continue;
            const bool is_today = e.date == today;
            const Rect badge{{r.min.x, r.min.y + 5.0f}, {r.min.x + 36.0f, r.min.y + 41.0f}};
            painter.rect_filled(badge, is_today ? selected_fill(p) : fade(p[kStrongText], 0.06f), 8.0f);
            const Rgba month_colour = is_today ? p[kAccent] : p[kFaintText];
            const Vec2 ms = painter.text_size({FontFamily::Semibold, 8.5f}, kCalendarMonths[e.date.month - 1]);
            painter.text({badge.center().x - ms.x * 0.5f, badge.min.y + 6.0f}, {FontFamily::Semibold, 8.5f},
                         month_colour, kCalendarMonths[e.date.month - 1]);
            const std::string day = std::to_string(e.date.day);
            const Vec2 ds = painter.text_size({FontFamily::Semibold, 14.0f}, day);
            painter.text({badge.center().x - ds.x * 0.5f, badge.max.y - 5.0f - ds.y}, {FontFamily::Semibold, 14.0f},
                         is_today ? p[kAccent] : p[kStrongText], day);
            std::string pill;
            Rgba pill_colour = p[kWeakText];
            // Early closes carry no name of their own, so their title is set in the switch; the
            // other kinds keep the entry's name.
            std::string title = e.name;
            switch (e.kind) {
                case CalendarEntry::Kind::Holiday: pill = "Closed"; break;
                case CalendarEntry::Kind::EarlyClose:
                    pill = "Closes " + calendar_hm(e.close);
                    pill_colour = p[kWarning];
                    title = "Early close";
                    break;
                case CalendarEntry::Kind::Special:
                    pill = calendar_hm(e.open) + "–" + calendar_hm(e.close);
                    pill_colour = p[kAccent];
                    break;
            }
            const FontSpec pf{FontFamily::Medium, 11.0f};
            // The pill is as wide as its text plus 7 px on each side and ends at the row's right
            // edge; title and second line share what is left. In a row from 0 to 300 with 60 px of
            // pill text, the pill starts at 226 and the texts get 226 - 8 - 46 = 172 px.
            const float pw = painter.text_size(pf, pill).x + 14.0f;
            const Rect pr{{r.max.x - pw, r.center().y - 10.0f}, {r.max.x, r.center().y + 10.0f}};
            painter.rect_filled(pr, fade(pill_colour, 0.14f), 10.0f);
            text_at(painter, TextAnchor::Centre, pr.center().x, pr.center().y, pf, pill_colour, pill);
            const float tx = badge.max.x + 10.0f;
            const float max_w = std::max(20.0f, pr.min.x - 8.0f - tx);
            const FontSpec tf{FontFamily::Medium, 13.0f};
            const PainterTextMeasure tm(painter, tf);
            const std::string shown = ellipsize_to_width(tm, max_w, title);
            painter.text({tx, r.min.y + 6.0f}, tf, p[kStrongText], shown);
            const FontSpec sf{FontFamily::Proportional, 11.5f};
            const PainterTextMeasure sm(painter, sf);
            const std::string second =
                fmt::format("{} · {}", kCalendarWeekdays[core::weekday_of(e.date) - 1],
                            calendar_relative_day(core::day_number(e.date) - core::day_number(today)));
            const std::string second_shown = ellipsize_to_width(sm, max_w, second);
            painter.text({tx, r.max.y - 7.0f - painter.text_size(sf, second_shown).y}, sf, p[kFaintText], second_shown);
            // The hover text is offered only when the title was cut. Fold key and day number make
            // a unique id, as a section has at most one entry per date.
            if (shown != title)
                hover_text(interact(r, widget_id(key, int(core::day_number(e.date))), Sense::Hover), title);
        }
        y += 14.0f;
    }
    y = dividends_and_splits(env, view, y, symbol, zone, events, folded, today, clicked);
    return y - top;
}

}  // namespace orv::app
