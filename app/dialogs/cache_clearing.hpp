// Emptying the price cache on a worker thread of its own. The worker sends one
// sentence when the clearing failed and nothing when it worked; the interface
// thread takes that in once a frame without waiting, so the user who asked
// for the clearing learns of a failure once.
#pragma once

#include "app/dialogs/cache_clearing_state.hpp"
#include "app/notes/notes.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

inline constexpr std::string_view kCacheClearFailedTitle = "Couldn't clear the price cache";

// The worker's whole work, on the calling thread: every cached bar deleted
// and the file compacted. A damaged cache is set aside and rebuilt empty,
// which clears it as well.
std::expected<void, std::string> clear_price_cache(const std::filesystem::path& cache_folder);

// Starts the worker unless one runs (then false); `repaint` is called when it ends.
bool start_cache_clearing(std::optional<CacheClearing>& clearing, std::filesystem::path cache_folder,
                          void (*repaint)());

// The "Clear cache" confirmation: the cache of the workspace in `workspace_dir`.
bool start_workspace_cache_clearing(std::optional<CacheClearing>& clearing, const std::filesystem::path& workspace_dir,
                                    void (*repaint)());

// Once the worker has ended: its failure becomes a notice and the clearing is over.
void take_cache_clearing(std::optional<CacheClearing>& clearing, NotesState& notes, NoteTimes times = note_times_now());

}  // namespace orv::app
