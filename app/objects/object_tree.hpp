// The object tree and data window of the right sidebar: every study and
// drawing of the active chart with buttons to hide, lock, remove and
// configure them, then the values of the bar under the pointer.
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orv::app {

class App;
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

void object_tree_panel(App& app, PanelEnv& env, Rect area);

}  // namespace orv::app
