#include "engine/lab/record_text.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orv::engine {
namespace {

TEST(LabRecordText, MetricsCells) {
    TrialMetrics m{1234.5, 1.2345, 10, 60, std::numeric_limits<double>::quiet_NaN(), 100, 0.1, 1.5, 2, 12.25, 123.45};
    EXPECT_EQ(metrics_csv_cells(m), "1234.5,1.2345,10,60,,100,0.1,1.5,2,12.25,123.45");
    EXPECT_EQ(metrics_csv_cells(TrialMetrics{}), "0,0,0,0,0,0,0,0,0,0,0");
    TrialMetrics small;
    small.net_profit = 0.0000001;
    small.sharpe = -0.0;
    small.cagr = std::numeric_limits<double>::infinity();
    EXPECT_EQ(metrics_csv_cells(small), "0.0000001,0,0,0,0,0,0,-0,0,,0");
}

TEST(LabRecordText, TimeText) {
    struct Case {
        std::int64_t ms;
        const char* text;
    };
    const Case cases[] = {{0, "1970-01-01T00:00:00Z"},
                          {1'500, "1970-01-01T00:00:01.5Z"},
                          {1'234, "1970-01-01T00:00:01.234Z"},
                          {-1, "1969-12-31T23:59:59.999Z"},
                          {253'402'207'200'001, ""}};
    for (const Case& c : cases) EXPECT_EQ(time_text(c.ms), c.text) << c.ms;
}

}  // namespace
}  // namespace orv::engine
