// The chart pane's requests: what one frame of a chart hands back for the
// rest of the application to carry out right after (the application layer's
// `apply_pane_actions`).
#pragma once

#include "app/chart/view/pane_state.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <vector>

namespace orv::app {

enum class PaneActionKind : std::uint64_t {
    OpenStudySettings = 0,
    RemoveStudy = 1,
    StudyMenu = 2,
    OpenStudySource = 3,
    CompareMenu = 4,
    LoadOlderHistory = 5,
    ChartSettings = 6,
    RemoveCompare = 7,
    MovePaperOrder = 8,
    CancelPaperOrder = 9,
    ClosePaperPosition = 10,
    LayoutReplayStart = 11,
    ToggleGrid = 12,
    AddPriceAlert = 13,
};

struct PaneAction {
    PaneActionKind kind = PaneActionKind::LoadOlderHistory;
    std::uint64_t arg = 0;  // a study id, compare index, order id or time
    double value = 0.0;     // a price where the request carries one
    Vec2 pos{};             // a pointer position where the request carries one
    friend bool operator==(const PaneAction&, const PaneAction&) = default;
};

}  // namespace orv::app
