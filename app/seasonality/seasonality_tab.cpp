/*
 * Draws the tab for one frame, from replies to pixels. Replies are taken and the monthly request
 * refreshed first; then loading, a monthly error or an absent year window each end the frame
 * early. Otherwise the view switch and the year slider change the choice, which is stored in the
 * seasonal state and applied at once to the table or the chart below. The daily bars are asked for
 * here only once the chart view is reached.
 */
#include "app/seasonality/seasonality_tab.hpp"

#include "app/seasonality/seasonality_view_switch.hpp"
#include "app/seasonality/seasonality_chart.hpp"
#include "app/seasonality/seasonality_data.hpp"
#include "app/seasonality/seasonality_table.hpp"
#include "app/widgets/side_text.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/widgets/spinner.hpp"
#include "app/widgets/widget_ui.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace orv::app {

namespace {

constexpr std::string_view kNoMonthlyHistory = "No monthly history";
// The room the tab keeps inside its edges (the table's texts stand 12 in),
// and how far a handle's ring reaches from its centre while it is held.
constexpr float kSeasonMargin = 12.0f;
constexpr float kSeasonHandleReach = 11.0f;

void season_placeholder(PanelEnv& env, Rect area, char32_t glyph, std::string_view text) {
    WidgetUi ui(env.ui, env.painter, area, widget_id("season-empty"));
    empty_state(ui, env.palette, icon::text(glyph), text);
}

void season_spinner(PanelEnv& env, Rect area) {
    paint_spinner(env.painter, {area.center().x, area.min.y + 40.0f + 11.0f}, 22.0f, env.palette[kFaintText], env.now);
    // Asks for about 33 frames a second, so the spinner keeps turning without any input.
    env.ui.request_repaint_after(0.03);
}

int season_local_year() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // Fills the local tm rather than the C library's shared one; tm_year counts from 1900.
    localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

// The two-handled year slider; changes from and to.
void year_range_slider(PanelEnv& env, Rect r, int oldest, int newest, std::int16_t& from, std::int16_t& to) {
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    const int span = newest - oldest;
    const FontSpec lf{FontFamily::Medium, 11.5f};
    // The track's ends stand in from the edges far enough that the end years
    // centred on them and the handles keep the panel's margin, as the table's
    // texts below do, rather than running onto the edge.
    const float widest_year =
        std::max(painter.text_size(lf, std::to_string(oldest)).x, painter.text_size(lf, std::to_string(newest)).x);
    const float inset = kSeasonMargin + std::max(widest_year * 0.5f, kSeasonHandleReach);
    const float tl = r.min.x + inset, tw = r.width() - 2.0f * inset;
    const Rect track{{tl, r.max.y - 16.0f}, {tl + tw, r.max.y - 8.0f}};
    // Divides by span, so the slider must not be called with oldest equal to newest;
    // seasonality_tab leaves it out in that case.
    auto xof = [&](int y) { return tl + tw * float(y - oldest) / float(span); };
    // Roughly one year label per 110 units of track, between 1 and 6. A track of 500 gives 4, and
    // a span of 13 years then gives a step of 4.
    const int n = std::clamp(int(std::floor(tw / 110.0f)), 1, 6);
    const int step = std::max(int(std::ceil(double(span) / n)), 1);
    // The newest year is painted separately below, so a label less than half a step from it is
    // dropped. For 2010 to 2023 with step 4 this paints 2010, 2014 and 2018, but not 2022, which
    // is 1 year away where 2 are needed.
    for (int y = oldest; y < newest; y += step)
        if (y == oldest || newest - y >= step / 2)
            painter.text({xof(y) - painter.text_size(lf, std::to_string(y)).x * 0.5f, r.min.y + 6.0f}, lf,
                         p[kFaintText], std::to_string(y));
    painter.text({xof(newest) - painter.text_size(lf, std::to_string(newest)).x * 0.5f, r.min.y + 6.0f}, lf,
                 p[kWeakText], std::to_string(newest));
    painter.rect_filled(track, fade(p[kStrongText], p.dark ? 0.075f : 0.06f), 4.0f);
    const Rect bar{{xof(from), track.min.y}, {xof(to), track.max.y}};
    painter.rect_filled(bar, p[kWeakText], 4.0f);
    const float cy = track.center().y;
    // Handles closer than their width share the room between them at the
    // midpoint: on one spot, the left half moves the start and the right half the end.
    const float xf = xof(from), xt = xof(to);
    const float split = (xf + xt) * 0.5f;
    const Response hf = interact(Rect{{xf - 10.0f, cy - 10.0f}, {std::min(xf + 10.0f, split), cy + 10.0f}},
                                 widget_id("season-from"), Sense::Drag);
    const Response ht = interact(Rect{{std::max(xt - 10.0f, split), cy - 10.0f}, {xt + 10.0f, cy + 10.0f}},
                                 widget_id("season-to"), Sense::Drag);
    // The bar's grab area starts 10 units inside both handles, so it takes no pointer from them;
    // with the handles 20 units apart or less it has no width left.
    const Response hb = interact(Rect{{xof(from) + 10.0f, track.min.y - 6.0f}, {xof(to) - 10.0f, track.max.y + 6.0f}},
                                 widget_id("season-bar"), Sense::Drag);
    const float px = pointer_position().x;
    // Each handle stops at the other, which keeps from <= to. With 2018 to 2020 chosen, pulling
    // the start to 2023 leaves it at 2020.
    if (hf.dragged) from = std::int16_t(std::min<int>(slider_year(px, tl, tw, oldest, newest), to));
    if (ht.dragged) to = std::int16_t(std::max<int>(from, slider_year(px, tl, tw, oldest, newest)));
    UiMemory& memory = env.ui.memory();
    // Remembers the start year and pointer position at the press. The shift is measured from
    // there, because rounding each frame's small move to whole years would lose it.
    if (hb.drag_started) memory.put(hb.id, std::pair<int, float>{from, px});
    if (hb.dragged)
        if (const auto* start = memory.find<std::pair<int, float>>(hb.id)) {
            // The drag keeps the number of years. Clamping the start to newest - width stops both
            // ends together: in 2000 to 2020, moving 2010 to 2015 by 8 years gives 2015 to 2020.
            const int width = to - from;
            // On a track of 400 units spanning 20 years, a move of 60 units is 3 years.
            const int shift = int(std::lround(span * (px - start->second) / tw));
            from = std::int16_t(std::clamp(start->first + shift, oldest, newest - width));
            to = std::int16_t(from + width);
        }
    // Handles are placed from the years as just changed, so they follow the pointer in the same
    // frame.
    for (const auto* h : {&hf, &ht}) {
        const bool active = h->hovered || h->dragged;
        const float x = h == &hf ? xof(from) : xof(to);
        painter.circle_filled({x, cy}, active ? 10.0f : 9.0f, p[kBackground]);
        painter.circle_stroke({x, cy}, active ? 10.0f : 9.0f, p[kStrongText], 2.0f);
    }
    if (hf.hovered || ht.hovered || hb.hovered || hf.dragged || ht.dragged || hb.dragged) set_cursor(Cursor::Grab);
    const std::string range = fmt::format("{} – {}", from, to);
    hover_text(hf, range);
    hover_text(ht, range);
    if (hb.dragged) hover_text(hb, range);
}

}  // namespace

// Points beyond the track's ends give the end years. On a 400-unit track from 2000 to 2020, a
// point 130 units in is 0.325 of the way, 6.5 years, which rounds to 2007. The width must be above
// zero.
int slider_year(float x, float track_left, float track_width, int oldest, int newest) {
    const double t = std::clamp(double(x - track_left) / track_width, 0.0, 1.0);
    return oldest + int(std::lround(double(newest - oldest) * t));
}

void seasonality_tab(SeasonalityContext cx, std::uint8_t& view, PanelEnv& env, Rect region) {
    // Replies come before the refresh, so that it decides whether to ask again on state that
    // already counts them.
    take_seasonal_replies(cx);
    refresh_seasonality_symbol(cx);
    SeasonalState& s = cx.seasonal;
    if (s.loading) return season_spinner(env, region);
    if (s.monthly_error) {
        // A failed request is asked again after a wait; the frame wakes for it.
        env.ui.request_repaint_after(double(seasonal_retry_wait(s.failures).count()));
        return season_placeholder(env, region, icon::kCalendarX, *s.monthly_error);
    }
    const auto w = seasonality_window(s);
    if (!w) return season_placeholder(env, region, icon::kCalendarBlank, kNoMonthlyHistory);
    // The slider edits these copies; they go back into the state below, once both are settled.
    std::int16_t from = w->from, to = w->to;
    const Rect header{region.min, {region.max.x, region.min.y + 32.0f}};
    seasonality_view_switch(env, view, header);
    float y = header.max.y + 6.0f;
    // A single year leaves nothing to choose and would make the slider divide by zero, so the body
    // moves up into its place.
    if (w->oldest < w->newest) {
        year_range_slider(env, Rect{{region.min.x, y}, {region.max.x, y + 46.0f}}, w->oldest, w->newest, from, to);
        y += 46.0f + 10.0f;
    }
    // The range counts as set from the first frame that gets here, whether or not the slider was
    // touched.
    s.range_set = true;
    s.from_year = from;
    s.to_year = to;
    const Rect body{{region.min.x, y}, region.max};
    if (view == 1) {
        // The rows are pointers into monthly_rows, so that vector must not change until the table
        // is painted. The span is spelled out because template deduction does not convert a
        // vector.
        auto rows = seasonal_years_in_range(std::span<const series::SeasonalityRow>(s.monthly_rows), from, to);
        // Scrolling rows keep their handle in a gutter right of the table, off the Year column.
        Rect table = body;
        // Decided before the layout, since the gutter narrows the width the columns are fitted to.
        if (seasonal_rows_scroll(rows.size(), body.height())) table.max.x -= kScrollHandleRoom;
        const SeasonTableLayout t = seasonal_table_layout(env.painter, std::move(rows), table.width());
        // The table may be laid out wider than its room; the sideways offset then moves its origin
        // left while the visible rectangle stays put.
        ScrollView h = scroll_area(env.ui, widget_id("seasonal-h"), table, t.width, ScrollAxis::Horizontal);
        ClipScope clip_table(env.painter, table);
        ScrollView rows_scroll = seasonality_table(env.ui, env.painter, env.palette, t,
                                                   {table.min.x - h.offset, table.min.y}, table, body.max.x);
        // The clip ends before the handles are painted, because the rows' handle stands in the
        // gutter outside `table` and would be cut away.
        clip_table.end();
        scroll_handle_drag(env.ui, rows_scroll);
        paint_scroll_handle(env.painter, env.palette, rows_scroll);
        scroll_handle_drag(env.ui, h);
        paint_scroll_handle(env.painter, env.palette, h);
        return;
    }
    request_daily_seasonality(cx);
    // The variant is told apart by type: a string is an error, a vector holds the curves, and what
    // remains is still loading.
    if (const auto* failed = std::get_if<std::string>(&s.daily))
        return season_placeholder(env, body, icon::kCalendarX, *failed);
    const auto* years = std::get_if<std::vector<SeasonalYear>>(&s.daily);
    if (!years) return season_spinner(env, body);
    // The chart is given a contiguous vector of years, so the chosen ones are copied, points
    // included.
    std::vector<SeasonalYear> shown;
    for (const SeasonalYear* y : seasonal_years_in_range(std::span<const SeasonalYear>(*years), from, to))
        shown.push_back(*y);
    const Response hover = interact(body, widget_id("season-chart"), Sense::Hover);
    // Stays empty unless the pointer is over the body and its position is known.
    std::optional<Vec2> pointer;
    if (hover.hovered && pointer_known()) pointer = pointer_position();
    seasonality_chart(env.painter, env.palette, shown, body, pointer, season_local_year());
}

}  // namespace orv::app
