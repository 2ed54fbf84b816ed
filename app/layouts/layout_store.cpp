/*
 * Moves layouts between the window and the workspace, where each is stored as a JSON document
 * under a numeric id. Switching to a copy, a new layout or a stored one follows one pattern: save
 * the current layout, prepare the target, and change the current id, name and identity only once
 * the target has been written or read. Automatic saving compares the charts' revision sum with the
 * one last saved, and a shared failure flag both limits notices and forces a retry. A separate
 * high mark in the settings remembers ids after their rows are deleted.
 */
#include "app/layouts/layout_store.hpp"

#include <algorithm>
#include <vector>

#include "app/layouts/current_layout_state.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/ui/icons.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/layouts/start_chart.hpp"
#include "app/notes/notes.hpp"
#include "core/settings.hpp"
#include "base/diag.hpp"
#include "base/random_key.hpp"
#include "base/text.hpp"
#include "base/unreadable.hpp"
#include "core/row_ids.hpp"
#include "core/settings.hpp"

namespace orv::app {

namespace {

// The highest layout id ever given out, so ids are not reused after a delete.
constexpr std::string_view kLastLayoutIdKey = "layout_id_high";

// Lost, the next start opens another layout; the layout itself is saved and
// its failures told by write_row.
void remember_current(core::StoreWrite can_write, const LayoutStoreContext& cx) {
    write_setting_quietly(can_write, cx.workspace, core::setting_key::active_layout, std::to_string(cx.layout.id));
}

// The single path by which layout documents are written here, so save_failed reflects the latest
// attempt whether it came from a save, a copy or a new layout.
bool write_row(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id, std::string_view name,
               std::string_view json) {
    auto saved = core::save_layout(can_write, cx.workspace, id, name, json);
    if (saved) {
        cx.layout.save_failed = false;
        return true;
    }
    const std::string why = saved.error().text();
    base::note_action("couldn't save layout: " + why);
    // Told once per run of failures; the next success clears it.
    if (!cx.layout.save_failed)
        post_note(cx.notes, icon::kWarningCircle, kLayoutNotSaved,
                  "The layout \"" + std::string(name) + "\" couldn't be written: " + why +
                      ". Your charts stay as they are; saving is tried again.",
                  std::nullopt, true);
    // Set after the notice is posted, since the test above uses the old value to detect the first
    // failure of a run.
    cx.layout.save_failed = true;
    return false;
}

// Only raises the mark: with 7 stored, id 5 changes nothing and id 8 replaces it. A missing mark
// or one that isn't an integer is overwritten.
void note_id_given(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id) {
    auto high = read_setting(cx.workspace, kLastLayoutIdKey);
    auto value = high ? base::parse_integer(*high) : std::nullopt;
    // Lost, an id of a deleted layout may be given again: nothing refers to it any more.
    if (!value || *value < id) write_setting_quietly(can_write, cx.workspace, kLastLayoutIdKey, std::to_string(id));
}

}  // namespace

std::string layout_identity_of(const std::optional<LayoutState>& state) {
    if (state && !state->uid.empty()) return state->uid;
    return base::random_key();
}

// The identity is kept in cx.layout, not taken from the window's callback, so it is put into the
// state before it becomes text.
std::optional<std::string> layout_json(const LayoutStoreContext& cx) {
    LayoutState state = cx.layout_state();
    state.uid = cx.layout.uid;
    return layout_state_to_json(state);
}

// Leaves saved_rev alone, so the next automatic save may write the same content once more. The
// layout is remembered as current even when the write fails.
bool save_layout_now(core::StoreWrite can_write, const LayoutStoreContext& cx) {
    bool written = false;
    if (auto json = layout_json(cx)) written = write_row(can_write, cx, cx.layout.id, cx.layout.name, *json);
    remember_current(can_write, cx);
    return written;
}

void autosave_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, bool forced,
                     std::chrono::steady_clock::time_point now) {
    // Taken before the document is built, so the sum recorded at the end belongs to content no
    // newer than what was written.
    const std::int64_t sum = cx.revision_sum();
    // The failure flag matters when the sum hasn't moved, as after a rename whose write failed:
    // without it that change would not be retried.
    if (sum == cx.layout.saved_rev && !cx.layout.save_failed) return;
    // `forced` skips only this wait, not the unchanged test above. After an attempt at 10 s,
    // unforced calls return here until 12 s.
    if (!forced && now - cx.layout.last_autosave_at < std::chrono::seconds(2)) return;
    bool written = true;
    if (auto json = layout_json(cx)) written = write_row(can_write, cx, cx.layout.id, cx.layout.name, *json);
    // Updated after a failure too, so a store that keeps failing is tried at the throttled pace
    // instead of on each call.
    cx.layout.last_autosave_at = now;
    // A failed write keeps the old sum so the next attempt (2 s on) retries it.
    if (written) cx.layout.saved_rev = sum;
}

void autosave_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, bool forced) {
    autosave_layout(can_write, cx, forced, std::chrono::steady_clock::now());
}

std::int64_t next_layout_id(const LayoutStoreContext& cx) {
    // Three sources are needed: the listed layouts, the current one, which may not be in the list,
    // and the mark, which covers deleted ones.
    std::vector<std::int64_t> taken;
    for (const auto& l : cx.workspace.layouts) taken.push_back(l.id);
    taken.push_back(cx.layout.id);
    if (auto high = read_setting(cx.workspace, kLastLayoutIdKey))
        if (auto v = base::parse_integer(*high)) taken.push_back(*v);
    // Once the largest id is given, a deleted layout's id is free again. Every
    // id from 1 up taken cannot happen: no workspace holds 2^63 layouts.
    return core::next_free_id(taken).value_or(1);
}

bool copy_layout(core::StoreWrite can_write, const LayoutStoreContext& cx) {
    // Comes first so that the original's row receives the latest edits before the window moves on
    // to the copy.
    save_layout_now(can_write, cx);
    const std::string name = cx.layout.name + " copy";
    LayoutState state = cx.layout_state();
    state.uid = layout_identity_of(std::nullopt);  // a copy is a layout of its own
    // Maps each old study key to its replacement. A key met twice gets the same new key both
    // times, because try_emplace keeps the first entry; empty keys stay empty. The map is needed
    // again below to rekey the live charts.
    std::unordered_map<std::string, std::string> moved;
    for (ChartState& chart : state.charts)
        for (SavedStudy& study : chart.studies)
            if (!study.key.empty()) study.key = moved.try_emplace(study.key, new_study_key()).first->second;
    const std::int64_t id = next_layout_id(cx);
    // Up to here only the local state has been changed, so a failed write leaves the window in the
    // original layout with its old study keys.
    if (!write_row(can_write, cx, id, name, layout_state_to_json(state))) return false;
    // The callback may be unset, and calling an empty std::function throws. It runs after the
    // write so that live keys change only when the copy exists in the store.
    if (cx.move_study_keys) cx.move_study_keys(moved);
    note_id_given(can_write, cx, id);
    cx.layout.id = id;
    cx.layout.name = name;
    cx.layout.uid = state.uid;
    remember_current(can_write, cx);
    return true;
}

bool new_layout(core::StoreWrite can_write, const LayoutStoreContext& cx) {
    save_layout_now(can_write, cx);
    Chart chart = start_chart();
    add_volume_study(chart);
    LayoutState state;
    // The document is built from a fresh chart, not from the live ones, which stay untouched until
    // apply_layout.
    state.version = 2;
    state.charts.push_back(chart_state_of(chart));
    state.uid = layout_identity_of(std::nullopt);
    // Counts the listed layouts, so three of them give "Layout 4". After deletions a name can
    // repeat; the id and uid tell the layouts apart.
    const std::string name = "Layout " + std::to_string(cx.workspace.layouts.size() + 1);
    const std::int64_t id = next_layout_id(cx);
    if (!write_row(can_write, cx, id, name, layout_state_to_json(state))) return false;
    note_id_given(can_write, cx, id);
    cx.layout.id = id;
    cx.layout.name = name;
    // Must be copied before the state is moved into apply_layout on the next line.
    cx.layout.uid = state.uid;
    cx.apply_layout(can_write, std::move(state));
    remember_current(can_write, cx);
    return true;
}

bool open_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id) {
    if (id == cx.layout.id) return false;
    save_layout_now(can_write, cx);
    // An id that is no longer listed ends the call after the current layout has been saved,
    // without a notice.
    auto entry = std::find_if(cx.workspace.layouts.begin(), cx.workspace.layouts.end(),
                              [&](const core::LayoutSummary& l) { return l.id == id; });
    if (entry == cx.workspace.layouts.end()) return false;
    const std::string name = entry->name;
    auto json = core::load_layout(cx.workspace, id);
    // Two cases: the load itself failed and carries an error, or it succeeded but found no
    // document, in which case the notice has no reason to add.
    if (!json || !*json) {
        post_note(cx.notes, icon::kWarningCircle, kLayoutUnreadable,
                  "The layout \"" + name + "\" couldn't be loaded" + (json ? "." : ": " + json.error().text()),
                  std::nullopt, true);
        return false;
    }
    auto state = read_layout(**json);
    if (!state) {
        // The stored text is set aside before returning, and the current layout stays open.
        keep_unreadable_layout(can_write, cx, id, **json, state.error().message);
        return false;
    }
    cx.layout.id = id;
    cx.layout.name = name;
    // A document without an identity gets a new one here, which reaches its row with the next
    // write. It is read before the state is moved from.
    cx.layout.uid = layout_identity_of(*state);
    cx.apply_layout(can_write, std::move(*state));
    remember_current(can_write, cx);
    return true;
}

bool rename_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::string_view name) {
    const std::string_view trimmed = base::trim(name);
    // Compared after trimming, so adding only spaces around the current name counts as no change
    // and writes nothing.
    if (trimmed.empty() || trimmed == cx.layout.name) return false;
    // The live name changes before the write, and true is returned even if that fails; write_row
    // then sets save_failed, so autosave_layout writes the new name later.
    cx.layout.name = std::string(trimmed);
    save_layout_now(can_write, cx);
    return true;
}

bool delete_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id) {
    // The current layout is refused because this window goes on saving under its id.
    if (id == cx.layout.id) return false;
    auto stmt = core::Statement::prepare(cx.workspace.db(can_write), "DELETE FROM layouts WHERE id = ?1");
    if (!stmt) return false;
    stmt->bind(1, id);
    if (auto ran = stmt->run(); !ran) {
        post_note(cx.notes, icon::kWarningCircle, "Couldn't delete the layout", ran.error().text(), std::nullopt, true);
        return false;
    }
    // Once the entry leaves the list below, the mark is what still holds this id. Deleting 5 from
    // 1, 2 and 5 leaves a mark of at least 5, so next_layout_id doesn't fall back to 3.
    note_id_given(can_write, cx, id);
    std::erase_if(cx.workspace.layouts, [&](const core::LayoutSummary& l) { return l.id == id; });
    return true;
}

// Reports to both the log and the notices and writes nothing to the workspace.
void layout_not_loaded(const LayoutStoreContext& cx, std::string_view name, std::string_view why) {
    base::write_log_line("layouts", "layout \"" + std::string(name) + "\" couldn't be loaded: " + std::string(why));
    post_note(cx.notes, icon::kWarningCircle, kLayoutUnreadable,
              "The layout \"" + std::string(name) + "\" couldn't be loaded (" + std::string(why) +
                  "). It is left as it is stored; this window goes on in a new layout.",
              std::nullopt, true);
}

void keep_unreadable_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id,
                            std::string_view text, std::string_view error) {
    const std::string key = base::set_aside_key("layout_" + std::to_string(id));
    const base::Unreadable u{std::string(text), std::string(error)};
    // The same text may already be under this key from an earlier attempt; it then counts as kept
    // and isn't written again.
    bool kept = read_setting(cx.workspace, key) == std::optional<std::string>(std::string(text));
    if (!kept) kept = core::put_setting(can_write, cx.workspace, key, text).has_value();
    if (kept) {
        base::log_unreadable("layouts", "layout_" + std::to_string(id), u);
        post_note(cx.notes, icon::kWarningCircle, kLayoutUnreadable,
                  "Its text is kept in the workspace settings as " + key + " (" + std::string(error) + ").",
                  std::nullopt, true);
        return;
    }
    // The text couldn't be set aside: the log keeps it, and the notice says where.
    base::write_log_line("layouts", "layout_" + std::to_string(id) + " couldn't be read (" + std::string(error) +
                                        ") nor kept in the workspace; its text: " + std::string(text));
    post_note(cx.notes, icon::kWarningCircle, kLayoutUnreadable,
              "Its text couldn't be kept in the workspace, so it is in the log (" + std::string(error) + ").",
              std::nullopt, true);
}

}  // namespace orv::app
