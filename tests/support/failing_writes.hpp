// Makes the n-th row a workspace connection writes from now on fail, as a
// full disk would, on every table of its database: a test fails each write
// of an operation in turn (n = 1, 2, ...) until the operation makes no more.
// The triggers are the connection's own (temporary) and go with it.
#pragma once

#include "core/db.hpp"

#include <sqlite3.h>

#include <cstdio>
#include <string>
#include <vector>

namespace orv::test {

inline constexpr const char* kPlantedWriteFailure = "disk full (a planted write failure)";

// False when the triggers could not be made.
inline bool fail_nth_write(core::Db& db, int n) {
    sqlite3* h = db.handle();
    std::vector<std::string> tables;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(h, "SELECT name FROM main.sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'",
                           -1, &st, nullptr) != SQLITE_OK)
        return false;
    while (sqlite3_step(st) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    std::string sql =
        "DROP TABLE IF EXISTS temp.planted_writes; CREATE TEMP TABLE planted_writes (n INTEGER);"
        "INSERT INTO temp.planted_writes VALUES (0);";
    for (const std::string& t : tables) {
        for (const char* op : {"INSERT", "UPDATE", "DELETE"}) {
            const std::string name = "planted_" + t + "_" + op;
            sql += "DROP TRIGGER IF EXISTS temp." + name + "; CREATE TEMP TRIGGER " + name + " BEFORE " + op +
                   " ON main.\"" + t + "\" BEGIN UPDATE planted_writes SET n = n + 1; SELECT RAISE(ABORT, '" +
                   kPlantedWriteFailure + "') WHERE (SELECT n FROM planted_writes) = " + std::to_string(n) + "; END;";
        }
    }
    char* error = nullptr;
    const bool made = sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    if (error) std::fprintf(stderr, "fail_nth_write: %s\n", error);
    sqlite3_free(error);
    return made;
}

// The rows written since `fail_nth_write` (the failed one included).
inline int writes_counted(core::Db& db) {
    sqlite3_stmt* st = nullptr;
    int n = -1;
    if (sqlite3_prepare_v2(db.handle(), "SELECT n FROM temp.planted_writes", -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return n;
}

// Writes succeed again.
inline void stop_failing_writes(core::Db& db) { fail_nth_write(db, -1); }

// The rows `op` writes when none fails, counted by the same triggers: a
// failed statement takes its count back with it, and a failed transaction
// every count inside it, so the rows to fail in turn are counted first.
template <class Op>
int writes_made(core::Db& db, Op&& op) {
    if (!fail_nth_write(db, 1 << 30)) return -1;
    op();
    const int n = writes_counted(db);
    stop_failing_writes(db);
    return n;
}

}  // namespace orv::test
