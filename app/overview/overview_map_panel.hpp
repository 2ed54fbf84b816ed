// The market map: in the charts' place while open, one market's constituents
// as a heat map for one period, with the market tabs, period buttons, sector
// chip and status area above it.
#pragma once

#include "app/ui/painter.hpp"
#include "core/symbol.hpp"
#include "core/store_write.hpp"
#include "data/scopes.hpp"

#include <optional>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

struct HubEventsState;
struct LogoState;
struct NotesState;
struct OverviewRefreshState;
struct OverviewViewState;
struct PanelEnv;

// What the map reads and changes besides its own view: the market's answers
// and requests, the logos, where the market choice is saved, and whether it
// shows at all (Escape closes it unless a dialog is open).
struct OverviewMapContext {
    OverviewRefreshState& refresh;
    OverviewViewState& view;
    HubEventsState& hub_state;
    std::optional<data::HubHandles>& hub;
    LogoState& logos;
    core::Workspace& workspace;
    NotesState& notes;
    bool& map_open;
    bool dialog_open = false;
};

// The market and period picked in the map's header, which change the view and
// are saved only after the drawing, by apply_overview_map_choices.
struct OverviewMapChoices {
    std::optional<data::MarketScope> market;
    std::optional<data::PerfPeriod> period;
};

// Draws the map for one frame; the symbol of a tile clicked, which the window
// opens in the layout. It saves nothing: the header's picks go into `choices`.
std::optional<core::Symbol> overview_map_panel(const OverviewMapContext& cx, PanelEnv& env, Rect area,
                                               OverviewMapChoices& choices);
void apply_overview_map_choices(core::StoreWrite can_write, const OverviewMapContext& cx,
                                const OverviewMapChoices& choices);

}  // namespace orv::app
