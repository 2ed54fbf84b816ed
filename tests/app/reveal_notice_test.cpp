// A folder the user asked to see that cannot be shown: a notice, told once
// while its pop-up shows, from the interface thread or from a worker.
#include "app/notes/notes_state.hpp"
#include "app/notes/reveal_notice.hpp"
#include "base/diag.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

namespace orv::app {
namespace {

// Runs the body with ORVANTIS_HEADLESS unset (headless runs show nothing), then restores it.
struct ShownRun {
    ::orv::test::EnvScope headless{"ORVANTIS_HEADLESS", std::nullopt};
};

TEST(RevealNotice, TheBodyNamesTheFolderAndTheReason) {
    struct Case {
        const char* path;
        const char* why;
        const char* body;
    };
    const Case cases[] = {
        {"/w/scripts/.", "the folder does not exist", "/w/scripts: the folder does not exist."},
        {"/w/scripts/a.py", "no file manager.", "/w/scripts/a.py: no file manager."},
        {"/w/snapshots", "", "/w/snapshots: no reason given."},
    };
    for (const auto& c : cases) EXPECT_EQ(reveal_failure_text(c.path, c.why), c.body) << c.path;
}

// A plain file whose path a folder cannot be made under, with shown runs.
struct RevealFailing : ::testing::Test {
    test::TempDir dir;
    ::orv::test::LogPathScope log_here{dir / "log"};
    ShownRun shown;
    NotesState notes;
    void SetUp() override { std::ofstream(dir / "plain") << "a file, not a folder"; }
};

TEST_F(RevealFailing, AFailureIsToldOnceWhileItsPopupShows) {
    const auto unreachable = dir / "plain" / "sub" / ".";  // its folder cannot be made under a file
    reveal_with_notice(notes, unreachable);
    ASSERT_EQ(notes.popups.size(), 1u);
    EXPECT_EQ(notes.list.front().title, "Couldn't open the folder");
    EXPECT_EQ(notes.list.front().body, (dir / "plain" / "sub").string() + ": the folder does not exist.");
    EXPECT_FALSE(notes.list.front().action) << "its action would only fail again";
    reveal_with_notice(notes, unreachable);
    EXPECT_EQ(notes.list.size(), 1u) << "a second click does not stack the same pop-up";
    notes.popups.clear();  // the pop-up went away
    reveal_with_notice(notes, unreachable);
    EXPECT_EQ(notes.list.size(), 2u);
}

TEST_F(RevealFailing, AWorkersFailureWaitsForTheFrame) {
    std::thread([late = notes.late_reveals, path = dir / "plain" / "sub" / "f.luau"] {
        reveal_from_worker(late, path);
    }).join();
    EXPECT_TRUE(notes.list.empty()) << "nothing touches the notices off the interface thread";
    post_reveal_failures(notes);
    ASSERT_EQ(notes.list.size(), 1u);
    EXPECT_EQ(notes.list.front().body, (dir / "plain" / "sub" / "f.luau").string() + ": the folder does not exist.");
    post_reveal_failures(notes);
    EXPECT_EQ(notes.list.size(), 1u);
}

}  // namespace
}  // namespace orv::app
