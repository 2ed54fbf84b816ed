// A fresh symbol search: the typed text with the cursor after its last
// character, opening the pick on the chart, nothing selected yet.
#include "app/dialog_openers.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

TEST(NewSymbolSearch, CursorAfterTheLastCharacterNotByte) {
    struct Case {
        std::string_view query;
        std::size_t cursor;
    };
    const Case cases[] = {{"", 0}, {"AAPL", 4}, {"\xC3\x84PFEL", 5}, {"\xE8\x8C\x85\xE5\x8F\xB0", 2}};
    for (const Case& c : cases) {
        const SymbolDialog d = new_symbol_search(c.query);
        EXPECT_EQ(d.query, c.query);
        EXPECT_EQ(d.cursor, c.cursor) << c.query;
        EXPECT_EQ(d.target, SymbolTarget::OpenOnChart);
        EXPECT_EQ(d.selected, 0u);
        EXPECT_TRUE(d.quotes.empty());
        EXPECT_FALSE(d.last_key);
        EXPECT_FALSE(d.results.empty());  // the starting list shows before any search
    }
}

}  // namespace
}  // namespace orv::app
