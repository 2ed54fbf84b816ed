// The indices' "Price" and "Value" cells: the tick's decimals and at least
// two; a row without a symbol (an index's own row, a compared index) two.
#include "app/indices/index_table.hpp"
#include "core/symbol.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv::app {
namespace {

TEST(IndexValueText, TheTicksDecimalsAndAtLeastTwo) {
    struct Case {
        double last;
        std::optional<double> tick;  // none: a row without a symbol
        std::string shown;
    };
    const Case cases[] = {
        {999.0712, std::nullopt, "999.07"},
        {986.5678, std::nullopt, "986.57"},
        {12345.6, std::nullopt, "12,345.60"},
        {101.25, 0.05, "101.25"},
        {1.23456, 0.0001, "1.2346"},
        {99.5, 0.25, "99.50"},
        {82.0, 1.0, "82.00"},
        {250.0, 0.0, "250.00"},
        {0.123456, 0.000001, "0.123456"},
    };
    for (const Case& c : cases) {
        std::optional<core::Symbol> symbol;
        if (c.tick) {
            symbol.emplace();
            symbol->tick_size = *c.tick;
        }
        EXPECT_EQ(index_value_text(c.last, symbol ? &*symbol : nullptr), c.shown)
            << c.last << " at tick " << (c.tick ? *c.tick : -1.0);
    }
}

}  // namespace
}  // namespace orv::app
