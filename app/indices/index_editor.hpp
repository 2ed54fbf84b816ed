// The index editor: the dialog in which a custom index is created or changed
// (its name, members searched through the data hub, and weighting).
#pragma once

#include <cstdint>
#include <string_view>

#include "app/indices/index_form.hpp"
#include "app/indices/indices_context.hpp"
#include "core/store_write.hpp"

namespace orv::app {

struct DialogEnv;
struct LogoState;
struct WatchlistsState;

// What the dialog works with besides its form: the indices it saves into (and
// the hub its search asks), the watchlists it adds from, the members' logos
// and the window's count of symbol searches.
struct IndexEditorContext {
    IndicesContext indices;
    const WatchlistsState& watchlists;
    LogoState& logos;
    std::uint64_t& last_search_serial;
};

inline constexpr std::string_view kNewIndexTitle = "New index";
inline constexpr std::string_view kEditIndexTitle = "Edit index";

// Draws the dialog's body for one frame; true when it is to close.
bool index_editor_body(core::StoreWrite can_write, IndexForm& form, const IndexEditorContext& cx, DialogEnv& env);

// The editor on the definition, or empty for a new index, for the caller to open.
IndexDialogFrame index_editor_dialog(const engine::indices::IndexDef* def);

}  // namespace orv::app
