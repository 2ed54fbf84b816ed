#include "data/bar_cache.hpp"

#include <fmt/format.h>

#include "base/diag.hpp"
#include "base/regular_file.hpp"
#include "data/cache_schema.hpp"

namespace orv::data {

namespace fs = std::filesystem;

namespace {

using SlotGuard = base::Mutex<std::optional<CacheDb>>::Guard;

CacheResult<void> damage_marker_check(const fs::path& dir, bool& damaged) {
    auto there = cache_file_exists(dir / kCorruptName);
    if (!there) return std::unexpected(there.error());
    damaged = *there;
    return {};
}

// Gives the cache up at exit or when its last handle goes, waiting a bounded
// time for the lock file.
void release_with_lock(BarCache& cache, CacheState& state, std::chrono::milliseconds wait, const char* when) {
    auto lock = lock_bar_cache_for(cache.dir(), wait);
    if (!lock || !*lock) {
        std::string why =
            lock ? fmt::format("still held by another process after {} ms", wait.count()) : lock.error().message;
        base::write_log_line("BAR CACHE", fmt::format("{}: gave up waiting for {} in {} ({}); its connections "
                                                      "and open marker are left to the end of the process",
                                                      when, kLockName, cache.dir().string(), why));
        return;
    }
    (void)release_bar_cache(state);
}

}  // namespace

BarCache::~BarCache() {
    auto guard = state.lock();
    if (!guard->marker) return;  // never attached, shut down or recovered: nothing is held
    release_with_lock(*this, *guard, kExitLockWait, "closing the bar cache");
}

CacheResult<BarCacheHandle> BarCacheRegistry::open(const fs::path& folder) {
    // Made from the workspace folder, never through a link in place of cache/;
    // the workspace's own path is made canonical, cache/ itself never resolved.
    fs::path asked = folder.lexically_normal();
    if (!asked.has_filename()) asked = asked.parent_path();  // "cache/" is "cache"
    const fs::path root = asked.parent_path();
    if (auto made = base::make_own_folder(root, asked); !made) {
        CacheError e = cache_io_error(std::make_error_code(std::errc::io_error));
        e.message = made.error();
        return std::unexpected(std::move(e));
    }
    std::error_code ec;
    fs::path dir = fs::canonical(root.empty() ? fs::path(".") : root, ec) / asked.filename();
    if (ec) return std::unexpected(cache_io_error(ec));

    std::shared_ptr<BarCache> cache;
    {
        std::lock_guard lock(m_);
        if (closed_) return std::unexpected(cache_shutting_down());
        auto& entry = caches_[dir];
        cache = entry.lock();
        if (!cache) {
            cache = std::make_shared<BarCache>(dir);
            entry = cache;
        }
    }

    auto slot = std::make_shared<CacheSlot>();
    {
        auto state = cache->state.lock();
        std::erase_if(state->slots, [](const std::weak_ptr<CacheSlot>& s) { return s.expired(); });
        state->slots.push_back(slot);
        if (auto ok = open_bar_cache(cache->dir(), *state, *slot); !ok) return std::unexpected(ok.error());
    }
    return BarCacheHandle{std::move(slot), std::move(cache)};
}

void BarCacheRegistry::shutdown(std::chrono::milliseconds lock_wait) {
    std::vector<std::shared_ptr<BarCache>> live;
    {
        std::lock_guard lock(m_);
        closed_ = true;
        for (auto& [dir, weak] : caches_)
            if (auto c = weak.lock()) live.push_back(std::move(c));
    }
    for (auto& cache : live) {
        auto state = cache->state.lock();
        state->closed = true;
        release_with_lock(*cache, *state, lock_wait, "shutting down");
    }
}

void BarCacheRegistry::reopen() {
    std::lock_guard lock(m_);
    closed_ = false;
    // A cache still held is shut down for good; an open makes a new one.
    caches_.clear();
}

bool BarCacheRegistry::closed() {
    std::lock_guard lock(m_);
    return closed_;
}

BarCacheRegistry& bar_cache_registry() {
    static BarCacheRegistry registry;
    return registry;
}

fs::path bar_cache_folder(const fs::path& workspace_dir) { return workspace_dir / "cache"; }

CacheResult<BarCacheHandle> bar_cache_for(const fs::path& folder) { return bar_cache_registry().open(folder); }

void shutdown_bar_caches() { bar_cache_registry().shutdown(); }

CacheResult<void> release_bar_cache(CacheState& state) {
    for (auto& weak : state.slots) {
        if (auto slot = weak.lock()) {
            auto conn = slot->conn.lock();
            conn->reset();
        }
    }
    if (state.marker) {
        fs::path path = std::move(state.marker->path);
        state.marker.reset();  // closing the file lets go of its lock
        if (auto ok = remove_cache_file(path); !ok) return ok;
    }
    return {};
}

CacheResult<void> recover_bar_cache(const fs::path& dir, CacheState& state) {
    if (state.closed) return std::unexpected(cache_shutting_down());
    auto lock = lock_bar_cache(dir);
    if (!lock) return std::unexpected(lock.error());
    bool damaged = false;
    if (auto ok = damage_marker_check(dir, damaged); !ok) return ok;
    if (!damaged) return {};  // someone rebuilt it already
    if (auto ok = release_bar_cache(state); !ok) return ok;
    auto scan = scan_open_markers(dir);
    if (!scan) return std::unexpected(scan.error());
    return rebuild_bar_cache(dir, scan->attached_elsewhere);
}

CacheResult<void> open_bar_cache(const fs::path& dir, CacheState& state, CacheSlot& slot) {
    if (state.closed) return std::unexpected(cache_shutting_down());
    bool damaged = false;
    if (auto ok = damage_marker_check(dir, damaged); !ok) return ok;
    if (damaged)
        if (auto ok = recover_bar_cache(dir, state); !ok) return ok;
    {
        auto conn = slot.conn.lock();
        if (conn->has_value()) return {};
    }
    if (!state.marker)
        if (auto ok = attach_bar_cache(dir, state.marker); !ok) return ok;

    auto db = bar_cache_schema(dir / kBarsDb);
    if (!db && is_damage(db.error())) {
        if (auto ok = mark_bar_cache_damaged(dir); !ok) return ok;
        if (auto ok = recover_bar_cache(dir, state); !ok) return ok;
        if (auto ok = attach_bar_cache(dir, state.marker); !ok) return ok;
        db = bar_cache_schema(dir / kBarsDb);
        if (!db && is_damage(db.error())) (void)mark_bar_cache_damaged(dir);
    }
    if (!db) return std::unexpected(db.error());
    auto conn = slot.conn.lock();
    *conn = std::move(*db);
    return {};
}

namespace detail {

CacheResult<SlotGuard> enter_cache_operation(CacheSlot& slot, BarCache& cache) {
    bool damaged = false;
    if (auto ok = damage_marker_check(cache.dir(), damaged); !ok) return std::unexpected(ok.error());
    if (damaged) {
        auto state = cache.state.lock();
        if (auto ok = recover_bar_cache(cache.dir(), *state); !ok) return std::unexpected(ok.error());
    }
    for (;;) {
        {
            SlotGuard conn = slot.conn.lock();
            if (conn->has_value()) return conn;
        }
        auto state = cache.state.lock();
        if (auto ok = open_bar_cache(cache.dir(), *state, slot); !ok) return std::unexpected(ok.error());
    }
}

CacheError leave_after_damage(SlotGuard guard, BarCache& cache, CacheError work_error) {
    auto marked = mark_bar_cache_damaged(cache.dir());
    { SlotGuard released = std::move(guard); }
    if (!marked) return marked.error();
    auto state = cache.state.lock();
    (void)recover_bar_cache(cache.dir(), *state);
    return work_error;
}

}  // namespace detail

}  // namespace orv::data
