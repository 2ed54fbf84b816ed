/*
 * Replaces the stored watchlists table with the lists in the state and then brings the workspace's
 * copy into line. The rows are gathered first, the delete and the inserts run inside one
 * transaction, and the workspace changes only after the commit succeeded, so an earlier error
 * returns with its rows and revision untouched.
 */
#include "app/watchlists/watchlists_store.hpp"

#include "core/settings.hpp"
#include "core/workspace.hpp"

namespace orv::app {

core::StorageResult<void> watchlists_store_write(core::StoreWrite can_write, core::Workspace& ws,
                                                 const WatchlistsState& state) {
    std::vector<core::WatchlistRow> rows;
    for (const Watchlist& l : state.lists) rows.push_back({l.id, l.name, watchlist_items_to_json(l.items)});
    // Rows that did not read are written back as they were, so nothing stored is lost.
    for (const WatchlistRow& r : state.unreadable) rows.push_back({r.id, r.name, r.json});
    {
        auto tx = core::Transaction::begin(ws.db(can_write));
        if (!tx) return std::unexpected(std::move(tx.error()));
        if (auto r = ws.db(can_write).exec("DELETE FROM watchlists"); !r) return r;
        auto ins = core::Statement::prepare(ws.db(can_write),
                                            "INSERT INTO watchlists (id, pos, name, json) VALUES (?1, ?2, ?3, ?4)");
        if (!ins) return std::unexpected(std::move(ins.error()));
        // The index becomes `pos`: three lists and one unread row are stored at 0 to 2 and 3.
        for (std::size_t i = 0; i < rows.size(); ++i) {
            // A statement that has run must be reset before new values are bound.
            ins->reset();
            ins->bind(1, rows[i].id).bind(2, static_cast<std::int64_t>(i)).bind(3, rows[i].name).bind(4, rows[i].json);
            if (auto r = ins->run(); !r) return r;
        }
        if (auto r = tx->commit(); !r) return r;
    }
    ws.watchlists = std::move(rows);
    ++ws.revision;
    // With no lists there is no id to store, and the setting is not written.
    if (state.active < state.lists.size())
        if (auto r = core::put_setting(can_write, ws, core::setting_key::active_watchlist,
                                       std::to_string(state.lists[state.active].id));
            !r)
            return r;
    return {};
}

}  // namespace orv::app
