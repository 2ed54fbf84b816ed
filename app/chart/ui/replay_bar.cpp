/*
 * Lays out, senses, paints and applies the replay controls and the button that scrolls to the
 * newest bar. ReplayRun::run holds the one layout and goes through it twice: sense_replay_bar runs
 * it to note hovers in ReplayBarHits and collect clicked actions, then paint_replay_bar runs it
 * again and reads those hits. The two passes match only if chart and place are the same in both.
 * Collected actions change nothing until apply_replay_bar_action gets them. The status text of an
 * empty chart and the veil shown while picking a start are painted here too.
 */
#include "app/chart/ui/replay_bar.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/chart/replay/chart_replay.hpp"
#include "app/chart/mod/data_events.hpp"
#include "app/chart/mod/chart_colors.hpp"
#include "app/chart/view/colors.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/mapping.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/chart/view/small_painters.hpp"
#include "app/format.hpp"
#include "app/motion.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/bar_widgets.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace orv::app {

namespace {

// The icons are code points from Unicode's private use area, so they show only in a font that
// carries these glyphs.
constexpr std::string_view kReplaySelectIcon = "\xEE\xAB\xA0";  // U+EAE0
constexpr std::string_view kReplayPauseIcon = "\xEE\x8E\x9E";   // U+E39E
constexpr std::string_view kReplayPlayIcon = "\xEE\x8F\x90";    // U+E3D0
constexpr std::string_view kReplayStepIcon = "\xEE\x96\xA6";    // U+E5A6
constexpr std::string_view kReplaySpeedIcon = "\xEE\x98\xA8";   // U+E628
constexpr std::string_view kReplayLiveIcon = "\xEE\x9A\xA6";    // U+E6A6
constexpr std::string_view kReplayCloseIcon = "\xEE\x93\xB6";   // U+E4F6
constexpr std::string_view kReplayLatestIcon = "\xEE\x84\xAA";  // U+E12A
constexpr std::string_view kReplaySelectLabel = "Select bar";
constexpr std::string_view kReplayLiveLabel = "Real time";
constexpr std::string_view kReplayPickText = "Click a bar to start from it";
constexpr FontSpec kReplayPickFont{FontFamily::Proportional, 12.5f};
constexpr FontSpec kReplayLeftFont{FontFamily::Proportional, 11.5f};
constexpr FontSpec kReplayTimeFont{FontFamily::Medium, 11.5f};
constexpr float kReplayTimeGap = 8.0f;  // between the bar's time and the count left
constexpr FontSpec kReplayButtonFont{FontFamily::Medium, 12.5f};

// One pass over the controls. `sensing` decides which pointers are set: `hits` while sensing,
// `palette` and `answers` while painting, the others being null. Code that reads a colour
// therefore has to come after the sensing branch has returned, or behind a test of it.
struct ReplayRun {
    UiContext& ui;
    Painter& painter;
    const Chart& chart;
    const ThemePalette* palette;
    const ReplayBarPlace& place;
    bool sensing;
    ReplayBarHits* hits;           // written while sensing
    const ReplayBarHits* answers;  // read while painting
    std::vector<ReplayBarAction> actions;

    Response sense(Rect r, std::string_view id) {
        const WidgetId wid = widget_id(id);
        if (sensing) {
            // A place that is not interactive is sensed for hover only.
            const Response resp = interact(r, wid, place.interactive ? Sense::Click : Sense::Hover, place.interactive);
            hits->note(wid, resp.hovered);
            return resp;
        }
        // While painting nothing is interacted with again: the response carries just the id, the
        // rect and the hover noted earlier, so `clicked` keeps its default.
        Response resp;
        resp.id = wid;
        resp.rect = r;
        resp.hovered = answers->hovered(wid);
        return resp;
    }

    // The replay bar's pill button: icon and label, a hover fill, a second
    // fill while its state is on. Laid out from `x`, which moves past it.
    // `width`: the room it takes with its gap, when it is wider than its text.
    void overlay_button(float& x, float top, std::string_view icon, std::optional<std::string_view> label,
                        std::string_view tip, bool active, std::string_view id, ReplayBarAction action,
                        float width = 0.0f) {
        const std::string text = overlay_button_text(icon, label);
        // The 2 taken off is the gap added again below: with a width of 42, a text of 20 gives
        // max(36, 40) = 40, and x moves on by 42.
        const float w = std::max(painter.text_size(kReplayButtonFont, text).x + 16.0f, width - 2.0f);
        // 26 high and 5 down, which centres the button in the bar's height of 36.
        const Rect r{{x, top + 5.0f}, {x + w, top + 31.0f}};
        // Moved before the sensing branch returns, so both passes place the next button alike.
        x = r.max.x + 2.0f;
        // The chart's request_id keeps the buttons of several charts apart.
        const Response resp = sense(r, fmt::format("replay-{}#{}", id, chart.request_id));
        if (sensing) {
            if (resp.clicked) actions.push_back(action);
            return;
        }
        // The hover fades over time and is advanced only in the painting pass, so it moves once
        // per frame.
        const float t = std::clamp(animate_value(ui, resp.id, resp.hovered ? 1.0f : 0.0f, 0.12f), 0.0f, 1.0f);
        painter.rect_filled(r, scale_colour(hover_button_fill(*palette), t), 6.0f);
        if (active) painter.rect_filled(r, selected_button_fill(*palette), 6.0f);
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        paint_text_at(painter, r.center(), 0.5f, 0.5f, kReplayButtonFont,
                      active ? (*palette)[kAccent] : (*palette)[kStrongText], text);
        hover_text(resp, tip);
    }

    // The id is used as given, so the caller has to make it unique. A round button always has its
    // fill and border; a square one is filled only under the pointer.
    void icon_square(Vec2 centre, float size, std::string_view icon, std::string_view tip, std::string_view id,
                     ReplayBarAction action, bool round) {
        const Rect r{{centre.x - size * 0.5f, centre.y - size * 0.5f},
                     {centre.x + size * 0.5f, centre.y + size * 0.5f}};
        const Response resp = sense(r, id);
        if (sensing) {
            if (resp.clicked) actions.push_back(action);
            return;
        }
        const ThemePalette& p = *palette;
        if (round) {
            const float t = std::clamp(animate_value(ui, resp.id, resp.hovered ? 1.0f : 0.0f, 0.12f), 0.0f, 1.0f);
            painter.rect_filled(r, mix(p[kFloating], p[kSubtle], t), 14.0f);
            painter.rect_stroke(r, p[kBorder], 14.0f, 1.0f);
        } else if (resp.hovered) {
            painter.rect_filled(r, hover_button_fill(p), 6.0f);
        }
        if (resp.hovered) set_cursor(Cursor::PointingHand);
        paint_text_at(painter, centre, 0.5f, 0.5f, {FontFamily::Medium, 14.0f}, p[kWeakText], icon);
        hover_text(resp, tip);
    }

    void run() {
        const Chart& c = chart;
        // A chart that waits for its first bars shows a "Loading…" that stands
        // still: it asks for no frame, since the answer that ends it wakes the window.
        if (!c.bars.empty() && c.right_bar < double(c.bars.size()) - 1.0)
            icon_square({place.plot_right - 26.0f, place.main.max.y - 26.0f}, 28.0f, kReplayLatestIcon,
                        "Scroll to the most recent bar", fmt::format("chart-latest#{}", c.request_id),
                        ReplayBarAction::Latest, true);
        // The scroll button above also serves charts without a replay, which is why this test
        // comes after it. A replay with `layout` set gets no bar here.
        if (!c.replay || c.replay->layout) return;
        const ReplayState& r = *c.replay;
        // True only before the first start is chosen. Picking again in a loaded replay keeps all
        // the buttons and just lights the select one.
        const bool picking = r.picking_start && r.full_bars.empty();
        const std::string speed_label = replay_speed_label(r.speed);
        const std::string left_text = replay_remaining_text(c);
        const std::string time_text = replay_position_text(c);
        // The bar is centred: the buttons whose text follows a state (play or
        // pause, the speed) take the room of their widest, and the texts the
        // widest they have had, so a click on Speed or Play never moves the
        // buttons under the pointer.
        float play_w = 0.0f, speed_w = 0.0f;
        for (std::string_view icon : {kReplayPauseIcon, kReplayPlayIcon})
            play_w = std::max(play_w, overlay_button_width(painter, icon, std::nullopt));
        // Goes through the six speeds that replay_speed_label tells apart and the Speed action
        // cycles through.
        for (std::uint8_t k = 0; k < 6; ++k)
            speed_w = std::max(speed_w, overlay_button_width(painter, kReplaySpeedIcon, replay_speed_label(k)));
        // The widths summed here have to match the buttons placed below: one added there and not
        // here would run into the texts or the close button.
        float content = overlay_button_width(painter, kReplaySelectIcon, kReplaySelectLabel) + 8.0f;
        float text_w = 0.0f;
        // Includes the gap to the count after it, and is 0 without a time, so the count then
        // starts right away.
        const float time_w =
            time_text.empty() ? 0.0f : painter.text_size(kReplayTimeFont, time_text).x + kReplayTimeGap;
        if (picking) {
            content += 8.0f;
            text_w = painter.text_size(kReplayPickFont, kReplayPickText).x;
        } else {
            content += play_w + overlay_button_width(painter, kReplayStepIcon, std::nullopt) + speed_w +
                       overlay_button_width(painter, kReplayLiveIcon, kReplayLiveLabel) + 6.0f;
            text_w = steady_width(ui, widget_id(fmt::format("replay-texts#{}", c.request_id)),
                                  time_w + painter.text_size(kReplayLeftFont, left_text).x);
        }
        // Of the 44, 8 lie before the first button. The other 36 hold the close square, which
        // reaches from 33 to 7 points short of the right edge.
        const float width = content + text_w + 44.0f;
        const float cy = place.main.max.y - 30.0f;
        // Centred on the main pane: a bar 400 wide in a pane from 0 to 1000 starts at 300.
        const float left = (place.main.min.x + place.main.max.x) * 0.5f - width * 0.5f;
        const Rect bar{{left, cy - 18.0f}, {left + width, cy + 18.0f}};
        // Shadow and fill come before the buttons, which would otherwise be covered.
        if (!sensing) {
            painter.shadow(bar.translated({0.0f, 2.0f}), 10.0f, 8.0f, Rgba{0, 0, 0, 40});
            painter.rect_filled(bar, (*palette)[kFloating], 10.0f);
            painter.rect_stroke(bar, (*palette)[kBorder], 10.0f, 1.0f);
        }
        float x = bar.min.x + 8.0f;
        overlay_button(x, bar.min.y, kReplaySelectIcon, kReplaySelectLabel, "Pick a new starting bar", r.picking_start,
                       "select", ReplayBarAction::ToggleSelect);
        if (picking) {
            if (!sensing)
                paint_text_at(painter, {x + 8.0f, cy}, 0.0f, 0.5f, kReplayPickFont, (*palette)[kWeakText],
                              kReplayPickText);
        } else {
            // The id stays "play" for both icons, so the widget and its hover fade carry on when
            // the state flips.
            overlay_button(x, bar.min.y, r.playing ? kReplayPauseIcon : kReplayPlayIcon, std::nullopt,
                           r.playing ? "Pause" : "Play", false, "play", ReplayBarAction::PlayPause, play_w);
            overlay_button(x, bar.min.y, kReplayStepIcon, std::nullopt, "Forward one bar", false, "step",
                           ReplayBarAction::Step);
            overlay_button(x, bar.min.y, kReplaySpeedIcon, speed_label, "Speed: time per bar (click to change)", false,
                           "speed", ReplayBarAction::Speed, speed_w);
            overlay_button(x, bar.min.y, kReplayLiveIcon, kReplayLiveLabel, "Jump to real time", false, "live",
                           ReplayBarAction::RealTime);
            // Where the replay stands: the newest bar shown, as the chart's
            // crosshair reads a bar's time, then how many are left.
            if (!sensing) {
                if (!time_text.empty())
                    paint_text_at(painter, {x + 6.0f, cy}, 0.0f, 0.5f, kReplayTimeFont, (*palette)[kWeakText],
                                  time_text);
                paint_text_at(painter, {x + 6.0f + time_w, cy}, 0.0f, 0.5f, kReplayLeftFont, (*palette)[kFaintText],
                              left_text);
            }
        }
        // The id is made from the bar's position in whole points, so both passes must place the
        // bar alike for the noted hover to be found.
        icon_square({bar.max.x - 20.0f, cy}, 26.0f, kReplayCloseIcon, "Close replay",
                    fmt::format("replay-close#{}#{}", std::int64_t(bar.min.x), std::int64_t(bar.min.y)),
                    ReplayBarAction::Close, false);
    }
};

}  // namespace

// The time of the last bar the chart holds now, or nothing without a replay or bars.
std::string replay_position_text(const Chart& chart) {
    if (!chart.replay || chart.bars.empty()) return {};
    return format_bar_time(chart.bars.back().time, chart.tf.unit, chart.display_zone);
}

std::string chart_status_text(const Chart& chart) {
    if (chart.replay && chart.replay->layout) return "No closed bars at this time";
    // A failure without a text of its own falls through to the loading text.
    const bool failed =
        chart.status.kind == ChartStatus::Kind::Error || chart.status.kind == ChartStatus::Kind::Warning;
    if (failed && !chart.status.text.empty()) return chart.status.text;
    return "Loading\u2026";
}

// Paints only while the chart has no bars, a little below the middle of the pane.
void paint_chart_status(Painter& painter, const Chart& chart, const ThemePalette& palette, Rect main) {
    if (!chart.bars.empty()) return;
    paint_text_at(painter, {main.center().x, main.center().y + 48.0f}, 0.5f, 0.5f, {FontFamily::Proportional, 13.0f},
                  palette[kFaintText], chart_status_text(chart));
}

// The nearest bar to x, held to the bars there are: an index of 12.6 gives 13, or 9 when the chart
// has ten bars. The chart must have at least one bar, or size() - 1 would wrap around.
std::size_t replay_pick_bar(const Chart& chart, const BarView& view, float x) {
    const double idx = std::round(view.x_to_index(x));
    // Negated so that a NaN index gives the first bar too.
    if (!(idx > 0.0)) return 0;
    // Limited while still a double, because converting one too large for std::size_t is undefined.
    return std::min(std::size_t(std::min(idx, 1e15)), chart.bars.size() - 1);
}

void paint_replay_pick(Painter& painter, const Chart& chart, const PaneFrame& frame, const ChartColors& colors,
                       const ThemePalette& palette, std::optional<Vec2> pointer, float pixels_per_point) {
    if (chart.bars.empty() || !pointer) return;
    const std::size_t i = replay_pick_bar(chart, frame.view, pointer->x);
    const float x = snap_to_pixel(frame.view.index_to_x(double(i)), pixels_per_point);
    const Rect plot = frame.plot;
    // The picked bar can lie outside the plot, for instance left of it when the pointer is beyond
    // the first bar, so everything is clipped.
    painter.push_clip(plot);
    // A veil in the background colour dims what lies right of the picked bar. The test avoids an
    // inverted rectangle when x is at or past the plot's right edge.
    if (x < plot.max.x) painter.rect_filled({{x, plot.min.y}, plot.max}, scale_colour(colors.background, 0.6f), 0.0f);
    painter.line({x, plot.min.y}, {x, plot.max.y}, palette[kAccent], 1.5f);
    paint_text_at(painter, {x, plot.min.y + 14.0f}, 0.5f, 0.5f, {FontFamily::Medium, 16.0f}, palette[kAccent],
                  kReplaySelectIcon);
    painter.pop_clip();
}

// Numbers above 5 read as the last speed, so a stray value cannot index past it. The table needs
// at least six entries.
const char* replay_speed_label(std::uint8_t speed) { return kReplaySpeeds[std::min<std::size_t>(speed, 5)].label; }

std::string replay_remaining_text(const Chart& chart) {
    std::size_t left = 0;
    // With 500 bars and the cursor at 480, 20 are left. The test also keeps the unsigned
    // subtraction from wrapping when the cursor is at or past the end.
    if (chart.replay && chart.replay->cursor < chart.replay->full_bars.size())
        left = chart.replay->full_bars.size() - chart.replay->cursor;
    return fmt::format("{} left", left);
}

std::vector<ReplayBarAction> sense_replay_bar(UiContext& ui, const Painter& measure, const Chart& chart,
                                              const ReplayBarPlace& place, ReplayBarHits& hits) {
    // Hits of the previous pass are dropped, so a control no longer laid out cannot stay hovered.
    hits.items.clear();
    MeasuringPainter painter(measure);
    ReplayRun run{ui, painter, chart, nullptr, place, true, &hits, nullptr, {}};
    run.run();
    // The explicit move matters: a member of a local object is not moved on return by itself, so
    // the vector would be copied.
    return std::move(run.actions);
}

// Expects the hits of a sensing pass over the same chart and place. Its own action list stays
// empty, since actions are pushed only while sensing.
void paint_replay_bar(UiContext& ui, Painter& painter, const Chart& chart, const ThemePalette& palette,
                      const ReplayBarPlace& place, const ReplayBarHits& hits) {
    ReplayRun run{ui, painter, chart, &palette, place, false, nullptr, &hits, {}};
    painter.push_clip(place.main);
    run.run();
    painter.pop_clip();
}

void end_chart_replay(Chart& chart) { stop_chart_replay(chart); }

void apply_replay_bar_action(Chart& chart, ReplayBarAction action) {
    if (action == ReplayBarAction::Latest) {
        // Leaves six bars of room at the right: with 100 bars, right_bar becomes 105. This works
        // without a replay, hence its place before the check below.
        if (!chart.bars.empty()) chart.right_bar = double(chart.bars.size()) - 1.0 + 6.0;
        return;
    }
    if (!chart.replay) return;
    ReplayState& r = *chart.replay;
    switch (action) {
        case ReplayBarAction::ToggleSelect:
            r.picking_start = !r.picking_start;
            // Playback stops on either press, so bars do not advance while a start is picked.
            r.playing = false;
            break;
        case ReplayBarAction::PlayPause:
            if (r.playing) r.playing = false;
            else if (r.cursor < r.full_bars.size()) r.playing = true;
            r.picking_start = false;
            break;
        case ReplayBarAction::Step:
            r.picking_start = false;
            step_chart_replay(chart);
            break;
        // Goes round through 0 to 5, so speed 5 is followed by 0.
        case ReplayBarAction::Speed: r.speed = std::uint8_t((r.speed + 1) % 6); break;
        case ReplayBarAction::RealTime: end_chart_replay(chart); break;
        case ReplayBarAction::Close:
            // Without a chosen start there are no full_bars, and the replay is simply dropped;
            // otherwise it is ended like Real time. `r` refers into the replay and must not be
            // used after the reset.
            if (r.picking_start && r.full_bars.empty()) chart.replay.reset();
            else end_chart_replay(chart);
            break;
        case ReplayBarAction::Latest: break;
    }
}

}  // namespace orv::app
