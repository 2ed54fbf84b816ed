// The object tree and data window of the right sidebar: every study and
// drawing of the active chart with buttons to hide, lock, remove and
// configure them, then the values of the bar under the pointer.
#pragma once

#include "app/chart/ui/pane.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct ChartSlot;
struct PanelEnv;

// What the rows asked for in one frame, carried out once the rows of their
// kind are drawn; a later row's request of the same kind wins.
struct ObjectTreeRequests {
    std::optional<std::uint64_t> remove_study;
    std::optional<std::uint64_t> study_settings;
    std::optional<std::uint64_t> remove_drawing;
    std::optional<std::uint64_t> select_drawing;
    bool drawings_changed = false;
};

// "1.25 (+0.57%)": the change from the previous close, "—" for a part that isn't finite.
std::string data_window_change(double close, double previous, int decimals);

// Draws the rows of the active chart's slot; what asks for a dialog comes back
// as pane actions for the caller to apply.
std::vector<PaneAction> object_tree_panel(ChartSlot& slot, PanelEnv& env, Rect area);

}  // namespace orv::app
