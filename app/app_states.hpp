// What the App holds: every feature's state by value, in the order the App
// builds them and the reverse order it lets them go. The App keeps a reference
// of the same name to each, so its header names the types only and a change to
// one feature's state rebuilds the files that use that state, not all of app/.
#pragma once

#include "app/active_symbol_state.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/arrangement_text.hpp"
#include "app/bottom_state.hpp"
#include "app/chart/draw/chart_images_state.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/chart/mod/drawing_bar_state.hpp"
#include "app/chart_slot.hpp"
#include "app/dialogs/dialogs_state.hpp"
#include "app/drawings_store_state.hpp"
#include "app/editor/editor_state.hpp"
#include "app/hub_events_state.hpp"
#include "app/indices/custom_indices_state.hpp"
#include "app/lab/lab_setup.hpp"
#include "app/lab/lab_state.hpp"
#include "app/layout_replay/layout_replay_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/logos/logo_state.hpp"
#include "app/modal_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/paper/paper_state.hpp"
#include "app/screener/screen_state.hpp"
#include "app/scripting/python_watch_state.hpp"
#include "core/settings.hpp"
#include "app/settings/settings_state.hpp"
#include "app/shell_state.hpp"
#include "app/side/side_state.hpp"
#include "app/seasonality/seasonality_state.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/still/still_state.hpp"
#include "app/scripting/props_cache.hpp"
#include "app/theme.hpp"
#include "app/watchlists/watchlists_state.hpp"
#include "app/window/window.hpp"
#include "app/workspace_writer.hpp"
#include "core/workspace.hpp"
#include "data/hub_messages.hpp"
#include "platform/lock_file.hpp"
#include "platform/window_call.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct AgentPanelState;
struct AppAgents;
struct ChartScriptsState;
struct ExportImportPage;
class FolderWatch;

struct AppStates {
    explicit AppStates(core::Workspace workspace_in) : workspace(std::move(workspace_in)) {}

    // Ownership and process.
    std::optional<platform::LockFile> app_lock;  // orvantis-app.lock while this window owns the workspace
    // Set when a second start on the workspace asked this window to come forward.
    std::shared_ptr<std::atomic<bool>> forward_asked = std::make_shared<std::atomic<bool>>(false);
    std::optional<platform::WindowCallListener> second_starts;  // answers them while the window owns the workspace
    core::Workspace workspace;
    // Writes the rows too large for a frame (a symbol's drawings, the paper
    // accounts, the editor's drafts) on a thread of its own; tests swap it.
    std::unique_ptr<WorkspaceWriter> workspace_writer = std::make_unique<WorkspaceWriter>(workspace.dir, &wake_window);

    // Theme and look.
    ThemeState theme;
    std::map<DrawTool, DrawStyle> drawing_styles;
    DrawingBarState drawing_bar;
    DrawingsStoreState drawings_store;

    // Charts and layout: the active chart with what travels beside it, and the
    // layout's other charts; the entry at the App's `active_chart_index` stays empty.
    ChartSlot active_slot;
    std::vector<std::optional<ChartSlot>> chart_slots = std::vector<std::optional<ChartSlot>>(1);
    std::shared_ptr<ChartScriptsState> chart_scripts;    // the scripts on charts (app/scripting)
    std::shared_ptr<AppAgents> agents;                   // the agents' chats, sessions and tools (app/agent_tools)
    std::shared_ptr<AgentPanelState> agent_panel_state;  // the agent side panel (app/agent)
    CurrentLayout layout;
    LayoutReplayState layout_replay;
    // Pictures of Image drawings: the pending pick and the decode pool.
    ChartImagesState chart_images;
    // Saved strategy-property overrides, read once per script.
    StrategyPropsCache strategy_props;

    // Data hub: requests go out here, its events come back here.
    std::optional<data::HubHandles> hub;
    ActiveSymbolState symbols;
    // Live quotes and the answers the hub-event router keeps for their panels.
    HubEventsState hub_state;
    // The overview map's market and its refresh bookkeeping.
    OverviewRefreshState overview_refresh;
    OverviewViewState overview_view;
    // The sidebar widgets' selections and answers (app/side).
    SideState side;

    // Watchlists, alerts, panels with a saved setup, symbol logos and folders.
    WatchlistsState watchlists;
    AlertsState alerts;
    ScreenerState screener;
    CustomIndicesState custom_indices;
    LabSetup lab = lab_setup_default();
    LabState lab_state;  // runs, results and status of the strategy lab (app/lab)
    LogoState logos;
    core::FolderOverrides folders;
    std::optional<PythonWatch> python_watch;
    // Paper accounts, the paper notice, the ticket and the chart's paper lines.
    PaperState paper;

    // Window arrangement and the shell around the charts.
    Arrangement arrangement;
    BottomPanelState bottom;
    SeasonalState seasonal;                     // the Seasonality tab's data and years (app/seasonality)
    EditorState editor;                         // the script editor's documents and explorer (app/editor)
    std::shared_ptr<FolderWatch> editor_watch;  // news of the scripts folder once the editor showed (app/scripting)
    ShellState shell;
    SettingsState settings;  // the settings window's forms and what outlives them (app/settings)
    SnapshotState snapshot;
    StillStaging still;

    // First run, notices and dialogs.
    OnboardingState onboarding;
    NotesState notes;
    std::optional<ModalDialog> modal;
    DialogsState dialogs;
    std::shared_ptr<ExportImportPage> export_page;  // the settings' export and import page (app/transfer)
};

}  // namespace orv::app
