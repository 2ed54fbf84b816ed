/*
 * Checks how a workspace folder is chosen, opened, migrated and refused, using real SQLite files
 * in temporary directories. The usual path is to prepare a file through a plain SQLite connection
 * or raw bytes, close it, open it through the workspace code, and then compare the error text,
 * notice, schema version or file bytes. Preparation has to be closed before the open under test,
 * so that its journal and locks do not influence the result. The full disk cases run in a forked
 * child with its own small mount and report back as text, because test assertions made there would
 * not reach the parent.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "tests/support/store_write.hpp"
#include "core/db.hpp"
#include "core/export/archive.hpp"
#include "core/workspace.hpp"
#include "platform/file_times.hpp"
#include "platform/folders.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

namespace fs = std::filesystem;

// A plain connection beside the one under test, as another process would hold it.
struct PlainConnection {
    // Owned by this object. SQLite normally hands back a handle even when opening fails, so the
    // destructor closes it in both cases, and closing a null handle does nothing.
    sqlite3* db = nullptr;
    explicit PlainConnection(const fs::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK); }
    ~PlainConnection() { sqlite3_close_v2(db); }
    // ASSERT_EQ returns from this function alone. The calling test is marked as failed but carries
    // on with its next statement.
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }
    // Gives the first column of the first row as text. A statement that does not compile, a result
    // without rows and a NULL value all give an empty string, so callers that compare with a
    // non-empty value also catch those cases.
    std::string one(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            // The text belongs to the statement and is gone after finalize, so it is copied into
            // the string first.
            const auto* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(s);
        return out;
    }
};

// Binary mode keeps the bytes exact for before and after comparisons. A file that cannot be opened
// reads as an empty string.
std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs on the connection under test, which matters for settings such as synchronous, foreign_keys
// and busy_timeout: they belong to a connection, and a second one would report its own values.
std::string query_one(Db& db, const std::string& sql) {
    auto s = Statement::prepare(db, sql);
    EXPECT_TRUE(s.has_value());
    auto row = s->step();
    EXPECT_TRUE(row.has_value() && *row);
    return s->column_text(0);
}

std::set<std::string> schema_names(Db& db) {
    std::set<std::string> names;
    // Leaves out SQLite's own entries, such as the automatic indexes behind text primary keys.
    // Indexes made by name stay in, which is why alert_log_time is expected beside the tables.
    auto s = Statement::prepare(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    while (*s->step()) names.insert(s->column_text(0));
    return names;
}

// What a fully migrated workspace of version 4 contains. A new table or named index in the schema
// has to be added here, as the comparison is for equality.
const std::set<std::string> all_names = {"settings", "layouts",    "templates", "indicator_defaults", "favorites",
                                         "drawings", "watchlists", "alerts",    "alert_log",          "alert_log_time"};

TEST(WorkspaceDb, NewFolderGetsTheWholeSchemaAndConnectionSettings) {
    test::TempDir tmp;
    // None of the three nested folders exists yet, so opening has to create the parents too.
    const fs::path dir = tmp / "a" / "b" / "ws";
    auto db = open_workspace_db(dir);
    ASSERT_TRUE(db.has_value()) << db.error().text();
    EXPECT_TRUE(fs::exists(dir / "orvantis.db"));
    EXPECT_EQ(*read_user_version(*db), 4);
    EXPECT_EQ(schema_names(*db), all_names);
    // WAL mode is recorded in the database file. The three settings after it are not, and have to
    // be applied again on each connection.
    EXPECT_EQ(query_one(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_one(*db, "PRAGMA synchronous"), "1");
    EXPECT_EQ(query_one(*db, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(query_one(*db, "PRAGMA busy_timeout"), "5000");
}

// Every connection to the workspace waits alike for another one's write.
TEST(WorkspaceDb, EveryConnectionWaitsTheWorkspaceBusyTimeout) {
    test::TempDir tmp;
    // The lambdas below capture nothing, so they convert to this plain function pointer, and their
    // calls leave out any further parameters the openers may have.
    const fs::path dir = tmp / "ws";
    using Opener = StorageResult<Db> (*)(const fs::path&);
    struct Case {
        const char* name;
        Opener open;
    };
    const Case cases[] = {
        {"the first connection", [](const fs::path& d) { return open_workspace_db(d); }},
        {"a further connection", [](const fs::path& d) { return open_workspace_connection(d); }},
        {"an export's read connection", [](const fs::path& d) { return open_workspace_in(d); }},
    };
    // Order matters: the first case creates the workspace that the two later ones open.
    for (const Case& c : cases) {
        auto db = c.open(dir);
        ASSERT_TRUE(db.has_value()) << c.name << ": " << db.error().text();
        EXPECT_EQ(query_one(*db, "PRAGMA busy_timeout"), std::to_string(kWorkspaceBusyTimeoutMs)) << c.name;
    }
    EXPECT_EQ(kWorkspaceBusyTimeoutMs, 5'000);
}

// The prepared file has the version 2 tables and a settings row. Steps 3 and 4 must add the rest,
// and the surviving row shows that the existing table was not made anew.
TEST(WorkspaceDb, ResumesFromTheStoredVersion) {
    test::TempDir tmp;
    {
        PlainConnection raw(tmp / "orvantis.db");
        raw.exec(
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "CREATE TABLE layouts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, json TEXT NOT NULL, updated INTEGER NOT "
            "NULL);"
            "CREATE TABLE templates (kind TEXT NOT NULL, name TEXT NOT NULL, json TEXT NOT NULL, is_default INTEGER "
            "NOT NULL DEFAULT 0, PRIMARY KEY (kind, name));"
            "CREATE TABLE indicator_defaults (study TEXT PRIMARY KEY, json TEXT NOT NULL);"
            "CREATE TABLE favorites (kind TEXT NOT NULL, key TEXT NOT NULL, pos INTEGER NOT NULL DEFAULT 0, PRIMARY "
            "KEY (kind, key));"
            "INSERT INTO settings VALUES ('theme', 'Paper');"
            "PRAGMA user_version = 2;");
    }
    auto db = open_workspace_db(tmp.path());
    ASSERT_TRUE(db.has_value()) << db.error().text();
    EXPECT_EQ(*read_user_version(*db), 4);
    EXPECT_EQ(schema_names(*db), all_names);
    EXPECT_EQ(query_one(*db, "SELECT value FROM settings WHERE key = 'theme'"), "Paper");
}

// The file claims version 4 but has no tables. That the schema stays empty shows the stored number
// alone decides which steps run, with no look at the tables themselves.
TEST(WorkspaceDb, CurrentVersionIsLeftAlone) {
    test::TempDir tmp;
    { PlainConnection(tmp / "orvantis.db").exec("PRAGMA user_version = 4;"); }
    auto db = open_workspace_db(tmp.path());
    ASSERT_TRUE(db.has_value()) << db.error().text();
    EXPECT_TRUE(schema_names(*db).empty());
}

TEST(WorkspaceDb, RefusesVersionsItCannotMigrateAndLeavesTheFileUntouched) {
    struct Case {
        int version;
        std::string message;
    };
    // Version 5 is the first one above the current 4, so it tests the boundary. The negative
    // number gets its own message because no version of the program counts as its maker.
    const Case cases[] = {
        {5, "This workspace was made by a newer version of Orvantis. Update Orvantis to open it."},
        {1000, "This workspace was made by a newer version of Orvantis. Update Orvantis to open it."},
        {-1, "This workspace database has an invalid schema version (-1). Restore it from a backup."},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        const fs::path file = tmp / "orvantis.db";
        {
            PlainConnection raw(file);
            raw.exec(
                "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                "PRAGMA user_version = " +
                std::to_string(c.version) + ";");
        }
        const std::string before = read_bytes(file);
        auto db = open_workspace_db(tmp.path());
        ASSERT_FALSE(db.has_value()) << c.version;
        EXPECT_EQ(db.error().kind, StorageErrorKind::Message);
        EXPECT_EQ(db.error().text(), c.message);
        // The comparison includes the file header, where SQLite records WAL mode. Switching the
        // journal mode before checking the version would therefore fail here, even with all tables
        // intact.
        EXPECT_EQ(read_bytes(file), before) << c.version;
        EXPECT_FALSE(fs::exists(tmp / "orvantis.db-wal"));
        auto ws = load_workspace(tmp.path());
        ASSERT_FALSE(ws.has_value());
        EXPECT_EQ(ws.error().text(), c.message);
    }
}

TEST(WorkspaceDb, FailedStepRollsBackAndKeepsEarlierSteps) {
    test::TempDir tmp;
    const fs::path file = tmp / "orvantis.db";
    {
        // Version 2 with a stray table that step 3 wants to create.
        PlainConnection raw(file);
        raw.exec(
            "CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "CREATE TABLE watchlists (x);"
            "PRAGMA user_version = 2;");
    }
    auto db = open_workspace_db(tmp.path());
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind, StorageErrorKind::Database);
    EXPECT_EQ(db.error().text(), "database: table watchlists already exists");
    // Looks at the file through a fresh connection, so it sees what was committed. The version is
    // still 2 and drawings, absent from the prepared tables, has not appeared, so nothing of the
    // failed step was kept.
    PlainConnection raw(file);
    EXPECT_EQ(raw.one("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'drawings'"), "0");
}

TEST(WorkspaceDb, FileThatIsNotADatabase) {
    test::TempDir tmp;
    const fs::path file = tmp / "orvantis.db";
    // SQLite opens files lazily and looks at the header on the first read, so this failure comes
    // from the first statement run and not from the open call.
    const std::string junk(4096, 'x');
    std::ofstream(file, std::ios::binary) << junk;
    auto db = open_workspace_db(tmp.path());
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind, StorageErrorKind::Database);
    EXPECT_EQ(db.error().text(), "database: file is not a database");
    EXPECT_EQ(read_bytes(file), junk);
}

// Overwrites one page of the file with bytes no b-tree page has.
void damage_page(const fs::path& file, std::int64_t page, std::int64_t page_size) {
    // Opening for both reading and writing keeps the rest of the file. Output mode alone would
    // truncate it.
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    // SQLite counts pages from 1, so page 3 with a page size of 4096 starts at byte 8192.
    f.seekp((page - 1) * page_size);
    const std::string junk(static_cast<std::size_t>(page_size), '\xA5');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

// Neither damaged page is needed to read the schema version, so the refusal shows that opening
// examines the pages of tables and indexes as well.
TEST(WorkspaceDb, DamagedPageIsRefusedAtTheStartAndLeftUnchanged) {
    struct Case {
        const char* what;
        const char* page_of;  // the object whose root page is damaged
    } cases[] = {
        {"an index page", "alert_log_time"},
        {"a table page", "watchlists"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        const fs::path file = tmp / "orvantis.db";
        { ASSERT_TRUE(open_workspace_db(tmp.path()).has_value()); }
        std::int64_t root = 0, page_size = 0;
        {
            PlainConnection raw(file);
            raw.exec(
                "INSERT INTO alert_log (alert_id, time, json) VALUES (1, 5, '{}'), (2, 3, '{}');"
                "INSERT INTO watchlists (pos, name, json) VALUES (0, 'Main', '[]');"
                "INSERT INTO settings VALUES ('theme', 'Paper');");
            // The root page is looked up because its number depends on the order in which the
            // schema steps created the objects.
            root =
                std::stoll(raw.one(std::string("SELECT rootpage FROM sqlite_master WHERE name = '") + c.page_of + "'"));
            page_size = std::stoll(raw.one("PRAGMA page_size"));
            // Moves the journal's pages into the main file and empties the journal. Otherwise
            // SQLite could read an intact copy of the page from the journal and the damage would
            // go unseen.
            raw.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        }
        damage_page(file, root, page_size);
        const std::string before = read_bytes(file);

        auto db = open_workspace_db(tmp.path());
        ASSERT_FALSE(db.has_value());
        EXPECT_EQ(db.error().kind, StorageErrorKind::Database);
        EXPECT_EQ(db.error().text(), "database: database disk image is malformed");
        auto ws = load_workspace(tmp.path());
        ASSERT_FALSE(ws.has_value());
        EXPECT_EQ(ws.error().text(), "database: database disk image is malformed");
        EXPECT_EQ(read_bytes(file), before);
    }
}

TEST(WorkspaceDb, EmptyFileIsSetAsideAndANewWorkspaceStarts) {
    // Each case takes one more name: with orvantis.db.empty and orvantis.db.empty.1 present, the
    // next free one is orvantis.db.empty.2.
    struct Case {
        const char* what;
        std::vector<std::string> already;  // names taken beside it
        const char* kept_as;
    } cases[] = {
        {"first", {}, "orvantis.db.empty"},
        {"an earlier one kept", {"orvantis.db.empty"}, "orvantis.db.empty.1"},
        {"two earlier ones kept", {"orvantis.db.empty", "orvantis.db.empty.1"}, "orvantis.db.empty.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        for (const auto& name : c.already) std::ofstream(tmp / name) << "earlier";
        std::ofstream(tmp / "orvantis.db").close();
        // An empty journal holds no pages, so it must not lead to the notice that speaks of a
        // journal with data.
        std::ofstream(tmp / "orvantis.db-wal").close();
        // Moved an hour back because an empty file that was just made is taken for a database
        // another process is about to fill, as the next test shows.
        fs::last_write_time(tmp / "orvantis.db", fs::file_time_type::clock::now() - std::chrono::hours(1));

        auto ws = load_workspace(tmp.path());
        ASSERT_TRUE(ws.has_value()) << ws.error().text();
        EXPECT_EQ(ws->notice,
                  "The workspace database " + (tmp / "orvantis.db").string() +
                      " was an empty file, so Orvantis started a new workspace. The empty file was kept as " +
                      (tmp / c.kept_as).string() + ".");
        ASSERT_TRUE(fs::exists(tmp / c.kept_as));
        EXPECT_EQ(fs::file_size(tmp / c.kept_as), 0u);
        // Files set aside earlier keep their content, so a taken name is skipped and not
        // overwritten.
        for (const auto& name : c.already) EXPECT_EQ(read_bytes(tmp / name), "earlier");
        EXPECT_EQ(*read_user_version(ws->db(store_write_for_tests())), 4);
    }
}

TEST(WorkspaceDb, AnEmptyFileJustMadeIsAnotherProcesssNewDatabase) {
    test::TempDir tmp;
    std::ofstream(tmp / "orvantis.db").close();
    auto ws = load_workspace(tmp.path());
    ASSERT_TRUE(ws.has_value()) << ws.error().text();
    // The empty file is used in place: no notice, nothing set aside, and the schema is created in
    // it.
    EXPECT_EQ(ws->notice, "");
    EXPECT_FALSE(fs::exists(tmp / "orvantis.db.empty"));
    EXPECT_EQ(*read_user_version(ws->db(store_write_for_tests())), 4);
}

TEST(WorkspaceDb, AnEmptyFileBesideAJournalWithPagesIsSetAsideWithIt) {
    test::TempDir tmp;
    std::ofstream(tmp / "orvantis.db").close();  // just made, as a crash during a save can leave it
    // A journal with content means the database once held data, so the allowance for a file just
    // made does not apply.
    std::ofstream(tmp / "orvantis.db-wal", std::ios::binary) << std::string(4096, 'w');
    auto ws = load_workspace(tmp.path());
    ASSERT_TRUE(ws.has_value()) << ws.error().text();
    EXPECT_EQ(ws->notice, "The workspace database " + (tmp / "orvantis.db").string() +
                              " was an empty file beside a journal that still held data, so Orvantis started a new "
                              "workspace. The file was kept as " +
                              (tmp / "orvantis.db.empty").string() + " and its journal as " +
                              (tmp / "orvantis.db.empty-wal").string() + ".");
    // The journal takes the new database name plus -wal, the pairing SQLite looks for, and its
    // bytes are kept unchanged.
    EXPECT_EQ(read_bytes(tmp / "orvantis.db.empty-wal"), std::string(4096, 'w'));
    EXPECT_EQ(*read_user_version(ws->db(store_write_for_tests())), 4);
}

TEST(WorkspaceDb, ADatabaseCutToNothingMomentsAgoIsSetAside) {
    test::TempDir tmp;
    { ASSERT_TRUE(load_workspace(tmp.path()).has_value()); }
    // Puts a measurable gap between creation and truncation. Without it both times could fall on
    // the same clock tick and the file would look newly made.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Leaves a file of zero bytes with a fresh write time, so its age in itself says nothing. What
    // tells it from a new file is that it changed after it was created.
    fs::resize_file(tmp / "orvantis.db", 0);
    if (!platform::changed_since_made(tmp / "orvantis.db")) GTEST_SKIP() << "this file system keeps no creation time";
    auto ws = load_workspace(tmp.path());
    ASSERT_TRUE(ws.has_value()) << ws.error().text();
    EXPECT_NE(ws->notice.find("was an empty file"), std::string::npos) << ws->notice;
    EXPECT_TRUE(fs::exists(tmp / "orvantis.db.empty"));
}

TEST(WorkspaceDb, ExistingDatabaseBringsNoNotice) {
    test::TempDir tmp;
    { ASSERT_TRUE(load_workspace(tmp.path()).has_value()); }  // a new file is not an empty one
    auto ws = load_workspace(tmp.path());
    ASSERT_TRUE(ws.has_value());
    EXPECT_EQ(ws->notice, "");
    EXPECT_FALSE(fs::exists(tmp / "orvantis.db.empty"));
}

// Runs `body` in a child process that sees a 512 KiB file system mounted on
// `dir` in a mount namespace of its own, and gives back what it printed; absent
// when this machine lets no process mount one.
template <class Body>
std::optional<std::string> on_small_disk(const fs::path& dir, Body body) {
    // The pipe carries the child's text to the parent, since memory is no longer shared after the
    // fork.
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        auto say = [&](const std::string& text) { (void)!::write(fds[1], text.data(), text.size()); };
        // Read before unshare: inside a new user namespace that has no mapping yet, these calls
        // return the overflow id and not the caller's.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // A privileged process can take a mount namespace directly. Others need a user namespace
        // along with it, in which they hold the right to mount.
        bool isolated = ::unshare(CLONE_NEWNS) == 0;
        if (!isolated && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) == 0) {
            // The kernel refuses an unprivileged write to gid_map until setgroups is denied, so
            // this line has to come before it.
            std::ofstream("/proc/self/setgroups") << "deny";
            // Maps root inside to the caller outside. For user 1000 the line reads "0 1000 1", a
            // range of one id.
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
            isolated = true;
        }
        // The mounts are made private first so that the small file system does not spread to the
        // machine's other namespaces. A failure leaves with code 3, which the parent turns into an
        // absent result. Using _exit skips the exit handlers and stream buffers inherited from the
        // test program.
        if (!isolated || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0)
            ::_exit(3);
        say(body());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    char buf[512];
    // Reading ends when no write end is open any more, which is why the parent closed its own
    // above. It also comes before waitpid: a child blocked on a full pipe would otherwise never
    // exit.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Text is passed on after a normal exit with code 0. Code 3 or an end by signal gives nullopt,
    // and the caller skips.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return out;
}

// Fills the file system that holds `dir` to the last byte.
void fill_disk(const fs::path& dir) {
    std::FILE* f = std::fopen((dir / "filler").c_str(), "wb");
    const std::string block(4096, 'x');
    // Ends at the first short write, which is how stdio reports that the disk took no more.
    while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {}
    std::fclose(f);
    // Small files take up space the large one could not use. Failures to create them are expected
    // and ignored.
    for (int i = 0; i < 64; ++i) std::ofstream(dir / ("tail" + std::to_string(i))) << 'x';
}

TEST(WorkspaceDb, FullDiskIsNamedAsSuch) {
    struct Case {
        const char* what;
        bool existing;  // a workspace made before the disk filled up
    } cases[] = {
        {"new workspace", false},
        {"existing workspace", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        // The lambda runs in the child, so it returns its findings as a string for the parent to
        // check.
        auto got = on_small_disk(tmp.path(), [&] {
            if (c.existing) {
                // Has to be made in here, because the new mount hides whatever the folder held
                // before it.
                auto ws = load_workspace(tmp.path());
                if (!ws) return "setup: " + ws.error().text();
            }
            fill_disk(tmp.path());
            auto ws = load_workspace(tmp.path());
            // Success needs both parts: the workspace is marked read only and the notice names the
            // full disk. A workspace that opened without either one falls through to the next line
            // and is reported as wrong.
            if (ws && ws->read_only &&
                ws->notice.starts_with("The disk that holds " + tmp.path().string() + " is full"))
                return std::string("opened");
            if (ws) return "opened to write, or without words: " + ws->notice;
            // A workspace that could not be made leaves no file the next start would take for damage.
            const bool left = fs::exists(tmp / "orvantis.db");
            // Gives the error kind as a number, a colon and the text. The suffix for a leftover
            // file makes the comparison below fail if one remains.
            return std::to_string(static_cast<int>(ws.error().kind)) + ":" + ws.error().text() +
                   (left ? " (database file left)" : "");
        });
        if (!got) GTEST_SKIP() << "no process here may mount a small file system";
        // An existing workspace opens to read only and says why; a new one cannot be made.
        if (c.existing) EXPECT_EQ(*got, "opened");
        else
            EXPECT_EQ(*got, std::to_string(static_cast<int>(StorageErrorKind::Io)) + ":" +
                                std::generic_category().message(ENOSPC));
    }
}

// The fault this guards: a workspace folder removed while the window ran went
// unnoticed, and every later change was written into a file no one could open
// again. Removing or replacing the folder or its file is told once, in words;
// a workspace left alone never is.
TEST(WorkspaceDb, AWorkspaceRemovedWhileOpenIsToldOnce) {
    enum class Change { Nothing, FolderRemoved, FolderMoved, FileRemoved, FileReplaced };
    const struct {
        Change change;
        const char* says;
    } cases[] = {
        {Change::Nothing, nullptr},
        {Change::FolderRemoved, "The workspace folder "},
        {Change::FolderMoved, "The workspace folder "},
        {Change::FileRemoved, "The workspace file "},
        {Change::FileReplaced, "The workspace file "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.change));
        test::TempDir tmp;
        const fs::path dir = tmp / "ws";
        auto ws = load_workspace(dir);
        ASSERT_TRUE(ws) << ws.error().text();
        // An invented time, passed in so that the test can step past the check interval without
        // sleeping. One hour keeps it clear of the clock's zero value.
        const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
        EXPECT_FALSE(workspace_file_gone(*ws, t0));
        switch (c.change) {
            case Change::Nothing: break;
            case Change::FolderRemoved: fs::remove_all(dir); break;
            case Change::FolderMoved: fs::rename(dir, tmp / "elsewhere"); break;
            case Change::FileRemoved: fs::remove(dir / "orvantis.db"); break;
            case Change::FileReplaced:
                // Copying and then renaming puts a different file with the same content at the
                // same path. It can be told from the open one by its identity, not by its name or
                // bytes.
                fs::copy_file(dir / "orvantis.db", tmp / "copy.db");
                fs::rename(tmp / "copy.db", dir / "orvantis.db");
                break;
        }
        // Looked at again only after its interval.
        EXPECT_FALSE(workspace_file_gone(*ws, t0 + std::chrono::milliseconds(500)));
        const auto told = workspace_file_gone(*ws, t0 + std::chrono::seconds(3));
        if (!c.says) {
            EXPECT_FALSE(told);
            continue;
        }
        ASSERT_TRUE(told);
        EXPECT_TRUE(told->starts_with(c.says)) << *told;
        EXPECT_NE(told->find("nothing changed from now on can be saved"), std::string::npos) << *told;
        // Well past the interval again and the file is still gone, yet there is no second message:
        // the report is remembered in the workspace.
        EXPECT_FALSE(workspace_file_gone(*ws, t0 + std::chrono::seconds(10))) << "told twice";
    }
}

TEST(WorkspaceDb, FolderThatCannotBeCreatedIsAnIoError) {
    test::TempDir tmp;
    // A regular file stands where a parent folder is needed, so creating the folder fails with
    // ENOTDIR, whatever rights the user has.
    std::ofstream(tmp / "blocker") << "a file in the way";
    auto db = open_workspace_db(tmp / "blocker" / "ws");
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind, StorageErrorKind::Io);
    EXPECT_EQ(db.error().text(), std::generic_category().message(ENOTDIR));
}

TEST(WorkspaceDb, StorageErrorTexts) {
    // Database and json errors get a prefix, while io errors and messages show their text as it
    // is. The numeric code does not appear in the text.
    EXPECT_EQ(StorageError::database(5, "database is locked").text(), "database: database is locked");
    EXPECT_EQ(StorageError::json("expected value").text(), "json: expected value");
    EXPECT_EQ(StorageError::io(2, "No such file or directory").text(), "No such file or directory");
    EXPECT_EQ(StorageError::message("Hello.").text(), "Hello.");
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : scope_(name) {}
    void set(const char* v) { scope_.set(std::string(v)); }
    void unset() { scope_.set(std::nullopt); }

private:
    ::orv::test::EnvScope scope_;
};

TEST(WorkspaceFolder, ChoiceOrder) {
    // All three variables are guarded because each affects the choice, and a value from the
    // machine running the test would change the results.
    EnvGuard data("ORVANTIS_DATA_DIR"), xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char* data_dir;
        const char* xdg;
        const char* home;
        fs::path want;
    };
    // ORVANTIS_DATA_DIR comes first and is used exactly as given, even when relative. An absolute
    // XDG_DATA_HOME is next and has Orvantis/data appended, so /x/share gives
    // /x/share/Orvantis/data. A relative one is passed over in favour of HOME, and an empty
    // ORVANTIS_DATA_DIR counts as not set.
    const Case cases[] = {
        {"/srv/ws", "/x", "/home/u", "/srv/ws"},
        {"rel/ws", nullptr, "/home/u", "rel/ws"},
        {nullptr, "/x/share", "/home/u", "/x/share/Orvantis/data"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/Orvantis/data"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/Orvantis/data"},
        {"", nullptr, "/home/u", "/home/u/.local/share/Orvantis/data"},
    };
    for (const auto& c : cases) {
        // Null in a case means the variable is removed, which differs from the empty string in the
        // last case. Setting or removing all three each time keeps one case from leaking into the
        // next.
        c.data_dir ? data.set(c.data_dir) : data.unset();
        c.xdg ? xdg.set(c.xdg) : xdg.unset();
        c.home ? home.set(c.home) : home.unset();
        EXPECT_EQ(data_dir(), c.want);
    }
    // Without HOME the account's home folder from the password database stands in.
    data.unset();
    xdg.unset();
    home.unset();
    EXPECT_EQ(data_dir(), platform::user_data_folder() / "Orvantis" / "data");
    EXPECT_FALSE(data_dir().empty());
}

TEST(WorkspaceFolder, ChoosingCreatesNothing) {
    EnvGuard data("ORVANTIS_DATA_DIR");
    test::TempDir tmp;
    data.set((tmp / "not-yet").c_str());
    EXPECT_EQ(data_dir(), tmp / "not-yet");
    EXPECT_FALSE(fs::exists(tmp / "not-yet"));
    // Creation is left to loading: the same path that data_dir merely named now gets its folder
    // and database file.
    auto ws = load_workspace(data_dir());
    ASSERT_TRUE(ws.has_value()) << ws.error().text();
    EXPECT_TRUE(fs::exists(tmp / "not-yet" / "orvantis.db"));
}

}  // namespace
}  // namespace orv::core
