/*
 * Clears the price cache on a detached worker and reports the outcome through a channel. The
 * `clearing` optional is both the running flag and the receiver's owner: starting fills it, and
 * `take_cache_clearing`, polled by the interface, empties it. A message means failure; the sender
 * going away without one means success.
 */
#include "app/dialogs/cache_clearing.hpp"

#include "app/ui/icons.hpp"
#include "base/diag.hpp"
#include "base/thread.hpp"
#include "data/bar_cache.hpp"
#include "data/cache_maintenance.hpp"

#include <cctype>

namespace orv::app {

namespace {

// SQLite's sentences start in lower case; a notice's body does not.
std::string cache_failure_sentence(std::string why) {
    // Keeps `why[0]` a real character. "disk I/O error" becomes "Disk I/O error.", and a sentence
    // that already ends in a full stop gets no second one.
    if (why.empty()) why = "unknown error";
    why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    if (!why.ends_with('.')) why += '.';
    return why;
}

}  // namespace

std::expected<void, std::string> clear_price_cache(const std::filesystem::path& cache_folder) {
    auto handle = data::bar_cache_for(cache_folder);
    if (!handle) return std::unexpected(handle.error().message);
    auto cleared = data::run_cache_operation(*handle, [](data::CacheDb& db) { return data::clear_bar_cache(db); });
    // A damaged file has just been set aside and the cache rebuilt: clearing
    // the fresh one tells whether that worked.
    if (!cleared && data::is_damage(cleared.error()))
        cleared = data::run_cache_operation(*handle, [](data::CacheDb& db) { return data::clear_bar_cache(db); });
    if (!cleared) return std::unexpected(cleared.error().message);
    return {};
}

bool start_cache_clearing(std::optional<CacheClearing>& clearing, std::filesystem::path cache_folder,
                          void (*repaint)()) {
    // A filled optional refuses a second worker until the first one's end has been taken in.
    if (clearing) return false;
    auto [tx, rx] = base::make_channel<std::string>();
    clearing = CacheClearing{std::move(rx)};
    base::NamedThread("cache", [tx = std::move(tx), folder = std::move(cache_folder), repaint]() mutable {
        if (auto done = clear_price_cache(folder); !done) {
            (void)base::write_log_line("CACHE", "couldn't clear the price cache: " + done.error());
            tx.send(done.error());
        }
        tx = {};  // the receiver sees the end before the repaint
        // Runs on the worker thread, so `repaint` must be callable from there; null means no
        // repaint.
        if (repaint) repaint();
    }).detach();
    return true;
}

bool start_workspace_cache_clearing(std::optional<CacheClearing>& clearing, const std::filesystem::path& workspace_dir,
                                    void (*repaint)()) {
    return start_cache_clearing(clearing, data::bar_cache_folder(workspace_dir), repaint);
}

void take_cache_clearing(std::optional<CacheClearing>& clearing, NotesState& notes, NoteTimes times) {
    if (!clearing) return;
    // A failed worker drops its sender too, so the message is asked for before the disconnect
    // test.
    if (auto why = clearing->failure.try_recv()) {
        post_note(notes, icon::kWarningCircle, kCacheClearFailedTitle,
                  cache_failure_sentence(std::move(*why)) + " The cached prices stay as they were.", std::nullopt, true,
                  times);
        clearing.reset();
        return;
    }
    if (clearing->failure.disconnected()) clearing.reset();
}

}  // namespace orv::app
