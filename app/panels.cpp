/*
 * Draws the main window once per frame and carries out what its panels ask for. layout_panels
 * copies the arrangement into PanelInputs, advances three slide values, gets window-relative
 * rectangles from panel_geometry and paints each panel in turn, shifted to the viewport. Many
 * panels return a choice or a list of actions instead of acting themselves, and the functions here
 * turn those into calls on App once the panel has been drawn. The rectangles are fixed before any
 * panel runs, so a change to the arrangement made while drawing moves the layout on the next
 * frame. Cards are collected along the way and outlined last, because their rounded corners are
 * painted over finished content.
 */
#include "app/panels.hpp"

#include "app/active_symbol.hpp"
#include "app/alerts/alert_dialog.hpp"
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/chart_slot.hpp"
#include "app/chart_slots.hpp"
#include "app/dialog_openers.hpp"
#include "app/layout_replay/layout_replay.hpp"
#include "app/layout_ops.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/layouts/layouts_menu.hpp"
#include "app/objects/object_tree.hpp"
#include "app/side/dom_widget.hpp"
#include "app/side/hotlists.hpp"
#include "app/side/news_widget.hpp"
#include "app/watchlists/watchlist_panel.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/reveal_notice.hpp"
#include "base/regular_file.hpp"
#include "app/shell/menus.hpp"
#include "app/snapshot/snapshot.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/alerts/alerts_panel.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/indices/index_editor.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/shell/dialog_bodies.hpp"
#include "app/shell/dialog_host.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/editor/script_actions.hpp"
#include "app/app.hpp"
#include "app/shell_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/logos/logo_state.hpp"
#include "app/modal_state.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/side/side_state.hpp"
#include "app/active_symbol_state.hpp"
#include "app/paper/paper_state.hpp"
#include "core/settings.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/shell/bottom_panel.hpp"
#include "app/shell/editor_tab.hpp"
#include "app/indices/indices_panel.hpp"
#include "app/lab/lab_app.hpp"
#include "app/lab/lab_tab.hpp"
#include "app/paper/paper_panel.hpp"
#include "app/screener/screener_app.hpp"
#include "app/screener/screener_tab.hpp"
#include "app/seasonality/seasonality_tab.hpp"
#include "app/strategy/report_panel.hpp"
#include "app/chart/drawing_ui/select_tool.hpp"
#include "app/chart/drawing_ui/toolbar.hpp"
#include "app/chart/ui/navigation.hpp"
#include "app/motion.hpp"
#include "app/shell/chart_grid.hpp"
#include "app/shell/chart_toolbar.hpp"
#include "app/shell/icon_rail.hpp"
#include "app/shell/top_bar.hpp"
#include "app/shell/sidebar_host.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/widgets/sliders.hpp"
#include "app/widgets/widget_ui.hpp"
#include "app/window_actions.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {

// Tabs that can ask for something return it, and the request is carried out here after the tab has
// drawn. The names declared in the if statements live through their bodies, which lets a form be
// moved out of the result into its dialog.
void bottom_tab_view(core::StoreWrite can_write, App& app, PanelEnv& env, BottomTab tab, Rect region) {
    switch (tab) {
        case BottomTab::Seasonality:
            seasonality_tab({app.seasonal, app.active_slot.chart, app.hub, app.hub_state}, app.bottom.seasonality_view,
                            env, region);
            break;
        case BottomTab::Indices:
            // The tab is also told whether a dialog is already open. The editor form is moved, not
            // copied, so the result must not be read again afterwards.
            if (auto asked =
                    indices_tab(can_write, {indices_context(app), app.logos, app.modal.has_value()}, env, region);
                asked.open_editor)
                open_dialog(app, modal_dialog(std::move(*asked.open_editor)));
            break;
        case BottomTab::Lab:
            if (lab_tab(can_write, lab_context(app), env, region)) (void)add_lab_sample_strategy(app);
            break;
        case BottomTab::Report:
            if (auto settings =
                    strategy_report_panel({app.active_slot, app.strategy_props, app.workspace}, env, region))
                open_strategy_settings(app, std::move(*settings));
            break;
        case BottomTab::Screener:
            if (auto open = screener_tab(can_write, screener_context(app), env, region))
                set_symbol_in_layout(can_write, app, *open);
            break;
        case BottomTab::AlertLog:
            apply_alert_list_actions(can_write, app,
                                     alert_log_tab({app.alerts.runtime, app.workspace, app.notes}, env, region));
            break;
        case BottomTab::Editor: editor_tab_ui(can_write, editor_context(app), app.editor_watch, env, region); break;
        case BottomTab::Paper:
            // The request is queued rather than opened on the spot; the watchlist panel is handed
            // the same shell.open_requests list.
            if (auto asked = paper_tab(can_write, paper_context(app), env, region))
                app.shell.open_requests.push_back(*asked);
            break;
    }
}

// Any replay mode other than Off counts as replaying for the bar.
TopBarContext top_bar_context(App& app) {
    return {app.active_slot.chart,
            app.workspace,
            app.shell,
            app.arrangement.overview,
            app.layout_replay.replay.mode != LayoutReplayMode::Off,
            app.chart_slots.size(),
            app.layout.name};
}

// Actions run in the order given, so a later one sees what an earlier one changed. The kind
// decides which fields count: flag for the symbol search and the market overview, interval for
// SetInterval, name for ApplyTemplate.
void apply_top_bar_actions(App& app, std::span<const TopBarAction> actions) {
    for (const TopBarAction& a : actions) {
        switch (a.kind) {
            case TopBarAction::Kind::SymbolSearch: open_symbol_search(app, "", a.flag); break;
            case TopBarAction::Kind::SetInterval: set_interval_in_layout(app, a.interval.count, a.interval.unit); break;
            case TopBarAction::Kind::IndicatorPicker: open_indicator_picker(app); break;
            case TopBarAction::Kind::ApplyTemplate: apply_study_template(app, a.name); break;
            case TopBarAction::Kind::AlertDialog: open_alert_dialog(app); break;
            case TopBarAction::Kind::ToggleChartReplay: toggle_chart_replay(app); break;
            case TopBarAction::Kind::SettingsButton:
                // An open page is closed whichever it is, so with the shortcuts page showing the
                // button closes the settings instead of moving to page 0.
                if (app.shell.settings_page) close_settings_page(app);
                else toggle_settings_page(app, 0);
                break;
            case TopBarAction::Kind::MarketOverview: open_market_overview(app, a.flag); break;
        }
    }
}

// The bar's actions are applied before the menus are built, so a menu drawn in the same frame
// reads the chart, replay and layout state as those actions left it. The ids come from
// top_bar_menu_ids and tie each popup to its button.
void top_bar_with_menus(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area) {
    apply_top_bar_actions(app, top_bar_panel(top_bar_context(app), env, area));

    const TopBarMenuIds ids = top_bar_menu_ids();
    const ThemePalette& p = env.palette;
    const FavouritesMenuContext favourites{app.workspace, app.notes};
    menu_popup(env.ui, env.fonts, p, ids.interval, 196.0f, false, [&](MenuBody& m) {
        // A pick takes the same path as the bar's SetInterval action, so both have the same effect
        // on the layout.
        if (const auto tf = interval_menu(can_write, favourites, app.active_slot.chart, m))
            set_interval_in_layout(app, tf->count, tf->unit);
    });
    menu_popup(env.ui, env.fonts, p, ids.chart_type, 210.0f, true,
               [&](MenuBody& m) { chart_type_menu(app.active_slot.chart, m); });
    menu_popup(env.ui, env.fonts, p, ids.templates, 250.0f, false, [&](MenuBody& m) {
        // The two answers are independent and both are checked; an empty apply means that no
        // template was picked.
        const TemplatesMenuChoice choice = indicator_templates_menu(can_write, favourites, m);
        if (choice.save_indicator_template) open_save_template(app, true);
        if (!choice.apply.empty()) apply_study_template(app, choice.apply);
    });
    menu_popup(env.ui, env.fonts, p, ids.replay, 220.0f, true, [&](MenuBody& m) {
        // The mode is tested first, so layout_ready_for_replay is not asked while a replay is
        // running.
        const bool ready = app.layout_replay.replay.mode == LayoutReplayMode::Off && layout_ready_for_replay(app);
        switch (layout_replay_start_ui(app.layout_replay, app.active_slot.chart, ready, m)) {
            case ReplayMenuChoice::None: break;
            case ReplayMenuChoice::ReplayAllCharts: begin_layout_replay(layout_replay_context(app)); break;
            case ReplayMenuChoice::ExitLayoutReplay: exit_layout_replay(app); break;
        }
    });
    menu_popup(env.ui, env.fonts, p, ids.snapshot, 220.0f, true, [&](MenuBody& m) {
        switch (snapshot_menu_actions(m)) {
            case SnapshotMenuChoice::None: break;
            case SnapshotMenuChoice::Download: request_window_screenshot(app, SnapshotTarget::File); break;
            case SnapshotMenuChoice::Copy: request_window_screenshot(app, SnapshotTarget::Clipboard); break;
            case SnapshotMenuChoice::OpenFolder:
                // The folder the user chose, or the workspace's own snapshots folder, made on first use.
                (void)base::make_named_folder(snapshots_folder(app.folders.snapshots, app.workspace),
                                              app.workspace.dir);
                // Comes after the folder is made, since on first use there would be nothing to
                // reveal. Both calls build the path from the same two values and so must keep the
                // same arguments.
                reveal_with_notice(app.notes, snapshots_folder(app.folders.snapshots, app.workspace));
                break;
        }
    });
    // The layouts menu and the grid menu below return the same kind of actions, so one function
    // carries out both.
    menu_popup(env.ui, env.fonts, p, ids.layouts, 250.0f, false, [&](MenuBody& m) {
        apply_layouts_menu_actions(can_write, app, layouts_menu(app.layout, app.workspace, m));
    });
    menu_popup(env.ui, env.fonts, p, ids.grid, 250.0f, false,
               [&](MenuBody& m) { apply_layouts_menu_actions(can_write, app, window_charts_options(app.layout, m)); });
}

WatchlistPanelContext watchlist_panel_context(App& app) {
    return {watchlists_context(app), app.hub_state,           app.active_slot.chart, app.chart_slots, app.logos,
            app.shell.menu_request,  app.shell.open_requests, app.demo_mode};
}

// Serves both the sidebar's alert list and the alert log tab. The requests are independent and are
// tried in a fixed order: create, toggle, edit, remove, clear. Toggle and edit do nothing when the
// id is not in the list; remove passes its id on without looking it up.
void apply_alert_list_actions(core::StoreWrite can_write, App& app, const AlertListActions& actions) {
    engine::AlertRuntime& rt = app.alerts.runtime;
    // The pointer leads into rt.alerts and holds only until that list changes. Each action
    // therefore looks its alert up again instead of keeping an earlier result.
    auto find = [&](std::int64_t id) -> const engine::Alert* {
        const auto it = std::ranges::find_if(rt.alerts, [&](const engine::AlertEntry& e) { return e.alert.id == id; });
        return it == rt.alerts.end() ? nullptr : &it->alert;
    };
    if (actions.create) open_alert_dialog(app, std::nullopt);
    // The new state is the opposite of the one stored now: an active alert is sent false, a paused
    // one true. A failed save is told in a note carrying the error's message.
    if (actions.toggle)
        if (const engine::Alert* a = find(*actions.toggle))
            if (auto saved = set_alert_active(can_write, alerts_context(app), a->id, !a->active); !saved)
                post_note(app.notes, icon::kWarningCircle, "Couldn't save the alert", saved.error().message,
                          std::nullopt, true);
    // The editor opens on the alert found, where create passes nullopt instead.
    if (actions.edit)
        if (const engine::Alert* a = find(*actions.edit)) open_alert_dialog(app, *a);
    if (actions.remove) (void)remove_alert(can_write, alerts_context(app), *actions.remove);
    if (actions.clear_log) (void)clear_alert_log(can_write, {app.alerts.runtime, app.workspace, app.notes});
}

// Draws one widget into the sidebar's card. Widgets that return a choice have it carried out here;
// the others get what they need through their context and act on it themselves.
void sidebar_widget_body(core::StoreWrite can_write, App& app, PanelEnv& env, Widget kind, Rect area) {
    switch (kind) {
        case Widget::Watchlist: {
            // One context serves both the drawing and the actions. The actions wait until the
            // whole panel is drawn, then a dialog is closed if asked, and the opened symbols are
            // set last, in list order.
            const WatchlistPanelContext cx = watchlist_panel_context(app);
            const WatchlistPanelOut out = watchlist_panel(cx, env, area);
            apply_watchlist_panel_actions(can_write, cx, env.ui.memory(), out.actions);
            if (out.close_dialog) app.modal.reset();
            for (const core::Symbol& symbol : out.opened) set_symbol_in_layout(can_write, app, symbol);
            return;
        }
        case Widget::Alerts:
            return apply_alert_list_actions(can_write, app, alerts_sidebar_panel(app.alerts.runtime, env, area));
        case Widget::ObjectTree:
            return apply_pane_actions(can_write, app, object_tree_panel(app.active_slot, env, area));
        case Widget::Hotlists:
            if (auto chosen = hotlists_widget({app.side.hotlists, app.hub, app.hub_state, app.watchlists.quote_ids,
                                               app.symbols.rebuild_quote_watch},
                                              env, area))
                set_symbol_in_layout(can_write, app, *chosen);
            return;
        case Widget::Dom:
            // The widget takes no can_write, so the saving callback carries its own copy. Both
            // callbacks hold app by reference and must not outlive it.
            return dom_widget(
                {app.side.dom, app.active_slot.chart, app.hub, app.hub_state, app.paper.active, app.paper.status,
                 [&app](std::string_view symbol) {
                     return symbol_currency(app.active_slot.chart, app.watchlists, symbol);
                 },
                 [&app, can_write] { paper_store_json(can_write, app); }},
                env, area);
        case Widget::Calendar:
            return calendar_body(can_write, {app.side.calendar_folded, app.workspace, app.notes, app.active_slot.chart},
                                 env, area);
        case Widget::News:
            return news_widget({app.side.news, app.active_slot.chart.symbol, app.hub, app.hub_state,
                                app.active_slot.chart.display_zone},
                               env, area);
        case Widget::Notifications: return notifications_body(app.notes, env, area);
        case Widget::Claude:
            if (const AgentPanelRequests asked = agent_panel_ui(can_write, agent_context(app), env, area);
                asked.show_script)
                show_script_in_editor(app, *asked.show_script);
            return;
    }
}

// The open dialog's content, drawn by the feature that owns its form.
bool modal_dialog_body(core::StoreWrite can_write, ModalDialog& d, App& app, DialogEnv& env) {
    // The result tells the host whether to close: true closes the dialog, false keeps it open for
    // the next frame. A dialog whose payload is not the state its kind expects mostly returns
    // true, so it goes away rather than staying up with nothing to draw. WhatsNew and Index make a
    // fresh state instead.
    switch (d.kind) {
        case DialogKind::SymbolSearch:
            if (auto* s = dialog_state<SymbolDialog>(d)) return symbol_search_body(can_write, *s, app, env);
            return true;
        case DialogKind::Indicators:
            if (auto* s = dialog_state<IndicatorPicker>(d)) return indicators_body(can_write, *s, app, env);
            return true;
        case DialogKind::StudySettings:
            if (auto* s = dialog_state<StudySettingsState>(d)) return study_settings_body(can_write, *s, app, env);
            return true;
        case DialogKind::ChartSettings:
            if (auto* s = dialog_state<ChartSettingsState>(d)) return chart_settings_body(can_write, *s, app, env);
            return true;
        case DialogKind::SaveTemplate:
            if (auto* s = dialog_state<SaveTemplateState>(d)) return save_template_body(can_write, *s, app, env);
            return true;
        case DialogKind::ChangeInterval:
            if (auto* s = dialog_state<ChangeIntervalState>(d)) return change_interval_body(*s, app, env);
            return true;
        case DialogKind::GoToDate:
            if (auto* s = dialog_state<GoToDateState>(d)) return go_to_date_body(*s, app, env);
            return true;
        case DialogKind::AlertEditor:
            if (auto* s = dialog_state<AlertDialogFrame>(d)) return alert_dialog_body(can_write, *s, app, env);
            return true;
        case DialogKind::DataProviders:
            if (auto* s = dialog_state<ProviderDialogFrame>(d))
                return data_providers_body(can_write, *s, {app.workspace, app.hub, app.demo_mode}, env);
            return true;
        case DialogKind::StrategyProperties:
            if (auto* s = dialog_state<StrategyPropsForm>(d)) return strategy_props_body(can_write, *s, app, env);
            return true;
        case DialogKind::PaperAccount:
            if (auto* s = dialog_state<PaperAccountForm>(d)) {
                // A submit that fails gives false and leaves the form open, cancel closes it, and
                // any other answer keeps it open.
                const PaperAccountChoice choice = paper_account_body(*s, app.paper, env);
                // The dialog closes once the account was created or saved.
                if (choice == PaperAccountChoice::Submit)
                    return apply_paper_account_dialog(can_write, paper_context(app), *s).has_value();
                return choice == PaperAccountChoice::Cancel;
            }
            return true;
        case DialogKind::WhatsNew:
            if (auto* s = dialog_state<WhatsNewState>(d)) return whats_new_body(*s, app, env);
            // Reached when the payload holds no such state. The new one is placed in the dialog
            // itself, so the next frame finds it there and keeps what the user did.
            return whats_new_body(d.payload.emplace<WhatsNewState>(), app, env);
        case DialogKind::Index:
            if (auto* s = dialog_state<IndexDialogFrame>(d)) return index_editor_body(can_write, s->form, app, env);
            // Starts from a default form stored in the payload, in the same way as WhatsNew above.
            return index_editor_body(can_write, d.payload.emplace<IndexDialogFrame>().form, app, env);
        case DialogKind::ClearPriceCache: return clear_price_cache_body(app, env);
        case DialogKind::PythonNotice: return python_notice_body(app, env);
    }
    // Reached only with a value outside the kinds listed, and the dialog then closes.
    return true;
}

// The body callback keeps a reference to app, so the context must not outlive it. Drawing goes
// through that callback, which leaves the host free of the dialog kinds.
DialogHostContext dialog_host_context(App& app) {
    return {app.modal,
            app.dialogs,
            app.hub_state,
            app.active_slot.chart,
            app.theme.theme,
            [&app](core::StoreWrite can_write, ModalDialog& d, DialogEnv& env) {
                return modal_dialog_body(can_write, d, app, env);
            }};
}

// Later calls return the same object, so the chats and the panel share one state for as long as
// app.agent_panel_state holds it.
AgentPanelState& agent_panel(App& app) {
    if (!app.agent_panel_state) app.agent_panel_state = std::make_shared<AgentPanelState>();
    return *app.agent_panel_state;
}

// Building the context is enough to create the panel's state, through agent_panel. The scripts
// folder and the agent host are callbacks, so they are worked out when asked for, not each time a
// context is built.
AgentContext agent_context(App& app) {
    return {agent_panel(app),
            app_agents(app).state,
            app.workspace,
            app.notes,
            app.dropped_files,
            [&app] { return editor_scripts_folder(app); },
            [&app] { return make_agent_host(app, nullptr); }};
}

// Forwards to the overload that takes the panel state, picked by the type of the first argument;
// the state is made here if nothing has used it yet.
void save_agent_chats(App& app, const agent::ChatBook& book) { save_agent_chats(agent_panel(app), book); }

void icon_rail(core::StoreWrite can_write, App& app, PanelEnv& env, Rect area) {
    const RailFooterChoice choice =
        icon_rail_panel({app.arrangement, app.notes.unread > 0, app.shell.settings_page}, env, area);
    // The test reads theme_to, not the theme the panels are drawn with, so while the two differ
    // the switch goes by theme_to.
    if (choice.switch_theme)
        app.apply_theme(can_write, env.ui, app.theme.theme_to.dark ? "Orvantis Light" : "Orvantis Dark");
    if (choice.toggle_shortcuts) toggle_settings_page(app, kShortcutsPage);
}

void chart_toolbar(App& app, PanelEnv& env, Rect area) {
    const ChartToolbarChoice choice =
        chart_toolbar_panel({app.active_slot.chart, app.arrangement.toolbar, app.shell.popup_request}, env, area);
    if (choice.extended_hours_changed) note_active_symbol(app);
    if (choice.toggle_drawing_toolbar) toggle_drawing_toolbar(app.arrangement.toolbar);
    // Everything below needs a range; the two requests above are handled with or without one.
    if (!choice.range) return;
    // When the interval text can't be parsed, neither the interval nor the range changes. The
    // interval is set first, so the days are asked of a chart already moved to it. The interval
    // goes through the layout, the date range to the active chart alone.
    if (auto tf = core::parse_timeframe_text(choice.range->interval)) {
        set_interval_in_layout(app, tf->count, tf->unit);
        ask_date_range(app.active_slot.chart, choice.range->days);
    }
}

// Depends on nothing but its inputs and uses coordinates that start at 0,0 in the window's corner;
// the caller adds the viewport's position.
PanelGeometry panel_geometry(const PanelInputs& in) {
    PanelGeometry g;
    // The settings win over the overview: with both open this is false, while the bottom panel is
    // hidden in either case.
    g.overview_only = !in.settings_open && in.overview_open;
    g.bottom_full = in.tab_open && in.maximized;
    // The settings window takes the bottom panel's place too, open or
    // maximised: over the chart alone it was a strip of lines cut at its foot.
    g.bottom_hidden = in.settings_open || in.overview_open;
    const float H = in.window.y, W = in.window.x;
    if (g.bottom_full) {
        // At a window height of 800 this gives 719; with the 32 strip the open panel is 751 high
        // and starts at 49, 5 below the top bar. Below a height of 221 the floor of 140 takes
        // over.
        g.h_open = std::max(H - 44.0f - 32.0f - 5.0f, 140.0f);
    } else {
        // This is the ceiling that leaves room for the chart: 507 in a window 800 high. A saved
        // height of 280 is used as it is, one of 600 is held to 507.
        g.h_open = std::max(H - 44.0f - 32.0f - 32.0f - 5.0f - 180.0f, 140.0f);
        // The maximised flag is tested without tab_open, so a panel closed while maximised slides
        // down from the ceiling, not from its saved height. NaN keeps the ceiling too.
        if (!in.maximized && in.bottom_height < g.h_open) g.h_open = in.bottom_height;  // NaN is never smaller
    }
    // The four edges bound the space still free. Each panel cuts its strip off one side and moves
    // that edge, so the order decides who spans what: the rail and the sidebar run down to the
    // window's foot, the bottom panel stops at their left, and the drawing toolbar ends above the
    // chart toolbar.
    float top = 0.0f, bottom = H, left = 0.0f, right = W;
    g.top_bar = {{0, 0}, {W, 44.0f}};
    top = 44.0f;
    g.icon_rail = {{right - kIconRailWidth, top}, {right, bottom}};
    right -= kIconRailWidth;
    // Goes by the slide, not by sidebar_open, so a closing sidebar keeps its place until it is
    // nearly gone. At s = 0.5 a width of 300 takes 150.
    if (in.s > 0.001f) {
        const float w = in.sidebar_width * in.s;
        g.sidebar = Rect{{right - w, top}, {right, bottom}};
        right -= w;
    }
    if (!g.bottom_hidden) {
        // Only the content height follows the slide; the strip is added whole and stays when the
        // panel is closed. With h_open 280, b = 0 gives 32, b = 0.5 gives 172 and b = 1 gives 312.
        const float h = g.h_open * in.b + kBottomStripHeight;
        g.bottom = Rect{{left, bottom - h}, {right, bottom}};
        bottom -= h;
        // A maximised panel leaves no place for the chart toolbar, and a hidden one skips this
        // whole block, so the toolbar has no rectangle then either.
        if (!g.bottom_full) {
            g.chart_toolbar = Rect{{left, bottom - kChartToolbarHeight}, {right, bottom}};
            bottom -= kChartToolbarHeight;
        }
    }
    if (in.d > 0.001f) {
        const float w = kDrawingToolbarWidth * in.d;
        g.drawing_toolbar = Rect{{left, top}, {left + w, bottom}};
        left += w;
    }
    g.chart_grid = {{left, top}, {right, bottom}};
    // The left margin grows as the drawing toolbar leaves, in whole pixels: 0 at d = 1, 3 at d =
    // 0.5 and 5 at d = 0.
    const float ml = std::clamp(std::round((1.0f - in.d) * 5.0f), -128.0f, 127.0f);
    // An open sidebar brings its own 5 pixel gap, the resize grip left of its card, so the chart
    // adds none. This follows the open flag, so the margin changes at once and does not slide.
    const float mr = in.sidebar_open ? 0.0f : 5.0f;
    // With the bottom panel shown, that panel or the chart toolbar lies below the chart; only
    // without them does it need a gap from the window's edge.
    const float mb = g.bottom_hidden ? 5.0f : 0.0f;
    g.chart_grid_inner = {{left + ml, top + 5.0f}, {right - mr, bottom - mb}};
    return g;
}

// Must run after the cards' content is drawn: the cards are filled as plain rectangles, and the
// rounding comes from covering their corners.
void paint_card_outlines(Painter& painter, const ThemePalette& p, const std::vector<Rect>& cards) {
    // Each channel, alpha included, is taken at nine tenths. The added 0.5 makes the truncating
    // cast round to nearest: 201 becomes 180.9, then 181.4, and is stored as 181.
    const Rgba border{static_cast<std::uint8_t>(std::min(255.0f, p[kBorder].r * 0.9f + 0.5f)),
                      static_cast<std::uint8_t>(std::min(255.0f, p[kBorder].g * 0.9f + 0.5f)),
                      static_cast<std::uint8_t>(std::min(255.0f, p[kBorder].b * 0.9f + 0.5f)),
                      static_cast<std::uint8_t>(std::min(255.0f, p[kBorder].a * 0.9f + 0.5f))};
    for (const Rect& r : cards) {
        // 18 is twice kCardRadius, the size at which the arcs of opposite corners would meet. The
        // negated test also skips a rectangle with a NaN size.
        if (!(r.width() > 18.0f && r.height() > 18.0f)) continue;
        // Each corner outside its quarter circle is painted over in the panel colour.
        const Vec2 corners[4] = {r.min, {r.max.x, r.min.y}, r.max, {r.min.x, r.max.y}};
        // Same order as the corners: top left, top right, bottom right, bottom left. The loop
        // pairs them by index and takes the arc's angle from it too, so all three must change
        // together.
        const Vec2 centres[4] = {{r.min.x + kCardRadius, r.min.y + kCardRadius},
                                 {r.max.x - kCardRadius, r.min.y + kCardRadius},
                                 {r.max.x - kCardRadius, r.max.y - kCardRadius},
                                 {r.min.x + kCardRadius, r.max.y - kCardRadius}};
        for (int c = 0; c < 4; ++c) {
            // With y growing downwards, an arc from pi to 1.5 pi is the top left quarter. Each
            // further corner starts a quarter turn later, so c = 2 runs from 2 pi to 2.5 pi, the
            // bottom right.
            const float start = std::numbers::pi_v<float> * (1.0f + 0.5f * float(c));
            for (int i = 0; i < 10; ++i) {
                const float a0 = start + float(i) * std::numbers::pi_v<float> / 20.0f;
                const float a1 = a0 + std::numbers::pi_v<float> / 20.0f;
                // The area between a corner and its arc is not convex, so it is filled as a fan of
                // ten triangles from the corner, each spanning 9 degrees of the arc.
                const Vec2 tri[3] = {
                    corners[c],
                    {centres[c].x + kCardRadius * std::cos(a0), centres[c].y + kCardRadius * std::sin(a0)},
                    {centres[c].x + kCardRadius * std::cos(a1), centres[c].y + kCardRadius * std::sin(a1)}};
                painter.convex_filled(tri, p[kPanel]);
            }
        }
        // Drawn after the corner fills, which would otherwise cover the inner part of the line.
        painter.rect_stroke(r, border, kCardRadius, 1.0f);
    }
}

namespace {

// The three ids must differ from each other and stay the same from frame to frame, since
// animate_value tells the slides apart by them.
constexpr WidgetId kSidebarSlide = 0x7B30'0001;
constexpr WidgetId kBottomSlide = 0x7B30'0002;
constexpr WidgetId kToolbarSlide = 0x7B30'0003;

}  // namespace

void layout_panels(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    UiContext& ui = frame.ui;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->WorkPos);
    ImGui::SetNextWindowSize(vp->WorkSize);
    // Begin reads the padding, so it is popped right after that call; left pushed, it would reach
    // windows opened later in the frame.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::Begin("##main", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoScrollWithMouse);
    ImGui::PopStyleVar();
    ImGuiPainter painter(Layer::Window, frame.fonts);
    PanelEnv env{ui, frame.fonts, painter, app.theme.theme, ui.now()};

    // A live reference, unlike the inputs copied from it below: a panel drawn early in the frame
    // may change the arrangement, and later reads of a see that change while the rectangles do
    // not.
    const Arrangement& a = app.arrangement;
    PanelInputs in;
    in.window = {vp->WorkSize.x, vp->WorkSize.y};
    in.sidebar_open = a.widget.has_value();
    in.sidebar_width = a.widget_w;
    in.tab_open = a.tab.has_value();
    in.bottom_height = a.panel_h;
    in.maximized = a.panel_max;
    in.overview_open = a.overview;
    in.settings_open = app.shell.settings_page.has_value();
    // The same rule as in panel_geometry, needed here already because the toolbar's slide has to
    // have its target before the geometry is computed.
    const bool overview_only = !in.settings_open && in.overview_open;
    // A closed panel aims for 0 and an open one for 1; the value in between is what keeps a
    // closing panel on the screen.
    in.s = animate_value(ui, kSidebarSlide, in.sidebar_open ? 1.0f : 0.0f, kSlideSeconds);
    in.b = animate_value(ui, kBottomSlide, in.tab_open ? 1.0f : 0.0f, kSlideSeconds);
    in.d = animate_value(ui, kToolbarSlide, a.toolbar && !overview_only ? 1.0f : 0.0f, kSlideSeconds);
    const PanelGeometry g = panel_geometry(in);
    const Vec2 origin{vp->WorkPos.x, vp->WorkPos.y};
    auto at = [&](Rect r) { return r.translated(origin); };

    std::vector<Rect> cards;
    const ThemePalette& p = env.palette;
    auto panel_fill = [&](Rect r) { painter.rect_filled(r, p[kPanel], 0.0f); };

    panel_fill(at(g.top_bar));
    top_bar_with_menus(can_write, app, env, at(g.top_bar));
    panel_fill(at(g.icon_rail));
    icon_rail(can_write, app, env, at(g.icon_rail));
    if (g.sidebar) {
        const Rect r = at(*g.sidebar);
        panel_fill(r);
        // The left 5 pixels stay free for the resize grip. The right side has no gap because the
        // icon rail follows directly.
        const Rect body{{r.min.x + 5.0f, r.min.y + g.sidebar_top_margin}, {r.max.x, r.max.y - 5.0f}};
        cards.push_back(body);
        painter.rect_filled(body, p[kBackground], 0.0f);
        // Dragging the sidebar's left edge: to the left widens it. The grip is
        // the gap before the card, over neither the chart nor the card.
        const Rect handle{{r.min.x, r.min.y}, {r.min.x + 5.0f, r.max.y}};
        WidgetUi edge(env.ui, painter, handle, widget_id("sidebar"));
        // The new width is stored in the arrangement and reaches the geometry on the next frame;
        // this one finishes with the rectangles it began with.
        if (const float dx = resize_handle(edge, p, handle, "widget-resize", true); dx != 0.0f)
            app.arrangement.widget_w = sidebar_dragged_width(app.arrangement.widget_w, dx);
        const std::function<void(Widget, Rect)> draw_body = [&](Widget kind, Rect area) {
            sidebar_widget_body(can_write, app, env, kind, area);
        };
        // While the sidebar slides shut there is no widget left to draw, so only the empty card is
        // shown.
        if (a.widget) sidebar_host(app.notes, draw_body, env, body, *a.widget);
    }
    if (g.bottom) {
        const Rect r = at(*g.bottom);
        panel_fill(r);
        const std::function<void(BottomTab, Rect)> draw_tab = [&](BottomTab tab, Rect region) {
            bottom_tab_view(can_write, app, env, tab, region);
        };
        // The panel decides whether it has a card to outline; when it returns none, only its strip
        // and fill are left as drawn.
        if (auto card = bottom_panel_ui({app.arrangement, app.bottom, draw_tab}, env, r, in.b, a.widget.has_value()))
            cards.push_back(*card);
    }
    if (g.chart_toolbar) {
        panel_fill(at(*g.chart_toolbar));
        chart_toolbar(app, env, at(*g.chart_toolbar));
    }
    // Not while the bottom panel covers the chart and leaves the column a sliver.
    if (g.drawing_toolbar && g.drawing_toolbar->height() >= kDrawingToolButton) {
        panel_fill(at(*g.drawing_toolbar));
        // The toolbar fades with its slide.
        PanelEnv faded = env;
        // Only the copy is faded, so the chart grid drawn afterwards still gets the full colours
        // from env. The limit of 1 keeps the factor in range should the slide pass it.
        for (Rgba& c : faded.palette.colours) c = fade(c, std::min(in.d, 1.0f));
        // Hides the const reference of the same name, because the toolbar is given the tool and
        // the drawing switches to change.
        Arrangement& a = app.arrangement;
        drawing_toolbar(can_write,
                        {{a.tool, a.group_tools},
                         a.magnet,
                         a.stay_drawing,
                         a.lock_drawings,
                         a.hide_drawings,
                         app.active_slot.chart,
                         app.active_slot.ui,
                         app.drawing_styles,
                         app.workspace},
                        faded, at(*g.drawing_toolbar));
    }
    panel_fill(at(g.chart_grid));
    const Rect grid = at(g.chart_grid_inner);
    cards.push_back(grid);
    // Kept in screen coordinates and renewed each frame, so the snapshot area follows the chart
    // grid as the panels around it slide.
    app.snapshot.rect = {grid.min.x, grid.min.y, grid.max.x, grid.max.y};
    chart_grid_panel(can_write, app, env, grid, g.overview_only);
    paint_card_outlines(painter, p, cards);
    // ImGui needs an End for each Begin whatever Begin returned, so no path through this function
    // may leave before it.
    ImGui::End();
}

}  // namespace orv::app
