// The current layout in the workspace: its document, the explicit save, the
// automatic save (at most every 2 s, at once when forced) and the actions of
// the layouts menu (copy, new, open, rename, delete).
#pragma once

#include "app/layouts/layouts_menu.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace orv::app {

class App;

inline constexpr std::string_view kLayoutNotSaved = "Couldn't save the layout";
inline constexpr std::string_view kLayoutUnreadable = "A saved layout couldn't be read";

// The live layout as a document.
std::optional<std::string> layout_json(const App& app);
// Writes the current layout and remembers it as the one to open next time;
// true when it was written.
bool save_layout_now(App& app);
// Writes the layout when its change sum moved: throttled to every 2 s unless
// `forced`. A failed write is retried on the next attempt and told once.
void autosave_layout(App& app, bool forced, std::chrono::steady_clock::time_point now);
void autosave_layout(App& app, bool forced);

// One more than the largest id the workspace has ever given a layout, so a
// deleted layout's id is never handed out again.
std::int64_t next_layout_id(App& app);

// Saves the current layout, then continues in a copy named "<name> copy".
bool copy_layout(App& app);
// Saves the current layout, then opens a new one with the default chart.
bool new_layout(App& app);
// Saves the current layout and opens `id`; false (nothing changed) when it
// is the current one, gone, or does not read (the user is told).
bool open_layout(App& app, std::int64_t id);
// The current layout under a new name (trimmed, not empty).
bool rename_layout(App& app, std::string_view name);
// Removes a stored layout that is not the current one.
bool delete_layout(App& app, std::int64_t id);

// Carries out what the layouts menu and the grid menu asked for, in order.
void apply_layouts_menu_actions(App& app, std::span<const LayoutsMenuAction> actions);

// At start: a stored document that did not read is kept under a settings key
// and the user is told; it is never overwritten silently.
void keep_unreadable_layout(App& app, std::int64_t id, std::string_view text, std::string_view error);

}  // namespace orv::app
