#include "app/drawings_store.hpp"

#include "app/app.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "base/diag.hpp"

namespace orv::app {

void drawings_store_write(App& app, bool) {
    ChartSlot& slot = app.active_slot;
    if (slot.chart.drawings_revision == slot.drawings_saved_revision) return;
    const std::string json = drawings_to_json(slot.chart.drawings);
    auto stmt = core::Statement::prepare(app.workspace.db, "INSERT OR REPLACE INTO drawings (symbol, json) VALUES (?1, ?2)");
    if (!stmt) {
        base::note_action("couldn't save drawings: " + stmt.error().text());
        return;
    }
    stmt->bind(1, slot.chart.symbol.id).bind(2, json);
    if (auto ran = stmt->run(); !ran) {
        base::note_action("couldn't save drawings: " + ran.error().text());
        return;
    }
    app.workspace.drawings[slot.chart.symbol.id] = json;
    slot.drawings_saved_revision = slot.chart.drawings_revision;
}

}  // namespace orv::app
