// The screener inside the application: the run polled, the run start and the
// saved setup, over the states a context names.
#pragma once

#include "app/screener/screen_setup.hpp"
#include "base/error.hpp"
#include "core/store_write.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

struct ChartScriptsState;
struct HubEventsState;
struct NotesState;
struct ScreenerState;
struct WatchlistsState;

// What the screener reads and asks with besides its own state: the setting it
// is stored in, the notices, the watchlists a universe may name, the scripts
// folder and its libraries, and the hub its runs ask for history.
struct ScreenerContext {
    ScreenerState& screener;
    core::Workspace& workspace;
    NotesState& notes;
    const WatchlistsState& watchlists;
    const std::shared_ptr<ChartScriptsState>& chart_scripts;
    // The user's own scripts folder; none: the workspace's.
    const std::optional<std::filesystem::path>& own_scripts_folder;
    HubEventsState& hub_state;
    std::optional<data::HubHandles>& hub;
};

// Loads the setup once, takes the run's history replies, folds results in and
// saves the setup whenever it changed. The frame step.
void poll_screener(core::StoreWrite can_write, const ScreenerContext& cx);
// Starts a run over the setup's universe; false when its interval does not parse.
bool screener_start_run(core::StoreWrite can_write, const ScreenerContext& cx);
// The setup, loaded on first use.
const ScreenSetup& screener_setup(core::StoreWrite can_write, const ScreenerContext& cx);
// Replaces the setup and saves it; the setup stays in use when the save fails.
base::Result<void> set_screener_setup(core::StoreWrite can_write, const ScreenerContext& cx, ScreenSetup setup);
// The label of the setup's universe.
std::string preset_display_name(const ScreenSetup& setup, const WatchlistsState& watchlists);

}  // namespace orv::app
