/*
 * Checks how a Workspace keeps its in-memory state and its SQLite file in step. Most tests load a
 * workspace from a fresh directory, change it through free functions, then look at the object, at
 * a second load, or at the rows through a separate raw connection. Functions that write take the
 * value of store_write_for_tests(), as does ws.db(), while the plain readers take only the
 * workspace. Several tests also follow ws.revision, which starts at 0 on each load and rises with
 * saved app settings, favorites, templates and indicator defaults, but not with put_setting or
 * save_layout.
 */
#include "core/settings.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/db.hpp"
#include "core/workspace.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/store_write.hpp"

namespace orv::core {
namespace {

namespace fs = std::filesystem;

// A second connection to the same file, independent of the Workspace under test. It lets a test
// plant rows the API would not write, damage the schema, hold a lock, or read what was really
// committed. Used as a temporary, it closes at the end of the statement.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const fs::path& file) { EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK); }
    ~Raw() { sqlite3_close_v2(db); }
    // ASSERT_EQ returns only from exec, so a failed statement marks the test as failed but the
    // calling test body goes on. sqlite3_exec runs several statements separated by semicolons,
    // which callers rely on.
    void exec(const std::string& sql) {
        char* err = nullptr;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    }
    std::string one(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        std::string out = "<none>";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "<null>";
        }
        // The text pointer belongs to the statement, so it has to be copied into out before this
        // call. Finalizing a null statement, as after a failed prepare, does nothing.
        sqlite3_finalize(s);
        return out;
    }
};

class WorkspaceTest : public ::testing::Test {
protected:
    // Loads from the test's directory, creating the database on the first call and reading it back
    // on later ones. EXPECT_TRUE is used because the ASSERT macros need a function that returns
    // void.
    Workspace open() {
        auto ws = load_workspace(tmp.path());
        EXPECT_TRUE(ws.has_value()) << ws.error().text();
        return std::move(*ws);
    }
    fs::path file() const { return tmp / "orvantis.db"; }
    // GoogleTest builds a new fixture object for each test, so each test starts with its own
    // directory, while repeated open() calls inside one test share it.
    test::TempDir tmp;
};

TEST_F(WorkspaceTest, NewWorkspaceHasDefaults) {
    Workspace ws = open();
    EXPECT_EQ(ws.dir, tmp.path());
    // With no stored row, check_updates is false. That differs from a stored empty string, which
    // the next test expects to read as true.
    EXPECT_EQ(ws.app_settings, (AppSettings{"Orvantis Dark", "Inter", false}));
    EXPECT_EQ(ws.revision, 0u);
    EXPECT_TRUE(ws.layouts.empty() && ws.watchlists.empty() && ws.templates.empty() && ws.drawings.empty() &&
                ws.indicator_defaults.empty() && ws.favorites.empty());
}

// Only the exact texts "0" and "false" turn the flag off. The comparison is case-sensitive, so
// "FALSE" counts as true, and so does an unknown word such as "yes".
TEST_F(WorkspaceTest, CheckUpdatesValues) {
    struct Case {
        std::string stored;
        bool want;
    };
    const Case cases[] = {{"0", false}, {"false", false}, {"1", true}, {"", true}, {"yes", true}, {"FALSE", true}};
    for (const auto& c : cases) {
        {
            // put_setting writes the raw text under the key, going round save_app_settings, which
            // would store only its own spelling. The open() after this block then has to parse
            // that text from the file.
            Workspace ws = open();
            ASSERT_TRUE(put_setting(store_write_for_tests(), ws, "check_updates", c.stored).has_value());
        }
        EXPECT_EQ(open().app_settings.check_updates, c.want) << '"' << c.stored << '"';
    }
}

TEST_F(WorkspaceTest, SettingsRoundTrip) {
    Workspace ws = open();
    // Two layers are unwrapped here: the star takes the successful result, and the optional inside
    // it is empty because the key has no row. A missing key is thus not an error.
    EXPECT_EQ(*get_setting(ws, "current_layout"), std::nullopt);
    ASSERT_TRUE(put_setting(store_write_for_tests(), ws, "current_layout", "3").has_value());
    ASSERT_TRUE(put_setting(store_write_for_tests(), ws, "current_layout", "7").has_value());
    EXPECT_EQ(*get_setting(ws, "current_layout"), "7");
    // The second put replaced the row for the key instead of adding another, so the count stays at
    // one.
    EXPECT_EQ(Raw(file()).one("SELECT count(*) FROM settings WHERE key = 'current_layout'"), "1");
    EXPECT_EQ(ws.revision, 0u);
    // Quotes and SQL in values are stored as they are.
    const std::string tricky = "x'); DROP TABLE settings; --";
    ASSERT_TRUE(put_setting(store_write_for_tests(), ws, tricky, tricky).has_value());
    EXPECT_EQ(*get_setting(ws, tricky), tricky);
}

TEST_F(WorkspaceTest, GetSettingReportsDatabaseFailures) {
    Workspace ws = open();
    // The table is dropped behind the open workspace's back. The read must then report an error,
    // and not an empty optional, which would look like a setting that was never stored.
    Raw(file()).exec("DROP TABLE settings");
    auto r = get_setting(ws, "theme");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "database: no such table: settings");
}

TEST_F(WorkspaceTest, AppSettingsSaveAndLoad) {
    {
        Workspace ws = open();
        ASSERT_TRUE(save_app_settings(store_write_for_tests(), ws, {"Paper", "Mono", false}).has_value());
        EXPECT_EQ(ws.app_settings, (AppSettings{"Paper", "Mono", false}));
        EXPECT_EQ(ws.revision, 1u);
        // False is stored as "0", one of the two spellings that load as false.
        EXPECT_EQ(*get_setting(ws, "check_updates"), "0");
    }
    EXPECT_EQ(open().app_settings, (AppSettings{"Paper", "Mono", false}));
    {
        Workspace ws = open();
        ASSERT_TRUE(save_app_settings(store_write_for_tests(), ws, {"Paper", "Mono", true}).has_value());
    }
    // Saving true over the stored "0" must replace it, since a row left at "0" would load as false
    // again.
    EXPECT_TRUE(open().app_settings.check_updates);
}

TEST_F(WorkspaceTest, WriteLockHeldElsewhereFailsWithoutChangingMemory) {
    Workspace ws = open();
    ASSERT_TRUE(save_app_settings(store_write_for_tests(), ws, {"Paper", "Mono", true}).has_value());
    ASSERT_TRUE(replace_favorites(store_write_for_tests(), ws, "interval", std::vector<std::string>{"1h"}).has_value());
    Raw other(file());
    // BEGIN IMMEDIATE takes SQLite's single write lock at once, and the open transaction keeps it
    // until the ROLLBACK below. The inserted row is uncommitted, so other connections do not see
    // it.
    other.exec("BEGIN IMMEDIATE; INSERT INTO settings VALUES ('other', 'x');");

    // Readers go on under the write-ahead journal.
    EXPECT_EQ(*get_setting(ws, "theme"), "Paper");
    // Loading an existing workspace must work while another connection holds the write lock, so
    // opening may not depend on getting that lock.
    auto loaded = load_workspace(tmp.path());
    ASSERT_TRUE(loaded.has_value()) << loaded.error().text();

    const auto start = std::chrono::steady_clock::now();
    auto r = save_app_settings(store_write_for_tests(), ws, {"Night", "Serif", false});
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().kind, StorageErrorKind::Database);
    EXPECT_EQ(r.error().text(), "database: database is locked");
    // The save has to wait for the lock before giving up, not fail at once. Only a lower bound is
    // checked, so a slow machine cannot break the test, but the test does take at least 4.5
    // seconds.
    EXPECT_GE(waited, std::chrono::milliseconds(4'500));
    EXPECT_EQ(ws.app_settings, (AppSettings{"Paper", "Mono", true}));
    // The two successful writes above, settings and favorites, account for the 2. The failed save
    // must add nothing, so memory and revision change only once the write has succeeded.
    EXPECT_EQ(ws.revision, 2u);

    other.exec("ROLLBACK");
    // Nothing of the failed save stayed behind, and the connection is usable again.
    EXPECT_EQ(*get_setting(ws, "theme"), "Paper");
    ASSERT_TRUE(save_app_settings(store_write_for_tests(), ws, {"Night", "Serif", false}).has_value());
    EXPECT_EQ(open().app_settings, (AppSettings{"Night", "Serif", false}));
}

TEST_F(WorkspaceTest, LayoutsNewestFirst) {
    Workspace ws = open();
    ASSERT_TRUE(save_layout(store_write_for_tests(), ws, 7, "Seven", "{\"a\":1}").has_value());
    ASSERT_TRUE(save_layout(store_write_for_tests(), ws, 8, "Eight", "{}").has_value());
    const auto first_update = ws.layouts[1].updated;
    ASSERT_TRUE(save_layout(store_write_for_tests(), ws, 7, "Seven again", "{\"a\":2}").has_value());
    ASSERT_EQ(ws.layouts.size(), 2u);
    EXPECT_EQ(ws.layouts[0].id, 7);
    EXPECT_EQ(ws.layouts[0].name, "Seven again");
    // Greater or equal, because two saves close together may get the same time stamp. Saving id 7
    // again updates its entry and moves it to the front, leaving two layouts and not three.
    EXPECT_GE(ws.layouts[0].updated, first_update);
    EXPECT_EQ(ws.revision, 0u);
    EXPECT_EQ(*load_layout(ws, 7), "{\"a\":2}");
    EXPECT_EQ(*load_layout(ws, 99), std::nullopt);

    // Fixed times make the order certain: 300, 200 and 100 belong to ids 8, 9 and 7, so a load
    // sorted by id or by insertion would give a different list.
    Raw(file()).exec(
        "UPDATE layouts SET updated = 100 WHERE id = 7; UPDATE layouts SET updated = 300 WHERE id = 8;"
        "INSERT INTO layouts VALUES (9, 'Nine', '{}', 200);");
    Workspace again = open();
    std::vector<std::int64_t> ids;
    for (const auto& l : again.layouts) ids.push_back(l.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{8, 9, 7}));
}

// A layout's identity is the text its document keeps under "uid", read
// only from one whole, well-formed object.
TEST(LayoutIdentity, OnlyAWholeObjectWithATextUidHasOne) {
    struct Case {
        const char* what;
        const char* json;
        std::optional<std::string> identity;
    };
    // Keys are compared after escapes are decoded, and the last "uid" decides even when it is
    // unusable: "a" followed by 7 gives no identity, not a fall back to "a". An empty text counts
    // as no identity too.
    const Case cases[] = {
        {"a text", R"({"version":2,"uid":"ab12"})", "ab12"},
        {"white space around the document", " {\"uid\" : \"x\"}\n", "x"},
        {"an escaped key", R"({"u\u0069d":"x"})", "x"},
        {"of two, the later", R"({"uid":"a","uid":"b"})", "b"},
        {"a later one that is no text", R"({"uid":"a","uid":7})", std::nullopt},
        {"an empty text", R"({"uid":""})", std::nullopt},
        {"a number", R"({"uid":7})", std::nullopt},
        {"none", R"({"charts":[]})", std::nullopt},
        {"nested, not its own", R"({"charts":[{"uid":"x"}]})", std::nullopt},
        {"an array", R"(["uid","x"])", std::nullopt},
        {"text after the object", R"({"uid":"x"} y)", std::nullopt},
        {"torn", R"({"uid":"x","charts":[)", std::nullopt},
        {"not JSON", "not json", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(layout_identity(c.json), c.identity) << c.what;
}

TEST_F(WorkspaceTest, TemplatesOrderAndDefaultFlag) {
    Workspace ws = open();
    ASSERT_TRUE(save_template(store_write_for_tests(), ws, "chart", "B", "{\"b\":1}").has_value());
    ASSERT_TRUE(save_template(store_write_for_tests(), ws, "chart", "a", "{\"a\":1}").has_value());
    EXPECT_EQ(ws.templates["chart"][0].name, "a");  // case-insensitive in memory
    EXPECT_EQ(ws.templates["chart"][1].name, "B");
    EXPECT_EQ(ws.revision, 2u);

    // Sets the flag directly in the file. The already loaded ws does not see it, so a second
    // workspace is loaded for the remaining checks.
    Raw(file()).exec("UPDATE templates SET is_default = 1 WHERE name = 'B'");
    Workspace loaded = open();
    ASSERT_EQ(loaded.templates["chart"].size(), 2u);
    // Memory and file sort differently: ignoring case puts "a" before "B", while by bytes "B"
    // (0x42) comes before "a" (0x61). The same two templates therefore swap places after a load.
    EXPECT_EQ(loaded.templates["chart"][0], (TemplateEntry{"B", "{\"b\":1}", true}));  // byte order when loaded
    EXPECT_EQ(loaded.templates["chart"][1], (TemplateEntry{"a", "{\"a\":1}", false}));
    EXPECT_EQ(loaded.templates.count("indicator"), 0u);

    // Saving over an existing name replaces the JSON but must keep the default flag, both in
    // memory and in the row.
    ASSERT_TRUE(save_template(store_write_for_tests(), loaded, "chart", "B", "{\"b\":2}").has_value());
    EXPECT_EQ(loaded.templates["chart"][0], (TemplateEntry{"B", "{\"b\":2}", true}));
    EXPECT_EQ(Raw(file()).one("SELECT is_default FROM templates WHERE name = 'B'"), "1");

    ASSERT_TRUE(delete_template(store_write_for_tests(), loaded, "chart", "B").has_value());
    ASSERT_TRUE(delete_template(store_write_for_tests(), loaded, "chart", "a").has_value());
    // Deleting the last template leaves its kind in the map with an empty list, and at() would
    // throw if the key were gone. A fresh load builds kinds from rows, so there the map is empty.
    // The revision of 3 is one save and two deletions.
    EXPECT_TRUE(loaded.templates.at("chart").empty());
    EXPECT_EQ(loaded.revision, 3u);
    EXPECT_TRUE(open().templates.empty());
}

TEST_F(WorkspaceTest, Favorites) {
    Workspace ws = open();
    ASSERT_TRUE(replace_favorites(store_write_for_tests(), ws, "interval", std::vector<std::string>{"5m", "1h", "5m"})
                    .has_value());
    EXPECT_EQ(favorites_of(ws, "interval"), (std::vector<std::string>{"5m", "1h", "5m"}));
    // Memory keeps the repeated "5m" as given, but the table keeps one row per key with the
    // position of its first occurrence: 5m at 0 and 1h at 1. A reload therefore yields two entries
    // where memory had three.
    EXPECT_EQ(Raw(file()).one("SELECT group_concat(key || '@' || pos, ',') FROM favorites"), "5m@0,1h@1");
    EXPECT_EQ(open().favorites["interval"], (std::vector<std::string>{"5m", "1h"}));
    EXPECT_TRUE(favorites_of(ws, "symbol").empty());

    ASSERT_TRUE(replace_favorites(store_write_for_tests(), ws, "interval", std::vector<std::string>{}).has_value());
    // Replacing with an empty list keeps the kind as a key in memory, and favorites_of gives an
    // empty list for it just as it does for the unknown "symbol" above.
    EXPECT_TRUE(ws.favorites.contains("interval"));
    EXPECT_TRUE(favorites_of(ws, "interval").empty());
    EXPECT_EQ(ws.revision, 2u);

    // Loading sorts by position and then by key: c at -1 comes first, and a and b, tied at 0,
    // follow in key order although b was inserted first.
    Raw(file()).exec("INSERT INTO favorites VALUES ('symbol', 'b', 0), ('symbol', 'a', 0), ('symbol', 'c', -1)");
    EXPECT_EQ(open().favorites["symbol"], (std::vector<std::string>{"c", "a", "b"}));
}

TEST_F(WorkspaceTest, FavoritesRollBackCompletely) {
    Workspace ws = open();
    ASSERT_TRUE(replace_favorites(store_write_for_tests(), ws, "interval", std::vector<std::string>{"1D"}).has_value());
    // A trigger makes the second insert fail half-way through the list.
    Raw(file()).exec(
        "CREATE TRIGGER no_w BEFORE INSERT ON favorites WHEN NEW.key = '1W' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // RAISE(ABORT) undoes only the statement that failed, so "4h" would survive unless the whole
    // replacement is rolled back. The old "1D" must still be there, in the file and in memory, and
    // the revision stays at 1.
    auto r = replace_favorites(store_write_for_tests(), ws, "interval", std::vector<std::string>{"4h", "1W"});
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().text(), "database: refused");
    EXPECT_EQ(favorites_of(ws, "interval"), (std::vector<std::string>{"1D"}));
    EXPECT_EQ(ws.revision, 1u);
    EXPECT_EQ(Raw(file()).one("SELECT group_concat(key) FROM favorites"), "1D");
}

TEST_F(WorkspaceTest, IndicatorDefaults) {
    Workspace ws = open();
    ASSERT_TRUE(put_indicator_default(store_write_for_tests(), ws, "rsi", std::string_view("{\"len\":9}")).has_value());
    EXPECT_EQ(ws.indicator_defaults.at("rsi"), "{\"len\":9}");
    EXPECT_EQ(open().indicator_defaults.at("rsi"), "{\"len\":9}");
    // An empty optional means removal: the entry leaves the map and its row leaves the table, so
    // the next load finds none. The removal counts as a change and raises the revision to 2.
    ASSERT_TRUE(put_indicator_default(store_write_for_tests(), ws, "rsi", std::nullopt).has_value());
    EXPECT_FALSE(ws.indicator_defaults.contains("rsi"));
    EXPECT_EQ(ws.revision, 2u);
    EXPECT_TRUE(open().indicator_defaults.empty());
}

TEST_F(WorkspaceTest, DrawingsAndWatchlistsLoad) {
    { open(); }
    // The earlier open() created the tables these inserts need. Watchlists load by their second
    // column and then by id: 9 has 0, while 2 and 5 tie at 1, giving 9, 2, 5. Drawings are keyed
    // by symbol, so BINANCE comes before NASDAQ despite the insertion order.
    Raw(file()).exec(
        "INSERT INTO drawings VALUES ('NASDAQ:AAPL', '[1]'), ('BINANCE:BTCUSDT', '[2]');"
        "INSERT INTO watchlists VALUES (5, 1, 'Second', '{}'), (9, 0, 'First', '{}'), (2, 1, 'Tie', '{}');");
    Workspace ws = open();
    EXPECT_EQ(ws.drawings.begin()->first, "BINANCE:BTCUSDT");
    EXPECT_EQ(ws.drawings.at("NASDAQ:AAPL"), "[1]");
    ASSERT_EQ(ws.watchlists.size(), 3u);
    EXPECT_EQ(ws.watchlists[0].name, "First");
    EXPECT_EQ(ws.watchlists[1].id, 2);
    EXPECT_EQ(ws.watchlists[2].id, 5);
}

TEST_F(WorkspaceTest, LoadIsAllOrNothing) {
    struct Case {
        std::string sql;
        std::string want;
    };
    // The index in the messages counts from zero in the loading query's columns, not the table's:
    // updated is fourth in the layouts row but has index 2. A blob is refused even when its byte,
    // 0x41, would be valid text.
    const Case cases[] = {
        {"INSERT INTO layouts VALUES (1, 'L', '{}', 'yesterday')",
         "database: Invalid column type Text at index: 2, name: updated"},
        {"INSERT INTO settings VALUES ('theme', X'41')", "database: Invalid column type Blob at index: 1, name: value"},
        {"DROP TABLE favorites", "database: no such table: favorites"},
    };
    for (const auto& c : cases) {
        // Each case damages its database for good, so it gets its own directory instead of the
        // fixture's. The first load creates the schema, and the second must fail as a whole; a
        // dropped table is reported, not recreated.
        test::TempDir dir;
        { ASSERT_TRUE(load_workspace(dir.path()).has_value()); }
        Raw(dir / "orvantis.db").exec(c.sql);
        auto ws = load_workspace(dir.path());
        ASSERT_FALSE(ws.has_value()) << c.sql;
        EXPECT_EQ(ws.error().kind, StorageErrorKind::Database);
        EXPECT_EQ(ws.error().text(), c.want);
    }
}

TEST_F(WorkspaceTest, AlertsAndTheLogCap) {
    Workspace ws = open();
    // Id 0 asks for a new id. An id already stored replaces that record, and an unused one such as
    // 42 is inserted under that very number; in each case the id used is returned.
    auto a = save_alert(store_write_for_tests(), ws, 0, "{\"n\":1}");
    auto b = save_alert(store_write_for_tests(), ws, 0, "{\"n\":2}");
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    EXPECT_EQ(*save_alert(store_write_for_tests(), ws, *a, "{\"n\":3}"), *a);
    EXPECT_EQ(*save_alert(store_write_for_tests(), ws, 42, "{\"n\":42}"), 42);
    Raw(file()).exec("INSERT INTO alerts VALUES (10, X'07')");  // a record that is not text

    auto q = query_alerts(ws);
    ASSERT_TRUE(q.has_value());
    std::vector<std::pair<std::int64_t, std::string>> rows;
    while (auto row = collect_alert_rows(*q)) rows.emplace_back(row->id, row->json);
    // The record that is not text comes with its bytes, for its reader to refuse in words.
    EXPECT_EQ(rows, (std::vector<std::pair<std::int64_t, std::string>>{
                        {*a, "{\"n\":3}"}, {*b, "{\"n\":2}"}, {10, "\x07"}, {42, "{\"n\":42}"}}));

    // One transaction around the 2,001 appends avoids a commit for each, and shows that
    // append_alert_log works inside a transaction its caller opened. The COMMIT must come before
    // the raw connection counts, since it sees only committed rows.
    ASSERT_TRUE(ws.db(store_write_for_tests()).exec("BEGIN").has_value());
    for (int i = 0; i < 2'001; ++i) {
        ASSERT_TRUE(append_alert_log(store_write_for_tests(), ws, *a, 1'000 + i, "{\"i\":" + std::to_string(i) + "}")
                        .has_value());
    }
    ASSERT_TRUE(ws.db(store_write_for_tests()).exec("COMMIT").has_value());
    Raw raw(file());
    EXPECT_EQ(raw.one("SELECT count(*) FROM alert_log"), "2000");
    // Times run from 1,000 to 3,000, one more row than the cap of 2,000, so just the row at 1,000
    // is dropped.
    EXPECT_EQ(raw.one("SELECT min(time) FROM alert_log"), "1001");

    auto log = query_alert_log(ws, 500);
    ASSERT_TRUE(log.has_value());
    std::vector<AlertLogRow> entries;
    while (auto row = collect_alert_log_rows(*log)) entries.push_back(*row);
    ASSERT_EQ(entries.size(), 500u);
    EXPECT_EQ(entries.front().time, 3'000);
    EXPECT_EQ(entries.front().json, "{\"i\":2000}");
    // The query returns the newest first, so a limit of 500 covers times 3,000 down to 2,501.
    EXPECT_EQ(entries.back().time, 2'501);
}

// The log's ids come from the first-free-id rule, so a row at the largest id
// makes the next ones start again from the lowest free id instead of random
// ones; and the cap drops the oldest firings, whatever their ids.
TEST_F(WorkspaceTest, AlertLogIdsAndItsTrimAtTheLargestId) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    const struct {
        const char* what;
        std::vector<std::pair<std::int64_t, std::int64_t>> stored;  // id, time
        int appended;                                               // at times 10'000, 10'001, ...
        std::vector<std::int64_t> ids;                              // every id after, in id order
        std::string oldest;                                         // min(time) after
    } cases[] = {
        {"none stored", {}, 3, {1, 2, 3}, "10000"},
        {"one at the largest id", {{top, 5}}, 3, {1, 2, 3, top}, "5"},
        {"the lowest ids taken and one at the largest", {{1, 5}, {2, 6}, {top, 7}}, 2, {1, 2, 3, 4, top}, "5"},
        {"one below the largest", {{top - 1, 5}}, 2, {1, top - 1, top}, "5"},
        {"a gap below the largest", {{2, 5}, {top, 6}}, 2, {1, 2, 3, top}, "5"},
        {"ids without their order of age", {{top, 1}, {3, 9}}, 1, {1, 3, top}, "1"},
    };
    for (const auto& c : cases) {
        Workspace ws = open();
        Raw raw(file());
        // The cases share the fixture's database, so rows left by the one before must go first.
        raw.exec("DELETE FROM alert_log");
        for (const auto& [id, time] : c.stored)
            raw.exec("INSERT INTO alert_log VALUES (" + std::to_string(id) + ", 1, " + std::to_string(time) +
                     ", '{}')");
        for (int i = 0; i < c.appended; ++i)
            ASSERT_TRUE(
                append_alert_log(store_write_for_tests(), ws, 1, 10'000 + i, "{\"i\":" + std::to_string(i) + "}"))
                << c.what;
        std::vector<std::int64_t> ids;
        {
            auto stmt = Statement::prepare(ws.db(store_write_for_tests()), "SELECT id FROM alert_log ORDER BY id");
            ASSERT_TRUE(stmt);
            while (auto row = stmt->step()) {
                // step() has two ways to end the loop: an error makes the result itself false, and
                // a successful result holding false means there are no more rows.
                if (!*row) break;
                ids.push_back(*stmt->int_at(0));
            }
        }
        EXPECT_EQ(ids, c.ids) << c.what;
        EXPECT_EQ(raw.one("SELECT min(time) FROM alert_log"), c.oldest) << c.what;
        // The newest firing reads first, whatever its id.
        auto log = query_alert_log(ws, 1);
        ASSERT_TRUE(log) << c.what;
        auto first = collect_alert_log_rows(*log);
        ASSERT_TRUE(first) << c.what;
        // Appends are stamped from 10,000 upwards, so three of them end at 10,002. Sorting by id
        // would wrongly return the old row at the largest id.
        EXPECT_EQ(first->time, 10'000 + c.appended - 1) << c.what;
    }

    // At the cap, beside a row at the largest id that is the oldest: the
    // oldest goes and the newest firings stay.
    Workspace ws = open();
    Raw raw(file());
    raw.exec("DELETE FROM alert_log");
    raw.exec("INSERT INTO alert_log VALUES (" + std::to_string(top) + ", 1, 1, '{\"old\":1}')");
    // Fills the log to exactly the cap: ids 1 to cap - 1 with times from 101 up, beside the row at
    // the largest id with time 1. Highest id and oldest time thus fall on the same row, which
    // tells trimming by time from trimming by id.
    raw.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(alert_log_cap - 1) + ") INSERT INTO alert_log SELECT i, 1, 100 + i, '{}' FROM n");
    ASSERT_EQ(raw.one("SELECT count(*) FROM alert_log"), std::to_string(alert_log_cap));
    ASSERT_TRUE(append_alert_log(store_write_for_tests(), ws, 1, 50'000, "{\"new\":1}"));
    ASSERT_TRUE(append_alert_log(store_write_for_tests(), ws, 1, 50'001, "{\"new\":2}"));
    EXPECT_EQ(raw.one("SELECT count(*) FROM alert_log"), std::to_string(alert_log_cap));
    EXPECT_EQ(raw.one("SELECT count(*) FROM alert_log WHERE time >= 50000"), "2");
    EXPECT_EQ(raw.one("SELECT count(*) FROM alert_log WHERE id = " + std::to_string(top)), "0");
    // Each append pushes out one row: the first removes time 1, at the largest id, and the second
    // removes time 101, so 102 is the oldest left.
    EXPECT_EQ(raw.one("SELECT min(time) FROM alert_log"), "102");
}

}  // namespace
}  // namespace orv::core
