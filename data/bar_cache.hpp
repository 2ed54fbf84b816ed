// Bar cache handles shared by the threads of one process: one connection per
// user (a slot), one shared state per cache folder, and the frame that every
// reader and writer runs its statements in, so a damaged file is noticed, set
// aside and rebuilt without two processes pulling it from under each other.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/mutex.hpp"
#include "data/cache_db.hpp"
#include "data/cache_lock.hpp"

namespace orv::data {

// One connection, opened on first use and closed by a release from any thread.
struct CacheSlot {
    base::Mutex<std::optional<CacheDb>> conn;
};

struct CacheState {
    std::vector<std::weak_ptr<CacheSlot>> slots;
    std::optional<OpenMarker> marker;
    bool closed = false;
};

// One per cache folder and process.
class BarCache {
public:
    explicit BarCache(std::filesystem::path dir) : dir_(std::move(dir)) {}
    ~BarCache();  // the last handle gone: give up connections and marker
    BarCache(const BarCache&) = delete;
    BarCache& operator=(const BarCache&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    base::Mutex<CacheState> state;

private:
    std::filesystem::path dir_;
};

struct BarCacheHandle {
    std::shared_ptr<CacheSlot> slot;
    std::shared_ptr<BarCache> cache;
};

// How long the lock file is waited for while closing or shutting down; a
// peer that holds it longer must not keep this process from ending.
inline constexpr std::chrono::milliseconds kExitLockWait{5'000};

// Hands out handles, one shared BarCache per canonical folder.
class BarCacheRegistry {
public:
    CacheResult<BarCacheHandle> open(const std::filesystem::path& folder);
    // Closes every live cache; later opens fail with "cache is shutting down".
    void shutdown(std::chrono::milliseconds lock_wait = kExitLockWait);
    // After a shutdown, opens make caches anew. For the tests, which end one
    // workspace after another in one process; the program shuts down once.
    void reopen();
    bool closed();

private:
    std::mutex m_;
    std::map<std::filesystem::path, std::weak_ptr<BarCache>> caches_;
    bool closed_ = false;
};

// The workspace's bar cache lives in its "cache" folder.
std::filesystem::path bar_cache_folder(const std::filesystem::path& workspace_dir);

// The process-wide registry.
BarCacheRegistry& bar_cache_registry();
CacheResult<BarCacheHandle> bar_cache_for(const std::filesystem::path& folder);
void shutdown_bar_caches();

// With the cache state lock held.
CacheResult<void> open_bar_cache(const std::filesystem::path& dir, CacheState& state, CacheSlot& slot);
CacheResult<void> recover_bar_cache(const std::filesystem::path& dir, CacheState& state);
CacheResult<void> release_bar_cache(CacheState& state);

namespace detail {
// Step 1 and 2 of an operation: recovery when marked damaged, then the slot's
// connection opened. Returns the held slot guard.
CacheResult<base::Mutex<std::optional<CacheDb>>::Guard> enter_cache_operation(CacheSlot& slot, BarCache& cache);
// The work failed: mark damage while still holding the slot, then recover.
// Returns the error to report.
CacheError leave_after_damage(base::Mutex<std::optional<CacheDb>>::Guard guard, BarCache& cache, CacheError work_error);
}  // namespace detail

// Runs `work(CacheDb&) -> CacheResult<T>` on the slot's connection.
template <class Work>
auto run_cache_operation(const BarCacheHandle& handle, Work&& work) -> std::invoke_result_t<Work, CacheDb&> {
    using Out = std::invoke_result_t<Work, CacheDb&>;
    auto guard = detail::enter_cache_operation(*handle.slot, *handle.cache);
    if (!guard) return Out(std::unexpect, guard.error());
    Out out = work(***guard);
    if (!out && is_damage(out.error()))
        return Out(std::unexpect, detail::leave_after_damage(std::move(*guard), *handle.cache, out.error()));
    return out;
}

}  // namespace orv::data
