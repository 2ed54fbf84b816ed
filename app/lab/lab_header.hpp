// The Strategy Lab tab's header row.
#pragma once

#include "app/lab/lab_setup.hpp"
#include "app/widgets/panel_env.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv::app {

struct LabRunTitle {
    std::uint64_t id = 0;
    std::string title;
};
// The mode pills, the shown run's title (when wider than 760 points) and
// what is left for the export bar, which is returned.
Rect lab_tab_header(PanelEnv& env, LabMode& mode, const std::vector<LabRunTitle>& runs,
                    std::optional<std::uint64_t> shown_run, Rect row);

}  // namespace orv::app
