// Failed workspace writes: logged every time, noticed once per run of failures of one kind.
#include "app/notes/notes_state.hpp"
#include "app/notes/save_notice.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

long notices_titled(const NotesState& notes, std::string_view title) {
    return std::ranges::count_if(notes.list, [&](const Notice& n) { return n.title == title; });
}

TEST(SaveNotice, ARunOfFailuresIsToldOnceAndASuccessEndsTheRun) {
    NotesState notes;
    const core::StorageResult<void> failed = std::unexpected(core::StorageError::message("The disk is full."));
    const core::StorageResult<void> saved{};
    struct Step {
        std::string_view what;
        const core::StorageResult<void>* result;
        long watchlist_notices, drawing_notices;
    };
    const Step steps[] = {
        {"watchlists", &failed, 1, 0},  // the first failure is told
        {"watchlists", &failed, 1, 0},  // a retry that fails again is not
        {"drawings", &failed, 1, 1},    // another kind is told on its own
        {"watchlists", &saved, 1, 1},   // a success ends the run
        {"watchlists", &failed, 2, 1},  // so the next failure is told again
    };
    for (const Step& s : steps) {
        EXPECT_EQ(note_save(notes, s.what, *s.result), s.result->has_value());
        EXPECT_EQ(notices_titled(notes, "Couldn't save the watchlists"), s.watchlist_notices) << s.what;
        EXPECT_EQ(notices_titled(notes, "Couldn't save the drawings"), s.drawing_notices) << s.what;
    }
    EXPECT_EQ(notes.list.front().body.rfind("The disk is full. ", 0), 0u) << notes.list.front().body;
}

}  // namespace
}  // namespace orv::app
