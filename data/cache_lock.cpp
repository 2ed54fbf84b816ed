/*
 * Lets several processes share one cache folder by means of locked files. Attaching holds the lock
 * file from start to end: it scans the markers of other processes, rebuilds or checks the database
 * where needed, and then creates and locks a marker of its own. A marker that can be locked by
 * someone else has lost its owner, which is how an unclean end is noticed later. The damage marker
 * carries the decision to rebuild from one run to the next until a rebuild completes. File system
 * access goes through helpers anchored at the cache folder's parent.
 */
#include "data/cache_lock.hpp"

#include "base/regular_file.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <system_error>

#include <fmt/format.h>

namespace orv::data {

namespace fs = std::filesystem;

namespace {

// Null until a hook is set; atomic because setting and calling may happen on different threads.
std::atomic<CorruptionHook> g_hook{nullptr};

// The cache folder is one the program makes in the workspace folder: held
// from there, so that a link in its place is never followed.
fs::path cache_root(const fs::path& dir) { return dir.parent_path(); }

// Wraps a plain text error as an I/O cache error: the generic code stays, the message is replaced
// by the helper's own text.
CacheError cache_io_error_text(std::string text) {
    CacheError e = cache_io_error(std::make_error_code(std::errc::io_error));
    e.message = std::move(text);
    return e;
}

// Unlike remove_cache_file, a missing file is an error here, so it has to be looked for first: the
// removal itself reports success when nothing is there.
CacheResult<void> remove_required(const fs::path& p) {
    auto there = base::look_at_own_file(cache_root(p.parent_path()), p);
    if (!there) return std::unexpected(cache_io_error_text(there.error().text));
    if (there->kind == base::OwnEntry::Kind::Missing)
        return std::unexpected(cache_io_error(std::make_error_code(std::errc::no_such_file_or_directory)));
    return remove_cache_file(p);
}

}  // namespace

CacheResult<void> remove_cache_file(const fs::path& p) {
    if (auto removed = base::remove_own_file(cache_root(p.parent_path()), p); !removed)
        return std::unexpected(cache_io_error_text(removed.error()));
    return {};
}

CacheResult<bool> cache_file_exists(const fs::path& path) {
    // Looked at from the workspace folder: what stands at the name, a link itself.
    auto there = base::look_at_own_file(cache_root(path.parent_path()), path);
    if (!there) return std::unexpected(cache_io_error_text(there.error().text));
    return there->kind != base::OwnEntry::Kind::Missing;
}

CacheResult<platform::LockFile> lock_bar_cache(const fs::path& dir) {
    // The lock belongs to the returned LockFile, so the caller keeps it for as long as it keeps
    // that object.
    auto file = platform::LockFile::open(cache_root(dir), dir / kLockName);
    if (!file) return std::unexpected(cache_io_error(file.error()));
    if (auto ok = file->lock(); !ok) return std::unexpected(cache_io_error(ok.error()));
    return std::move(*file);
}

CacheResult<std::optional<platform::LockFile>> lock_bar_cache_for(const fs::path& dir,
                                                                  std::chrono::milliseconds limit) {
    auto file = platform::LockFile::open(cache_root(dir), dir / kLockName);
    if (!file) return std::unexpected(cache_io_error(file.error()));
    auto got = file->lock_for(limit);
    if (!got) return std::unexpected(cache_io_error(got.error()));
    // Running out of time is not an error: the result holds an empty optional, and the opened file
    // is closed on return.
    if (!*got) return std::optional<platform::LockFile>{};
    return std::optional<platform::LockFile>(std::move(*file));
}

bool is_open_marker_name(std::string_view name) {
    if (name == kMarkerName) return true;
    // The length test comes before the index, so a shorter name is not read past its end. It also
    // asks for at least one character after the dot: "bars.db.open." is refused.
    if (!name.starts_with(kMarkerName) || name.size() <= kMarkerName.size() + 1 || name[kMarkerName.size()] != '.')
        return false;
    std::string_view rest = name.substr(kMarkerName.size() + 1);
    // One leading plus is accepted, so "bars.db.open.+7" counts as a marker and "bars.db.open.+"
    // does not. It is taken off because from_chars does not accept it.
    if (rest.front() == '+') rest.remove_prefix(1);
    if (rest.empty()) return false;
    for (char c : rest)
        if (c < '0' || c > '9') return false;
    // The digits are already checked, so what can still fail here is the range: 4294967295 passes,
    // 4294967296 does not.
    std::uint32_t value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    return ec == std::errc() && end == rest.data() + rest.size();
}

CacheResult<MarkerScan> scan_open_markers(const fs::path& dir) {
    MarkerScan scan;
    // Listed from the workspace folder: a cache/ swapped for a link is not listed.
    auto listed = base::list_own_folder(cache_root(dir), dir);
    if (!listed) return std::unexpected(cache_io_error_text(listed.error().text));
    for (const base::OwnEntry& e : *listed) {
        const fs::path p = dir / e.name;
        if (!is_open_marker_name(e.name)) continue;
        auto file = platform::LockFile::open(cache_root(dir), p);
        if (!file) return std::unexpected(cache_io_error(file.error()));
        // Trying the lock tells a live owner from a dead one, since a lock ends with the process
        // that held it. The caller should hold the lock file, or a marker just created but not yet
        // locked would look stale.
        auto got = file->try_lock();
        if (!got) return std::unexpected(cache_io_error(got.error()));
        if (*got) scan.stale.push_back(p);  // closing the file lets go again at once
        else scan.attached_elsewhere = true;
    }
    return scan;
}

CacheResult<void> rebuild_bar_cache(const fs::path& dir, bool attached_elsewhere) {
    // Another process may still have bars.db open, so nothing is moved; a damage marker already in
    // place stays for a later attach.
    if (attached_elsewhere) return std::unexpected(cache_waiting_for_others());
    const fs::path db = dir / kBarsDb;
    auto there = cache_file_exists(db);
    if (!there) return std::unexpected(there.error());
    if (*there) {
        fs::path target = dir / kBrokenName;
        // Takes the first free name: bars.db.broken, then bars.db.broken.1, then bars.db.broken.2,
        // so earlier broken databases are kept.
        for (unsigned n = 1;; ++n) {
            auto taken = cache_file_exists(target);
            if (!taken) return std::unexpected(taken.error());
            if (!*taken) break;
            target = dir / fmt::format("{}.{}", kBrokenName, n);
        }
        if (auto moved = base::move_own_file(cache_root(dir), db, target.filename().string()); !moved)
            return std::unexpected(cache_io_error_text(moved.error()));
    }
    // SQLite finds these files by name and would take them as belonging to the next bars.db.
    for (const char* companion : {"bars.db-wal", "bars.db-shm", "bars.db-journal"})
        if (auto ok = remove_cache_file(dir / companion); !ok) return ok;
    // The damage marker goes last. If a step before it fails, the next attach sees the marker and
    // starts again; a database already moved is then simply skipped.
    return remove_required(dir / kCorruptName);
}

void set_corruption_hook(CorruptionHook hook) {
    // The exchange succeeds only while the hook is still null, so the first non-null hook stays.
    CorruptionHook none = nullptr;
    g_hook.compare_exchange_strong(none, hook);
}

CacheResult<void> mark_bar_cache_damaged(const fs::path& dir) {
    // The hook runs first, so it is called even when the marker cannot be created.
    if (auto hook = g_hook.load()) hook();
    // Only its being there counts: made, never written through a link.
    auto fd = base::open_own_file(cache_root(dir), dir / kCorruptName, O_WRONLY | O_CREAT, 0644);
    if (!fd) return std::unexpected(cache_io_error(fd.error()));
    ::close(*fd);
    return {};
}

CacheResult<std::string> bar_cache_quick_check(const fs::path& db_path) {
    auto db = CacheDb::open(db_path);
    if (!db) return std::unexpected(db.error());
    auto stmt = db->prepare("PRAGMA quick_check(1)");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    // No row gives an empty text, which attach_bar_cache counts as damage because it is not "ok".
    if (!*row) return std::string();
    return stmt->column_text(0);
}

CacheResult<void> attach_bar_cache(const fs::path& dir, std::optional<OpenMarker>& marker) {
    // Held until this function returns, so scan, rebuild and marker creation are one step to other
    // attaching processes.
    auto lock = lock_bar_cache(dir);
    if (!lock) return std::unexpected(lock.error());

    auto scan = scan_open_markers(dir);
    if (!scan) return std::unexpected(scan.error());

    auto damaged = cache_file_exists(dir / kCorruptName);
    if (!damaged) return std::unexpected(damaged.error());
    if (*damaged)
        if (auto ok = rebuild_bar_cache(dir, scan->attached_elsewhere); !ok) return ok;

    // The integrity check is costly: only when an earlier run may have ended
    // badly (a stale marker, or a lock file that never saw an attach complete).
    bool check = !scan->stale.empty();
    if (!check) {
        auto length = lock->length();
        if (!length) return std::unexpected(cache_io_error(length.error()));
        check = *length == 0;
    }
    if (check) {
        auto db_there = cache_file_exists(dir / kBarsDb);
        if (!db_there) return std::unexpected(db_there.error());
        if (*db_there) {
            auto verdict = bar_cache_quick_check(dir / kBarsDb);
            bool bad = false;
            if (!verdict) {
                // Errors other than damage say nothing about the content, so they end the attach
                // and leave the database in place.
                if (!is_damage(verdict.error())) return std::unexpected(verdict.error());
                bad = true;
            } else {
                bad = *verdict != "ok";
            }
            if (bad) {
                // Marked before rebuilding: if another process is attached the rebuild is refused,
                // and the marker makes a later attach do it.
                if (auto ok = mark_bar_cache_damaged(dir); !ok) return ok;
                if (auto ok = rebuild_bar_cache(dir, scan->attached_elsewhere); !ok) return ok;
            }
        }
        // Removed only after the check is settled. An attach that fails earlier leaves them, so
        // the next one checks again.
        for (const auto& stale : scan->stale)
            if (auto ok = remove_cache_file(stale); !ok) return ok;
    }

    // Markers are numbered densely from 0; creation is serialised by the lock file.
    fs::path path;
    // The first gap is used: with bars.db.open and bars.db.open.2 present, the new marker is
    // bars.db.open.1.
    for (unsigned n = 0;; ++n) {
        path = n == 0 ? dir / kMarkerName : dir / fmt::format("{}.{}", kMarkerName, n);
        auto taken = cache_file_exists(path);
        if (!taken) return std::unexpected(taken.error());
        if (!*taken) break;
    }
    auto file = platform::LockFile::open(cache_root(dir), path);
    if (!file) return std::unexpected(cache_io_error(file.error()));
    if (auto ok = file->lock(); !ok) return std::unexpected(cache_io_error(ok.error()));
    marker = OpenMarker{path, std::move(*file)};

    auto length = lock->length();
    if (!length) return std::unexpected(cache_io_error(length.error()));
    // A length of 1 records a completed attach. It is written last, so an attach that breaks off
    // before this point leaves length 0 and the next one runs the check.
    if (*length == 0)
        if (auto ok = lock->set_length(1); !ok) return std::unexpected(cache_io_error(ok.error()));
    return {};
}

}  // namespace orv::data
