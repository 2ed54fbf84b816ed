#include "app/layouts/layout_store.hpp"

#include <algorithm>

#include "app/app.hpp"
#include "app/active_symbol.hpp"
#include "app/chart_slot.hpp"
#include "app/layouts/current_layout_state.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/ui/icons.hpp"
#include "app/layouts/layouts_doc.hpp"
#include "app/layout_ops.hpp"
#include "app/notes/notes.hpp"
#include "app/startup.hpp"
#include "base/diag.hpp"
#include "base/text.hpp"
#include "base/unreadable.hpp"
#include "core/settings.hpp"

namespace orv::app {

namespace {

// The highest layout id ever given out, so ids are not reused after a delete.
constexpr std::string_view kLastLayoutIdKey = "layout_id_high";

// Lost, the next start opens another layout; the layout itself is saved and
// its failures told by write_row.
void remember_current(App& app) {
    write_setting_quietly(app.workspace, "layout_id", std::to_string(app.layout.id));
}

bool write_row(App& app, std::int64_t id, std::string_view name, std::string_view json) {
    auto saved = core::save_layout(app.workspace, id, name, json);
    if (saved) {
        app.layout.save_failed = false;
        return true;
    }
    const std::string why = saved.error().text();
    base::note_action("couldn't save layout: " + why);
    // Told once per run of failures; the next success clears it.
    if (!app.layout.save_failed)
        post_note(app.notes, icon::kWarningCircle, kLayoutNotSaved,
                  "The layout \"" + std::string(name) + "\" couldn't be written: " + why +
                      ". Your charts stay as they are; saving is tried again.",
                  std::nullopt, true);
    app.layout.save_failed = true;
    return false;
}

void note_id_given(App& app, std::int64_t id) {
    auto high = read_setting(app.workspace, kLastLayoutIdKey);
    auto value = high ? base::parse_integer(*high) : std::nullopt;
    // Lost, an id of a deleted layout may be given again: nothing refers to it any more.
    if (!value || *value < id) write_setting_quietly(app.workspace, kLastLayoutIdKey, std::to_string(id));
}

}  // namespace

std::optional<std::string> layout_json(const App& app) { return layout_state_to_json(layout_state_of_app(app)); }

bool save_layout_now(App& app) {
    bool written = false;
    if (auto json = layout_json(app)) written = write_row(app, app.layout.id, app.layout.name, *json);
    remember_current(app);
    return written;
}

void autosave_layout(App& app, bool forced, std::chrono::steady_clock::time_point now) {
    const std::int64_t sum = revision_sum(app);
    if (sum == app.layout.saved_rev && !app.layout.save_failed) return;
    if (!forced && now - app.layout.last_autosave_at < std::chrono::seconds(2)) return;
    bool written = true;
    if (auto json = layout_json(app)) written = write_row(app, app.layout.id, app.layout.name, *json);
    app.layout.last_autosave_at = now;
    // A failed write keeps the old sum so the next attempt (2 s on) retries it.
    if (written) app.layout.saved_rev = sum;
}

void autosave_layout(App& app, bool forced) { autosave_layout(app, forced, std::chrono::steady_clock::now()); }

std::int64_t next_layout_id(App& app) {
    std::int64_t top = 0;
    for (const auto& l : app.workspace.layouts) top = std::max(top, l.id);
    top = std::max(top, app.layout.id);
    if (auto high = read_setting(app.workspace, kLastLayoutIdKey))
        if (auto v = base::parse_integer(*high)) top = std::max(top, *v);
    return top + 1;
}

bool copy_layout(App& app) {
    save_layout_now(app);
    const std::string name = app.layout.name + " copy";
    auto json = layout_json(app);
    if (!json) return false;
    const std::int64_t id = next_layout_id(app);
    if (!write_row(app, id, name, *json)) return false;
    note_id_given(app, id);
    app.layout.id = id;
    app.layout.name = name;
    remember_current(app);
    return true;
}

bool new_layout(App& app) {
    save_layout_now(app);
    Chart chart = start_chart();
    add_volume_study(chart);
    LayoutState state;
    state.version = 2;
    state.charts.push_back(chart_state_of(chart));
    const std::string name = "Layout " + std::to_string(app.workspace.layouts.size() + 1);
    const std::int64_t id = next_layout_id(app);
    if (!write_row(app, id, name, layout_state_to_json(state))) return false;
    note_id_given(app, id);
    app.layout.id = id;
    app.layout.name = name;
    apply_layout(app, std::move(state));
    remember_current(app);
    return true;
}

bool open_layout(App& app, std::int64_t id) {
    if (id == app.layout.id) return false;
    save_layout_now(app);
    auto entry = std::find_if(app.workspace.layouts.begin(), app.workspace.layouts.end(),
                              [&](const core::LayoutSummary& l) { return l.id == id; });
    if (entry == app.workspace.layouts.end()) return false;
    const std::string name = entry->name;
    auto json = core::load_layout(app.workspace, id);
    if (!json || !*json) {
        post_note(app.notes, icon::kWarningCircle, kLayoutUnreadable,
                  "The layout \"" + name + "\" couldn't be loaded" + (json ? "." : ": " + json.error().text()),
                  std::nullopt, true);
        return false;
    }
    auto state = read_layout(**json);
    if (!state) {
        keep_unreadable_layout(app, id, **json, state.error().message);
        return false;
    }
    app.layout.id = id;
    app.layout.name = name;
    apply_layout(app, std::move(*state));
    remember_current(app);
    return true;
}

bool rename_layout(App& app, std::string_view name) {
    const std::string_view trimmed = base::trim(name);
    if (trimmed.empty() || trimmed == app.layout.name) return false;
    app.layout.name = std::string(trimmed);
    save_layout_now(app);
    return true;
}

bool delete_layout(App& app, std::int64_t id) {
    if (id == app.layout.id) return false;
    auto stmt = core::Statement::prepare(app.workspace.db, "DELETE FROM layouts WHERE id = ?1");
    if (!stmt) return false;
    stmt->bind(1, id);
    if (auto ran = stmt->run(); !ran) {
        post_note(app.notes, icon::kWarningCircle, "Couldn't delete the layout", ran.error().text(), std::nullopt, true);
        return false;
    }
    note_id_given(app, id);
    std::erase_if(app.workspace.layouts, [&](const core::LayoutSummary& l) { return l.id == id; });
    return true;
}

void keep_unreadable_layout(App& app, std::int64_t id, std::string_view text, std::string_view error) {
    const std::string key = base::set_aside_key("layout_" + std::to_string(id));
    const base::Unreadable u{std::string(text), std::string(error)};
    bool kept = read_setting(app.workspace, key) == std::optional<std::string>(std::string(text));
    if (!kept) kept = core::put_setting(app.workspace, key, text).has_value();
    if (kept) {
        base::log_unreadable("layouts", "layout_" + std::to_string(id), u);
        post_note(app.notes, icon::kWarningCircle, kLayoutUnreadable,
                  "Its text is kept in the workspace settings as " + key + " (" + std::string(error) + ").",
                  std::nullopt, true);
        return;
    }
    // The text couldn't be set aside: the log keeps it, and the notice says where.
    base::write_log_line("layouts", "layout_" + std::to_string(id) + " couldn't be read (" + std::string(error) +
                                        ") nor kept in the workspace; its text: " + std::string(text));
    post_note(app.notes, icon::kWarningCircle, kLayoutUnreadable,
              "Its text couldn't be kept in the workspace, so it is in the log (" + std::string(error) + ").",
              std::nullopt, true);
}

void apply_layouts_menu_actions(App& app, std::span<const LayoutsMenuAction> actions) {
    using Kind = LayoutsMenuAction::Kind;
    for (const LayoutsMenuAction& a : actions) {
        switch (a.kind) {
            case Kind::Rename: rename_layout(app, a.name); break;
            case Kind::Save:
                // The save is confirmed as other explicit saves are; a failure has its own notice.
                if (save_layout_now(app))
                    post_note(app.notes, icon::kFloppyDisk, kLayoutSaved, app.layout.name, std::nullopt, true);
                break;
            case Kind::Copy: copy_layout(app); break;
            case Kind::New: new_layout(app); break;
            case Kind::Open: open_layout(app, a.id); break;
            case Kind::Delete: delete_layout(app, a.id); break;
            case Kind::SyncSymbol: set_symbol_in_layout(app, app.active_slot.chart.symbol); break;
            case Kind::SyncInterval:
                set_interval_in_layout(app, app.active_slot.chart.tf.count, app.active_slot.chart.tf.unit);
                break;
            case Kind::Grid: set_layout_grid(app, a.grid); break;
        }
    }
}

}  // namespace orv::app
