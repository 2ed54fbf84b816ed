#include "engine/report_table_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::engine {
namespace {

TEST(ReportTableColumns, LabelAndValueWidths) {
    struct Case {
        double width;
        std::size_t headers;
        double label;
        double column;
    } cases[] = {
        {1000, 3, 320, 200},         // wide: both at their caps
        {400, 3, 200, 200.0 / 3.0},  // 0.34 x 400 is below the label minimum
        {800, 2, 272, 200},          // 0.34 x 800 = 272; (800 - 272) / 2 = 264 capped
        {700, 4, 238, 115.5},
        {600, 0, 204, 200},  // no headers: one column
        {150, 3, 200, 0},    // narrower than the label column
        {0, 3, 200, 0},
        {-10, 3, 200, 0},
        {std::numeric_limits<double>::quiet_NaN(), 2, 200, 0},
        {std::numeric_limits<double>::infinity(), 2, 200, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const ReportTableColumns got = report_table_columns(c.width, c.headers);
        EXPECT_DOUBLE_EQ(got.label_width, c.label);
        EXPECT_DOUBLE_EQ(got.column_width, c.column);
    }
}

TEST(ReportTableColumns, CellTextRightEnds) {
    const ReportTableColumns c = report_table_columns(1000, 3);
    EXPECT_DOUBLE_EQ(c.text_right(1), 512);
    EXPECT_DOUBLE_EQ(c.text_right(3), 912);
}

}  // namespace
}  // namespace orv::engine
