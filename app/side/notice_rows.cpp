/*
 * Measures and draws notices as rows of an icon, a wrapped title with its time, and an optional
 * wrapped body. notice_rows_height and notice_rows go through the same wrapping and height
 * helpers, so the measured total matches what is drawn at the same width. Both wrap every notice
 * on each call, and nothing is cached. Drawing skips rows outside the view and hands back the
 * action of a clicked row for the caller to carry out.
 */
#include "app/side/notice_rows.hpp"

#include "app/ui/text_wrap.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/format.hpp"
#include "app/notes/notes_state.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/side_text.hpp"
#include "app/widgets/colour_rules.hpp"
#include "base/clock.hpp"

#include <algorithm>
#include <vector>

namespace orv::app {

namespace {

constexpr FontSpec kNoticeBodyFont{FontFamily::Proportional, 12.0f};

// Leaves 44 px for the icon on the left and 10 px on the right: a width of 300 gives 246. The
// floor of 60 keeps narrow panels from wrapping to nothing or to a negative width.
float notice_wrap_width(float width) { return std::max(60.0f, width - 44.0f - 10.0f); }

std::vector<std::string> notice_body_lines(const Painter& painter, const Notice& n, float width) {
    std::vector<std::string> lines;
    if (!n.body.empty()) wrap_text_lines(painter, kNoticeBodyFont, n.body, notice_wrap_width(width), lines);
    return lines;
}

// The height of a line comes from the fixed sample "Ag", not from its own letters, so lines are
// evenly spaced.
float notice_lines_height(const Painter& painter, const std::vector<std::string>& lines) {
    return lines.empty() ? 0.0f : float(lines.size()) * painter.text_size(kNoticeBodyFont, "Ag").y;
}

constexpr FontSpec kNoticeTitleFont{FontFamily::Semibold, 12.5f};
constexpr FontSpec kNoticeTimeFont{FontFamily::Proportional, 11.5f};

// The title wrapped beside the time on its first line, whole: an alert's
// long name reads in full, not cut to "BTCUSDT crossing the weekl…".
std::vector<std::string> notice_title_lines(const Painter& painter, const Notice& n, float width) {
    // Every title line gets the width left beside the time, not just the first: 246 px less a 60
    // px time and an 8 px gap leaves 178.
    std::vector<std::string> lines;
    const float time_w = painter.text_size(kNoticeTimeFont, notice_time_text(n.time_ms)).x;
    wrap_text_lines(painter, kNoticeTitleFont, n.title, std::max(40.0f, notice_wrap_width(width) - time_w - 8.0f),
                    lines);
    // An empty title still counts as one line; notice_title_extra subtracts one from the unsigned
    // size and would wrap round on an empty list.
    if (lines.empty()) lines.emplace_back();
    return lines;
}

float notice_title_extra(const Painter& painter, const std::vector<std::string>& title) {
    return float(title.size() - 1) * painter.text_size(kNoticeTitleFont, "Ag").y;
}

}  // namespace

// The date is shortened by comparing calendar fields in the computer's zone, so "same day" ends at
// local midnight and not after 24 hours. If the current time can't be converted, the full date
// with year is used. The offset is the one in force at the notice's own time.
std::string notice_time_text(std::int64_t time_ms, std::int64_t now_ms) {
    const date::time_zone* zone = computer_zone();
    const auto at = zoned_time_of(zone, time_ms);
    if (!at) return {};
    const auto now = zoned_time_of(zone, now_ms);
    const bool same_year = now && now->year == at->year;
    const bool same_day = same_year && now->month == at->month && now->day == at->day;
    const char* pattern = same_day ? "%H:%M" : same_year ? "%d %b %H:%M" : "%d %b %Y %H:%M";
    return format_zoned_time(at, pattern) + " " + zone_offset_at(zone, time_ms);
}

std::string notice_time_text(std::int64_t time_ms) { return notice_time_text(time_ms, base::system_clock().now_ms()); }

// Two body lines of 15 px make 30 + 48 = 78 px; a row without a body takes 46. Extra title lines
// are added on top in both cases.
float notice_row_height(float body_height, float title_extra) {
    return (body_height > 0.0f ? body_height + 48.0f : 46.0f) + title_extra;
}

float notice_rows_height(PanelEnv& env, const std::deque<Notice>& notices, float width) {
    float h = 0.0f;
    for (const Notice& n : notices)
        h += notice_row_height(notice_lines_height(env.painter, notice_body_lines(env.painter, n, width)),
                               notice_title_extra(env.painter, notice_title_lines(env.painter, n, width)));
    return h;
}

// Returns the action text of a clicked notice, or nothing. Notices without an action get no hover
// wash and ignore clicks.
std::optional<std::string> notice_rows(PanelEnv& env, const std::deque<Notice>& notices, Rect view, float top) {
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    const float width = view.width();
    const float line_h = painter.text_size(kNoticeBodyFont, "Ag").y;
    const Rgba badge = selected_fill(p);
    std::optional<std::string> clicked;
    float y = top;
    for (std::size_t i = 0; i < notices.size(); ++i) {
        const Notice& n = notices[i];
        const std::vector<std::string> lines = notice_body_lines(painter, n, width);
        const std::vector<std::string> title_lines = notice_title_lines(painter, n, width);
        const float title_extra = notice_title_extra(painter, title_lines);
        const Rect r{{view.min.x, y},
                     {view.max.x, y + notice_row_height(notice_lines_height(painter, lines), title_extra)}};
        y = r.max.y;
        // y has already moved to the row's bottom, so a skipped row still pushes the later ones
        // down.
        if (r.max.y < view.min.y || r.min.y > view.max.y) continue;
        const Response resp = interact(r, widget_id("notice-row", int(i)), Sense::Click);
        if (resp.hovered && n.action) painter.rect_filled(r, hover_wash(p, 1.0f), 8.0f);
        const Vec2 c{r.min.x + 20.0f, r.min.y + 25.0f};
        painter.circle_filled(c, 14.0f, badge);
        text_at(painter, TextAnchor::Centre, c.x, c.y, {FontFamily::Proportional, 14.0f}, p[kAccent], n.icon);
        text_at(painter, TextAnchor::Right, r.max.x - 10.0f, r.min.y + 23.0f, kNoticeTimeFont, p[kFaintText],
                notice_time_text(n.time_ms));
        const float title_h = painter.text_size(kNoticeTitleFont, "Ag").y;
        for (std::size_t l = 0; l < title_lines.size(); ++l)
            text_at(painter, TextAnchor::Left, r.min.x + 44.0f, r.min.y + 23.0f + float(l) * title_h, kNoticeTitleFont,
                    p[kStrongText], title_lines[l]);
        // The body starts below the whole title: title_extra moves it down by the same amount that
        // notice_row_height added to the row.
        for (std::size_t l = 0; l < lines.size(); ++l)
            painter.text({r.min.x + 44.0f, r.min.y + 34.0f + title_extra + float(l) * line_h}, kNoticeBodyFont,
                         p[kWeakText], lines[l]);
        painter.line({r.min.x + 44.0f, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, fade(p[kBorder], 0.6f), 1.0f);
        // The action is copied, so the result stays valid if the caller then changes the notices.
        if (resp.clicked && n.action) clicked = *n.action;
    }
    return clicked;
}

}  // namespace orv::app
