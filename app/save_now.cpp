/*
 * Hands the app's state to the workspace writer and later takes in what became of each write.
 * Saving returns the writer's mark for the work handed over; the outcomes are collected from the
 * writer and routed by table or key to the feature they belong to. Finishing flushes the writer
 * before it collects, so that the outcomes of the flushed writes are routed in the same call.
 */
#include "app/save_now.hpp"
#include "app/layout_ops.hpp"

#include "app/app.hpp"
#include "app/active_symbol.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/chart_slots.hpp"
#include "app/drawings_store.hpp"
#include "app/alerts/alerts.hpp"
#include "app/editor/drafts.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/watchlists/watchlist_ops.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/save_notice.hpp"
#include "app/ui/icons.hpp"
#include "base/diag.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

void save_all_drawings_now(core::StoreWrite can_write, App& app) {
    // With no chart slots there is still one pass, for index 0.
    const std::uint64_t n = std::max<std::uint64_t>(app.chart_slots.size(), 1);
    for (std::uint64_t i = 0; i < n; ++i) {
        // Each chart is written from the active place, with its own saved revision beside it.
        with_chart_at(app, i, [can_write](App& a) { drawings_store_write(can_write, a, true); });
    }
}

WrittenMark save_workspace_now(core::StoreWrite can_write, App& app) {
    save_layout_now(can_write, layout_store_context(app));
    save_all_drawings_now(can_write, app);
    store_watchlists(can_write, watchlists_context(app));
    (void)paper_store_json(can_write, paper_context(app));
    sync_alert_specs(can_write, alerts_context(app));
    // The mark is taken last so that it covers everything handed over above; with an earlier one,
    // a reader waiting for it could miss the later writes.
    return app.workspace_writer->mark();
}

void take_workspace_writes(App& app) { take_workspace_writes(app, std::chrono::steady_clock::now()); }

void take_workspace_writes(App& app, std::chrono::steady_clock::time_point now) {
    for (const RowWritten& written : app.workspace_writer->take()) {
        // Drawings are told by their table, so this test comes before the ones on the key. A key
        // that matches neither name goes to note_save with its result.
        if (written.write.table == StoredRow::Drawings) drawings_store_written(app, written, now);
        else if (written.write.key == kPaperAccountsKey) paper_accounts_written(paper_context(app), written, now);
        else if (written.write.key == kEditorDraftsKey) editor_drafts_written(app.editor, app.notes, written);
        else note_save(app.notes, written.write.key, written.result);
    }
    // A connection to a removed file writes on without an error: only looking tells.
    if (auto gone = core::workspace_file_gone(app.workspace, now)) {
        base::write_log_line("WORKSPACE", *gone);
        post_note(app.notes, icon::kWarningCircle, kWorkspaceGoneTitle, *gone, std::nullopt, true);
    }
}

bool finish_workspace_writes(App& app) { return finish_workspace_writes(app, std::chrono::steady_clock::now()); }

bool finish_workspace_writes(App& app, std::chrono::steady_clock::time_point now) {
    const bool done = app.workspace_writer->flush();
    if (!done)
        base::write_log_line(
            "WORKSPACE", fmt::format("Some workspace writes were not done after {} s.", kWorkspaceWriterWait.count()));
    // This runs after a flush that timed out too, so the writes that did finish still reach their
    // features.
    take_workspace_writes(app, now);
    return done;
}

}  // namespace orv::app
