// The floating study and compared-symbol menus of the active chart over what
// they work on; the two rows that open another part's window (a study's alert,
// its source in the editor) come back as a ChartMenuAction for the window.
#pragma once

#include "app/open_requests.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <optional>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

struct Chart;
struct DialogEnv;
struct DialogsState;
struct NotesState;

struct ChartMenusContext {
    DialogsState& dialogs;  // the open menus' requests
    Chart& chart;
    core::Workspace& workspace;
    NotesState& notes;
    // A removed compared symbol stops its feed here.
    std::optional<data::HubHandles>& hub;
    OpenRequests& open_requests;
};

enum class ChartMenuActionKind : std::uint8_t {
    StudyAlert,   // `study_id`: the alert dialog on the study
    StudySource,  // `study_id`: its script in the editor
};

struct ChartMenuAction {
    ChartMenuActionKind kind = ChartMenuActionKind::StudyAlert;
    std::uint64_t study_id = 0;
};

std::optional<ChartMenuAction> show_chart_menus(core::StoreWrite can_write, const ChartMenusContext& cx,
                                                DialogEnv& env);

}  // namespace orv::app
