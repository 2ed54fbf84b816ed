// The General page's rules without the window: the price cache's size line,
// the number-style setting, folder choices and the middle-shortened path text.
#pragma once

#include "app/home_path.hpp"

#include "core/settings.hpp"
#include "app/settings/settings_state.hpp"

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
// the settings and in `overrides`; a failed write is not reported.
void store_folder_choice(core::Workspace& ws, core::FolderOverrides& overrides, FolderKind kind,
                         std::optional<std::filesystem::path> folder);
std::filesystem::path current_folder(const std::filesystem::path& workspace, const core::FolderOverrides& overrides,
                                     FolderKind kind);

// `text` when it fits in `max_width`; else the most characters that fit as the
// first third, "…" and the last two thirds.
std::string shorten_middle(std::string_view text, float max_width, const std::function<float(std::string_view)>& width);

// Removes every file of the logo folder (what cannot go is skipped).
void clear_saved_logo_files(const std::filesystem::path& folder);

}  // namespace orv::app
