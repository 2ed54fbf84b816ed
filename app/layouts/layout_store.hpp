// The current layout in the workspace: its document, the explicit save, the
// automatic save (at most every 2 s, at once when forced) and what the
// layouts menu asks of the store (copy, new, open, rename, delete).
#pragma once

#include "app/layouts/layout.hpp"
#include "core/store_write.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct CurrentLayout;
struct NotesState;

// What the store works with besides the current layout: the workspace its
// rows are in, the notices of a failed write, and from the window the live
// layout's saved form, the sum of its charts' revisions and the charts
// replaced by a saved layout's. The window builds it for each call.
struct LayoutStoreContext {
    CurrentLayout& layout;
    core::Workspace& workspace;
    NotesState& notes;
    std::function<LayoutState()> layout_state;
    std::function<std::int64_t()> revision_sum;
    std::function<void(core::StoreWrite, LayoutState)> apply_layout;
    // Gives the live charts' studies the keys a copied layout gave them (old key to new).
    std::function<void(const std::unordered_map<std::string, std::string>&)> move_study_keys;
};

inline constexpr std::string_view kLayoutNotSaved = "Couldn't save the layout";
inline constexpr std::string_view kLayoutUnreadable = "A saved layout couldn't be read";

// The live layout as a document, with the current layout's identity.
std::optional<std::string> layout_json(const LayoutStoreContext& cx);
// The identity a layout goes on with: the one its document kept, else a new one.
std::string layout_identity_of(const std::optional<LayoutState>& state);
// Writes the current layout and remembers it as the one to open next time;
// true when it was written.
bool save_layout_now(core::StoreWrite can_write, const LayoutStoreContext& cx);
// Writes the layout when its change sum moved: throttled to every 2 s unless
// `forced`. A failed write is retried on the next attempt and told once.
void autosave_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, bool forced,
                     std::chrono::steady_clock::time_point now);
void autosave_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, bool forced);

// One more than the largest id the workspace has ever given a layout, so a
// deleted layout's id is never handed out again.
std::int64_t next_layout_id(const LayoutStoreContext& cx);

// Saves the current layout, then continues in a copy named "<name> copy". The
// copy's studies take keys of their own, so that no two stored layouts hold
// one study key and an alert stays with the study of the layout it was made in.
bool copy_layout(core::StoreWrite can_write, const LayoutStoreContext& cx);
// Saves the current layout, then opens a new one with the default chart.
bool new_layout(core::StoreWrite can_write, const LayoutStoreContext& cx);
// Saves the current layout and opens `id`; false (nothing changed) when it
// is the current one, gone, or does not read (the user is told).
bool open_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id);
// The current layout under a new name (trimmed, not empty).
bool rename_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::string_view name);
// Removes a stored layout that is not the current one.
bool delete_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id);

// At start: a stored layout whose row couldn't be loaded is told; the window
// goes on in another layout, so it is never overwritten.
void layout_not_loaded(const LayoutStoreContext& cx, std::string_view name, std::string_view why);

// At start: a stored document that did not read is kept under a settings key
// and the user is told; it is never overwritten silently.
void keep_unreadable_layout(core::StoreWrite can_write, const LayoutStoreContext& cx, std::int64_t id,
                            std::string_view text, std::string_view error);

}  // namespace orv::app
