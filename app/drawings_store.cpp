#include "app/drawings_store.hpp"

#include "app/app.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/notes/save_notice.hpp"
#include "base/diag.hpp"

namespace orv::app {

namespace {

constexpr auto kSettleAfterLayoutSave = std::chrono::seconds(2);
constexpr std::string_view kDeleteDrawings = "DELETE FROM drawings WHERE symbol = ?1";
constexpr std::string_view kUpsertDrawings =
    "INSERT INTO drawings (symbol, json) VALUES (?1, ?2) ON CONFLICT(symbol) DO UPDATE SET json = excluded.json";

core::StorageResult<void> drawings_statement(core::Workspace& ws, std::string_view sql, const std::string& symbol,
                                 const std::string* json) {
    auto stmt = core::Statement::prepare(ws.db, sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, symbol);
    if (json) stmt->bind(2, *json);
    return stmt->run();
}

bool drawings_settling(const App& app, std::chrono::steady_clock::time_point now) {
    // An edit settles for 2 s after the layout's automatic save before its drawings are written.
    return app.active_slot.ui.selected_drawing && now - app.layout.last_autosave_at < kSettleAfterLayoutSave;
}

// The other charts of the layout that show the same symbol get the list;
// one already equal keeps its undo history.
void share_drawings_with_other_charts(App& app) {
    const Chart& chart = app.active_slot.chart;
    for (std::size_t i = 0; i < app.chart_slots.size(); ++i) {
        if (i == app.active_chart_index || !app.chart_slots[i]) continue;
        ChartSlot& other = *app.chart_slots[i];
        if (other.chart.symbol.id != chart.symbol.id || drawing_lists_eq(other.chart.drawings, chart.drawings))
            continue;
        set_chart_drawings(other.chart, chart.drawings);
        other.drawings_saved_revision = other.chart.drawings_revision;
    }
}

}  // namespace

void drawings_store_read(App& app) {
    ChartSlot& slot = app.active_slot;
    std::vector<Drawing> list;
    if (auto it = app.workspace.drawings.find(slot.chart.symbol.id); it != app.workspace.drawings.end()) {
        // A stored list that doesn't read stays in the table untouched until the user draws on the symbol.
        if (auto read = drawings_from_json(it->second)) list = std::move(*read);
    }
    set_chart_drawings(slot.chart, std::move(list));
    slot.drawings_saved_revision = slot.chart.drawings_revision;
}

void drawings_store_write(App& app, bool forced) { drawings_store_write(app, forced, std::chrono::steady_clock::now()); }

void drawings_store_write(App& app, bool forced, std::chrono::steady_clock::time_point now) {
    ChartSlot& slot = app.active_slot;
    if (slot.chart.drawings_revision == slot.drawings_saved_revision) return;
    if (!forced && drawings_settling(app, now)) return;
    const std::string& symbol = slot.chart.symbol.id;
    if (slot.chart.drawings.empty()) {
        if (note_save(app.notes, "drawings", drawings_statement(app.workspace, kDeleteDrawings, symbol, nullptr)))
            app.workspace.drawings.erase(symbol);
    } else {
        std::string json = drawings_to_json(slot.chart.drawings);
        if (note_save(app.notes, "drawings", drawings_statement(app.workspace, kUpsertDrawings, symbol, &json)))
            app.workspace.drawings.insert_or_assign(symbol, std::move(json));
    }
    // A failed write is not retried until the list changes again.
    slot.drawings_saved_revision = slot.chart.drawings_revision;
    share_drawings_with_other_charts(app);
}

}  // namespace orv::app
