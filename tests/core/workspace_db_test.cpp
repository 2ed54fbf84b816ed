#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>

#include "core/db.hpp"
#include "core/workspace.hpp"
#include "platform/folders.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

namespace fs = std::filesystem;

// A plain connection beside the one under test, as another process would hold it.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const fs::path& file) {
        EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    }
    ~Raw() { sqlite3_close_v2(db); }
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }
    std::string one(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(s);
        return out;
    }
};

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string query_one(Db& db, const std::string& sql) {
    auto s = Statement::prepare(db, sql);
    EXPECT_TRUE(s.has_value());
    auto row = s->step();
    EXPECT_TRUE(row.has_value() && *row);
    return s->column_text(0);
}

std::set<std::string> schema_names(Db& db) {
    std::set<std::string> names;
    auto s = Statement::prepare(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'");
    while (*s->step()) names.insert(s->column_text(0));
    return names;
}

const std::set<std::string> all_names = {"settings", "layouts", "templates", "indicator_defaults", "favorites",
                                         "drawings", "watchlists", "alerts", "alert_log", "alert_log_time"};

TEST(WorkspaceDb, NewFolderGetsTheWholeSchemaAndConnectionSettings) {
    test::TempDir tmp;
    const fs::path dir = tmp / "a" / "b" / "ws";
    auto db = open_workspace_db(dir);
    ASSERT_TRUE(db.has_value()) << db.error().text();
    EXPECT_TRUE(fs::exists(dir / "orvantis.db"));
    EXPECT_EQ(*read_user_version(*db), 4);
    EXPECT_EQ(schema_names(*db), all_names);
    EXPECT_EQ(query_one(*db, "PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query_one(*db, "PRAGMA synchronous"), "1");
    EXPECT_EQ(query_one(*db, "PRAGMA foreign_keys"), "1");
    EXPECT_EQ(query_one(*db, "PRAGMA busy_timeout"), "5000");
}

TEST(WorkspaceDb, ResumesFromTheStoredVersion) {
    test::TempDir tmp;
    {
        Raw raw(tmp / "orvantis.db");
        raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE layouts (id INTEGER PRIMARY KEY, name TEXT NOT NULL, json TEXT NOT NULL, updated INTEGER NOT NULL);"
                 "CREATE TABLE templates (kind TEXT NOT NULL, name TEXT NOT NULL, json TEXT NOT NULL, is_default INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, name));"
                 "CREATE TABLE indicator_defaults (study TEXT PRIMARY KEY, json TEXT NOT NULL);"
                 "CREATE TABLE favorites (kind TEXT NOT NULL, key TEXT NOT NULL, pos INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (kind, key));"
                 "INSERT INTO settings VALUES ('theme', 'Paper');"
                 "PRAGMA user_version = 2;");
    }
    auto db = open_workspace_db(tmp.path());
    ASSERT_TRUE(db.has_value()) << db.error().text();
    EXPECT_EQ(*read_user_version(*db), 4);
    EXPECT_EQ(schema_names(*db), all_names);
    EXPECT_EQ(query_one(*db, "SELECT value FROM settings WHERE key = 'theme'"), "Paper");
}

TEST(WorkspaceDb, CurrentVersionIsLeftAlone) {
    test::TempDir tmp;
    { Raw(tmp / "orvantis.db").exec("PRAGMA user_version = 4;"); }
    auto db = open_workspace_db(tmp.path());
    ASSERT_TRUE(db.has_value()) << db.error().text();
    EXPECT_TRUE(schema_names(*db).empty());
}

TEST(WorkspaceDb, RefusesVersionsItCannotMigrateAndLeavesTheFileUntouched) {
    struct Case {
        int version;
        std::string message;
    };
    const Case cases[] = {
        {5, "This workspace was made by a newer version of Orvantis. Update Orvantis to open it."},
        {1000, "This workspace was made by a newer version of Orvantis. Update Orvantis to open it."},
        {-1, "This workspace database has an invalid schema version (-1). Restore it from a backup."},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        const fs::path file = tmp / "orvantis.db";
        {
            Raw raw(file);
            raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                     "PRAGMA user_version = " + std::to_string(c.version) + ";");
        }
        const std::string before = read_bytes(file);
        auto db = open_workspace_db(tmp.path());
        ASSERT_FALSE(db.has_value()) << c.version;
        EXPECT_EQ(db.error().kind, StorageErrorKind::Message);
        EXPECT_EQ(db.error().text(), c.message);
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
        Raw raw(file);
        raw.exec("CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
                 "CREATE TABLE watchlists (x);"
                 "PRAGMA user_version = 2;");
    }
    auto db = open_workspace_db(tmp.path());
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind, StorageErrorKind::Database);
    EXPECT_EQ(db.error().text(), "database: table watchlists already exists");
    Raw raw(file);
    EXPECT_EQ(raw.one("PRAGMA user_version"), "2");
    EXPECT_EQ(raw.one("SELECT count(*) FROM sqlite_master WHERE name = 'drawings'"), "0");
}

TEST(WorkspaceDb, FileThatIsNotADatabase) {
    test::TempDir tmp;
    const fs::path file = tmp / "orvantis.db";
    const std::string junk(4096, 'x');
    std::ofstream(file, std::ios::binary) << junk;
    auto db = open_workspace_db(tmp.path());
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind, StorageErrorKind::Database);
    EXPECT_EQ(db.error().text(), "database: file is not a database");
    EXPECT_EQ(read_bytes(file), junk);
}

TEST(WorkspaceDb, FolderThatCannotBeCreatedIsAnIoError) {
    test::TempDir tmp;
    std::ofstream(tmp / "blocker") << "a file in the way";
    auto db = open_workspace_db(tmp / "blocker" / "ws");
    ASSERT_FALSE(db.has_value());
    EXPECT_EQ(db.error().kind, StorageErrorKind::Io);
    EXPECT_EQ(db.error().text(), std::generic_category().message(ENOTDIR));
}

TEST(WorkspaceDb, StorageErrorTexts) {
    EXPECT_EQ(StorageError::database(5, "database is locked").text(), "database: database is locked");
    EXPECT_EQ(StorageError::json("expected value").text(), "json: expected value");
    EXPECT_EQ(StorageError::io(2, "No such file or directory").text(), "No such file or directory");
    EXPECT_EQ(StorageError::message("Hello.").text(), "Hello.");
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) old_ = v;
    }
    ~EnvGuard() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    void set(const char* v) { ::setenv(name_, v, 1); }
    void unset() { ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(WorkspaceFolder, ChoiceOrder) {
    EnvGuard data("ORVANTIS_DATA_DIR"), xdg("XDG_DATA_HOME"), home("HOME");
    struct Case {
        const char* data_dir;
        const char* xdg;
        const char* home;
        fs::path want;
    };
    const Case cases[] = {
        {"/srv/ws", "/x", "/home/u", "/srv/ws"},
        {"rel/ws", nullptr, "/home/u", "rel/ws"},
        {nullptr, "/x/share", "/home/u", "/x/share/Orvantis/data"},
        {nullptr, "relative", "/home/u", "/home/u/.local/share/Orvantis/data"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/Orvantis/data"},
        {"", nullptr, "/home/u", "/home/u/.local/share/Orvantis/data"},
    };
    for (const auto& c : cases) {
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
    auto ws = load_workspace(data_dir());
    ASSERT_TRUE(ws.has_value()) << ws.error().text();
    EXPECT_TRUE(fs::exists(tmp / "not-yet" / "orvantis.db"));
}

}  // namespace
}  // namespace orv::core
