// What the custom indices work with besides their own state: the workspace
// they are saved in and the notices of a failed write, the data hub and its
// answers, the active chart's symbol, and what is done elsewhere within the
// call (the chart or the layout opening a symbol, the watchlists' quotes
// asked again). The window builds it for each call.
#pragma once

#include "app/arrangement_text.hpp"
#include "core/store_write.hpp"
#include "core/symbol.hpp"

#include <functional>
#include <optional>

namespace orv::core {
struct Workspace;
}
namespace orv::data {
struct HubHandles;
}

namespace orv::app {

struct CustomIndicesState;
struct HubEventsState;
struct NotesState;

struct IndicesContext {
    CustomIndicesState& indices;
    core::Workspace& workspace;
    NotesState& notes;
    std::optional<data::HubHandles>& hub;
    HubEventsState& hub_state;
    bool demo_mode = false;
    // The bottom panel comes up on the Indices tab through both.
    std::optional<BottomTab>& arranged_tab;
    BottomTab& shown_tab;
    // An index on the active chart follows its changes.
    const core::Symbol& chart_symbol;
    std::function<void(core::StoreWrite, const core::Symbol&)> set_chart_symbol;
    // The active chart's symbol changed as the layout's symbol rule has it.
    std::function<void(core::StoreWrite, const core::Symbol&)> set_symbol_in_layout;
    std::function<void()> refresh_watchlist_quotes;
};

}  // namespace orv::app
