/*
 * Draws the two alert surfaces, the sidebar list and the bottom panel's log of firings, and turns
 * clicks on them into an AlertListActions value. The drawing functions change no alert and no log
 * row: they only note what was asked for, and the caller acts on it after the frame's rows are
 * painted. Both surfaces keep a scroll offset in the frame's memory and use it to pick the first
 * row to paint, so row heights must agree between the scroll extent, the row index and the
 * painting. Statuses and delivery texts are worked out afresh from the alert or firing on each
 * paint. Clearing the log is a separate step that deletes the stored rows first and the window's
 * copy after.
 */
#include "app/alerts/alerts_panel.hpp"

#include "app/alerts/alert_dialog.hpp"
#include "script/alert_studies.hpp"
#include "app/chart_slot.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/format.hpp"
#include "app/notes/notes.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/widgets/side_list.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"
#include "base/clock.hpp"
#include "base/diag.hpp"
#include "core/symbol_text.hpp"
#include "core/timeframe.hpp"
#include "core/workspace.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "engine/alerts/alert_trigger.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

using engine::Alert;
using engine::AlertFreq;

// The three text lines of a row are centred 15, 33 and 48 below its top, so a smaller height would
// push the last one into the next row. The scroll extent and the index of the first painted row
// are computed from it too.
constexpr float kListRow = 56.0f;
constexpr std::string_view kTastytradeNeedsApp = "tastytrade alerts need Orvantis open.";
constexpr FontSpec kNameFont{FontFamily::Medium, 13.0f};
constexpr FontSpec kConditionFont{FontFamily::Proportional, 12.0f};
constexpr FontSpec kStatusFont{FontFamily::Proportional, 11.0f};
constexpr FontSpec kLogFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kLogHeaderFont{FontFamily::Medium, 12.0f};
constexpr FontSpec kToolbarFont{FontFamily::Proportional, 13.5f};

// Scales alpha together with the colour channels, rounding to nearest and clamping to 0..255. A
// channel of 255 at 0.075 gives 19.125 and becomes 19; at 0.06 it gives 15.3 and becomes 15.
Rgba scaled(Rgba c, float k) {
    auto ch = [k](std::uint8_t x) { return std::uint8_t(std::clamp(std::floor(float(x) * k + 0.5f), 0.0f, 255.0f)); };
    return Rgba{ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// The anchor is the left edge and the vertical middle of the text, not its top corner. The height
// is measured on the shortened text, which is what gets painted.
void text_left(Painter& painter, Vec2 anchor, FontSpec font, Rgba colour, std::string_view text, float max_width) {
    const std::string fitted = ellipsize_text(PainterTextMeasure(painter, font), max_width, text);
    const Vec2 size = painter.text_size(font, fitted);
    painter.text({anchor.x, anchor.y - size.y * 0.5f}, font, colour, fitted);
}

// The wheel moves a list whose rows do not fit; the offset lives in the frame's memory.
float scrolled(PanelEnv& env, std::string_view name, Rect area, float content) {
    // The name is the key the offset is kept under, so two lists sharing one would scroll
    // together. Without a kept value the list starts at the top.
    const WidgetId id = widget_id(name);
    const float* kept = env.ui.memory().find<float>(id);
    float scroll = kept ? *kept : 0.0f;
    if (pointer_known() && area.contains(pointer_position())) scroll -= scroll_delta().y * 40.0f;
    // Clamped on every frame, not only when the wheel moves, so the offset falls back when rows
    // are removed or the area grows. Ten list rows make 560; in an area 300 high the offset stops
    // at 260, and content that fits always gives 0.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, content - area.height()));
    env.ui.memory().put(id, scroll);
    return scroll;
}

// The sidebar and the log tab each pass their own name, which keeps the two buttons apart as
// widgets.
bool create_alert_button(PanelEnv& env, Rect r, std::string_view name) {
    WidgetEnv w = env.widgets();
    return icon_button(w, r, widget_id(name), icon::text(icon::kPlus), kCreateAlertTip, false).clicked;
}

}  // namespace

// Expiry is tested before the active flag, so an alert still marked active reads "Expired" from
// the very millisecond of its expiry. "Triggered" is kept for a once-only alert that has fired; an
// inactive repeating alert reads "Stopped" however often it fired.
std::string_view alert_status(const Alert& a, std::int64_t now_ms) {
    if (a.expires && now_ms >= *a.expires) return "Expired";
    if (a.active) return "Active";
    if (a.fired > 0 && a.freq == AlertFreq::Once) return "Triggered";
    return "Stopped";
}

// Matches the exact words alert_status returns, so rewording one there without changing it here
// silently turns it faint. "Expired" and "Stopped" share that fallback.
int alert_status_colour(std::string_view status) {
    if (status == "Active") return kUp;
    if (status == "Triggered") return kWarning;
    return kFaintText;
}

std::string alert_status_line(const Alert& a, std::int64_t now_ms) {
    // Indexed by the numeric value of AlertFreq, so the texts must stay in the order of its
    // enumerators, and a new enumerator needs a text here.
    static constexpr std::string_view kRepeat[] = {"Only once", "Once per bar", "Once per bar close", "Every time"};
    return fmt::format("{} \u00b7 {} \u00b7 fired {}\u00d7", alert_status(a, now_ms), kRepeat[std::size_t(a.freq)],
                       a.fired);
}

// Returns an owned string in both cases, so the caller may keep it after the alert is gone.
std::string alert_display_name(const Alert& a) {
    return a.name.empty() ? std::string(core::symbol_ticker(a.symbol)) : a.name;
}

// Each button writes the alert's id into the result instead of acting, so the span stays valid
// through the loop. The failure callback may be empty; it is asked only about active alerts, and a
// non-empty answer takes the place of the status line.
AlertListActions alerts_list(PanelEnv& env, Rect area, std::span<const engine::AlertEntry> alerts,
                             const std::function<std::string(const engine::Alert&)>& failure, std::int64_t now_ms) {
    AlertListActions out;
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    const float scroll = scrolled(env, "al-scroll", area, kListRow * float(alerts.size()));
    ClipScope clip_area(painter, area);
    // Starts at the row the top edge cuts through. With an offset of 130 that is row 2, painted 18
    // above the area, where the clip hides its upper part; the loop then stops at the first row
    // below the area.
    for (std::size_t i = std::size_t(scroll / kListRow); i < alerts.size(); ++i) {
        const Alert& a = alerts[i].alert;
        const float y = area.min.y - scroll + kListRow * float(i);
        if (y > area.max.y) break;
        const Rect row{{area.min.x, y}, {area.max.x, y + kListRow}};
        // The row's buttons are sensed before the row itself, which would otherwise take their clicks.
        const bool hot = pointer_known() && area.contains(pointer_position()) && row.contains(pointer_position()) &&
                         !toolkit_popup_open();
        if (hot) painter.rect_filled(row, scaled(p[kStrongText], p.dark ? 0.075f : 0.06f), 6.0f);
        const std::string_view status = alert_status(a, now_ms);
        painter.circle_filled({row.min.x + 10.0f, row.min.y + 15.0f}, 4.0f, p[alert_status_colour(status)]);
        // Text starts 22 in and ends 4 before the right edge. A hot row gives up 80 more for its
        // buttons: a margin of 4, three buttons of 24 and two gaps of 2. Only the name is
        // shortened, because the buttons end 28 below the row's top, above the lines centred at 33
        // and 48.
        const float text_w = row.width() - 26.0f - (hot ? 80.0f : 0.0f);
        text_left(painter, {row.min.x + 22.0f, row.min.y + 15.0f}, kNameFont, p[kStrongText], alert_display_name(a),
                  text_w);
        text_left(painter, {row.min.x + 22.0f, row.min.y + 33.0f}, kConditionFont, p[kWeakText],
                  engine::alert_condition_text(a.condition), row.width() - 26.0f);
        // A stopped alert shows its plain status even if its study has an error, since nothing is
        // being watched for it.
        const std::string why = a.active && failure ? failure(a) : std::string();
        if (!why.empty())
            text_left(painter, {row.min.x + 22.0f, row.min.y + 48.0f}, kStatusFont, p[kWarning], why,
                      row.width() - 26.0f);
        else
            text_left(painter, {row.min.x + 22.0f, row.min.y + 48.0f}, kStatusFont, p[kFaintText],
                      alert_status_line(a, now_ms), row.width() - 26.0f);
        if (hot) {
            WidgetEnv w = env.widgets();
            float right = row.max.x - 4.0f;
            // Places buttons from right to left: each call moves the edge by 26, so the order of
            // the calls below is the order from the right edge inwards.
            auto button = [&](std::string_view name, char32_t glyph, std::string_view tip) {
                const Rect b{{right - 24.0f, row.min.y + 4.0f}, {right, row.min.y + 28.0f}};
                right -= 26.0f;
                return icon_button(w, b, widget_id(name, int(a.id)), icon::text(glyph), tip, false).clicked;
            };
            if (button("al-delete", icon::kTrash, "Delete")) out.remove = a.id;
            if (button("al-edit", icon::kPencilSimple, "Edit")) out.edit = a.id;
            if (button("al-toggle", a.active ? icon::kReplayPause : icon::kReplayPlay, a.active ? "Stop" : "Restart"))
                out.toggle = a.id;
        }
        // Sensed after the buttons so that they get their clicks first. A double click asks for
        // the same edit as the pencil button.
        if (interact(row, widget_id("al-row", int(a.id)), Sense::Click).double_clicked) out.edit = a.id;
        painter.line({row.min.x, row.max.y - 0.5f}, {row.max.x, row.max.y - 0.5f}, scaled(p[kBorder], 0.5f), 1.0f);
    }
    clip_area.end();
    return out;
}

AlertListActions alerts_sidebar_panel(const engine::AlertRuntime& rt, PanelEnv& env, Rect area) {
    const ThemePalette& p = env.palette;
    // The title sits where every other widget's does; the create button ends its row.
    const float head_h = side_header(env, area, kAlertsTitle);
    const bool create = create_alert_button(
        env, Rect{{area.max.x - 26.0f, area.min.y}, {area.max.x, area.min.y + head_h}}, "al-create");
    // The list is 4 wider than the header on each side. The rows inset their buttons by 4, so the
    // delete button ends in line with the create button above.
    const Rect list{{area.min.x - 4.0f, area.min.y + head_h + 6.0f}, {area.max.x + 4.0f, area.max.y}};
    const auto& alerts = rt.alerts;
    // The create button has been drawn and read already, so its click is carried out through this
    // early return as well.
    if (alerts.empty()) {
        WidgetUi ui(env.ui, env.painter, list, widget_id("al-empty"));
        empty_state(ui, p, icon::text(icon::kWarningCircle), kNoAlerts);
        AlertListActions out;
        out.create = create;
        return out;
    }
    // A study's own error comes before the exchange's notice, so the more specific reason is the
    // one shown. The lambda holds the runtime by reference and is used only during the alerts_list
    // call below.
    auto failure = [&](const Alert& a) {
        std::string why = script::alert_study_error(rt, a.id);
        if (why.empty() && core::symbol_exchange(a.symbol) == "TASTYTRADE")
            why = kTastytradeNeedsApp;  // the background process cannot watch these
        return why;
    };
    AlertListActions actions = alerts_list(env, list, alerts, failure, base::system_clock().now_ms());
    // Set after the call because alerts_list returns a fresh value whose create flag is false.
    actions.create = create;
    return actions;
}

namespace {

// "Webhook to hooks.example refused: its words".
std::string delivery_line(const engine::DeliveryOutcome& d) {
    // Works on a copy and raises only a first letter from a to z; an empty channel or any other
    // first character is left as it is.
    std::string channel = d.channel;
    if (!channel.empty() && channel[0] >= 'a' && channel[0] <= 'z') channel[0] = char(channel[0] - 'a' + 'A');
    switch (d.state) {
        case engine::DeliveryState::Sending: return channel + ": sending\u2026";
        case engine::DeliveryState::Delivered: return channel + ": delivered";
        case engine::DeliveryState::Refused:
            return channel + " refused" + (d.words.empty() ? std::string() : ": " + d.words);
        case engine::DeliveryState::NotMade:
            return channel + " not made" + (d.words.empty() ? std::string() : ": " + d.words);
    }
    return channel;
}

}  // namespace

// A failure outranks everything else: with one delivery refused and one still sending, the text
// tells the refusal. One delivered and two refused give the first refusal's line with " (and 1
// more)", while the lines hold all three in order.
DeliveryText alert_delivery_text(const engine::Fired& f) {
    DeliveryText out;
    std::size_t failed = 0;
    bool sending = false;
    for (const engine::DeliveryOutcome& d : f.deliveries) {
        out.lines += (out.lines.empty() ? "" : "\n") + delivery_line(d);
        const bool bad = d.state == engine::DeliveryState::Refused || d.state == engine::DeliveryState::NotMade;
        // The counter goes up for every failure, but only the first one, seen while it is still 0,
        // sets the text.
        if (bad && failed++ == 0) out.text = delivery_line(d);
        sending = sending || d.state == engine::DeliveryState::Sending;
    }
    if (failed > 1) out.text += fmt::format(" (and {} more)", failed - 1);
    out.failed = failed != 0;
    // Reached with a text to set only when nothing failed; a firing without deliveries keeps an
    // empty text and isn't marked as failed.
    if (failed == 0 && !f.deliveries.empty()) out.text = std::string(sending ? kDeliverySending : kDelivered);
    return out;
}

// The top of the area is where row `first` begins, which may lie above the visible part when the
// caller has scrolled by a fraction of a row. The caller sets the clip; `end` may exceed the
// number of rows.
void alert_log_table(PanelEnv& env, Rect area, std::size_t first, std::size_t end,
                     const std::deque<engine::Fired>& rows) {
    const ThemePalette& p = env.palette;
    Painter& painter = env.painter;
    float width = 0.0f;
    for (const AlertLogColumn& c : kAlertLogColumns) width += c.width;
    // The last column, the delivery's, takes what is left of the width in view.
    const float delivery_width =
        std::clamp(area.max.x - (area.min.x + width - kAlertLogColumns[4].width), 0.0f, kAlertLogColumns[4].width);
    // Widened to the view after the delivery's share is worked out from the bare column sum, so
    // that the hover fill and the dividing line reach the right edge.
    width = std::max(width, area.width());
    for (std::size_t i = first; i < end && i < rows.size(); ++i) {
        const engine::Fired& f = rows[i];
        const float y = area.min.y + float(i - first) * kAlertLogRow;
        const Rect row{{area.min.x, y}, {area.min.x + width, y + kAlertLogRow}};
        const Response r = interact(row, widget_id("log-row", int(i)), Sense::Hover);
        if (r.hovered) painter.rect_filled(row, scaled(p[kStrongText], p.dark ? 0.075f : 0.06f), 4.0f);
        // A time of 0 counts as no time and leaves the cell blank.
        const std::string time = f.time == 0 ? std::string() : event_time_text(f.time, "%Y-%m-%d %H:%M:%S");
        const DeliveryText delivery = alert_delivery_text(f);
        if (!delivery.lines.empty()) hover_text(r, delivery.lines);
        // A refusal's words can run long: the cell shows what fits, the hover every line whole.
        const std::string delivery_cell =
            ellipsize_text(PainterTextMeasure(painter, kLogFont), delivery_width - 16.0f, delivery.text);
        // These are views, so the time and delivery strings above must be named locals that
        // outlive the painting loop. Both arrays follow the order of kAlertLogColumns and need an
        // entry for each column, as the loop indexes them by the column count.
        const std::string_view cells[] = {time, f.name, core::symbol_ticker(f.symbol), f.message, delivery_cell};
        const int colours[] = {kWeakText, kStrongText, kStrongText, kWeakText, delivery.failed ? kDown : kWeakText};
        float x = row.min.x;
        for (std::size_t c = 0; c < std::size(kAlertLogColumns); ++c) {
            const float w = c + 1 == std::size(kAlertLogColumns) ? delivery_width : kAlertLogColumns[c].width;
            const Rect cell{{x, row.min.y}, {x + w, row.max.y}};
            x = cell.max.x;
            // The clip ends 8 before the cell does and the text starts 8 in, which together are
            // the 16 taken off when the delivery text was shortened.
            painter.push_clip(Rect{cell.min, {cell.max.x - 8.0f, cell.max.y}});
            const Vec2 size = painter.text_size(kLogFont, cells[c]);
            painter.text({cell.min.x + 8.0f, cell.center().y - size.y * 0.5f}, kLogFont, p[colours[c]], cells[c]);
            painter.pop_clip();
        }
        painter.line({row.min.x, row.max.y - 0.5f}, {row.max.x, row.max.y - 0.5f}, scaled(p[kBorder], 0.5f), 1.0f);
    }
}

// The stored rows go first and the window's copy only once that has succeeded, so the log on
// screen never looks empty while the table still holds its rows. The result tells the caller which
// of the two happened.
bool clear_alert_log(core::StoreWrite can_write, const AlertLogContext& cx) {
    if (auto cleared = cx.workspace.db(can_write).exec("DELETE FROM alert_log"); !cleared) {
        const std::string why = cleared.error().text();
        base::note_action("couldn't clear the alert log: " + why);
        // The rows stay in the table: the window keeps showing them.
        post_note(cx.notes, icon::kWarningCircle, kClearLogFailed, why, std::nullopt, true);
        return false;
    }
    cx.alerts.log.clear();
    return true;
}

// A click on the clear button is only reported here, so the log keeps its rows while this frame
// paints them. Both buttons are handled before the empty case returns, which lets an alert be
// created from an empty log.
AlertListActions alert_log_tab(const AlertLogContext& cx, PanelEnv& env, Rect region) {
    AlertListActions out;
    const ThemePalette& p = env.palette;
    const auto& log = cx.alerts.log;
    const Rect toolbar{region.min, {region.max.x, region.min.y + 32.0f}};
    const std::string count = count_with_noun(log.size(), "alert", "alerts") + " fired";
    const Vec2 cs = env.painter.text_size(kToolbarFont, count);
    env.painter.text({toolbar.min.x + 4.0f, toolbar.center().y - cs.y * 0.5f}, kToolbarFont, p[kStrongText], count);
    {
        WidgetEnv w = env.widgets();
        RowCursor right(toolbar, true, 6.0f);
        if (!log.empty()) {
            const Vec2 size = pill_button_size(env.painter, kClearLog);
            if (pill_button(w, right.take(size.x, size.y), widget_id("log-clear"), kClearLog, false).clicked)
                out.clear_log = true;
        }
        out.create = create_alert_button(env, right.take(26.0f, 26.0f), "log-create");
    }
    const Rect body{{region.min.x, toolbar.max.y + 4.0f}, region.max};
    if (log.empty()) {
        WidgetUi ui(env.ui, env.painter, body, widget_id("log-empty"));
        empty_state(ui, p, icon::text(icon::kBellSimple), kNothingFired);
        return out;
    }
    const Rect header{body.min, {body.max.x, body.min.y + kAlertLogRow}};
    float x = header.min.x;
    // The firings are in the computer's zone, which the time column's title names.
    const std::string time_title = title_in_zone(kAlertLogColumns[0].title, zone_place_name(computer_zone()));
    for (const AlertLogColumn& c : kAlertLogColumns) {
        // The first column is recognised by its address, so the loop has to run by reference; a
        // copy would never match and the zone would be missing from the title.
        const std::string_view title = &c == &kAlertLogColumns[0] ? std::string_view(time_title) : c.title;
        const Vec2 size = env.painter.text_size(kLogHeaderFont, title);
        env.painter.text({x + 8.0f, header.center().y - size.y * 0.5f}, kLogHeaderFont, p[kFaintText], title);
        x += c.width;
    }
    float columns_width = 0.0f;
    for (const AlertLogColumn& c : kAlertLogColumns) columns_width += c.width;
    env.painter.line({header.min.x, header.max.y - 0.5f},
                     {std::max(header.min.x + columns_width, header.max.x), header.max.y - 0.5f}, p[kBorder], 1.0f);
    const Rect rows{{body.min.x, header.max.y}, body.max};
    const float scroll = scrolled(env, "log-scroll", rows, kAlertLogRow * float(log.size()));
    const std::size_t first = std::size_t(scroll / kAlertLogRow);
    // The extra row covers a view that cuts rows at both ends. With 240 in height and an offset of
    // 100, painting starts at row 4, shifted up by 4, and 11 rows are needed: row 14 still shows
    // its top 4.
    const std::size_t shown = std::size_t(std::ceil(rows.height() / kAlertLogRow)) + 1;
    ClipScope clip_rows(env.painter, rows);
    alert_log_table(env, Rect{{rows.min.x, rows.min.y - std::fmod(scroll, kAlertLogRow)}, rows.max}, first,
                    std::min(log.size(), first + shown), log);
    clip_rows.end();
    return out;
}

// Builds both alerts on the chart's symbol and interval. The results of handing them over are
// dropped, so a failure passes without notice.
void stage_alerts_still(core::StoreWrite can_write, engine::AlertRuntime& alerts, core::Workspace& workspace,
                        const Chart& chart) {
    Alert now;
    now.name = "Above zero";
    now.symbol = chart.symbol.id;
    now.tf = core::format_timeframe(chart.tf);
    // Any price above zero meets this, which is what makes it fire at the first check.
    now.condition = engine::condition::Price{engine::AlertOp::GreaterThan, 0.0};
    now.message = "{{ticker}} is above zero at {{close}} ({{interval}})";
    // Copied before the first alert is moved away below, and so shares its symbol and interval.
    // The emptied name makes the list show the ticker instead.
    Alert waits = now;
    waits.name = "";
    waits.freq = AlertFreq::OncePerBar;
    // A crossing of a billion is out of reach for ordinary prices, so this one stays waiting in
    // the picture.
    waits.condition = engine::condition::Price{engine::AlertOp::CrossingUp, 1e9};
    waits.message.clear();
    (void)engine::alert_to_json(can_write, alerts, workspace, std::move(now));
    (void)engine::alert_to_json(can_write, alerts, workspace, std::move(waits));
}

}  // namespace orv::app
