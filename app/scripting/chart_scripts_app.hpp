// The chart scripts inside the application: their state made at start, the
// frame step for the charts, history replies routed back, and the one call
// the shell's menus and dialogs use to put a script on the active chart.
#pragma once

#include "core/store_write.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}
namespace orv::data::ev {
struct History;
}

namespace orv::app {

class UiContext;
struct Chart;
struct ChartScript;
struct ChartScriptsState;
struct ChartSlot;
struct HubEventsState;
struct NotesState;
struct PythonWatch;
struct StrategyPropsCache;

// What the scripts' state is made from; the states named outlive it (the
// scripts' notices and property reads call back into them).
struct ChartScriptsSetup {
    NotesState& notes;
    StrategyPropsCache& strategy_props;
    core::Workspace& workspace;
    const std::optional<std::filesystem::path>& own_scripts_folder;  // the user's own, else the workspace's
};

std::shared_ptr<ChartScriptsState> make_chart_scripts(const ChartScriptsSetup& setup);
// Starts watching the scripts folder for the one-time Python notice, unless it was shown.
void start_python_notice_watch(std::optional<PythonWatch>& watch,
                               const std::optional<std::filesystem::path>& own_scripts_folder,
                               const std::filesystem::path& workspace_dir);

// What the frame step runs the scripts of: every chart of the layout, the
// hub's history answers, the hub, and the Python notice's watch.
struct ChartScriptsContext {
    const std::shared_ptr<ChartScriptsState>& runs;
    HubEventsState& hub_state;
    std::optional<data::HubHandles>& hub;
    ChartSlot& active_slot;
    std::vector<std::optional<ChartSlot>>& chart_slots;  // the active index's entry empty
    std::uint64_t active_chart_index = 0;
    std::optional<PythonWatch>& python_watch;
};

// Once a frame: the active chart's scripts, then their requests to the hub.
void run_chart_scripts(const ChartScriptsContext& cx, UiContext& ui);
// Puts the script at `path` (relative to the scripts folder) on the chart.
bool add_chart_script(const std::shared_ptr<ChartScriptsState>& runs, Chart& chart, std::vector<ChartScript>& scripts,
                      std::string_view path);
// The Script Editor's Run on a held Python script: the script may run from now
// on, which the workspace remembers.
void trust_chart_python_script(core::StoreWrite can_write, const std::shared_ptr<ChartScriptsState>& runs, Chart& chart,
                               std::vector<ChartScript>& scripts, core::Workspace& workspace, std::string_view path);
// A history reply; true when it answered an other-symbol request of a script.
bool on_script_history(const std::shared_ptr<ChartScriptsState>& runs, const data::ev::History& reply);

}  // namespace orv::app
