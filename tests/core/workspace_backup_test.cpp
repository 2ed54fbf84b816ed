/*
 * Exercises backup writing and pruning against real folders in a temporary directory, judging
 * results by the sorted file names left behind. A test seeds a backups folder, calls the writer or
 * the daily routine, then compares the listing or a file's content with what was seeded. The
 * seeded files hold dummy text, so where pruning is tested the choice of what to delete rests on
 * names. The last test checks the stamp formats that let name order stand for time order.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "core/export/backups.hpp"
#include "tests/core/workspace_export_fixture.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

using namespace export_test;

// Directory iteration has no defined order, so the names are sorted before they can be compared
// with a fixed list. The iterator throws when backups does not exist.
std::vector<std::string> backup_names(const fs::path& ws) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(ws / "backups")) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(WorkspaceBackups, KeepTheNewestOfTheirPrefixAndNothingElseIsTouched) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    ASSERT_TRUE(open_workspace_db(ws));
    for (int day = 1; day <= 6; ++day) write_file(ws / "backups" / fmt::format("daily-2026-01-0{}.orvantis", day), "x");
    // Near misses that must survive: right prefix but no date, wrong ending, extra ending, another
    // prefix. Each differs from a prunable name in one respect.
    for (const char* other : {"daily-old.orvantis", "daily-notes.txt", "daily-2026-01-01.orvantis.bak",
                              "before-import-2026-01-01-000000.000.orvantis", "daily-2026-01-09.part"})
        write_file(ws / "backups" / other, "x");
    // The six seeded days plus this one make seven dated backups. The expected list holds six of
    // them, so exactly the oldest, 2026-01-01, goes.
    auto path = write_backup(ws, "daily-", "2026-01-08", daily_backups_kept);
    ASSERT_TRUE(path) << path.error().text();
    EXPECT_EQ(path->filename(), "daily-2026-01-08.orvantis");
    const std::vector<std::string> expected = {"before-import-2026-01-01-000000.000.orvantis",
                                               "daily-2026-01-01.orvantis.bak",
                                               "daily-2026-01-02.orvantis",
                                               "daily-2026-01-03.orvantis",
                                               "daily-2026-01-04.orvantis",
                                               "daily-2026-01-05.orvantis",
                                               "daily-2026-01-06.orvantis",
                                               "daily-2026-01-08.orvantis",
                                               "daily-2026-01-09.part",
                                               "daily-notes.txt",
                                               "daily-old.orvantis"};
    EXPECT_EQ(backup_names(ws), expected);
}

// The fault this guards: with backups/ a link to a folder of the user's
// elsewhere, a backup was written there and the oldest files of its pattern
// there were removed. The folder is held from the workspace folder: nothing
// is written or removed through the link, and the user is told why.
TEST(WorkspaceBackups, ABackupsFolderThatIsALinkIsNeitherWrittenNorPrunedThrough) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    const fs::path elsewhere = dir / "elsewhere";
    ASSERT_TRUE(open_workspace_db(ws));
    for (int day = 1; day <= 4; ++day) write_file(elsewhere / fmt::format("daily-2026-01-0{}.orvantis", day), "mine");
    fs::create_directory_symlink(elsewhere, ws / "backups");
    // With a limit of 2, four old files and one new one, pruning through the link would visibly
    // delete some of the user's files.
    auto path = write_backup(ws, "daily-", "2026-01-08", 2);
    ASSERT_FALSE(path);
    EXPECT_NE(path.error().text().find("the folder backups is a link"), std::string::npos) << path.error().text();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(elsewhere)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"daily-2026-01-01.orvantis", "daily-2026-01-02.orvantis",
                                               "daily-2026-01-03.orvantis", "daily-2026-01-04.orvantis"}));
}

TEST(WorkspaceBackups, TheDailyBackupIsWrittenOncePerDayAndNotForAnEmptyFolder) {
    test::TempDir dir;
    const fs::path ws = dir / "ws";
    fs::create_directories(ws);
    daily_backup_thread(ws, "2026-03-07");
    EXPECT_FALSE(fs::exists(ws / "backups"));
    fill_workspace(ws);
    daily_backup_thread(ws, "2026-03-07");
    const fs::path file = ws / "backups" / "daily-2026-03-07.orvantis";
    ASSERT_TRUE(fs::exists(file));
    // The marker text replaces the real backup, so a second run on the same day that wrote again
    // would destroy it and be noticed.
    write_file(file, "kept");
    daily_backup_thread(ws, "2026-03-07");
    EXPECT_EQ(read_file(file), "kept");
}

TEST(WorkspaceBackups, StampsSortInTimeOrder) {
    const std::string date = local_date_stamp(), time = local_time_stamp();
    EXPECT_EQ(date.size(), 10u);
    EXPECT_EQ(time.size(), 21u) << time;  // 2026-03-07-142501.250
    // The date is read first. If midnight passes between the two calls the prefix differs, but the
    // later stamp still sorts after the date.
    EXPECT_TRUE(time.starts_with(date) || time > date);
    // Ten characters of date, a dash and six digits of time fill indexes 0 to 16, so the dot sits
    // at 17 and three digits of milliseconds complete the 21.
    EXPECT_EQ(time[17], '.');
}

}  // namespace
}  // namespace orv::core
