// Writing the watchlists back to the workspace: the whole table in one
// transaction, with the shown list's id in the setting "watchlist_id".
#pragma once

#include "app/watchlists/watchlists_state.hpp"
#include "core/db.hpp"
#include "core/store_write.hpp"

namespace orv::core {
struct Workspace;
}

namespace orv::app {

core::StorageResult<void> watchlists_store_write(core::StoreWrite can_write, core::Workspace& ws,
                                                 const WatchlistsState& lists);

}  // namespace orv::app
