// The General page's rules without the window: the price cache's size line,
// the number-style setting, folder choices and the middle-shortened path text.
#pragma once

#include "app/home_path.hpp"

#include "core/settings.hpp"
#include "app/settings/settings_state.hpp"
#include "core/store_write.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

inline constexpr std::string_view kClearingCache = "Clearing\u2026";

// bars.db, bars.db-wal and bars.db-shm in the cache folder; what is missing counts 0.
std::uint64_t price_cache_bytes(const std::filesystem::path& cache_folder);
// "Clearing…" while a clear runs, else "<n> MB of prices on this computer" (n rounded half to even).
std::string price_cache_text(std::uint64_t bytes, bool clearing);

// The three markets' styles as stored: {"crypto":…,"india":…,"us":…}.
std::string number_style_setting();

// The same folder, component by component (a trailing separator does not count).
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);

std::filesystem::path default_folder(const std::filesystem::path& workspace, FolderKind kind);
std::string_view folder_setting_key(FolderKind kind);
// Stores a folder choice (none, or the default folder itself: the default) in
// the settings, then in `overrides`; a refused write leaves both as they were.
core::StorageResult<void> store_folder_choice(core::StoreWrite can_write, core::Workspace& ws,
                                              core::FolderOverrides& overrides, FolderKind kind,
                                              std::optional<std::filesystem::path> folder);

// The General page's other choices, stored as a start reads them.
core::StorageResult<void> store_symbol_logos(core::StoreWrite can_write, core::Workspace& ws, bool enabled);
// The three markets' styles as they are now (number_style_setting).
core::StorageResult<void> store_number_styles(core::StoreWrite can_write, core::Workspace& ws);
// The interface font: stored first, then the workspace's copy.
core::StorageResult<void> store_interface_font(core::StoreWrite can_write, core::Workspace& ws, std::string_view font);

// The stored number styles made the process's own, as a start does; a text
// that doesn't read is kept aside first (it would be written over at the
// next change of a style), and its styles are the defaults.
void load_stored_number_styles(core::StoreWrite can_write, core::Workspace& ws);

// The notice of a choice on the General page that the workspace refused:
// the choice stays as it was, on screen and on disk.
inline constexpr std::string_view kSettingNotSaved = "Couldn't save the setting";
inline constexpr std::string_view kSettingStaysAsItWas = "It stays as it was.";
std::filesystem::path current_folder(const std::filesystem::path& workspace, const core::FolderOverrides& overrides,
                                     FolderKind kind);

// `text` when it fits in `max_width`; else the most characters that fit as the
// first third, "…" and the last two thirds.
std::string shorten_middle(std::string_view text, float max_width, const std::function<float(std::string_view)>& width);

// Removes every file of the logo folder (what cannot go is skipped).
void clear_saved_logo_files(const std::filesystem::path& folder);

}  // namespace orv::app
