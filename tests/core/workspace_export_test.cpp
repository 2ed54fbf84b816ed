#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "base/diag.hpp"
#include "core/export/archive.hpp"
#include "core/export/digest.hpp"
#include "core/export/file_digest.hpp"
#include "core/export/reader.hpp"
#include "core/settings.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

using namespace export_test;

struct Entry {
    std::string name;
    std::string data;
    std::uint32_t attributes = 0;
    time_t mtime = 0;
};

std::vector<Entry> entries_of(const fs::path& file) {
    std::vector<Entry> out;
    int err = 0;
    zip_t* za = zip_open(file.c_str(), ZIP_RDONLY, &err);
    if (!za) return out;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        zip_stat_index(za, i, 0, &st);
        Entry e{st.name, std::string(st.size, '\0')};
        zip_file_t* f = zip_fopen_index(za, i, 0);
        zip_fread(f, e.data.data(), st.size);
        zip_fclose(f);
        zip_uint8_t os = 0;
        zip_file_get_external_attributes(za, i, 0, &os, &e.attributes);
        e.mtime = st.mtime;
        out.push_back(std::move(e));
    }
    zip_close(za);
    return out;
}

TEST(ExportArchive, AChosenNameGetsTheArchiveEnding) {
    const struct {
        const char* chosen;
        const char* saved;
    } cases[] = {
        {"/home/me/report", "/home/me/report.orvantis"},
        {"/home/me/report.orvantis", "/home/me/report.orvantis"},
        {"/home/me/Report.ORVANTIS", "/home/me/Report.ORVANTIS.orvantis"},
        {"/home/me/report.Orvantis", "/home/me/report.Orvantis.orvantis"},
        {"/home/me/report.txt", "/home/me/report.txt.orvantis"},
        {"/home/me/.orvantis", "/home/me/.orvantis.orvantis"},
        {"/home/me/", "/home/me/.orvantis"},
        {"/home/me/report.zip", "/home/me/report.zip.orvantis"},
        {"/home/me/report.part", "/home/me/report.part.orvantis"},
        {"report", "report.orvantis"},
    };
    for (const auto& c : cases) EXPECT_EQ(export_archive_path(c.chosen), std::filesystem::path(c.saved)) << c.chosen;
}

TEST(ExportArchive, WritesSectionsScriptsAndTheManifestLast) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    fill_workspace(ws);
    const fs::path dest = dir / "out" / "mine.orvantis";
    auto m = export_workspace(ws, all_sections, dest);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_FALSE(fs::exists(dir / "out" / "mine.part"));

    auto entries = entries_of(dest);
    std::vector<std::string> names;
    for (auto& e : entries) names.push_back(e.name);
    const std::vector<std::string> expected = {"data/watchlists.json", "data/layouts.json",   "data/drawings.json",
                                               "data/templates.json",  "data/favorites.json", "data/alerts.json",
                                               "data/indices.json",    "data/paper.json",     "data/scripts.json",
                                               "scripts/lib/calc.py",  "scripts/trend.pine",  "data/screener.json",
                                               "data/lab.json",        "manifest.json"};
    EXPECT_EQ(names, expected);
    for (auto& e : entries) {
        EXPECT_EQ(e.attributes, std::uint32_t(0100644) << 16) << e.name;
    }
    EXPECT_EQ(
        entries[0].data,
        R"({"active":"Crypto \"hot\"","rows":[{"id":5,"name":"Crypto \"hot\"","json":"{\"items\":[]}","updated":0},)"
        R"({"id":3,"name":"Main","json":"{\"items\":[\"NASDAQ:AAPL\"]}","updated":0}]})");
    // Only the exact prefix counts; the bot token and SMTP password never travel, empty values are left out.
    EXPECT_EQ(entries[8].data, R"({"props":{"trend.pine":"{\"capital\":5}"}})");
    EXPECT_EQ(entries[5].data,
              R"({"rows":["{\"name\":\"Up\",\"symbol\":\"NASDAQ:AAPL\"}"],"settings":{"telegram_chat_id":"42"}})");
    EXPECT_EQ(entries[2].data, R"([{"symbol":"BINANCE:BTCUSDT","json":"[{\"a\":1},{\"b\":2}]"}])");
    EXPECT_EQ(entries.back().data, write_manifest(*m));
    EXPECT_EQ(m->items.at("drawings"), 2u);
    EXPECT_EQ(m->items.at("scripts"), 2u);
    EXPECT_EQ(m->items.at("templates"), 2u);
    EXPECT_EQ(m->python, 1u);
    EXPECT_TRUE(write_manifest(*m).starts_with(R"({"format":1,"app":"0.3.4","created":)"));
}

// The list shown last travels with its section, found by the setting that
// keeps its id; an id that names no list is no active list.
TEST(ExportArchive, TheActiveListComesFromItsSetting) {
    test::TempDir tmp;
    fill_workspace(tmp.path());
    auto db = open_workspace_db(tmp.path());
    ASSERT_TRUE(db) << db.error().text();
    struct Case {
        Section section;
        std::string_view key, id, active;  // empty: no active list
    };
    const Case cases[] = {
        {Section::Watchlists, setting_key::active_watchlist, "5", "Crypto \"hot\""},
        {Section::Watchlists, setting_key::active_watchlist, "3", "Main"},
        {Section::Watchlists, setting_key::active_watchlist, "7", ""},
        {Section::Layouts, setting_key::active_layout, "7", "Day"},
        {Section::Layouts, setting_key::active_layout, "5", ""},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(put_setting_on(*db, c.key, c.id));
        const auto section = read_export_section(*db, tmp.path(), c.section);
        ASSERT_TRUE(section) << section.error().text();
        const auto parsed = base::json::parse_value(section->document);
        ASSERT_TRUE(parsed && parsed->is_object()) << section->document;
        const base::json::Value* active = parsed->find("active");
        EXPECT_EQ(active && active->is_string() ? active->as_string() : std::string(), c.active)
            << c.key << "=" << c.id << ": " << section->document;
    }
}

// The alerts section carries the delivery settings of both channels, each
// under its own key, and nothing else stored beside them.
TEST(ExportArchive, TheAlertsSectionCarriesExactlyTheDeliverySettings) {
    test::TempDir tmp;
    auto db = open_workspace_db(tmp.path());
    ASSERT_TRUE(db) << db.error().text();
    struct Case {
        std::string_view key;
        bool travels;
    };
    const Case cases[] = {
        {setting_key::telegram_chat_id, true},
        {setting_key::email_smtp_host, true},
        {setting_key::email_smtp_port, true},
        {setting_key::email_smtp_user, true},
        {setting_key::email_to, true},
        {"telegram_bot_token", false},
        {"email_smtp_password", false},
        {"email_smtp_hosts", false},
        {"Email_To", false},
        {"telegram_chat_id ", false},
    };
    for (const Case& c : cases) ASSERT_TRUE(put_setting_on(*db, c.key, "v:" + std::string(c.key)));
    const auto section = read_export_section(*db, tmp.path(), Section::Alerts);
    ASSERT_TRUE(section) << section.error().text();
    const auto parsed = base::json::parse_value(section->document);
    ASSERT_TRUE(parsed && parsed->is_object()) << section->document;
    const base::json::Value* settings = parsed->find("settings");
    ASSERT_TRUE(settings && settings->is_object()) << section->document;
    std::size_t travelled = 0;
    for (const Case& c : cases) {
        const base::json::Value* v = settings->find(c.key);
        EXPECT_EQ(v != nullptr, c.travels) << c.key;
        if (v) {
            EXPECT_EQ(v->as_string(), "v:" + std::string(c.key)) << c.key;
        }
        travelled += c.travels;
    }
    EXPECT_EQ(settings->as_object().size(), travelled);
    EXPECT_EQ(std::size(telegram_delivery_keys) + std::size(email_delivery_keys), travelled);
}

TEST(ExportArchive, LinksAndPipesInTheScriptsFolderAreLeftOutWithANote) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    fill_workspace(ws);
    write_file(dir / "outside" / "secret.pine", "TOP SECRET");
    fs::create_symlink(dir / "outside" / "secret.pine", ws / "scripts" / "linked.pine");
    fs::create_directory_symlink(dir / "outside", ws / "scripts" / "linked_folder");
    ASSERT_EQ(::mkfifo((ws / "scripts" / "pipe.pine").c_str(), 0600), 0);
    // Larger than the program reads a script: an import would refuse the file.
    write_file(ws / "scripts" / "big.js", std::string(kScriptFileMaxBytes + 1, ' '));
    write_file(ws / "scripts" / "at_limit.js", std::string(kScriptFileMaxBytes, ' '));
    const fs::path dest = dir / "x.orvantis";
    std::vector<LeftOutScript> left_out{{"stale", "from before"}};
    auto m = export_workspace(ws, all_sections, dest, ExportOptions{true, &left_out});
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(left_out,
              (std::vector<LeftOutScript>{
                  {"big.js", "larger than 8 MB"}, {"linked.pine", "a link"}, {"pipe.pine", "not a regular file"}}));
    EXPECT_TRUE(read_import_archive(dest)) << "an export the import refuses";
    std::vector<std::string> scripts;
    for (const auto& e : entries_of(dest)) {
        if (e.name.starts_with("scripts/")) scripts.push_back(e.name);
        EXPECT_EQ(e.data.find("TOP SECRET"), std::string::npos) << e.name;
    }
    EXPECT_EQ(scripts, (std::vector<std::string>{"scripts/at_limit.js", "scripts/lib/calc.py", "scripts/trend.pine"}));
    const auto notes = base::recent_actions();
    auto noted = [&](std::string_view name) {
        return std::ranges::any_of(notes, [&](const std::string& l) {
            return l.find("export: left out the script " + std::string(name) + ":") != std::string::npos;
        });
    };
    EXPECT_TRUE(noted("linked.pine"));
    EXPECT_TRUE(noted("pipe.pine"));
    EXPECT_TRUE(noted("big.js"));
}

// The fault this guards: a script whose file name is not UTF-8 was left out
// of the export with no word, neither in the archive nor in the list of files
// left out. Each such script, and each such folder (with the scripts in it),
// is named there as shown; other files are not scripts and stay unnamed.
TEST(ExportArchive, ScriptsAndFoldersWhoseNamesAreNotUtf8AreNamedAsLeftOut) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    fill_workspace(ws);
    const std::string bad_bytes[] = {"\xff", "\xc3", "\xe9t\xe9", "\xed\xa0\x80", "\xc0\xaf"};
    std::vector<LeftOutScript> want;
    const std::string replacement = "\uFFFD";
    for (std::size_t i = 0; i < std::size(bad_bytes); ++i) {
        const std::string& bad = bad_bytes[i];
        std::string shown;
        for (std::size_t k = 0; k < bad.size(); ++k)
            shown += (static_cast<unsigned char>(bad[k]) < 0x80) ? std::string(1, bad[k]) : replacement;
        const std::string n = std::to_string(i);
        write_file(ws / "scripts" / ("s" + n + bad + ".pine"), "//@version=5\nindicator(\"x\")\nplot(close)\n");
        want.push_back({"s" + n + shown + ".pine", "a name that is not UTF-8"});
        write_file(ws / "scripts" / ("f" + n + bad) / "inside.js", "x");
        want.push_back({"f" + n + shown, "a name that is not UTF-8"});
        write_file(ws / "scripts" / ("notes" + n + bad + ".txt"), "not a script");
    }
    std::sort(want.begin(), want.end(), [](const LeftOutScript& a, const LeftOutScript& b) { return a.name < b.name; });
    const fs::path dest = dir / "x.orvantis";
    std::vector<LeftOutScript> left_out;
    auto m = export_workspace(ws, all_sections, dest, ExportOptions{true, &left_out});
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(left_out, want);
    EXPECT_TRUE(read_import_archive(dest)) << "an export the import refuses";
    std::vector<std::string> scripts;
    for (const auto& e : entries_of(dest))
        if (e.name.starts_with("scripts/")) scripts.push_back(e.name);
    EXPECT_EQ(scripts, (std::vector<std::string>{"scripts/lib/calc.py", "scripts/trend.pine"}));
}

// An export never writes what the import would refuse: a section larger than
// its bound fails the export, so no backup is one that cannot be restored.
TEST(ExportArchive, ASectionLargerThanAnImportTakesIsNotExported) {
    auto repeated = [](std::string_view item, int n) {
        std::string out = "[";
        for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::string(item);
        return out + "]";
    };
    const struct {
        const char* what;
        std::string sql;  // run on the workspace before the export
        Section section;
        std::string expected;
    } cases[] = {
        {"a section over its bytes",
         "INSERT OR REPLACE INTO settings VALUES ('screener', '" +
             std::string(section_max_bytes(Section::Screener) + 1, ' ') + "')",
         Section::Screener, "The screener settings are too big to export."},
        {"one symbol with more drawings than an import takes",
         "INSERT INTO drawings VALUES ('NASDAQ:AAPL', '" + repeated("{}", int(max_drawings_per_symbol) + 1) + "')",
         Section::Drawings, "The drawings are too big to export: one symbol holds more than 20,000 drawings."},
        {"more rows than an import takes",
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(section_max_rows(Section::Favorites) + 1) +
             ") INSERT INTO favorites SELECT 'tf', 'k' || i, i FROM n",
         Section::Favorites, "The favorites are too big to export: it holds more than 20,000 favorites."},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path ws = dir / "ws";
        fill_workspace(ws);
        {
            auto db = open_workspace_db(ws);
            ASSERT_TRUE(db);
            exec_or_fail(*db, c.sql);
        }
        const fs::path dest = dir / "x.orvantis";
        const Section one[] = {c.section};
        auto m = export_workspace(ws, one, dest);
        ASSERT_FALSE(m) << c.what;
        EXPECT_EQ(m.error().text(), c.expected) << c.what;
        EXPECT_FALSE(fs::exists(dest)) << c.what;
        EXPECT_FALSE(fs::exists(partial_path_of(dest))) << c.what;
        const Section others[] = {Section::Watchlists, Section::Scripts};
        EXPECT_TRUE(export_workspace(ws, others, dest)) << c.what << ": the other sections still export";
    }
    // Within their bounds, sections together over the archive's fail the export as a whole.
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    fill_workspace(ws);
    {
        auto db = open_workspace_db(ws);
        ASSERT_TRUE(db);
        exec_or_fail(*db, "INSERT INTO drawings VALUES ('A', '[\"" + std::string(62 << 20, 'a') + "\"]')");
        exec_or_fail(*db, "INSERT INTO layouts VALUES (77, 'L', '" + std::string(31 << 20, 'l') + "', 0)");
        exec_or_fail(*db, "INSERT INTO alerts VALUES (77, '" + std::string(15 << 20, 'x') + "')");
        exec_or_fail(*db, "INSERT OR REPLACE INTO settings VALUES ('paper_accounts', '{\"accounts\":[\"" +
                              std::string(7 << 20, 'p') + "\"],\"active\":0}')");
        exec_or_fail(*db, "INSERT INTO templates VALUES ('k', 'n', '" + std::string(7 << 20, 't') + "', 0)");
        exec_or_fail(*db, "INSERT INTO watchlists VALUES (77, 9, 'W', '" + std::string(7 << 20, 'w') + "')");
    }
    auto m = export_workspace(ws, all_sections, dir / "x.orvantis");
    ASSERT_FALSE(m);
    EXPECT_EQ(m.error().text(), "The workspace is too big to export.");
}

TEST(ExportArchive, OtherToolsTestTheFileWithoutAWarning) {
    test::TempDir dir;
    fill_workspace(dir / "ws");
    const fs::path dest = dir / "x.orvantis";
    ASSERT_TRUE(export_workspace(dir / "ws", all_sections, dest));
    if (run_command("command -v unzip").status == 0) {
        auto ran = run_command("unzip -t '" + dest.string() + "'");
        EXPECT_EQ(ran.status, 0) << ran.output;
        EXPECT_EQ(ran.output.find("warning"), std::string::npos) << ran.output;
    }
    if (run_command("command -v python3").status == 0) {
        auto ran = run_command(
            "python3 -W error -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
            "r=z.testzip(); sys.exit(0 if r is None else 1)\" '" +
            dest.string() + "'");
        EXPECT_EQ(ran.status, 0) << ran.output;
        EXPECT_EQ(ran.output, "");
    }
}

TEST(ExportArchive, OnlyAlertsGivesTwoEntriesAndCountsLeaveOutZeros) {
    test::TempDir dir;
    ASSERT_TRUE(open_workspace_db(dir / "ws"));
    const Section only[] = {Section::Alerts, Section::Lab};
    auto m = export_workspace(dir / "ws", only, dir / "a.orvantis");
    ASSERT_TRUE(m);
    auto entries = entries_of(dir / "a.orvantis");
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].data, "null");
    EXPECT_EQ(m->items.size(), 2u);
    EXPECT_EQ(m->items.at("lab"), 0u);
    EXPECT_TRUE(manifest_section_counts(*m).empty());
}

TEST(ExportArchive, AFailedExportLeavesTheOldFileAndNoPartialFile) {
    test::TempDir dir;
    fill_workspace(dir / "ws");
    const fs::path dest = dir / "keep.orvantis";
    write_file(dest, "old");
    // A table the export cannot read ends it after the first sections went into the file.
    {
        auto db = open_workspace_db(dir / "ws");
        ASSERT_TRUE(db);
        exec_or_fail(*db, "ALTER TABLE favorites RENAME COLUMN key TO k");
    }
    auto m = export_workspace(dir / "ws", all_sections, dest);
    ASSERT_FALSE(m);
    EXPECT_EQ(read_file(dest), "old");
    EXPECT_FALSE(fs::exists(dir / "keep.part"));
}

TEST(ExportArchive, APipeNamedLikeAScriptIsNoScript) {
    test::TempDir dir;
    fill_workspace(dir / "ws");
    const fs::path dest = dir / "keep.orvantis";
    write_file(dest, "old");
    // The scripts folder is walked as the editor walks it: a named pipe is
    // never read (nobody writes it, so a read would never end) nor listed.
    ASSERT_EQ(::mkfifo((dir / "ws" / "scripts" / "pipe.py").c_str(), 0600), 0);
    auto m = export_workspace(dir / "ws", all_sections, dest);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->items.at("scripts"), 2u);
    EXPECT_NE(read_file(dest), "old");
    EXPECT_FALSE(fs::exists(dir / "keep.part"));
}

// The export keeps the archive's digest with it, for a transfer to send
// without hashing the file first; it holds only while the file's size and
// modification time are the ones it was taken at.
TEST(ExportArchive, TheArchiveKeepsItsDigestWhileItsSizeAndTimeStay) {
    enum class Change { None, NewTime, Appended, Forgotten };
    for (Change change : {Change::None, Change::NewTime, Change::Appended, Change::Forgotten}) {
        test::TempDir dir;
        fill_workspace(dir / "ws");
        const fs::path dest = dir / "outgoing.orvantis";
        auto m = export_workspace(dir / "ws", all_sections, dest);
        ASSERT_TRUE(m) << m.error().text();
        const std::string bytes = read_file(dest);
        const int fd = ::open(dest.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (change == Change::NewTime) {
            const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000, 0}};
            ASSERT_EQ(::futimens(fd, times), 0);
        }
        if (change == Change::Appended) {
            ASSERT_EQ(::pwrite(fd, "x", 1, static_cast<off_t>(bytes.size())), 1);
        }
        if (change == Change::Forgotten) forget_file_digest(fd);
        const auto kept = remembered_file_digest(fd);
        ::close(fd);
        if (change != Change::None) {
            EXPECT_FALSE(kept) << static_cast<int>(change);
            continue;
        }
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->size, bytes.size());
        EXPECT_EQ(kept->sha256, sha256_hex(bytes));
    }
}

}  // namespace
}  // namespace orv::core
