// Small pieces of the bottom panel's tabs: the Seasonality view switch and
// the Strategy Lab header row.
#pragma once

#include "app/lab/lab_setup.hpp"
#include "app/shell/panel_env.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

class App;

// Two segments, chart and table; writes 0 or 1 when one is clicked.
void seasonality_view_switch(PanelEnv& env, std::uint8_t& view, Rect area);

struct LabRunTitle {
    std::uint64_t id = 0;
    std::string title;
};
// The mode pills, the shown run's title (when wider than 760 points) and
// what is left for the export bar, which is returned.
Rect lab_tab_header(PanelEnv& env, LabMode& mode, const std::vector<LabRunTitle>& runs,
                    std::optional<std::uint64_t> shown_run, Rect row);

}  // namespace orv::app
