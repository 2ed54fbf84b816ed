// What uses a script of the scripts folder, found by its path: the charts of
// the open layout (shown or not), the other stored layouts, the alerts, the
// screener's script column and the strategy lab's setup. The explorer
// renames or moves a script only while nothing uses it, and otherwise names
// what does; every one of them names the script by its path.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::engine {
struct AlertEntry;
struct LabSetup;
}  // namespace orv::engine

namespace orv::app {

struct Chart;
struct ChartState;
struct ScreenSetup;

struct ScriptUseSources {
    const Chart* active = nullptr;              // the chart on which the editor runs its scripts
    std::span<const Chart* const> others = {};  // the layout's other shown charts
    std::span<const ChartState> unshown = {};   // the layout's charts beyond its grid
    // The open layout as last stored (its autosave follows the charts a
    // moment later), and the other stored layouts, each one's name and text.
    std::string_view open_layout_stored = {};
    std::span<const std::pair<std::string, std::string>> layouts = {};
    std::span<const engine::AlertEntry> alerts = {};
    const ScreenSetup* screener = nullptr;
    const engine::LabSetup* lab = nullptr;
};

// Each thing that uses the script at `path` (or a script inside the folder
// `path`), as the explorer's refusal names it: "this chart" (the editor's
// kUsedByThisChart), "another chart of the
// layout", "the layout Weekly", "3 alerts", "the screener's script column",
// "the strategy lab's setup"; empty when nothing does.
std::vector<std::string> script_uses(std::string_view path, const ScriptUseSources& from);

}  // namespace orv::app
