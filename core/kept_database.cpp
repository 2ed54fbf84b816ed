/*
 * Checks the path of a database file and of the companions SQLite may keep beside it, rebuilds
 * that path on the resolved root, and then asks SQLite to open it. A failed check leaves through
 * the refuse lambda with a null handle; after the checks, the result of SQLite's own open is
 * passed on as it is.
 */
#include "core/kept_database.hpp"

#include "base/regular_file.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <system_error>

namespace orv::core {

namespace fs = std::filesystem;

OpenedDatabase open_kept_database(const fs::path& root, const fs::path& file, int flags, const char* vfs,
                                  std::string_view uri_query) {
    OpenedDatabase out;
    const auto refuse = [&](std::string why) {
        out.rc = SQLITE_CANTOPEN;
        out.refused = std::move(why);
        return std::move(out);
    };
    const std::string name = file.filename().string();
    for (std::string_view beside : {"", "-wal", "-shm", "-journal"}) {
        const fs::path at = file.parent_path() / (name + std::string(beside));
        if (auto ok = base::check_own_file(root, at); !ok)
            return refuse(fmt::format("{}: {}", at.filename().string(), ok.error()));
    }
    // The root as the user set it, its links resolved, so that SQLite, which
    // follows none, is handed a path of folders alone.
    std::error_code ec;
    const fs::path real_root = fs::canonical(root, ec);
    if (ec) return refuse(ec.message());
    // The relative part is found by comparing text, so both sides are normalized first: with root
    // /a/link leading to /b, /a/link/x.db becomes /b/x.db.
    const fs::path path = real_root / file.lexically_normal().lexically_relative(root.lexically_normal());
    std::string opened = path.string();
    if (!uri_query.empty()) {
        opened = "file:";
        for (const char c : path.string()) {
            // These three have a meaning of their own in a URI: a?b.db would end the path at a, so
            // it is written a%3Fb.db.
            if (c == '%' || c == '?' || c == '#')
                opened += fmt::format("%{:02X}", unsigned(static_cast<unsigned char>(c)));
            else opened += c;
        }
        opened += "?" + std::string(uri_query);
        flags |= SQLITE_OPEN_URI;
    }
    out.rc = sqlite3_open_v2(opened.c_str(), &out.handle, flags | SQLITE_OPEN_NOFOLLOW, vfs);
    return out;
}

}  // namespace orv::core
