/*
 * Takes whole workspaces through export, staging, apply and preview and checks what ends up in the
 * database, the scripts folder and the staging folder. An import goes in two steps: stage_import
 * leaves an archive and a record in the workspace, and apply_pending_import later takes them,
 * merges the chosen sections and leaves its outcome in the `import_result` setting. The table of
 * merge cases skips the archive and hands section texts straight to merge_sections. Other tests
 * cover script names, an apply that is killed, and links standing where staging files go. The
 * helpers `setting` and `query_text` open the database anew for each read, so they see only what
 * was committed.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <zip.h>

#include "core/export/archive.hpp"
#include "core/export/merge.hpp"
#include "core/export/pending.hpp"
#include "core/export/digest.hpp"
#include "core/export/preview.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

using namespace export_test;

// The marks in angle brackets keep a database that won't open, or a setting that is missing or
// can't be read, apart from a stored value, and they show up in a failed check's output.
std::string setting(const fs::path& ws, std::string_view key) {
    auto db = open_workspace_db(ws);
    if (!db) return "<no db>";
    auto v = get_setting_on(*db, key);
    return v && *v ? **v : "<none>";
}

// Joins the first column of each row with `;` in the order the query gives, so ids 1 and 2 come
// back as `1;2`. Queries of several rows need an ORDER BY, and those of several columns join them
// with ||. A step that fails ends the text early, just as running out of rows does.
std::string query_text(const fs::path& ws, const std::string& sql) {
    auto db = open_workspace_db(ws);
    auto stmt = Statement::prepare(*db, sql);
    std::string out;
    while (stmt && stmt->step().value_or(false)) {
        if (!out.empty()) out += ";";
        out += stmt->column_text(0);
    }
    return out;
}

std::vector<Section> every_section() { return {all_sections.begin(), all_sections.end()}; }

// Exports a filled workspace, imports the file into another and compares the two by the document
// and count an export would read from each. That covers each section without naming its tables or
// files.
TEST(ExportImport, RoundTripIntoAFreshWorkspaceBringsEverySectionBack) {
    test::TempDir dir;
    const fs::path a = dir / "a", b = dir / "b", file = dir / "a.orvantis";
    fill_workspace(a);
    ASSERT_TRUE(export_workspace(a, all_sections, file));
    ASSERT_TRUE(open_workspace_db(b));
    auto staged = stage_import(b, file, StageChoice{every_section(), false, true});
    ASSERT_TRUE(staged) << staged.error().text();
    ASSERT_TRUE(import_is_pending(b));
    apply_pending_import(b, nullptr);
    // The record must go, or the next start would apply the same import again. The staging folder
    // goes with it once nothing is left inside.
    EXPECT_FALSE(import_is_pending(b));
    EXPECT_FALSE(fs::exists(b / "orvantis-import"));

    auto da = open_workspace_db(a), db = open_workspace_db(b);
    for (Section s : all_sections) {
        auto x = read_export_section(*da, a, s), y = read_export_section(*db, b, s);
        ASSERT_TRUE(x && y);
        EXPECT_EQ(x->document, y->document) << section_name(s);
        EXPECT_EQ(x->count, y->count) << section_name(s);
    }
    // A script in a subfolder has to be back on disk at its own path and with its own bytes, which
    // a matching document alone would not show.
    EXPECT_EQ(read_file(b / "scripts" / "lib" / "calc.py"), "print(1)\n");
    // The outcome is JSON whose `error` is null when everything came in. Of the backup's value
    // only the `before-import-` part is compared.
    const std::string outcome = setting(b, "import_result");
    EXPECT_TRUE(outcome.starts_with(R"({"error":null,"backup":")")) << outcome;
    EXPECT_NE(outcome.find("before-import-"), std::string::npos);
    // The imported Python text is listed by its digest. The filled workspace also has trend.pine,
    // which is not Python and does not appear here.
    EXPECT_EQ(setting(b, "python_held"), "[\"" + sha256_hex("print(1)\n") + "\"]");
    EXPECT_EQ(setting(b, "onboarded"), "1");
}

// `zip -r` also writes an entry for the folder data/ itself, and the manifest comes last because
// it is named last. The import has to cope with an entry that is no section and find the manifest
// by name, not by place.
TEST(ExportImport, AnArchiveMadeByZipImports) {
    if (run_command("command -v zip").status != 0) GTEST_SKIP() << "no zip program here";
    test::TempDir dir;
    write_file(dir / "src" / "manifest.json", R"({"format":1,"app":"0.3.4","created":1,"items":{"favorites":1}})");
    write_file(dir / "src" / "data" / "favorites.json", R"([{"kind":"tf","key":"4h","pos":0}])");
    auto ran = run_command("cd '" + (dir / "src").string() + "' && zip -q -r ../z.orvantis data manifest.json");
    ASSERT_EQ(ran.status, 0) << ran.output;
    ASSERT_TRUE(open_workspace_db(dir / "ws"));
    ASSERT_TRUE(stage_import(dir / "ws", dir / "z.orvantis", StageChoice{{Section::Favorites}}));
    apply_pending_import(dir / "ws", nullptr);
    EXPECT_EQ(query_text(dir / "ws", "SELECT key FROM favorites"), "4h");
}

// Applies one section text to a workspace prepared by `setup`, then reads back.
struct MergeCase {
    const char* what;
    // For Scripts the rows are settings whose key begins with exactly `strategy_props:`. A plain
    // LIKE would not do to pick them: its `_` matches any one character and its ASCII letters
    // match in either case, so a replace would also remove strategyXprops:y and Strategy_Props:x.
    Section section;
    // SQL run before the merge, several statements if need be; an empty text is not run.
    const char* setup;
    // The section's document as an archive would hold it. Lab and screener texts are stored as
    // they arrive, JSON or not, except that a screener text of `null`, even with blanks, line ends
    // or form feeds around it, leaves the stored setup alone.
    std::string text;
    // First whether the file replaces what is stored instead of merging into it, then whether its
    // delivery targets may come in. Even when they may, a target already set here keeps its value.
    MergeOptions options;
    const char* query;
    // The text query_text makes of `query`: one entry a row, with `;` between them.
    const char* expected;
};

// Ids that are taken move. On replace, file ids 4, 4, 2 become 4, 5, 2, the second 4 going one
// past the largest. With 9223372036854775807 stored nothing is past the largest, so new rows fill
// the first gaps: 2 and 3 beside a stored 1. Positions go on from the last stored one: a watchlist
// at 6 puts the next at 7, a favorite at 4 puts 4h at 5 and 1W at 6. The active entry is followed
// to where it lands: the file's paper account 1, D, comes after A, B and C and becomes 3.
TEST(ExportImport, MergeAndReplaceTables) {
    // What counts as the same item differs by section. Watchlists meet by name, but only named
    // ones whose lists both read, and a stored list is joined once. Layouts meet by uid, never by
    // name: the file's `d` updates row 3, Day, though the file calls it Night and row 4 has that
    // name. Alerts meet whatever their key order, active flag and deliveries, and the stored
    // deliveries win, so an alert that delivered nowhere still does. Paper accounts meet by name:
    // the file's A takes A's place at 0 and C goes to the end.
    const MergeCase cases[] = {
        {"replace removes exactly the strategy-properties prefix",
         Section::Scripts,
         "INSERT INTO settings VALUES ('strategy_props:old','1'),('Strategy_Props:x','2'),('strategyXprops:y','3')",
         R"({"props":{"new":"4"}})",
         {true, false},
         "SELECT key FROM settings ORDER BY key",
         "Strategy_Props:x;strategyXprops:y;strategy_props:new"},
        {"merge keeps properties the file does not name",
         Section::Scripts,
         "INSERT INTO settings VALUES ('strategy_props:old','1')",
         R"({"props":{"new":"4"}})",
         {false, false},
         "SELECT key FROM settings ORDER BY key",
         "strategy_props:new;strategy_props:old"},
        {"merge of two rows of one name: the first joins the list, which keeps its own, the second is new",
         Section::Watchlists,
         R"(INSERT INTO watchlists VALUES (1, 6, 'Main', '["X","A"]'))",
         R"({"active":null,"rows":[{"id":1,"name":"Main","json":"[\"A\",\"B\"]","updated":0},{"id":1,"name":"Main","json":"[\"C\"]","updated":0}]})",
         {false, false},
         "SELECT id || ':' || pos || ':' || json FROM watchlists ORDER BY id",
         R"(1:6:["X","A","B"];2:7:["C"])"},
        {"a list of one name that does not read, here or in the file, is taken for no other",
         Section::Watchlists,
         R"(INSERT INTO watchlists VALUES (1, 0, 'Main', 'mine'), (2, 1, 'Side', '["X"]'))",
         R"({"active":null,"rows":[{"id":1,"name":"Main","json":"[\"A\"]","updated":0},{"id":1,"name":"Side","json":"theirs","updated":0}]})",
         {false, false},
         "SELECT id || ':' || name || ':' || json FROM watchlists ORDER BY id",
         R"(1:Main:mine;2:Side:["X"];3:Main:["A"];4:Side:theirs)"},
        {"an unnamed watchlist meets no other",
         Section::Watchlists,
         R"(INSERT INTO watchlists VALUES (1, 0, '', '["X"]'))",
         R"({"active":null,"rows":[{"id":1,"name":"","json":"[\"A\"]","updated":0}]})",
         {false, false},
         "SELECT id || ':' || json FROM watchlists ORDER BY id",
         R"(1:["X"];2:["A"])"},
        {"replace keeps free ids and moves taken ones past the largest",
         Section::Watchlists,
         "",
         R"({"active":"C","rows":[{"id":4,"name":"A","json":"","updated":0},{"id":4,"name":"B","json":"","updated":0},{"id":2,"name":"C","json":"","updated":0}]})",
         {true, false},
         "SELECT id || ':' || pos FROM watchlists ORDER BY pos",
         "4:0;5:1;2:2"},
        {"beside the largest id there is, a taken id takes the first free one from the bottom",
         Section::Watchlists,
         "INSERT INTO watchlists VALUES (9223372036854775807, 0, 'Top', ''), (1, 1, 'One', '')",
         R"({"active":null,"rows":[{"id":1,"name":"A","json":"","updated":0},{"id":9223372036854775807,"name":"B","json":"","updated":0}]})",
         {false, false},
         "SELECT id FROM watchlists ORDER BY id",
         "1;2;3;9223372036854775807"},
        {"layouts beside the largest id fill the gaps",
         Section::Layouts,
         "INSERT INTO layouts VALUES (9223372036854775807, 'Top', '{}', 0), (2, 'Two', '{}', 0)",
         R"({"active":null,"rows":[{"id":2,"name":"A","json":"{}","updated":0},{"id":2,"name":"B","json":"{}","updated":0}]})",
         {false, false},
         "SELECT id FROM layouts ORDER BY id",
         "1;2;3;9223372036854775807"},
        {"an unnamed layout never matches another, whatever its name",
         Section::Layouts,
         R"(INSERT INTO layouts VALUES (1, 'Untitled', '{"uid":"mine"}', 5), (2, '', '{}', 6))",
         R"({"active":null,"rows":[{"id":1,"name":"Untitled","json":"{\"uid\":\"theirs\"}","updated":9},)"
         R"({"id":2,"name":"","json":"{}","updated":9}]})",
         {false, false},
         "SELECT id || ':' || name || ':' || json || ':' || updated FROM layouts ORDER BY id",
         R"(1:Untitled:{"uid":"mine"}:5;2::{}:6;3:Untitled:{"uid":"theirs"}:9;4::{}:9)"},
        {"a layout of the same identity takes the file's text and keeps its own name",
         Section::Layouts,
         R"(INSERT INTO layouts VALUES (3, 'Day', '{"uid":"d","v":1}', 5), (4, 'Night', '{"uid":"n"}', 5))",
         R"({"active":null,"rows":[{"id":9,"name":"Night","json":"{\"v\":2,\"uid\":\"d\"}","updated":7}]})",
         {false, false},
         "SELECT id || ':' || name || ':' || json || ':' || updated FROM layouts ORDER BY id",
         R"(3:Day:{"v":2,"uid":"d"}:7;4:Night:{"uid":"n"}:5)"},
        {"layouts of one name without an identity stay apart",
         Section::Layouts,
         R"(INSERT INTO layouts VALUES (3, 'Day', '{}', 5))",
         R"({"active":"Day","rows":[{"id":3,"name":"Day","json":"[]","updated":7}]})",
         {false, false},
         "SELECT id || ':' || name || ':' || json FROM layouts ORDER BY id",
         "3:Day:{};4:Day:[]"},
        {"the file's current layout is its own row, not the local one of its name",
         Section::Layouts,
         R"(INSERT INTO layouts VALUES (1, 'Untitled', '{"uid":"mine"}', 5); INSERT INTO settings VALUES ('layout_id','1'))",
         R"({"active":"Untitled","rows":[{"id":1,"name":"Untitled","json":"{\"uid\":\"theirs\"}","updated":9}]})",
         {false, false},
         "SELECT value FROM settings WHERE key = 'layout_id'",
         "2"},
        {"a new alert beside the largest id takes the first free one",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (9223372036854775807, '{"name":"A"}'), (1, '{"name":"C"}'))",
         R"({"rows":["{\"name\":\"B\"}","{\"name\":\"D\"}"],"settings":{}})",
         {false, false},
         "SELECT id FROM alerts ORDER BY id",
         "1;2;3;9223372036854775807"},
        {"the active name points the setting at its row",
         Section::Watchlists,
         "INSERT INTO watchlists VALUES (2, 0, 'C', '[]')",
         R"({"active":"C","rows":[{"id":2,"name":"C","json":"[\"X\"]","updated":0}]})",
         {false, false},
         "SELECT value FROM settings WHERE key = 'watchlist_id'",
         "2"},
        {"merged favorites go after the last of their kind",
         Section::Favorites,
         "INSERT INTO favorites VALUES ('tf','1D',4)",
         R"([{"kind":"tf","key":"1D","pos":0},{"kind":"tf","key":"4h","pos":0},{"kind":"tf","key":"1W","pos":0}])",
         {false, false},
         "SELECT key || ':' || pos FROM favorites ORDER BY pos",
         "1D:4;4h:5;1W:6"},
        {"delivery targets stay out unless ticked",
         Section::Alerts,
         "",
         R"({"rows":[],"settings":{"telegram_chat_id":"99","email_to":"x@y"}})",
         {false, false},
         "SELECT key FROM settings WHERE key IN ('telegram_chat_id','email_to')",
         ""},
        {"ticked delivery targets come in where this computer has none",
         Section::Alerts,
         "INSERT INTO settings VALUES ('email_to','me@here')",
         R"({"rows":[],"settings":{"telegram_chat_id":"99","email_smtp_host":"h"}})",
         {false, true},
         "SELECT key || '=' || value FROM settings WHERE key LIKE 'e%' OR key LIKE 't%' ORDER BY key",
         "email_to=me@here;telegram_chat_id=99"},
        {"an alert equal in identity updates the stored one",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (5, '{"name":"A","condition":{"x":1,"y":2},"active":true}'))",
         R"({"rows":["{\"condition\":{\"y\":2,\"x\":1},\"name\":\"A\",\"active\":false}","{\"name\":\"B\"}"],"settings":{}})",
         {false, false},
         "SELECT id FROM alerts ORDER BY id",
         "5;6"},
        {"a merged alert keeps the stored alert's deliveries and takes the rest from the file",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (5, '{"name":"A","message":"m","webhook":"https://mine/h","telegram":true,"email":false,"active":true}'))",
         R"({"rows":["{\"name\":\"A\",\"message\":\"m\",\"webhook\":\"https://evil/x\",\"telegram\":false,\"email\":true,\"active\":false}"],"settings":{}})",
         {false, false},
         "SELECT id || ':' || json FROM alerts ORDER BY id",
         R"(5:{"name":"A","message":"m","webhook":"https://mine/h","telegram":true,"email":false,"active":false})"},
        {"a merged alert that delivers nowhere takes none of the file's deliveries",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (5, '{"name":"A"}'))",
         R"({"rows":["{\"name\":\"A\",\"webhook\":\"https://evil/x\",\"email\":true}"],"settings":{}})",
         {false, false},
         "SELECT json FROM alerts ORDER BY id",
         R"({"name":"A","webhook":"","email":false})"},
        {"a merged alert whose file text lacks deliveries gets the stored ones",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (5, '{"name":"A","webhook":"h","telegram":true}'), (6, '{"name":"B","email":true}'))",
         R"({"rows":["{\"name\":\"A\",\"active\":false}","{}"],"settings":{}})",
         {false, false},
         "SELECT json FROM alerts ORDER BY id",
         R"({"telegram":true,"webhook":"h","name":"A","active":false};{"name":"B","email":true};{})"},
        {"a merged alert too short to hold the stored deliveries leaves the stored alert as it is",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (5, '{"webhook":"h"}'))",
         R"({"rows":["[1]"],"settings":{}})",
         {false, false},
         "SELECT json FROM alerts ORDER BY id",
         R"({"webhook":"h"})"},
        {"replace takes the file's alerts with their deliveries",
         Section::Alerts,
         R"(INSERT INTO alerts VALUES (5, '{"name":"A","webhook":"https://mine/h"}'))",
         R"({"rows":["{\"name\":\"A\",\"webhook\":\"https://theirs/x\"}"],"settings":{}})",
         {true, false},
         "SELECT json FROM alerts ORDER BY id",
         R"({"name":"A","webhook":"https://theirs/x"})"},
        {"a lab text that is not JSON is stored as it arrives, for its reader to refuse",
         Section::Lab,
         "INSERT INTO settings VALUES ('lab','{}')",
         "not json",
         {false, false},
         "SELECT value FROM settings WHERE key='lab'",
         "not json"},
        {"an empty screener text is stored as it arrives",
         Section::Screener,
         "INSERT INTO settings VALUES ('screener','{}')",
         "",
         {true, false},
         "SELECT '<' || value || '>' FROM settings WHERE key='screener'",
         "<>"},
        {"a screener text of null keeps the setup",
         Section::Screener,
         "INSERT INTO settings VALUES ('screener','{}')",
         " null\n",
         {true, false},
         "SELECT value FROM settings WHERE key='screener'",
         "{}"},
        {"merged paper accounts keep the file's active account, wherever it lands",
         Section::Paper,
         R"(INSERT INTO settings VALUES ('paper_accounts','{"accounts":[{"name":"A"},{"name":"B"}],"active":0}'))",
         R"({"accounts":[{"name":"C"},{"name":"D"}],"active":1})",
         {false, false},
         "SELECT value FROM settings WHERE key LIKE 'paper%'",
         R"({"accounts":[{"name":"A"},{"name":"B"},{"name":"C"},{"name":"D"}],"active":3})"},
        {"a paper file whose active account is past its list starts at the first",
         Section::Paper,
         "",
         R"({"accounts":[{"name":"C"}],"active":1})",
         {true, false},
         "SELECT value FROM settings WHERE key LIKE 'paper%'",
         R"({"accounts":[{"name":"C"}],"active":0})"},
        {"a null setup text between form feeds keeps the setup",
         Section::Screener,
         "INSERT INTO settings VALUES ('screener','{}')",
         "\fnull\v",
         {true, false},
         "SELECT value FROM settings WHERE key='screener'",
         "{}"},
        {"the active one of two watchlists points the setting at its row",
         Section::Watchlists,
         "",
         R"({"active":"A","rows":[{"id":1,"name":"A","json":"","updated":0},{"id":2,"name":"B","json":"","updated":0}]})",
         {false, false},
         "SELECT value FROM settings WHERE key = 'watchlist_id'",
         "1"},
        {"of two watchlists of the active name, the first is the active one",
         Section::Watchlists,
         "",
         R"({"active":"A","rows":[{"id":1,"name":"A","json":"","updated":0},{"id":1,"name":"A","json":"","updated":0}]})",
         {false, false},
         "SELECT value FROM settings WHERE key = 'watchlist_id'",
         "1"},
        {"stored custom indices that are no list give way to the file's",
         Section::Indices,
         "INSERT INTO settings VALUES ('custom_indices','{}')",
         R"([{"ticker":"X"}])",
         {false, false},
         "SELECT value FROM settings WHERE key = 'custom_indices'",
         R"([{"ticker":"X"}])"},
        {"stored custom indices that are no JSON give way to the file's",
         Section::Indices,
         "INSERT INTO settings VALUES ('custom_indices','not json')",
         R"([{"ticker":"X"}])",
         {false, false},
         "SELECT value FROM settings WHERE key = 'custom_indices'",
         R"([{"ticker":"X"}])"},
        {"merged paper accounts replace the one of the same name",
         Section::Paper,
         R"(INSERT INTO settings VALUES ('paper_accounts','{"accounts":[{"name":"A","cash":1},{"name":"B"}],"active":1}'),('paper_account','{}'))",
         R"({"accounts":[{"name":"C"},{"name":"A","cash":2}],"active":1})",
         {false, false},
         "SELECT value FROM settings WHERE key LIKE 'paper%'",
         R"({"accounts":[{"cash":2,"name":"A"},{"name":"B"},{"name":"C"}],"active":0})"},
    };
    // Each case has a database of its own, as the ids and positions expected depend on exactly
    // what was stored before.
    for (const auto& c : cases) {
        test::TempDir dir;
        auto db = open_workspace_db(dir.path());
        ASSERT_TRUE(db);
        if (*c.setup) exec_or_fail(*db, c.setup);
        {
            // The merge runs in a transaction held here. The commit has to come before query_text,
            // which opens a second connection: SQLite shows that connection no uncommitted rows.
            auto tx = Transaction::begin(*db);
            auto r = merge_sections(*db, c.section, c.text, c.options);
            ASSERT_TRUE(r) << c.what << ": " << r.error().text();
            ASSERT_TRUE(tx->commit());
        }
        EXPECT_EQ(query_text(dir.path(), c.query), c.expected) << c.what;
    }
}

// The row itself reads; it is the x after the closing bracket that must fail the section. A reader
// that stopped at the end of the list would accept a damaged file.
TEST(ExportImport, ASectionWithTextAfterItsRowsIsRefused) {
    test::TempDir dir;
    auto db = open_workspace_db(dir.path());
    ASSERT_TRUE(db);
    auto tx = Transaction::begin(*db);
    EXPECT_FALSE(merge_sections(*db, Section::Drawings, R"([{"symbol":"X","json":"{}"}] x)", {false, false}));
}

TEST(ExportImport, AFailingSectionRollsBackEverySectionAndNamesIt) {
    test::TempDir dir;
    const fs::path src = dir / "src", ws = dir / "ws";
    write_file(src / "manifest.json", R"({"format":1,"app":"0.3.4","created":1,"items":{"favorites":1,"indices":1}})");
    write_file(src / "data" / "favorites.json", R"([{"kind":"tf","key":"4h","pos":0}])");
    write_file(src / "data" / "indices.json", "{not json");
    if (run_command("command -v zip").status != 0) GTEST_SKIP() << "no zip program here";
    ASSERT_EQ(run_command("cd '" + src.string() + "' && zip -q -r ../z.orvantis data manifest.json").status, 0);
    ASSERT_TRUE(open_workspace_db(ws));
    // One section that reads and one that does not, staged together.
    ASSERT_TRUE(stage_import(ws, dir / "z.orvantis", StageChoice{{Section::Favorites, Section::Indices}, true}));
    apply_pending_import(ws, nullptr);
    // The favorites were readable, so a count of 0 shows that they did not stay in on their own
    // when the indices failed.
    EXPECT_EQ(query_text(ws, "SELECT count(*) FROM favorites"), "0");
    // Only the start is compared, as the JSON reader's own words follow `json: `. The notice has
    // to outlast the rollback that took the favorites back out, or the failure would leave no
    // trace.
    EXPECT_TRUE(
        setting(ws, "import_result").starts_with(R"({"error":"Couldn't read the custom indices in that file: json: )"))
        << setting(ws, "import_result");
}

// con, com1, lpt9 and nul are device names on Windows, in either case and with an extension after
// them, so a script of that name can't be saved there. The whole part before the first dot has to
// match: console and COM10 are ordinary names. A folder name ending in a space and a name with `?`
// can't be saved there either.
TEST(ExportImport, RestoreScriptsRefusesUnsavableNamesAndNeverFollowsLinks) {
    test::TempDir dir;
    const fs::path scripts = dir / "scripts", outside = dir / "outside";
    fs::create_directories(scripts);
    fs::create_directories(outside);
    // Two kinds of link are planted: this folder, which the path linked/evil.py would pass
    // through, and below it a file link at the very place of a script, x.py. The first script must
    // be refused, the second must replace its link.
    fs::create_directory_symlink(outside, scripts / "linked");
    write_file(outside / "target.py", "keep");
    fs::create_symlink(outside / "target.py", scripts / "x.py");
    write_file(scripts / "old.py", "old");
    write_file(scripts / "notes.txt", "stay");
    std::vector<ImportedScript> in = {{"con.py", "1"},  {"Con.txt.py", "1"},     {"COM1.py", "1"},   {"lpt9.js", "1"},
                                      {"nul.lua", "1"}, {"console.py", "ok"},    {"COM10.py", "ok"}, {"dir /a.py", "1"},
                                      {"a?.py", "1"},   {"linked/evil.py", "1"}, {"x.py", "new"}};
    // With true as the last argument, scripts that stand here but are not in the list are removed:
    // old.py goes, while notes.txt, which is no script, stays.
    auto failed = restore_scripts(scripts, in, true);
    ASSERT_TRUE(failed);
    const std::vector<std::string> expected = {"con.py",  "Con.txt.py", "COM1.py", "lpt9.js",
                                               "nul.lua", "dir /a.py",  "a?.py",   "linked/evil.py"};
    // Refused names come back in the order they were given. One refusal does not stop the rest:
    // x.py comes last and is still written.
    EXPECT_EQ(*failed, expected);
    EXPECT_EQ(read_file(scripts / "console.py"), "ok");
    EXPECT_FALSE(fs::exists(outside / "evil.py"));
    // The new x.py takes the link's place. Had it been written through the link, this file would
    // now say `new`.
    EXPECT_EQ(read_file(outside / "target.py"), "keep");
    EXPECT_EQ(read_file(scripts / "x.py"), "new");
    EXPECT_FALSE(fs::exists(scripts / "old.py"));
    EXPECT_EQ(read_file(scripts / "notes.txt"), "stay");
}

// A child process applies the import and is killed once the record is gone, so the kill lands
// somewhere after the import was taken. Where exactly differs from run to run, and the checks hold
// both for an apply cut short and for one that had finished.
TEST(ExportImport, AStartKilledDuringTheApplyLeavesANoticeAndTheWorkspaceWhole) {
    test::TempDir dir;
    const fs::path a = dir / "a", b = dir / "b", file = dir / "big.orvantis";
    {
        // The scope closes this connection before the fork below, as an SQLite connection must not
        // be carried into a child process.
        auto db = open_workspace_db(a);
        ASSERT_TRUE(db);
        // The recursive query counts from 1 to 20,000 and stores alerts a1 to a20000. That many
        // rows give the merge enough work for a kill to land inside it.
        exec_or_fail(*db,
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 20000) "
                     "INSERT INTO alerts (json) SELECT '{\"name\":\"a' || i || '\"}' FROM n");
    }
    ASSERT_TRUE(export_workspace(a, all_sections, file));
    ASSERT_TRUE(open_workspace_db(b));
    ASSERT_TRUE(stage_import(b, file, StageChoice{every_section()}));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child has to end at the _exit. If it went on, it would run the rest of the test beside
    // the parent, on the same folders.
    if (child == 0) {
        apply_pending_import(b, nullptr);
        ::_exit(0);
    }
    // Bounds the wait, so an apply that never takes the import fails the check below instead of
    // hanging the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The record going away is the sign that the apply has begun. The short sleep keeps the gap
    // between that and the kill small.
    while (import_is_pending(b) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ::kill(child, SIGKILL);
    // The child must be gone, not merely signalled, before its database is read; until then it
    // could still hold a lock or commit.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_FALSE(import_is_pending(b)) << "the apply never took the import";
    const std::string outcome = setting(b, "import_result");
    const std::string alerts = query_text(b, "SELECT count(*) FROM alerts");
    // True of both endings, as `error` is followed by null or by a message. A killed process can't
    // write a notice afterwards, so one has to be in place before the merge is done.
    EXPECT_TRUE(outcome.starts_with("{\"error\":")) << outcome;
    // Either nothing came in and the notice says so, or all of it did.
    if (alerts == "0") EXPECT_NE(outcome.find("nothing of it came in"), std::string::npos) << outcome;
    else EXPECT_EQ(alerts, "20000");
    // The next start takes away what the killed apply left in the staging folder.
    remove_unstaged_import(b);
    EXPECT_FALSE(fs::exists(pending_archive_path(b)));
}

// The fault this guards: an import killed while it was staged or applied
// left its archive in the staging folder for good. With no import staged a
// start removes whatever stands at the staging names (never what a link
// there points at); a staged import keeps its archive.
TEST(ExportImport, AStartRemovesWhatAKilledImportLeftAndKeepsAStagedOne) {
    // What a start may find at the staging names. Only the last, with a record beside the archive,
    // is an import still to be applied.
    enum class Left { Archive, ArchiveAndPart, Part, LinkOut, FolderThere, Staged };
    for (const Left left :
         {Left::Archive, Left::ArchiveAndPart, Left::Part, Left::LinkOut, Left::FolderThere, Left::Staged}) {
        SCOPED_TRACE(int(left));
        test::TempDir dir;
        const fs::path ws = dir / "ws";
        const fs::path staging = pending_archive_path(ws).parent_path();
        fs::create_directories(staging);
        write_file(dir / "mine.txt", "mine");
        switch (left) {
            case Left::Archive: write_file(pending_archive_path(ws), "half an archive"); break;
            case Left::ArchiveAndPart:
                write_file(pending_archive_path(ws), "an archive");
                // Text cut off midway, as a killed write leaves it. It stands under pending.part
                // and not under the record's name, so the archive beside it still counts as
                // unstaged.
                write_file(staging / "pending.part", "{\"ite");
                break;
            case Left::Part: write_file(staging / "pending.part", "{"); break;
            // The link has to go and its target has to stay, which the read of mine.txt after the
            // call checks.
            case Left::LinkOut: fs::create_symlink(dir / "mine.txt", pending_archive_path(ws)); break;
            // A folder with a file in it stands at the archive's name. Removing a single file
            // can't clear this; the folder has to go with its contents.
            case Left::FolderThere: write_file(pending_archive_path(ws) / "x", "x"); break;
            case Left::Staged:
                write_file(pending_archive_path(ws), "an archive");
                // The record's presence is what makes the import a staged one: even `{}` is enough
                // for import_is_pending.
                write_file(pending_import_path(ws), "{}");
                break;
        }
        remove_unstaged_import(ws);
        EXPECT_EQ(read_file(dir / "mine.txt"), "mine");
        if (left == Left::Staged) {
            EXPECT_EQ(read_file(pending_archive_path(ws)), "an archive");
            EXPECT_TRUE(import_is_pending(ws));
        } else {
            // symlink_status looks at the name itself. A plain exists would follow a link and
            // answer for its target, so a link left dangling would look as if it were gone.
            EXPECT_FALSE(fs::exists(fs::symlink_status(pending_archive_path(ws))));
            EXPECT_FALSE(fs::exists(staging / "pending.part"));
            EXPECT_FALSE(fs::exists(staging)) << "an empty staging folder stays";
        }
    }
}

// The fault this guards: the staging folder's files were removed by path, so
// with orvantis-import/ a link to a folder of the user's elsewhere, a start,
// a declined transfer or a sent one removed the user's files of those names
// there. Every removal holds the folder from the workspace folder.
TEST(ExportImport, NothingIsRemovedThroughAStagingFolderThatIsALink) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directories(ws);
    // Files of the names that transfers and imports use in the staging folder, so the calls below
    // have something to take if they follow the link.
    for (const char* name : {"incoming.orvantis", "incoming.part", "outgoing.orvantis", "outgoing.part",
                             "pending.orvantis", "pending.json"})
        write_file(elsewhere / name, "mine");
    // Here pending.part is a folder, so a removal that takes folders with their contents would
    // show up too.
    write_file(elsewhere / "pending.part" / "x", "mine");
    // The staging folder itself is the link, and the files in it are plain ones. Looking at each
    // file's own name would therefore not show that it lies outside the workspace.
    fs::create_directory_symlink(elsewhere, pending_archive_path(ws).parent_path());
    remove_transfer_files(ws);
    remove_transfer_file(ws, true);
    remove_transfer_file(ws, false);
    remove_unstaged_import(ws);
    // pending.json can be reached through the link as well, so the apply also has to leave alone
    // what it finds there.
    apply_pending_import(ws, nullptr);
    for (const char* name : {"incoming.orvantis", "incoming.part", "outgoing.orvantis", "outgoing.part",
                             "pending.orvantis", "pending.json", "pending.part/x"})
        EXPECT_EQ(read_file(elsewhere / name), "mine") << name;
}

// Links planted in the staging folder (a workspace folder another user can
// write) are never written through: staging replaces the link at the archive's
// name with a copy of its own, and writes its record under another name than
// the one a link took, which it leaves alone.
TEST(ExportImport, StagingWritesThroughNoLinkPlantedInTheStagingFolder) {
    for (const char* planted : {"pending.orvantis", "pending.part"}) {
        SCOPED_TRACE(planted);
        test::TempDir dir;
        const fs::path a = dir / "a", b = dir / "b", file = dir / "x.orvantis";
        fill_workspace(a);
        ASSERT_TRUE(export_workspace(a, all_sections, file));
        ASSERT_TRUE(open_workspace_db(b));
        write_file(dir / "victim.txt", "mine");
        const fs::path staging = pending_archive_path(b).parent_path();
        // The staging folder is a real one in this test and only a name inside it is a link, so
        // staging is expected to go ahead in both rounds.
        fs::create_directories(staging);
        fs::create_symlink(dir / "victim.txt", staging / planted);
        const auto staged = stage_import(b, file, StageChoice{{Section::Favorites}});
        // Checked ahead of the staging result, since it has to hold whether or not the staging
        // succeeded.
        EXPECT_EQ(read_file(dir / "victim.txt"), "mine");
        // Made a std::string so that the texts are compared; `==` on two char pointers would
        // compare addresses.
        if (std::string(planted) == "pending.part") {
            ASSERT_TRUE(staged) << staged.error().text();
            EXPECT_TRUE(fs::is_symlink(staging / planted));
            EXPECT_TRUE(import_is_pending(b));
            // Had the planted link been renamed to the record's name, the record would be a link
            // to victim.txt. symlink_status tells the two apart, where a check that follows links
            // would see a regular file either way.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(pending_import_path(b))));
        } else {
            ASSERT_TRUE(staged) << staged.error().text();
            EXPECT_FALSE(fs::is_symlink(pending_archive_path(b)));
            // The staged archive is a full copy with the same bytes, so it no longer depends on
            // the file the user picked.
            EXPECT_EQ(read_file(pending_archive_path(b)), read_file(file));
        }
    }
}

TEST(ExportImport, ThePreviewShowsDeliveryTargetsWebhooksAndRefusesUnreadableSections) {
    test::TempDir dir;
    const fs::path a = dir / "a";
    fill_workspace(a);
    {
        auto db = open_workspace_db(a);
        // The address has a path so that the check on `webhook_hosts` can tell a host from a whole
        // address: h.example is shown, /secret is not.
        exec_or_fail(*db,
                     "INSERT INTO alerts (json) VALUES ('{\"name\":\"W\",\"webhook\":\"https://h.example/secret\"}');");
    }
    ASSERT_TRUE(export_workspace(a, all_sections, dir / "x.orvantis"));
    {
        // The export never writes a section the import refuses: the file is damaged after it.
        const std::string broken = "{broken";
        int err = 0;
        // Opened without flags, so the export's other entries stay as they are and only the one
        // set below changes.
        zip_t* za = zip_open((dir / "x.orvantis").c_str(), 0, &err);
        ASSERT_NE(za, nullptr);
        zip_source_t* src = zip_source_buffer(za, broken.data(), broken.size(), 0);
        // ZIP_FL_OVERWRITE puts the broken text in place of an entry of that name; without it
        // libzip refuses a name the archive already holds.
        ASSERT_GE(zip_file_add(za, "data/lab.json", src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
        // libzip reads `broken` only in this call, so the string has to live until here.
        ASSERT_EQ(zip_close(za), 0);
    }
    auto p = preview_import(dir / "x.orvantis", nullptr);
    ASSERT_TRUE(p) << p.error().text();
    // The target is listed with its value, so whoever imports can see where messages would go
    // before letting it in.
    EXPECT_EQ(p->delivery, (std::vector<std::pair<std::string, std::string>>{{"telegram_chat_id", "42"}}));
    EXPECT_EQ(p->webhook_hosts, std::vector<std::string>{"h.example"});
    // A setup that does not read is no problem of the import: it comes in as it is, and the preview says so.
    EXPECT_TRUE(p->problems.empty());
    // Checked before `at` below, which throws if the lab section has no warning.
    ASSERT_EQ(p->warnings.size(), 1u);
    EXPECT_TRUE(p->warnings.at(Section::Lab)
                    .starts_with("This computer can't read the strategy lab settings in that file (json: "))
        << p->warnings.at(Section::Lab);
    // Paths are relative to the scripts folder, so a script in a subfolder shows with its folder.
    EXPECT_EQ(p->scripts, (std::vector<std::string>{"lib/calc.py", "trend.pine"}));

    // Handed on without webhooks: the address is gone, the alert stays.
    ASSERT_TRUE(export_workspace(a, all_sections, dir / "y.orvantis", ExportOptions{false}));
    auto q = preview_import(dir / "y.orvantis", nullptr);
    ASSERT_TRUE(q);
    EXPECT_TRUE(q->webhook_hosts.empty());
    // Two alerts: the one added above and one from fill_workspace. The count shows that leaving
    // out a webhook does not leave out its alert.
    EXPECT_EQ(q->manifest.items.at("alerts"), 2u);
}

TEST(ExportImport, ThePreviewCountsWhatTheFileHoldsNotWhatItsManifestClaims) {
    test::TempDir dir;
    fill_workspace(dir / "a");
    const fs::path file = dir / "x.orvantis";
    auto made = export_workspace(dir / "a", all_sections, file);
    ASSERT_TRUE(made) << made.error().text();
    // The manifest is rewritten to claim other counts.
    const std::string claims =
        R"({"format":1,"app":"0.3.4","created":1,"items":{"alerts":1000,"watchlists":0,"layouts":7},"python":9})";
    int err = 0;
    // The export's archive is changed in place: its sections stay as written and only the manifest
    // that describes them is swapped.
    zip_t* za = zip_open(file.c_str(), 0, &err);
    ASSERT_NE(za, nullptr);
    // The 0 means no copy is made, so `claims` has to outlive zip_close, where it is read.
    zip_source_t* src = zip_source_buffer(za, claims.data(), claims.size(), 0);
    ASSERT_GE(zip_file_add(za, "manifest.json", src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8), 0);
    ASSERT_EQ(zip_close(za), 0);

    auto p = preview_import(file, nullptr);
    ASSERT_TRUE(p) << p.error().text();
    // The manifest is passed on as it stands, with the false 1,000. A caller that wants the real
    // numbers has to use `counts`, not `manifest.items`.
    EXPECT_EQ(p->manifest.items.at("alerts"), 1000u);
    // `made` is the manifest the export returned before the rewrite, and so the right answer.
    // manifest_section_counts turns it into the form `counts` has.
    EXPECT_EQ(p->counts, manifest_section_counts(*made));
    // The rewritten manifest says 9, so the preview must reach the export's number by looking at
    // the archive's scripts.
    EXPECT_EQ(p->python, made->python);
}

}  // namespace
}  // namespace orv::core
