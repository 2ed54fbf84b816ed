// The application object the window drives: its state and the operations the
// window calls (frame, save, exit, clear colour, raw input).
#pragma once

#include "app/main/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/frame_wrapper.hpp"
#include "app/hub_events_state.hpp"
#include "app/strategy/props_cache.hpp"
#include "app/theme.hpp"
#include "app/main/window.hpp"
#include "core/workspace.hpp"
#include "data/hub.hpp"
#include "platform/lock_file.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct ChartScriptsState;

class App final : public WindowApp {
public:
    // Builds the application from the opened workspace: fonts, theme and style first.
    App(CreationContext& context, Arrangement arrangement, core::Workspace workspace, bool demo);

    void update(WindowFrame& frame) override;
    void save(WindowStore& store) override;
    void on_exit() override;
    std::array<float, 4> clear_color() const override;
    void raw_input_hook(RawInput& input) override;

    // The lock on orvantis-app.lock while this window owns the workspace.
    std::optional<platform::LockFile> app_lock;
    // This process's arguments after the program name, for a relaunch.
    std::vector<std::string> launch_args;

    core::Workspace workspace;
    // The market-data hub: requests go out here, its events come back here.
    std::optional<data::HubHandles> hub;
    Arrangement arrangement;
    ThemeState theme;
    bool demo_mode = false;
    bool restart = false;

    // The active chart with what travels beside it, and the layout's other
    // charts; the entry at `active_chart_index` stays empty.
    ChartSlot active_slot;
    std::vector<std::optional<ChartSlot>> chart_slots = std::vector<std::optional<ChartSlot>>(1);
    std::uint64_t active_chart_index = 0;
    std::shared_ptr<ChartScriptsState> chart_scripts;  // the scripts on charts (app/scripting)
    // Live quotes and the answers the hub-event router keeps for their panels.
    HubEventsState hub_state;
    // Saved strategy-property overrides, read once per script.
    StrategyPropsCache strategy_props;

    // Open pieces of the interface that a broken frame closes.
    std::optional<std::string> modal;
    std::optional<std::string> study_menu;
    std::optional<std::string> compare_menu;

    // What each frame draws; the panels plug in behind it.
    using FrameBody = void (*)(App& app, WindowFrame& frame);
    FrameBody frame_body;

    // Takes every waiting hub event without blocking and hands it on.
    void dispatch_hub_events();

    // Switches the theme with its fade and saves the choice in the workspace.
    void apply_theme(UiContext& ui, std::string_view name);

    const FrameWrapper& frames() const { return frame_wrapper_; }

private:
    void recover_from_panic();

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

Chart start_chart();

// The frame as it stands: the theme fade and the window's furniture.
void app_frame_update(App& app, WindowFrame& frame);

// The clear colour of a palette: its window background, channel / 255.
std::array<float, 4> clear_color_of(const ThemePalette& palette);

}  // namespace orv::app
