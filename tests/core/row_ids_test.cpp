/*
 * Checks how the id of a new row is chosen: one past the largest taken and at least 1, or the
 * lowest free id from 1 up once the type's largest value is in use. The rule is first run on plain
 * lists of signed and unsigned ids, then on an object that hands out several ids in a row, and
 * last on a real database table.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "core/row_ids.hpp"
#include "tests/support/temp_dir.hpp"

namespace orv::core {
namespace {

// Adding one to this value would overflow, so the cases gather around it.
constexpr std::int64_t kTop = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kBottom = std::numeric_limits<std::int64_t>::min();

TEST(RowIds, NextFreeId) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> taken;
        std::optional<std::int64_t> expected;
    };
    // Gaps are filled only when there is no room above: {1, 5, 3} gives 6, not 2, while {kTop, 1,
    // 2, 4} cannot go up and gives 3, the first number missing from 1 on.
    const Case cases[] = {
        {"an empty table starts at 1", {}, 1},
        {"one row", {7}, 8},
        {"after the largest, gaps below stay", {1, 5, 3}, 6},
        {"negative and zero ids are left alone", {-4, 0}, 1},
        {"only the smallest id there is", {kBottom}, 1},
        {"one below the largest id there is", {kTop - 1}, kTop},
        {"the largest id alone: the bottom is free", {kTop}, 1},
        {"the largest id: the first gap from the bottom", {kTop, 1, 2, 4}, 3},
        {"the largest id and duplicates", {kTop, 2, 1, 1, 2}, 3},
        {"the largest id twice", {kTop, kTop}, 1},
        {"the largest id with negatives", {kTop, -1, kBottom}, 1},
        {"the largest id and its neighbour below", {kTop, kTop - 1, 1}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(next_free_id(c.taken), c.expected) << c.what;
}

// Drawings take unsigned ids by the same rule, up to the largest unsigned id.
TEST(RowIds, NextFreeUnsignedId) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* what;
        std::vector<std::uint64_t> taken;
        std::optional<std::uint64_t> expected;
    };
    const Case cases[] = {
        {"none taken starts at 1", {}, 1},
        {"zero is left alone", {0}, 1},
        {"one past the largest", {3, 9}, 10},
        {"past the largest signed id", {std::uint64_t(kTop)}, std::uint64_t(kTop) + 1},
        {"one below the largest id there is", {top - 1}, top},
        {"the largest id alone: the bottom is free", {top}, 1},
        {"the largest id and its neighbour below", {top, top - 1}, 1},
        {"the largest id: the first gap from the bottom", {top, 1, 2, 4}, 3},
        {"the largest id twice", {top, top}, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(next_free_id(c.taken), c.expected) << c.what;
    // Taken one after another, two never meet.
    const std::uint64_t stored[] = {top - 1};
    // An id handed out counts as taken for the next call. The first take uses the last number
    // above top - 1, so the following ones start again from the bottom with 1 and 2.
    BasicFreeIds<std::uint64_t> ids(stored);
    EXPECT_EQ(ids.take(), top);
    EXPECT_EQ(ids.take(), 1u);
    EXPECT_EQ(ids.take(), 2u);
}

TEST(RowIds, TheNewRowOfATableAtTheLargestIdTakesAFreeOne) {
    // Declared before the database, so the folder object outlives it.
    test::TempDir dir;
    auto db = open_workspace_db(dir.path());
    ASSERT_TRUE(db);
    auto empty = next_free_row_id(*db, "alerts");
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_EQ(*empty, 1);
    // The long number is kTop. With 1 and 3 also stored, the lowest gap is 2, and the second call
    // sees these rows because it reads the table again.
    ASSERT_TRUE(db->exec("INSERT INTO alerts VALUES (9223372036854775807, '{}'), (1, '{}'), (3, '{}')"));
    auto id = next_free_row_id(*db, "alerts");
    ASSERT_TRUE(id) << id.error().text();
    EXPECT_EQ(*id, 2);
}

}  // namespace
}  // namespace orv::core
