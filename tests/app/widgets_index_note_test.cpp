/*
 * Checks the note text built from an index definition and the current time, and the date helpers
 * under it. Times are UTC milliseconds passed in as values, so the results don't depend on the
 * clock of the machine.
 */
#include "app/indices/index_note.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

// 2024-03-05 12:00 UTC and neighbours.
constexpr std::int64_t kMar5Noon = 1709640000000;
constexpr std::int64_t kApr1 = 1711929600000;
// Both dates are exact midnights, so kApr1 - 1 is the last millisecond of March.
constexpr std::int64_t kOct1 = 1727740800000;

TEST(IndexWeightingNote, LinesInOrder) {
    struct Case {
        IndexNoteInput def;
        std::int64_t now;
        std::string text;
    };
    const Case cases[] = {
        {{0, 1000.0, false, false, {}}, kMar5Noon, "Free-float market cap, base 1000."},
        {{2, 100.5, true, false, {}},
         kMar5Noon,
         "Equal weight, base 100.5.\nWeighted equally for now: a member has no share count."},
        {{1, 1000.0, false, true, kMar5Noon},
         kMar5Noon,
         "Full market cap, base 1000.\nLast rebalanced 5 Mar 2024.\nNext rebalance 1 Apr 2024 (1 April and 1 "
         "October)."},
        {{1, 1000.0, false, true, {}},
         kApr1,
         "Full market cap, base 1000.\nNext rebalance 1 Oct 2024 (1 April and 1 October)."},
    };
    for (const auto& c : cases) EXPECT_EQ(index_weighting_note(c.def, c.now), c.text);
}

// The search is strictly after now: at exactly kApr1 the answer is already kOct1, and from kOct1
// it rolls into the next year.
TEST(IndexWeightingNote, NextRebalanceIsTheFirstDateAfterNow) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {kMar5Noon, kApr1}, {kApr1 - 1, kApr1}, {kApr1, kOct1}, {kOct1, 1743465600000 /* 1 Apr 2025 */}};
    for (auto [now, next] : cases) EXPECT_EQ(next_rebalance_ms(now), next) << now;
    EXPECT_EQ(day_month_year(kOct1), "1 Oct 2024");
}

}  // namespace
}  // namespace orv::app
