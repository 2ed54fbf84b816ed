// The one way a database the program keeps (the workspace's, the bar cache's)
// is opened: by name through SQLite's own open, after its path is looked at
// the way base/regular_file.hpp reads a kept file.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

struct sqlite3;

namespace orv::core {

struct OpenedDatabase {
    // SQLite's connection, also after a failed open (its words are there): the caller closes it.
    sqlite3* handle = nullptr;
    int rc = 0;  // SQLITE_OK, or what the open returned
    // What stood on the path before SQLite was asked ("orvantis.db-wal: it is a
    // link, not a file of its own"); then there is no connection and rc is SQLITE_CANTOPEN.
    std::string refused;
};

// Opens `file`, a path inside `root` (the folder as the user set it, a link
// they made included), with SQLite's `flags` and `vfs` (null: the default).
// Every folder from the root must be the user's own and no link, and the
// database and each file SQLite keeps beside it (-wal, -shm, -journal)
// missing or a regular file of the user's own with no other name. SQLite is
// handed a path without links and told to follow none (SQLITE_OPEN_NOFOLLOW),
// so a link put there meanwhile is refused too. `uri_query` ("immutable=1")
// opens the file as a URI with that query.
OpenedDatabase open_kept_database(const std::filesystem::path& root, const std::filesystem::path& file, int flags,
                                  const char* vfs = nullptr, std::string_view uri_query = {});

}  // namespace orv::core
