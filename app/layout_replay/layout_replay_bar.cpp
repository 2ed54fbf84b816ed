/*
 * Draws the replay controls in a small window of their own near the grid's lower left corner and
 * hands clicks to ctx.act, together with a clock and a wake. The row is laid out first, because
 * the background's width is known only afterwards; two draw channels put that background
 * underneath. The measured width and frame stay in the UI memory between frames: the width sizes
 * the next frame's window, and the frame answers whether a press belongs to the bar.
 */
#include "app/layout_replay/layout_replay_bar.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/open_requests.hpp"
#include "app/motion.hpp"
#include "app/widgets/bar_widgets.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/imgui_painter.hpp"

#include <date/tz.h>
#include <fmt/format.h>
#include <imgui.h>

#include <cmath>
#include <string>

namespace orv::app {

namespace {

constexpr std::string_view kClickCandleText = "Click a closed candle";
constexpr std::string_view kAllChartsTime = "All charts \u00b7 {}";
constexpr std::string_view kEndOfHistoryText = "End of loaded history";
constexpr std::string_view kLoadingOlderText = "Loading older candles\u2026";
constexpr std::string_view kCancelLabel = "Cancel";
constexpr std::string_view kCancelTip = "Cancel loading";
constexpr std::string_view kGoToDateLabel = "Go to date\u2026";
constexpr std::string_view kGoToDateTip = "Choose a date for all charts";
constexpr std::string_view kExitLabel = "Exit";
constexpr std::string_view kExitTip = "Exit layout replay";
constexpr std::string_view kStepLabel = "Step";
constexpr std::string_view kStepTip = "Advance to the next candle close";
constexpr std::string_view kSpeedTip = "Time per step (click to change)";
constexpr char32_t kCloseGlyph = 0xE4F6;
constexpr FontSpec kBarTextFont{FontFamily::Proportional, 12.5f};
constexpr float kBarHeight = 36.0f;
constexpr WidgetId kBarWidthId = 0x5250'4252;  // "RPBR": the row's width last frame

// The default width serves only until the first drawn row has been measured.
struct BarWidth {
    float width = 480.0f;
    Rect frame{};  // where the bar was drawn last
};

// One frame's row of controls. The clock is read once when the row is built, so all actions of the
// frame see the same instant, and their wake wishes gather in one place.
struct ReplayBarRow {
    const ReplayBarContext& ctx;
    WidgetEnv env;
    RowCursor row;
    ReplayClock clock;
    ReplayWake wake;

    bool button(std::string_view id, std::string_view glyph, std::string_view label, std::string_view tip,
                bool enabled = true) {
        const Vec2 size = toolbar_button_size(env.painter, glyph, label);
        // A copy is changed, so disabling one button does not carry over to the next.
        WidgetEnv e = env;
        e.enabled = enabled;
        const Response r = toolbar_button(e, row.take(size.x, size.y), widget_id(id), glyph, label, tip, false);
        return enabled && r.clicked;
    }
    void text(std::string_view t, Rgba colour) {
        const Vec2 size = env.painter.text_size(kBarTextFont, t);
        // The extra 8 points are split into 4 on each side of the text.
        const Rect r = row.take(size.x + 8.0f, size.y);
        env.painter.text({r.min.x + 4.0f, r.min.y}, kBarTextFont, colour, t);
    }
    void spinner() {
        const Rect r = row.take(18.0f, 18.0f);
        // The angle grows by 6 radians a second, a little over one second per turn; at 0.5 s it is
        // 3 radians. The repaint request below keeps the dot moving without user input.
        const float a = float(std::fmod(input_time() * 6.0, 6.283185307));
        const Vec2 c = r.center();
        env.painter.circle_stroke(c, 6.0f, env.palette[kBorder], 2.0f);
        env.painter.circle_filled({c.x + 6.0f * std::cos(a), c.y + 6.0f * std::sin(a)}, 2.0f, env.palette[kAccent]);
        env.ui.request_repaint_after(1.0 / 30.0);
    }

    // Without a further candle close all three controls are disabled, since there is nothing to
    // step to.
    void controls(bool has_next) {
        LayoutReplay& r = ctx.state.replay;
        const bool playing = r.next_step.has_value();
        const std::string_view play_label = playing ? "Pause" : "Play";
        if (button("lr-play", icon::text(playing ? icon::kReplayPause : icon::kReplayPlay), play_label, play_label,
                   has_next))
            ctx.act(LayoutReplayBarAction::PlayPause, clock, wake);
        if (button("lr-step", icon::text(icon::kReplayStep), kStepLabel, kStepTip, has_next))
            ctx.act(LayoutReplayBarAction::Step, clock, wake);
        if (button("lr-speed", icon::text(icon::kReplaySpeed),
                   kReplaySpeeds[std::min<std::size_t>(r.speed_index, 5)].label, kSpeedTip, has_next))
            ctx.act(LayoutReplayBarAction::CycleSpeed, clock, wake);
    }

    // This goes straight to the dialog request rather than through ctx.act, and pauses a running
    // replay on the way.
    void go_to_date() {
        if (button("lr-date", icon::text(icon::kCalendarBlank), kGoToDateLabel, kGoToDateTip))
            open_replay_date_dialog(ctx.state, ctx.active, ctx.open_requests);
    }

    void run() {
        const ThemePalette& p = env.palette;
        LayoutReplay& r = ctx.state.replay;
        if (ctx.state.date_load) {
            spinner();
            text(kLoadingOlderText, p[kWeakText]);
            if (button("lr-cancel", "", kCancelLabel, kCancelTip))
                ctx.act(LayoutReplayBarAction::CancelDateLoad, clock, wake);
        }
        // Tested again instead of using an else: Cancel above may have ended the load during this
        // very frame, and the usual controls then appear at once.
        if (!ctx.state.date_load) {
            if (r.mode == LayoutReplayMode::Choosing) {
                text(kClickCandleText, p[kStrongText]);
            } else if (r.mode == LayoutReplayMode::Active) {
                // Asked once before the controls, so the buttons and the end-of-history text agree
                // within the frame.
                const bool has_next = ctx.has_next();
                controls(has_next);
                // Read after the controls, so a step taken in this frame already shows its new
                // time.
                const auto when = zoned_time_of(ctx.active.display_zone, r.time);
                // The replay's instant with the zone of the chart it is read on.
                text(fmt::format(fmt::runtime(kAllChartsTime), format_zoned_time(when, "%b %d %H:%M") + " " +
                                                                   zone_offset_at(ctx.active.display_zone, r.time)),
                     p[kStrongText]);
                if (!has_next) text(kEndOfHistoryText, p[kWeakText]);
            }
            go_to_date();
        }
        // Exit is offered while choosing, playing or loading a date. It comes last, so nothing
        // later in the row works on the state it resets.
        if (ctx.state.replay.mode != LayoutReplayMode::Off &&
            button("lr-exit", icon::text(kCloseGlyph), kExitLabel, kExitTip))
            ctx.act(LayoutReplayBarAction::Exit, clock, wake);
    }
};

}  // namespace

void show_layout_replay_bar(const ReplayBarContext& ctx, PanelEnv& env, Rect grid) {
    if (ctx.state.replay.mode == LayoutReplayMode::Off || ctx.dialog_open) return;
    BarWidth* kept = env.ui.memory().find<BarWidth>(kBarWidthId);
    BarWidth& width = kept ? *kept : env.ui.memory().put(kBarWidthId, BarWidth{});
    // With a bar height of 36, an offset of 74 leaves 38 points between the bar and the grid's
    // bottom edge.
    const Vec2 at{grid.min.x + 12.0f, grid.max.y - 74.0f};
    ImGui::SetNextWindowPos({at.x, at.y});
    ImGui::SetNextWindowSize({width.width, kBarHeight});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::Begin("##layout-replay-bar", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing);
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->ChannelsSplit(2);
    // The row draws into the upper channel; the shadow and background go into channel 0 once the
    // width is known, and the merge puts them behind.
    list->ChannelsSetCurrent(1);
    ImGuiPainter painter(list, env.fonts);
    // The row gets far more width than it needs, so last frame's window width does not limit the
    // measurement.
    const Rect inner{{at.x + 6.0f, at.y}, {at.x + 4000.0f, at.y + kBarHeight}};
    ReplayBarRow row{
        ctx, WidgetEnv{env.ui, painter, env.palette}, RowCursor(inner, false, 4.0f), replay_clock_now(), {}};
    row.run();
    // Adds a right margin equal to the 6 point inset on the left: a row ending 300 points from the
    // bar's edge gives a width of 306.
    const float used = row.row.x - at.x + 6.0f;
    list->ChannelsSetCurrent(0);
    const Rect frame{at, {at.x + used, at.y + kBarHeight}};
    painter.shadow(frame, 10.0f, 14.0f, env.palette.dark ? Rgba{0, 0, 0, 150} : Rgba{16, 24, 32, 26});
    painter.rect_filled(frame, env.palette[kFloating], 10.0f);
    painter.rect_stroke(frame, env.palette[kBorder], 10.0f, 1.0f);
    list->ChannelsMerge();
    ImGui::End();
    ImGui::PopStyleVar(2);
    width.frame = frame;
    // The half-point tolerance keeps rounding differences from requesting repaints without end. A
    // real change needs one more frame, because this frame's window was already sized with the old
    // width.
    if (std::abs(used - width.width) > 0.5f) {
        width.width = used;
        env.ui.request_repaint();
    }
    if (row.wake.after) env.ui.request_repaint();
}

void open_replay_date_dialog(LayoutReplayState& state, const Chart& active, OpenRequests& open_requests) {
    LayoutReplay& r = state.replay;
    std::optional<std::int64_t> month_of_ms;
    if (r.mode == LayoutReplayMode::Active) {
        // Pausing keeps the clock from running on while the user picks a date.
        r.next_step.reset();
        month_of_ms = r.time;
    }
    // A chart without a zone of its own has its dates read as UTC.
    const date::time_zone* zone = active.display_zone;
    open_requests.push_back(
        OpenRequest::go_to_date(zone ? std::string(zone->name()) : std::string("UTC"), month_of_ms));
}

bool layout_replay_bar_contains(const LayoutReplayState& state, bool dialog_open, UiContext& ui, Vec2 point) {
    // The stored frame outlives the bar's last drawing, so a hidden bar has to be ruled out before
    // the frame is consulted.
    if (state.replay.mode == LayoutReplayMode::Off || dialog_open) return false;
    const BarWidth* kept = ui.memory().find<BarWidth>(kBarWidthId);
    return kept && kept->frame.contains(point);
}

}  // namespace orv::app
