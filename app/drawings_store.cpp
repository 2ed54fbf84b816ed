/*
 * Reads, writes and shares the drawings of the active chart's symbol as one JSON text per symbol.
 * A read picks the newest text, puts the list on the chart and remembers what didn't parse; a
 * write hands the list to the workspace writer, whose outcome comes back through
 * `drawings_store_written`. Only that outcome changes the in-memory map, so a refused text waits
 * in `unsaved` until `drawings_store_retry` hands it over again. A symbol in `held` reaches the
 * writer by neither way until `keep_held_drawings_aside` has stored its old text.
 */
#include "app/drawings_store.hpp"

#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/drawings_store_state.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/chart/mod/drawing_doc.hpp"
#include "app/notes/notes.hpp"
#include "app/notes/save_notice.hpp"
#include "core/settings.hpp"
#include "app/ui/icons.hpp"
#include "base/diag.hpp"
#include "base/unreadable.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "core/settings.hpp"

namespace orv::app {

namespace {

constexpr auto kSettleAfterLayoutSave = std::chrono::seconds(2);
// One retry time serves all symbols, so a new refusal also postpones the texts already waiting.
constexpr auto kRetryAfterRefusal = std::chrono::seconds(5);
constexpr std::string_view kDrawingsUnreadable = "Some drawings couldn't be read";

// Hands `json` to the writer as the symbol's row ("" deletes it); the map
// follows the table once the writer says it was written.
void store_row(core::StoreWrite can_write, App& app, const std::string& symbol, std::string json) {
    app.workspace_writer->put(can_write, StoredRow::Drawings, symbol,
                              std::make_shared<const std::string>(std::move(json)));
    // The text belongs to the writer now; if it is refused, `drawings_store_written` puts it back,
    // so nothing is lost in between.
    app.drawings_store.unsaved.erase(symbol);
}

bool drawings_settling(const App& app, std::chrono::steady_clock::time_point now) {
    // An edit settles for 2 s after the layout's automatic save before its drawings are written.
    return app.active_slot.ui.selected_drawing && now - app.layout.last_autosave_at < kSettleAfterLayoutSave;
}

// One note per symbol, whichever message comes first: `told` is shared by the partly read, the set
// aside and the not kept cases.
void tell_once(App& app, const std::string& symbol, std::string_view body) {
    if (!app.drawings_store.told.insert(symbol).second) return;
    post_note(app.notes, icon::kWarningCircle, kDrawingsUnreadable, body, std::nullopt, true);
}

// A row that doesn't read as a list at all can't carry its records along:
// it is held (never written) until its text is in the settings. Reading
// writes nothing, so the apply phase sets it aside (`keep_held_drawings_aside`).
void hold_unreadable_row(App& app, const std::string& symbol, const std::string& text, const std::string& error) {
    const std::string name = "drawings_" + symbol;
    const std::string key = base::set_aside_key(name);
    // When the settings already hold exactly this text, overwriting the row loses nothing, so the
    // symbol is not held and its next write goes through. A different text under that key doesn't
    // count.
    if (read_setting(app.workspace, key) == std::optional<std::string>(text)) {
        base::log_unreadable("drawings", name, base::Unreadable{text, error});
        tell_once(app, symbol,
                  "The stored drawings of " + symbol + " couldn't be read (" + error +
                      "). Their text is kept in the workspace settings as " + key + ".");
        return;
    }
    app.drawings_store.held.insert(symbol);
    // The text is copied because the caller's pointer leads into storage that later writes change.
    app.drawings_store.to_set_aside.insert_or_assign(symbol, std::pair{text, error});
}

// The other charts of the layout that show the same symbol get the list;
// one already equal keeps its undo history.
void share_drawings_with_other_charts(App& app) {
    const Chart& chart = app.active_slot.chart;
    for (std::size_t i = 0; i < app.chart_slots.size(); ++i) {
        // The active chart is reached through `active_slot`, so its own index is passed over, as
        // are empty slots.
        if (i == app.active_chart_index || !app.chart_slots[i]) continue;
        ChartSlot& other = *app.chart_slots[i];
        if (other.chart.symbol.id != chart.symbol.id || drawing_lists_eq(other.chart.drawings, chart.drawings))
            continue;
        set_chart_drawings(other.chart, chart.drawings);
        // Taken after the list is set, so the copy doesn't look like an unsaved edit to
        // `drawings_store_write` once that chart is the active one.
        other.drawings_saved_revision = other.chart.drawings_revision;
    }
}

// A text still on its way to the table or refused by it is newer than the stored one.
const std::string* newest_drawings_text(const App& app, const std::string& symbol) {
    // The order is from newest to oldest: handed to the writer, refused, stored. The result points
    // at a text owned elsewhere, so it must be used before those change.
    if (const std::string* handed = app.workspace_writer->pending(StoredRow::Drawings, symbol)) return handed;
    if (auto it = app.drawings_store.unsaved.find(symbol); it != app.drawings_store.unsaved.end()) return &it->second;
    if (auto it = app.workspace.drawings.find(symbol); it != app.workspace.drawings.end()) return &it->second;
    return nullptr;
}

}  // namespace

void drawings_store_read(App& app) {
    ChartSlot& slot = app.active_slot;
    DrawingsStoreState& store = app.drawings_store;
    const std::string& symbol = slot.chart.symbol.id;
    std::vector<Drawing> list;
    const std::string* text = newest_drawings_text(app, symbol);
    // An empty text stands for a row being deleted and reads as no drawings, not as an unreadable
    // row.
    if (text && !text->empty()) {
        if (auto read = stored_drawings_from_json(*text)) {
            list = std::move(read->drawings);
            if (read->kept.empty()) {
                // The row now reads completely; records remembered from an earlier read would
                // otherwise be added to the next write.
                store.kept.erase(symbol);
            } else {
                base::write_log_line("drawings", "drawings_" + symbol + ": " + std::to_string(read->kept.size()) +
                                                     " record(s) couldn't be read (" + read->error +
                                                     "); they are kept");
                tell_once(app, symbol,
                          std::to_string(read->kept.size()) + " of the stored drawings of " + symbol +
                              " couldn't be read (" + read->error +
                              "). They are kept in the workspace and stay with the others when they are saved.");
                // Moved last, because the log line and the note above still use the records'
                // count.
                store.kept.insert_or_assign(symbol, std::move(read->kept));
            }
        } else {
            hold_unreadable_row(app, symbol, *text, read.error().message);
        }
    }
    // Runs in every case: for a missing or unreadable row the chart gets an empty list, so
    // drawings of the previous symbol don't stay on it.
    set_chart_drawings(slot.chart, std::move(list));
    // A deleted drawing an alert still names keeps its id to itself; while
    // the background process holds the alerts, their stored rows tell.
    if (app.alerts.loaded) keep_alert_drawing_ids(slot.chart, app.alerts.runtime.alerts);
    else keep_alert_drawing_ids(slot.chart, engine::load_alert_runtime(std::nullopt, app.workspace, {}).alerts);
    // Must follow the calls above that work on the chart, so that loading alone never triggers a
    // write.
    slot.drawings_saved_revision = slot.chart.drawings_revision;
}

void keep_held_drawings_aside(core::StoreWrite can_write, App& app) {
    DrawingsStoreState& store = app.drawings_store;
    // The map is emptied before the loop, so each row is tried once per read that queued it, and a
    // failure isn't repeated on every call.
    for (auto& [symbol, row] : std::exchange(store.to_set_aside, {})) {
        const auto& [text, error] = row;
        const std::string name = "drawings_" + symbol;
        const std::string key = base::set_aside_key(name);
        if (!core::put_setting(can_write, app.workspace, key, text)) {
            base::write_log_line("drawings",
                                 name + " couldn't be read (" + error + ") nor kept aside; it is not written");
            // The symbol stays in `held`, which keeps the unreadable row from being overwritten.
            tell_once(app, symbol,
                      "The stored drawings of " + symbol + " couldn't be read (" + error +
                          "). They are left as they are, and new drawings of this symbol are not saved.");
            continue;
        }
        // From here on the row may be replaced, and a text that waited in `unsaved` goes out with
        // the next due retry.
        store.held.erase(symbol);
        base::log_unreadable("drawings", name, base::Unreadable{text, error});
        tell_once(app, symbol,
                  "The stored drawings of " + symbol + " couldn't be read (" + error +
                      "). Their text is kept in the workspace settings as " + key + ".");
    }
}

void drawings_store_write(core::StoreWrite can_write, App& app, bool forced) {
    drawings_store_write(can_write, app, forced, std::chrono::steady_clock::now());
}

void drawings_store_write(core::StoreWrite can_write, App& app, bool forced,
                          std::chrono::steady_clock::time_point now) {
    ChartSlot& slot = app.active_slot;
    // Equal revisions mean nothing changed since the last read, write or copy from another chart.
    if (slot.chart.drawings_revision == slot.drawings_saved_revision) return;
    if (!forced && drawings_settling(app, now)) return;
    const std::string& symbol = slot.chart.symbol.id;
    DrawingsStoreState& store = app.drawings_store;
    if (store.held.contains(symbol)) {
        // The list is kept as text only, so it can still be written if the row is set aside later,
        // and is named by `drawings_left_unsaved` until then.
        store.unsaved.insert_or_assign(symbol, drawings_to_json(slot.chart.drawings));
        store.last_error = "its stored drawings couldn't be read nor kept aside";
    } else {
        const auto kept = store.kept.find(symbol);
        // With no drawings and no kept records `json` stays empty and the row is deleted. If two
        // unreadable records are kept, the row stays and holds just those two.
        const bool keeps = kept != store.kept.end() && !kept->second.empty();
        std::string json;
        if (!slot.chart.drawings.empty() || keeps)
            json = keeps ? drawings_to_json(slot.chart.drawings, kept->second) : drawings_to_json(slot.chart.drawings);
        store_row(can_write, app, symbol, std::move(json));
    }
    // The text is the writer's or, refused, waits in the store for its retry: the chart counts as saved.
    slot.drawings_saved_revision = slot.chart.drawings_revision;
    // Sharing doesn't wait for the writer's outcome, and happens for a held symbol too.
    share_drawings_with_other_charts(app);
    follow_drawing_alerts(can_write, alerts_context(app), slot.chart);
}

void drawings_store_written(App& app, const RowWritten& written, std::chrono::steady_clock::time_point now) {
    DrawingsStoreState& store = app.drawings_store;
    const std::string& symbol = written.write.key;
    const std::string& json = *written.write.text;
    if (!note_save(app.notes, "drawings", written.result)) {
        store.last_error = written.result.error().text();
        // A later text of the symbol is on its way and carries this one's drawings.
        if (!written.newest) return;
        // Only the newest refused text gets here; retrying an older one would put it over its
        // successor. Refused at 100 s, it is tried again from 105 s on.
        store.retry_at = now + kRetryAfterRefusal;
        store.unsaved.insert_or_assign(symbol, json);
        return;
    }
    // The map mirrors the table, where an empty text means there is no row.
    if (json.empty()) app.workspace.drawings.erase(symbol);
    else app.workspace.drawings.insert_or_assign(symbol, json);
}

void drawings_store_retry(core::StoreWrite can_write, App& app, bool forced,
                          std::chrono::steady_clock::time_point now) {
    DrawingsStoreState& store = app.drawings_store;
    if (store.unsaved.empty() || (!forced && now < store.retry_at)) return;
    // Collected first, because `store_row` erases from `unsaved` and would invalidate the iterator
    // of a loop running over it. Held symbols are left out and stay waiting.
    std::vector<std::pair<std::string, std::string>> waiting;
    for (const auto& [symbol, json] : store.unsaved)
        if (!store.held.contains(symbol)) waiting.emplace_back(symbol, json);
    for (auto& [symbol, json] : waiting) store_row(can_write, app, symbol, std::move(json));
}

std::string drawings_left_unsaved(const App& app) {
    const DrawingsStoreState& store = app.drawings_store;
    if (store.unsaved.empty()) return {};
    std::string symbols;
    // Names come in the map's sorted order, such as "AAPL, MSFT". Held symbols are included; the
    // reason given is the last error recorded, whichever symbol it came from.
    for (const auto& [symbol, json] : store.unsaved) {
        if (!symbols.empty()) symbols += ", ";
        symbols += symbol;
    }
    return "The drawings of " + symbols + " couldn't be saved (" + store.last_error +
           "). They are lost when the program closes.";
}

}  // namespace orv::app
