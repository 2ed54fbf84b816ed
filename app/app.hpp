// The application record: the state of the whole interface, grouped by role,
// which the operations of the app layer work on. The states themselves live in
// AppStates; this header names their types only, so that it stays cheap to
// include. What the window calls (frame, save, exit, clear colour, raw input)
// and the opening that gives the states their first values are AppWindow's
// (app/main/app_window.hpp), above every operation.
#pragma once

#include "app/window/frame_wrapper.hpp"
#include "app/window/opening_size.hpp"
#include "app/window/window.hpp"
#include "base/thread.hpp"
#include "core/workspace.hpp"
#include "core/store_write.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct FolderOverrides;
}
namespace orv::data {
struct HubHandles;
}
namespace orv::engine {
struct LabSetup;
}
namespace orv::platform {
class LockFile;
class WindowCallListener;
}  // namespace orv::platform

namespace orv::app {

// The states are held by an AppStates (app/app_states.hpp); a file that uses
// one's fields includes that state's own header.
struct ActiveSymbolState;
struct AgentPanelState;
struct AlertsState;
struct AppAgents;
struct AppStates;
struct Arrangement;
struct BottomPanelState;
struct ChartImagesState;
struct ChartScriptsState;
struct ChartSlot;
struct CurrentLayout;
struct CustomIndicesState;
struct DialogsState;
enum class DrawTool : std::uint8_t;
struct DrawStyle;
struct DrawingBarState;
struct DrawingsStoreState;
struct EditorState;
struct ExportImportPage;
class FolderWatch;
struct HubEventsState;
struct LabState;
struct LayoutReplayState;
struct LogoState;
struct ModalDialog;
struct NotesState;
struct OnboardingState;
struct OverviewRefreshState;
struct OverviewViewState;
struct PaperState;
struct PythonWatch;
struct ScreenerState;
struct SeasonalState;
struct SettingsState;
struct ShellState;
struct SideState;
struct SnapshotState;
struct StillStaging;
struct StrategyPropsCache;
struct ThemePalette;
struct ThemeState;
struct WatchlistsState;
class WorkspaceWriter;
using engine::LabSetup;

// The window's application is always an AppWindow, which answers the calls
// of WindowApp; the record itself answers none of them.
class App : public WindowApp {
    // Taken before anything else is built: the threads detached from here on
    // are this App's workers, which AppWindow waits for when it goes.
    base::DetachMark workers_mark_ = base::detach_mark();
    // Every feature's state, built before the references below and let go
    // after AppWindow's body has ended the workers (see app_states.hpp).
    std::unique_ptr<AppStates> states_;

public:
    ~App() override;

    // Ownership and process.
    std::optional<platform::LockFile>& app_lock;  // orvantis-app.lock while this window owns the workspace
    // Set when a second start on the workspace asked this window to come forward.
    std::shared_ptr<std::atomic<bool>>& forward_asked;
    std::optional<platform::WindowCallListener>& second_starts;  // answers them while the window owns the workspace
    std::vector<std::string> launch_args;                        // this process's arguments, for a relaunch
    core::Workspace& workspace;
    // Writes the rows too large for a frame (a symbol's drawings, the paper
    // accounts, the editor's drafts) on a thread of its own; tests swap it.
    std::unique_ptr<WorkspaceWriter>& workspace_writer;
    bool demo_mode = false;
    bool restart = false;
    // The window's inner size in points in the last frame, which a restart keeps.
    std::array<float, 2> window_size{};

    // Theme and look.
    ThemeState& theme;
    std::map<DrawTool, DrawStyle>& drawing_styles;
    DrawingBarState& drawing_bar;
    DrawingsStoreState& drawings_store;

    // Charts and layout: the active chart with what travels beside it, and the
    // layout's other charts; the entry at `active_chart_index` stays empty.
    ChartSlot& active_slot;
    std::vector<std::optional<ChartSlot>>& chart_slots;
    std::uint64_t active_chart_index = 0;
    std::shared_ptr<ChartScriptsState>& chart_scripts;    // the scripts on charts (app/scripting)
    std::shared_ptr<AppAgents>& agents;                   // the agents' chats, sessions and tools (app/agent_tools)
    std::shared_ptr<AgentPanelState>& agent_panel_state;  // the agent side panel (app/agent)
    CurrentLayout& layout;
    LayoutReplayState& layout_replay;
    // Pictures of Image drawings: the pending pick and the decode pool.
    ChartImagesState& chart_images;
    // Saved strategy-property overrides, read once per script.
    StrategyPropsCache& strategy_props;

    // Data hub: requests go out here, its events come back here.
    std::optional<data::HubHandles>& hub;
    ActiveSymbolState& symbols;
    // Live quotes and the answers the hub-event router keeps for their panels.
    HubEventsState& hub_state;
    // The overview map's market and its refresh bookkeeping.
    OverviewRefreshState& overview_refresh;
    OverviewViewState& overview_view;
    // The sidebar widgets' selections and answers (app/side).
    SideState& side;

    // Watchlists, alerts, panels with a saved setup, symbol logos and folders.
    WatchlistsState& watchlists;
    AlertsState& alerts;
    ScreenerState& screener;
    CustomIndicesState& custom_indices;
    LabSetup& lab;
    LabState& lab_state;  // runs, results and status of the strategy lab (app/lab)
    LogoState& logos;
    core::FolderOverrides& folders;
    std::optional<PythonWatch>& python_watch;
    // Paper accounts, the paper notice, the ticket and the chart's paper lines.
    PaperState& paper;

    // Window arrangement and the shell around the charts.
    Arrangement& arrangement;
    BottomPanelState& bottom;
    SeasonalState& seasonal;                     // the Seasonality tab's data and years (app/seasonality)
    EditorState& editor;                         // the script editor's documents and explorer (app/editor)
    std::shared_ptr<FolderWatch>& editor_watch;  // news of the scripts folder once the editor showed (app/scripting)
    ShellState& shell;
    SettingsState& settings;  // the settings window's forms and what outlives them (app/settings)
    SnapshotState& snapshot;
    StillStaging& still;

    // First run, notices and dialogs.
    OnboardingState& onboarding;
    NotesState& notes;
    std::optional<ModalDialog>& modal;
    DialogsState& dialogs;
    std::shared_ptr<ExportImportPage>& export_page;  // the settings' export and import page (app/transfer)
    std::vector<std::string> dropped_files;          // onto the window in this frame

    // What each frame draws: AppWindow's frame (tests swap it).
    using FrameBody = void (*)(App& app, WindowFrame& frame);
    FrameBody frame_body = nullptr;

    // Switches the theme with its fade and saves the choice in the workspace.
    void apply_theme(core::StoreWrite can_write, UiContext& ui, std::string_view name);

    const FrameWrapper& frames() const { return frame_wrapper_; }

protected:
    // Every state at its default, bound to its reference; AppWindow's opening
    // reads the workspace into them.
    App(core::Workspace workspace, bool demo);

    const base::DetachMark& workers_mark() const { return workers_mark_; }

    // Runs the frames and counts the ones that broke.
    FrameWrapper frame_wrapper_;
};

// Whether the window hands alert watching to the background process at exit.
struct BackgroundDecision {
    bool any_active_alert = false;
    bool import_pending = false;
    std::optional<std::string> alerts_background_setting;
    bool headless = false;
};
bool start_background_process(const BackgroundDecision& d);
// The background process's arguments: it watches this workspace, in demo mode when the window was.
std::vector<std::string> background_process_args(const std::filesystem::path& folder, bool demo);

// Another window holds the workspace: what this one writes whole (the
// watchlists, an import) would undo that window's changes.
bool other_window_open(const App& app);
// The size a restart's new window opens at: this window's, when it had one.
std::optional<WindowSize> restart_window_size(const App& app);

// The clear colour of a palette: its window background, channel / 255.
std::array<float, 4> clear_color_of(const ThemePalette& palette);

// The script editor over the window: its context, its scripts folder, Run,
// and a study's script or a script opened with the bottom panel on the
// editor's tab, so the user sees it.
struct EditorContext;
EditorContext editor_context(App& app);
std::filesystem::path editor_scripts_folder(App& app);
void run_script_from_editor(core::StoreWrite can_write, App& app);
void open_study_script_in_editor(App& app, std::uint64_t study_id);
void show_script_in_editor(App& app, std::string_view path);

// The features' contexts over the window's states, built per call.
struct AlertDialogContext;
struct AlertsContext;
struct LabContext;
struct LayoutReplayContext;
struct PaperContext;
struct ScreenerContext;
AlertDialogContext alert_dialog_context(App& app);
AlertsContext alerts_context(App& app);
LabContext lab_context(App& app);
// The states are the App's references, so a const App gives them too.
LayoutReplayContext layout_replay_context(const App& app);
PaperContext paper_context(App& app);
ScreenerContext screener_context(App& app);

// Writes the lab's sample strategy when needed and puts it on the active chart.
bool add_lab_sample_strategy(App& app);

// The paper accounts stored over the window's states.
bool paper_store_json(core::StoreWrite can_write, App& app);

}  // namespace orv::app
