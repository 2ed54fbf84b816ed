// Adding the chart's symbol to a watchlist.
#include <gtest/gtest.h>

#include "app/watchlists/watchlist_edit.hpp"

namespace orv::app {
namespace {

core::Symbol sym(const char* id) { return {id, "", core::AssetClass::Stock, "USD", 0.01, 1.0, "UTC"}; }
WatchlistItem section(const char* name) { return WatchlistSection{name, false}; }

// The new symbol ends the first group: before the second section header, else last.
TEST(WatchlistEdits, TheChartsSymbolEndsTheFirstGroup) {
    const core::Symbol n = sym("N:NEW");
    struct Case {
        std::vector<WatchlistItem> items;
        std::vector<WatchlistItem> want;
        bool added;
    } cases[] = {
        {{section("A"), sym("X:X"), sym("Y:Y"), section("B"), sym("Z:Z")},
         {section("A"), sym("X:X"), sym("Y:Y"), n, section("B"), sym("Z:Z")}, true},
        {{sym("X:X"), section("B"), sym("Z:Z")}, {sym("X:X"), n, section("B"), sym("Z:Z")}, true},
        {{sym("X:X"), sym("Y:Y")}, {sym("X:X"), sym("Y:Y"), n}, true},
        {{}, {n}, true},
        {{section("A")}, {section("A"), n}, true},
        {{section("A"), section("B")}, {section("A"), n, section("B")}, true},
        {{section("B"), sym("N:NEW")}, {section("B"), sym("N:NEW")}, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(add_symbol_to_first_group(c.items, n), c.added);
        EXPECT_EQ(c.items, c.want);
    }
}

}  // namespace
}  // namespace orv::app
