// The "Go to date" dialog: a date typed or picked on a month calendar, at
// which a replay of the whole layout restarts.
#include "app/dialogs/replay_date/go_to_date.hpp"

#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/widgets/dialog_ui.hpp"
#include "app/ui/input.hpp"
#include "app/notes/notes.hpp"
#include "app/ui/context.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"
#include "core/zone_rules.hpp"

#include <date/date.h>
#include <date/tz.h>
#include <fmt/format.h>
#include <imgui.h>

#include <atomic>

namespace orv::app {

namespace {

constexpr std::string_view kDateHint = "YYYY-MM-DD";
constexpr std::string_view kPreviousMonthTip = "Previous month";
constexpr std::string_view kNextMonthTip = "Next month";
constexpr std::string_view kBadDate = "Enter today or an earlier date in YYYY-MM-DD format.";
constexpr std::string_view kRefusedTitle = "Couldn\u2019t start replay on that date";
constexpr std::string_view kRefusedText = "Load intraday history in every chart first.";
constexpr char32_t kReplayGlyph = 0xE6A8;
constexpr std::string_view kWeekdayHeads[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr float kDayCellWidth = 38.0f, kDayCellHeight = 24.0f, kDayCellGap = 2.0f;
constexpr float kMonthTitleWidth = 128.0f, kMonthTitleHeight = 20.0f, kMonthButtonWidth = 24.0f;
constexpr const char* kFullMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                           "July",    "August",   "September", "October", "November", "December"};

// Numbers the requests from 1, so asking twice for the same date still gives two different
// requests.
std::atomic<std::uint64_t> g_replay_requests{0};

date::year_month_day ymd(const CivilDate& d) { return date::year{d.year} / date::month{d.month} / date::day{d.day}; }

CivilDate civil(date::year_month_day d) { return {int(d.year()), unsigned(d.month()), unsigned(d.day())}; }

// Null stands for UTC in the callers. An unknown zone name makes locate_zone throw and ends up as
// UTC too.
const date::time_zone* zone_of(std::string_view zone) {
    if (zone.empty() || zone == "UTC") return nullptr;
    try {
        return date::locate_zone(zone);
    } catch (const std::exception&) {
        return nullptr;
    }
}

// 00:00 of the date in the zone; none when that moment does not fall on the date.
std::optional<std::int64_t> day_start(const CivilDate& d, const date::time_zone* tz) {
    const date::local_days local{ymd(d)};
    if (!tz)
        return std::chrono::duration_cast<std::chrono::milliseconds>(date::sys_days{ymd(d)}.time_since_epoch()).count();
    try {
        const auto sys = core::zone_to_sys(*tz, date::local_seconds{local}, date::choose::earliest);
        // If the zone skipped this date altogether, as on crossing the date line, no moment
        // converts back to it, and the date is refused. The earliest choice above is for a
        // midnight that comes twice when clocks go back over it.
        const auto back = date::floor<date::days>(core::zone_to_local(*tz, sys));
        if (back != local) return std::nullopt;
        return std::chrono::duration_cast<std::chrono::milliseconds>(sys.time_since_epoch()).count();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<CivilDate> parse_iso_date(std::string_view text) {
    const std::string_view t = base::trim(text);
    // The length is tested first, so the fixed positions read here and below exist.
    if (t.size() != 10 || t[4] != '-' || t[7] != '-') return std::nullopt;
    auto num = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (t[i] < '0' || t[i] > '9') return std::nullopt;
            v = v * 10 + (t[i] - '0');
        }
        return v;
    };
    const auto y = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (!y || !m || !d) return std::nullopt;
    const CivilDate out{*y, unsigned(*m), unsigned(*d)};
    // Digits alone would let 2023-02-29 or a month 13 through; this turns them away.
    if (!ymd(out).ok()) return std::nullopt;
    return out;
}

std::optional<std::pair<std::int64_t, std::int64_t>> replay_day_bounds(const CivilDate& date, const CivilDate& today,
                                                                       std::string_view zone) {
    if (today < date) return std::nullopt;
    // One day is added as a count of days, so month and year carry: 2024-12-31 gives 2025-01-01.
    const date::year_month_day next{date::sys_days{ymd(date)} + date::days{1}};
    if (int(next.year()) > 9999) return std::nullopt;
    const date::time_zone* tz = zone_of(zone);
    const auto start = day_start(date, tz);
    // The end is the next midnight in the zone and not the start plus 24 hours, as a day on which
    // the clocks change can last 23 or 25.
    const auto end = day_start(civil(next), tz);
    if (!start || !end) return std::nullopt;
    return std::pair{*start, *end};
}

// The zone decides the date: at 20:00 UTC it is already 01:30 of the next day in Asia/Kolkata.
CivilDate today_in_zone(std::string_view zone, std::int64_t now_ms) {
    const date::sys_time<std::chrono::milliseconds> now{std::chrono::milliseconds{now_ms}};
    if (const date::time_zone* tz = zone_of(zone))
        return civil(date::year_month_day{date::floor<date::days>(core::zone_to_local(*tz, now))});
    return civil(date::year_month_day{date::floor<date::days>(now)});
}

std::string zone_caption(std::string_view zone) {
    return fmt::format("All charts \u00b7 {}", zone.empty() ? std::string_view("chart time") : zone);
}

int weekday_offset(const CivilDate& first_of_month) {
    const date::weekday wd{date::sys_days{ymd(first_of_month)}};
    // The encoding counts from Sunday as 0 while the grid starts on Monday: Monday goes from 1 to
    // 0, Sunday from 0 to 6.
    return int((wd.c_encoding() + 6) % 7);
}

// Seven headings, then blanks up to the first weekday, then the days, so that a cell's index
// modulo 7 is its column. February 2024 starts on a Thursday: 7 + 3 + 29 = 39 cells.
std::vector<std::string> replay_day_cells(const CivilDate& first_of_month) {
    std::vector<std::string> cells(std::begin(kWeekdayHeads), std::end(kWeekdayHeads));
    cells.resize(cells.size() + std::size_t(weekday_offset(first_of_month)));
    const unsigned days =
        unsigned((date::year{first_of_month.year} / date::month{first_of_month.month} / date::last).day());
    for (unsigned d = 1; d <= days; ++d) cells.push_back(std::to_string(d));
    return cells;
}

CivilDate month_of(std::string_view zone, std::int64_t ms) {
    const CivilDate day = today_in_zone(zone, ms);
    return {day.year, day.month, 1};
}

// Expects the first of a month, a day that no month lacks, so the move cannot land on a missing
// date; past the calendar's year range the month stays put.
CivilDate move_month(const CivilDate& first, int months) {
    const date::year_month_day moved = ymd(first) + date::months{months};
    return moved.ok() ? civil(moved) : first;
}

bool next_month_allowed(const CivilDate& shown, const CivilDate& today) {
    return shown < CivilDate{today.year, today.month, 1};
}

// Checks that the layout can replay, then leaves a request in the dialogs' state to be picked up
// from there. True means a request was left; a refusal clears an earlier one and posts a note.
bool request_replay_from_date(const ReplayDateContext& cx, std::int64_t day_start, std::int64_t next_day_start) {
    // The replay's own test: a chart in replay offers its set-aside bars.
    if (!cx.layout_replay_on || !cx.layout_ready()) {
        // The dialog stays open: the user may load history and try again.
        cx.dialogs.replay_start.reset();
        post_note(cx.notes, kReplayGlyph, kRefusedTitle, kRefusedText, std::nullopt, true);
        return false;
    }
    LayoutReplayStart req;
    // The active chart goes first in the list and is skipped in the loop, so it is not named
    // twice; empty slots are passed over.
    req.chart_ids.push_back(cx.active_slot.chart.identity);
    for (std::size_t i = 0; i < cx.chart_slots.size(); ++i)
        if (i != cx.active_chart_index && cx.chart_slots[i]) req.chart_ids.push_back(cx.chart_slots[i]->chart.identity);
    req.request = ++g_replay_requests;
    req.start_ms = day_start;
    req.end_ms = next_day_start;
    cx.dialogs.replay_start = std::move(req);
    return true;
}

// Draws the dialog for one frame; true once a replay has been requested. The typed text is the one
// source of the date: a click on a day rewrites it, and the selection and the bounds follow when
// it is parsed in the next frame.
bool go_to_date_body(GoToDateState& s, const ReplayDateContext& cx, DialogEnv& env) {
    const CivilDate today = today_in_zone(s.zone, base::system_clock().now_ms());
    dialog_text(env, {FontFamily::Proportional, 12.5f}, env.palette[kWeakText], zone_caption(s.zone));
    bool enter = false;
    const bool edited = dialog_text_field("replay-date", kDateHint, s.text, 140.0f, false, &enter);
    const std::optional<CivilDate> parsed = parse_iso_date(s.text);
    // Follows typing alone. Without the test for an edit the month would jump back to the typed
    // date each frame and the arrows could not leave it.
    if (edited && parsed && !(today < *parsed)) s.shown_month = {parsed->year, parsed->month, 1};
    dialog_space(8.0f);

    // The month header and the day grid.
    if (ImGui::Button("\u2039", {kMonthButtonWidth, kMonthTitleHeight})) s.shown_month = move_month(s.shown_month, -1);
    hover_text(Response{.id = ImGui::GetItemID(), .hovered = ImGui::IsItemHovered()}, kPreviousMonthTip);
    same_line();
    dialog_text_in_box(env, {FontFamily::Semibold, 13.0f}, env.palette[kStrongText],
                       fmt::format("{} {}", kFullMonthNames[(s.shown_month.month + 11) % 12], s.shown_month.year),
                       {kMonthTitleWidth, kMonthTitleHeight});
    same_line();
    ImGui::BeginDisabled(!next_month_allowed(s.shown_month, today));
    if (ImGui::Button("\u203a", {kMonthButtonWidth, kMonthTitleHeight})) s.shown_month = move_month(s.shown_month, 1);
    ImGui::EndDisabled();
    // A disabled item does not count as hovered by default; the flag keeps the tip showing when
    // the next month is barred.
    hover_text(Response{.id = ImGui::GetItemID(), .hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)},
               kNextMonthTip);
    const std::vector<std::string> cells = replay_day_cells(s.shown_month);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, {0.5f, 0.5f});
    // A day's box reaches half the item spacing into the gap on each side: with
    // the spacing the gap has, neighbouring days meet and never overlap.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, {kDayCellGap, ImGui::GetStyle().ItemSpacing.y});
    for (std::size_t cell = 0; cell < cells.size(); ++cell) {
        if (cell % 7 != 0) same_line(kDayCellGap);
        const std::string& label = cells[cell];
        // The first seven cells are headings and blank ones are padding; past this test a label is
        // a day number, so the conversion below has digits to read.
        if (cell < std::size(kWeekdayHeads) || label.empty()) {
            dialog_text_in_box(env, {FontFamily::Proportional, 12.0f}, env.palette[kWeakText], label,
                               {kDayCellWidth, cell < std::size(kWeekdayHeads) ? 18.0f : kDayCellHeight});
            continue;
        }
        const CivilDate d{s.shown_month.year, s.shown_month.month, unsigned(std::stoul(label))};
        const bool future = today < d;
        ImGui::BeginDisabled(future);
        // ImGui hides what follows ## but uses it in the id, so the day shows as a bare number.
        if (ImGui::Selectable((label + "##day").c_str(), parsed && *parsed == d, 0, {kDayCellWidth, kDayCellHeight}))
            s.text = fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
        ImGui::EndDisabled();
    }
    ImGui::PopStyleVar(2);

    const auto bounds = parsed ? replay_day_bounds(*parsed, today, s.zone) : std::nullopt;
    dialog_space(10.0f);
    // An empty field gets no complaint, though the button stays disabled for it.
    if (!bounds && !s.text.empty())
        dialog_text(env, {FontFamily::Proportional, 12.5f}, env.palette[kDown], kBadDate, true);
    const bool clicked = dialog_button(env, ActionKind::Secondary, bounds.has_value(), "Start replay");
    // Enter does not pass through the button, so the bounds are tested again for it.
    if (!bounds || !(clicked || enter)) return false;
    if (!request_replay_from_date(cx, bounds->first, bounds->second)) return false;
    env.ui.request_repaint();
    return true;
}

}  // namespace orv::app
