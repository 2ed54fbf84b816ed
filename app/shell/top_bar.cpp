/*
 * Draws the top bar anew each frame. The shell's buttons are laid out from the right edge first,
 * then the chart's controls from the left in the room that remains. Most clicks become entries in
 * an action list that the caller receives at the end; menus are toggled on the spot, undo and redo
 * act on the chart directly, and the fullscreen button raises a flag in the shell state. Menus can
 * also be opened by name through requests kept in that state.
 */
#include "app/shell/top_bar.hpp"

#include "app/chart/mod/chart.hpp"
#include "app/favorites.hpp"
#include "app/widgets/menu_popup.hpp"
#include "core/workspace.hpp"
#include "app/shell/chart_type_icon.hpp"
#include "app/motion.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "core/symbol_text.hpp"

#include <string>

namespace orv::app {

namespace {

// The buttons open their menus under these ids and top_bar_menu_ids hands out the same ones, so
// each must stay distinct and both uses must go through the constant.
constexpr WidgetId kIntervalMenu = 0x7B10'0001;
constexpr WidgetId kChartTypeMenu = 0x7B10'0002;
constexpr WidgetId kTemplatesMenu = 0x7B10'0003;
constexpr WidgetId kReplayMenu = 0x7B10'0004;
constexpr WidgetId kSnapshotMenu = 0x7B10'0005;
constexpr WidgetId kLayoutsMenu = 0x7B10'0006;
constexpr WidgetId kGridMenu = 0x7B10'0007;

// A button that drops a menu: a click toggles it, and a pending request that
// names it (`request` holds it; other names stay for their owners) opens it.
void menu_button(UiContext& ui, const Response& button, WidgetId menu, std::optional<std::string>* request = nullptr,
                 std::string_view name = {}) {
    if (button.clicked) toggle_menu(ui, menu, button.rect);
    // An empty optional never equals a name, so having no request pending ends here too.
    if (!request || *request != name) return;
    // Cleared before opening, so that one request opens the menu once and not again on every
    // frame.
    request->reset();
    open_menu(ui, menu, button.rect);
}

Response bar_button(WidgetEnv& w, RowCursor& row, std::string_view id, std::string_view icon, std::string_view label,
                    std::string_view tip, bool active) {
    const Vec2 size = toolbar_button_size(w.painter, icon, label);
    return toolbar_button(w, row.take(size.x, size.y), widget_id(id), icon, label, tip, active);
}

// A button whose label is what it shows (a symbol, an interval, a layout's
// name), at least as wide as for `least`: as wide as it has been, so the
// buttons after it stay put when the label changes.
Response steady_bar_button(WidgetEnv& w, RowCursor& row, std::string_view id, std::string_view icon,
                           std::string_view label, std::string_view least, std::string_view tip, bool active) {
    const WidgetId wid = widget_id(id);
    const Vec2 size = toolbar_button_size(w.painter, icon, label);
    // The wider of the label and `least` goes in, under the button's own id, so each button keeps
    // a width of its own.
    const float width = steady_width(w.ui, wid, std::max(size.x, toolbar_button_size(w.painter, icon, least).x));
    return toolbar_button(w, row.take(width, size.y), wid, icon, label, tip, active);
}

// Room for the symbols most charts show, and for the longer intervals.
constexpr std::string_view kSymbolRoom = "XXXXXXXX";
// Measured as text, not shown: the active interval's room is at least as wide as a button with
// this label.
constexpr std::string_view kIntervalRoom = "12M";
// Longer symbols (a custom index's name) are cut, so one of them cannot push the bar away.
constexpr std::size_t kSymbolMostChars = 16;
constexpr std::string_view kLayoutNameRoom = "Untitled layout";

// The chart type button: the active type's icon in a 30 x 30 button.
Response chart_type_button(WidgetEnv& w, RowCursor& row, ChartType type) {
    const Rect r = row.take(30.0f, 30.0f);
    Response resp = interact(r, widget_id("tb-type"), Sense::Click, w.enabled);
    if (resp.hovered && w.enabled) set_cursor(Cursor::PointingHand);
    // The xor gives the hover animation a key apart from the button's own id. A disabled button
    // aims at 0, so its wash fades out even with the pointer on it.
    const float h = animate_value(w.ui, resp.id ^ 0x68u, resp.hovered && w.enabled ? 1.0f : 0.0f, kHoverSeconds);
    w.painter.rect_filled(r, hover_wash(w.palette, h), 7.0f);
    const Vec2 c = r.center();
    Rgba colour = floor_ramp(w.palette, h);
    if (!w.enabled) colour = fade(colour, 0.45f);
    // The icon is 17 x 17 about the centre, which leaves 6.5 on each side of the button.
    paint_chart_type_icon(w.painter, {{c.x - 8.5f, c.y - 8.5f}, {c.x + 8.5f, c.y + 8.5f}}, type, colour);
    hover_text(resp, kBarsStyleTip);
    return resp;
}

// With two or more charts a click toggles the replay menu and pushes no action; with a single
// chart there is nothing to choose, so the toggle goes straight into the list.
void replay_clicked(const TopBarContext& ctx, TopBarActions& actions, UiContext& ui, Rect button) {
    if (ctx.chart_count >= 2) {
        toggle_menu(ui, kReplayMenu, button);
        return;
    }
    actions.push_back({.kind = TopBarAction::Kind::ToggleChartReplay});
}

}  // namespace

WidgetId chart_type_menu_id() { return kChartTypeMenu; }

TopBarMenuIds top_bar_menu_ids() {
    return {kIntervalMenu, kChartTypeMenu, kTemplatesMenu, kReplayMenu, kSnapshotMenu, kLayoutsMenu, kGridMenu};
}

void top_bar(const TopBarContext& ctx, TopBarActions& actions, PanelEnv& env, bool compact, Rect area) {
    using Kind = TopBarAction::Kind;
    // Buttons that run past the area are cut at its edge and don't paint over the shell's buttons
    // on the right.
    ClipScope clip_area(env.painter, area);
    RowCursor row(area, false, 2.0f);
    Chart& chart = ctx.chart;
    WidgetEnv w = env.widgets();

    const std::string ticker = truncate_chars(core::symbol_ticker(chart.symbol.id), kSymbolMostChars);
    if (steady_bar_button(w, row, "tb-symbol", icon::text(icon::kMagnifier), ticker, kSymbolRoom, kSymbolSearchTip,
                          false)
            .clicked)
        actions.push_back({.kind = Kind::SymbolSearch, .flag = false});

    // While the market map covers the charts, only the symbol search acts.
    const bool disabled = ctx.overview_open && !ctx.shell.settings_page;
    // An open settings page lifts the restriction: with both the overview and a settings page set,
    // `disabled` is false and the whole bar acts. The symbol button above uses `w`, which is why
    // it is drawn apart from this.
    WidgetEnv rest = env.widgets(!disabled);

    // Compare shares its action kind with the symbol search; the flag alone tells them apart.
    if (bar_button(rest, row, "tb-compare", icon::text(icon::kPlusCircle), "", kCompareTip, false).clicked)
        actions.push_back({.kind = Kind::SymbolSearch, .flag = true});
    bar_separator(env.painter, env.palette, row);

    const std::vector<core::Timeframe> favourites = favorite_intervals(ctx.workspace);
    bool active_listed = false;
    for (std::size_t i = 0; i < favourites.size(); ++i) {
        const core::Timeframe tf = favourites[i];
        const bool active = tf == chart.tf;
        // Remembers whether any favourite is the chart's interval, which decides below if the
        // extra button is painted.
        active_listed = active_listed || active;
        const std::string label = core::format_timeframe(tf);
        const Vec2 size = toolbar_button_size(env.painter, "", label);
        if (toolbar_button(rest, row.take(size.x, size.y), widget_id("tb-interval", int(i)), "", label, "", active)
                .clicked)
            actions.push_back({.kind = Kind::SetInterval, .interval = tf});
    }
    // The active interval's own button shows only while no favourite is it;
    // its room is kept either way, so that the buttons after it stay put as
    // the interval changes.
    {
        const std::string label = core::format_timeframe(chart.tf);
        const WidgetId wid = widget_id("tb-active-interval");
        const Vec2 size = toolbar_button_size(env.painter, "", label);
        const float width =
            steady_width(env.ui, wid, std::max(size.x, toolbar_button_size(env.painter, "", kIntervalRoom).x));
        // Room is taken before the test, so the cursor moves on equally whether or not the button
        // is painted.
        const Rect r = row.take(width, size.y);
        if (!active_listed) toolbar_button(rest, r, wid, "", label, "", true);
    }
    menu_button(env.ui, bar_button(rest, row, "tb-more", icon::text(icon::kCaretDown), "", kMoreIntervalsTip, false),
                kIntervalMenu, &ctx.shell.menu_request, "interval");
    bar_separator(env.painter, env.palette, row);

    menu_button(env.ui, chart_type_button(rest, row, chart.style.kind), kChartTypeMenu, &ctx.shell.menu_request,
                "type");
    if (bar_button(rest, row, "tb-indicators", icon::text(icon::kFunction), "Indicators", kIndicatorsTip, false)
            .clicked)
        actions.push_back({.kind = Kind::IndicatorPicker});
    menu_button(env.ui, bar_button(rest, row, "tb-templates", icon::text(icon::kSquaresFour), "", kTemplatesTip, false),
                kTemplatesMenu, &ctx.shell.menu_request, "templates");
    // Pinned templates: favourites that name a saved indicator template.
    std::vector<std::string> saved;
    if (auto it = ctx.workspace.templates.find("indicators"); it != ctx.workspace.templates.end())
        for (const auto& t : it->second) saved.push_back(t.name);
    // Favourites can name templates that aren't saved under "indicators"; those are skipped. The
    // buttons follow the order of the favourites, and `i` counts only the ones shown, so their ids
    // run without gaps.
    if (auto fav = ctx.workspace.favorites.find("indicator_template"); fav != ctx.workspace.favorites.end()) {
        int i = 0;
        for (const std::string& name : fav->second) {
            if (std::find(saved.begin(), saved.end(), name) == saved.end()) continue;
            // Only the label is cut to 16 characters; the tip and the action carry the full name,
            // which is what the template is found by.
            const std::string label = truncate_chars(name, 16);
            const Vec2 size = toolbar_button_size(env.painter, "", label);
            if (toolbar_button(rest, row.take(size.x, size.y), widget_id("tb-pinned", i++), "", label, name, false)
                    .clicked)
                actions.push_back({.kind = Kind::ApplyTemplate, .name = name});
        }
    }
    bar_separator(env.painter, env.palette, row);

    if (bar_button(rest, row, "tb-alert", icon::text(icon::kWarningCircle), compact ? "" : "Alert", kAlertTip, false)
            .clicked)
        actions.push_back({.kind = Kind::AlertDialog});
    {
        // Lit when either this chart or the layout as a whole is replaying.
        const bool replaying = chart.replay.has_value() || ctx.layout_replaying;
        const std::string label = compact ? "" : "Replay";
        const Vec2 size = toolbar_button_size(env.painter, icon::text(icon::kRewind), label);
        const Rect r = row.take(size.x, size.y);
        if (toolbar_button(rest, r, widget_id("tb-replay"), icon::text(icon::kRewind), label, kReplayTip, replaying)
                .clicked)
            replay_clicked(ctx, actions, env.ui, r);
        if (ctx.chart_count >= 2) {
            // The click was already dealt with by replay_clicked. This response carries just the
            // rect, so that only a pending request can act here; passing the real one would toggle
            // the menu a second time and undo the click.
            Response at;
            at.rect = r;
            menu_button(env.ui, at, kReplayMenu, &ctx.shell.popup_request, "replay");
        }
    }
    bar_separator(env.painter, env.palette, row);

    // Each button is enabled by its own list. The redo environment is made after the undo click
    // was handled, so it goes by the list as it stands then.
    WidgetEnv undo_env = env.widgets(!disabled && !chart.undo.empty());
    if (bar_button(undo_env, row, "tb-undo", icon::text(icon::kUndo), "", kUndoTip, false).clicked)
        undo_drawings(chart);
    WidgetEnv redo_env = env.widgets(!disabled && !chart.redo.empty());
    if (bar_button(redo_env, row, "tb-redo", icon::text(icon::kRedo), "", kRedoTip, false).clicked)
        redo_drawings(chart);
    clip_area.end();
}

// Takes its room from the right, so the first button drawn, settings, is the rightmost and the
// order on screen is the reverse of the calls. Returns the room left over, which top_bar then
// fills.
Rect shell_top_bar(const TopBarContext& ctx, TopBarActions& actions, PanelEnv& env, bool compact, Rect area) {
    RowCursor row(area, true, 2.0f);
    WidgetEnv w = env.widgets();
    ShellState& shell = ctx.shell;

    if (bar_button(w, row, "sh-settings", icon::text(icon::kGear), "", "Settings", shell.settings_page.has_value())
            .clicked)
        actions.push_back({.kind = TopBarAction::Kind::SettingsButton});
    menu_button(env.ui,
                bar_button(w, row, "sh-snapshot", icon::text(icon::kCamera), "", "Take a snapshot (Alt+S)", false),
                kSnapshotMenu, &shell.popup_request, "snapshot");
    const std::string screen_icon = icon::text(shell.fullscreen ? icon::kCornersIn : icon::kCornersOut);
    // Only asks for the change: icon and highlight follow `shell.fullscreen`, which isn't touched
    // here.
    if (bar_button(w, row, "sh-fullscreen", screen_icon, "", "Fullscreen mode (Shift F)", shell.fullscreen).clicked)
        shell.toggle_fullscreen = true;
    bar_separator(env.painter, env.palette, row);
    {
        const std::string icon_text = compact ? icon::text(icon::kFolderSimple) : "";
        // One width whatever the layout is called: a longer name is cut.
        const std::string caret = "  " + icon::text(icon::kCaretDown);
        // Measured with the fixed room name and the caret, not with the layout's name, so renaming
        // a layout doesn't shift the buttons to its left. In the compact bar this is unused: the
        // button is 30 wide with a folder icon and no label.
        const float width = toolbar_button_size(env.painter, icon_text, std::string(kLayoutNameRoom) + caret).x;
        const std::string label = compact ? "" : toolbar_label_within(env.painter, "", ctx.layout_name, caret, width);
        menu_button(env.ui,
                    toolbar_button(w, row.take(compact ? 30.0f : width, 30.0f), widget_id("sh-layout"), icon_text,
                                   label, "Layouts", false),
                    kLayoutsMenu, &shell.popup_request, "layout");
    }
    menu_button(env.ui,
                bar_button(w, row, "sh-grid", icon::text(icon::kLayout), "", "Select layout", ctx.chart_count >= 2),
                kGridMenu, &shell.popup_request, "grid");
    {
        // A settings page hides the overview's highlight. The flag below is the state wanted: with
        // the overview open under a settings page `active` is false, so a click asks for true and
        // not for closing.
        const bool active = ctx.overview_open && !shell.settings_page;
        const Rect r = row.take(30.0f, 30.0f);
        // Stored on every frame, as left, top, right, bottom, so that it keeps up with the button
        // when the window is resized.
        shell.overview_launch = std::array<float, 4>{r.min.x, r.min.y, r.max.x, r.max.y};
        if (header_icon_button(w, r, widget_id("sh-overview"), active, "Market overview (Alt M)").clicked)
            actions.push_back({.kind = TopBarAction::Kind::MarketOverview, .flag = !active});
    }
    bar_separator(env.painter, env.palette, row);
    return row.rest();
}

// The shell's part has to come first, since only its return value tells top_bar how much room is
// left. `compact` is decided once, from the width inside the 8-point margins (an area of 1000
// counts as 984), so both parts switch together.
TopBarActions top_bar_panel(const TopBarContext& ctx, PanelEnv& env, Rect area) {
    const Rect inner{{area.min.x + 8.0f, area.min.y}, {area.max.x - 8.0f, area.max.y}};
    const bool compact = inner.width() < kTopBarCompactWidth;
    TopBarActions actions;
    const Rect left = shell_top_bar(ctx, actions, env, compact, inner);
    top_bar(ctx, actions, env, compact, left);
    return actions;
}

}  // namespace orv::app
