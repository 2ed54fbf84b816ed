// Past values whose offsets are themselves past values, nested deep: each
// level's offset is read once, whichever way the tree is evaluated, so a
// failing offset at the bottom is told as soon as it is reached rather than
// after every level has read the one below it again (twice as often at each
// level: a nest of 40 would never end).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "pine/run.hpp"
#include "tests/pine/script_support.hpp"
#include "tests/support/hang.hpp"

namespace orv::pine {
namespace {

// bar_index[math.abs(bar_index[... math.abs(inner) % 4 ...]) % 4], `depth` deep.
std::string nested_offsets(int depth, const std::string& inner) {
    std::string tree = inner;
    for (int i = 0; i < depth; ++i) tree = "bar_index[math.abs(" + tree + ") % 4]";
    return tree;
}

struct NestRow {
    const char* what;
    const char* inner;  // the offset at the bottom of the nest
    const char* error;  // the error of the first bar, or none
    double first_plot;  // the first bar's plot where there is no error
};

TEST(PineNestedOffsets, EachLevelReadsItsOffsetOnce) {
    const NestRow rows[] = {
        // bar_index[1] on the first bar is na, so the offset above it is na.
        {"an offset that is na at the bottom", "bar_index[1]", "Line 3: The history offset is na.", 0},
        {"offsets that all read", "0", nullptr, 0},
    };
    for (const NestRow& row : rows) {
        SCOPED_TRACE(row.what);
        const auto script =
            test_script::compiled("//@version=6\nindicator(\"n\")\nplot(" + nested_offsets(40, row.inner) + ")\n");
        ASSERT_TRUE(script);
        auto rt = pine_runtime_new(script, {});
        // The limit out of the way: a nest read again at every level ends by it, not by the offset.
        rt->time_limit_ms = test::kHangDeadline.count();
        series::StepOutputs out;
        out.resize(rt->program->plots.size(), rt->program->fills.size());
        const series::Bar bar{1704067200000, 1, 2, 0.5, 1.5, 100};
        rt->step(series::BarCtx{0, 1, bar, 1, core::TimeUnit::Day, false, false, false}, out);
        if (row.error) {
            ASSERT_TRUE(rt->error);
            EXPECT_EQ(run_error_text(*rt->error), row.error);
        } else {
            ASSERT_FALSE(rt->error) << run_error_text(*rt->error);
            ASSERT_EQ(out.values.size(), 1u);
            EXPECT_EQ(out.values[0], row.first_plot);
        }
    }
}

}  // namespace
}  // namespace orv::pine
