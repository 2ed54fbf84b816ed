/*
 * Draws the bar below the chart, with the drawing-toolbar button and range presets from the left
 * and the scale, price and clock controls from the right. The right side is laid out first,
 * because chart_bottom_toolbar returns the room it leaves and chart_range_bar is clipped to that.
 * Scale, dividend and trading-hours clicks act on the chart at once; what the caller still has to
 * handle comes back in a ChartToolbarChoice. The clock pill or a pop-up request opens the time
 * zone menu, which is drawn last.
 */
#include "app/shell/chart_toolbar.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/zone_list.hpp"
#include "app/chart/ui/navigation.hpp"
#include "app/chart/ui/price_scale.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "base/clock.hpp"
#include "core/markets.hpp"
#include "core/zone_rules.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <chrono>

namespace orv::app {

namespace {

constexpr WidgetId kTimeZoneMenu = 0x7B10'0010;

// The clock's room: its widest label, whatever zone the chart is shown in.
constexpr std::string_view kClockRoom = "00:00  UTC\u221212:45";

// `room`: a pill whose label changes (the clock) keeps at least the width of
// that text, and the widest it had, so the pills beside it stay put.
bool pill(PanelEnv& env, WidgetEnv& w, RowCursor& row, std::string_view id, std::string_view label, bool selected,
          std::string_view tip, Rect* rect = nullptr, std::string_view room = {}) {
    const Vec2 size = pill_button_size(env.painter, label);
    const float width =
        room.empty() ? size.x
                     : steady_width(env.ui, widget_id(id), std::max(size.x, pill_button_size(env.painter, room).x));
    const Rect r = row.take(width, size.y);
    if (rect) *rect = r;
    return pill_button(w, r, widget_id(id), label, selected, tip).clicked;
}

// The room of a pill that shows only for some charts, taken whether it shows or not.
Rect take_pill_room(PanelEnv& env, RowCursor& row, std::string_view label) {
    const Vec2 size = pill_button_size(env.painter, label);
    return row.take(size.x, size.y);
}

std::string time_zone_label(const TzMode& tz) {
    switch (tz.kind) {
        case TzMode::Kind::Exchange: return "Exchange";
        case TzMode::Kind::Utc: return "UTC";
        case TzMode::Kind::Local: return "Local";
        case TzMode::Kind::Zone: {
            // Only the part after the last slash is kept, with underscores as spaces:
            // "America/New_York" becomes "New York". A name without a slash is shown whole.
            const auto slash = tz.zone.rfind('/');
            std::string city = slash == std::string::npos ? tz.zone : tz.zone.substr(slash + 1);
            for (char& c : city)
                if (c == '_') c = ' ';
            return city;
        }
    }
    // Each case above returns, so this serves only a kind the switch does not name.
    return "";
}

}  // namespace

std::string chart_clock_label(const Chart& chart, std::int64_t now_ms, int* second_of_minute) {
    // A chart without a display zone gets a UTC clock.
    const date::time_zone* zone = chart.display_zone ? chart.display_zone : core::zone_or_utc("UTC");
    const auto instant = date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(now_ms));
    // The offset is asked for this very instant, so a daylight-saving change shows as soon as it
    // takes effect. The cast to seconds is for the lookup alone; `instant` keeps its milliseconds.
    const auto info = core::zone_info(*zone, std::chrono::time_point_cast<std::chrono::seconds>(instant));
    const auto local = instant + info.offset;
    // Taking off the start of the local day leaves the time of day: 02:30 UTC at an offset of -5
    // hours is 21:30 on the day before. Flooring, unlike cutting towards zero, keeps the result
    // non-negative before 1970 too.
    const auto since_midnight = local - std::chrono::floor<date::days>(local);
    const auto hms = date::hh_mm_ss<std::chrono::milliseconds>(since_midnight);
    // The seconds are not part of the label; a caller that needs them passes a pointer, and null
    // skips them.
    if (second_of_minute) *second_of_minute = static_cast<int>(hms.seconds().count());
    return fmt::format("{:02}:{:02}  {}", hms.hours().count(), hms.minutes().count(),
                       zone_offset_text(info.offset.count()));
}

Rect chart_bottom_toolbar(const ChartToolbarContext& ctx, ChartToolbarChoice& choice, PanelEnv& env, bool wide,
                          Rect area) {
    RowCursor row(area, true, 0.0f);
    WidgetEnv w = env.widgets();
    Chart& chart = ctx.chart;
    // Null for a chart without panes. The check before its use then just leaves "auto" unselected.
    const Pane* first = chart.panes.empty() ? nullptr : &chart.panes.front();

    // The same presses as the buttons under the price axis.
    if (pill(env, w, row, "ct-auto", "auto", first && first->scale.autoscale, "Auto, fits data to screen (Alt U)"))
        press_main_scale_button(chart, ScaleButton::Auto);
    if (pill(env, w, row, "ct-log", "log", chart.log, "Log scale (Alt L)"))
        press_main_scale_button(chart, ScaleButton::Log);
    // ADJ and EXT come and go with the symbol and the interval; their room is
    // kept either way, so that "%" and the clock stay where a click aimed at
    // them lands.
    const Rect adj = take_pill_room(env, row, "ADJ");
    // The conditions stand before pill_button, so without dividends the button is neither drawn
    // nor clickable, though its room is already taken.
    if (chart.corporate_events && !chart.corporate_events->dividends.empty() &&
        pill_button(w, adj, widget_id("ct-adj"), "ADJ", chart.adj, "Adjust prices for dividends").clicked)
        set_chart_dividend_adjustment(chart, !chart.adj);
    const Rect ext = take_pill_room(env, row, "EXT");
    if (core::is_intraday(chart.tf.unit) && core::market_of_symbol(chart.symbol) == core::Market::UnitedStates &&
        pill_button(w, ext, widget_id("ct-ext"), "EXT", chart.ext, "Extended trading hours").clicked) {
        set_chart_extended_hours(chart, !chart.ext);
        // The chart has been switched by now; this tells the caller that it happened.
        choice.extended_hours_changed = true;
    }
    if (pill(env, w, row, "ct-percent", "%", chart.percent, "Percent scale (Alt P)"))
        press_main_scale_button(chart, ScaleButton::Percent);
    if (wide) {
        bar_separator(env.painter, env.palette, row);
        int second = 0;
        const std::string label = chart_clock_label(chart, base::system_clock().now_ms(), &second);
        Rect r{};
        // `r` receives the pill's rectangle even without a click, because a requested opening
        // below needs it to place the menu.
        if (pill(env, w, row, "ct-clock", label, false, time_zone_label(chart.style.timezone), &r, kClockRoom))
            toggle_menu(env.ui, kTimeZoneMenu, r);
        if (ctx.popup_request == std::optional<std::string>("timezone")) {
            // Cleared as it is served, so one request opens the menu once and not in every frame.
            ctx.popup_request.reset();
            open_menu(env.ui, kTimeZoneMenu, r);
        }
        // Wakes the bar for the next minute: at second 45 it waits 15 seconds. Milliseconds are
        // left out, so the wait ends up to a second after the minute turns, not before it. The cap
        // at 59 keeps the wait at one second or more.
        env.ui.request_repaint_after(60.0 - std::min(second, 59));
    }
    bar_separator(env.painter, env.palette, row);
    return row.rest();
}

void chart_range_bar(const ChartToolbarContext& ctx, ChartToolbarChoice& choice, PanelEnv& env, Rect area) {
    // On a narrow bar the presets are cut off here instead of running under the controls at the
    // right.
    ClipScope clip_area(env.painter, area);
    RowCursor row(area, false, 0.0f);
    WidgetEnv w = env.widgets();
    const bool shown = ctx.drawing_toolbar_shown;
    row.space(7.0f);
    const std::string glyph = icon::text(shown ? icon::kCaretDoubleLeft : icon::kCaretDoubleRight);
    if (icon_button(w, row.take(26.0f, 26.0f), widget_id("ct-drawing"), glyph,
                    shown ? "Hide the drawing toolbar" : "Show the drawing toolbar", false)
            .clicked)
        choice.toggle_drawing_toolbar = true;
    row.space(shown ? 7.0f : 11.0f);
    for (std::size_t i = 0; i < kRangePresets.size(); ++i) {
        // A reference and not a copy, because the choice keeps this address after the loop; the
        // presets' array outlives both.
        const RangePreset& preset = kRangePresets[i];
        const Vec2 size = pill_button_size(env.painter, preset.label);
        if (pill_button(w, row.take(size.x, size.y), widget_id("ct-range", int(i)), preset.label, false).clicked)
            choice.range = &preset;
    }
    clip_area.end();
}

ChartToolbarChoice chart_toolbar_panel(const ChartToolbarContext& ctx, PanelEnv& env, Rect area) {
    const Rect inner{{area.min.x + 8.0f, area.min.y}, {area.max.x - 8.0f, area.max.y}};
    const bool wide = inner.width() > kChartToolbarWideWidth;
    ChartToolbarChoice choice;
    chart_range_bar(ctx, choice, env, chart_bottom_toolbar(ctx, choice, env, wide, inner));
    // Called whether or not the clock pill is shown, so a menu already open does not depend on the
    // bar staying wide.
    menu_popup(env.ui, env.fonts, env.palette, kTimeZoneMenu, 250.0f, false,
               [&](MenuBody& m) { chart_time_zone_menu(ctx.chart, m); });
    return choice;
}

}  // namespace orv::app
