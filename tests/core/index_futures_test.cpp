// The two index futures by symbol id and by search text.
#include <gtest/gtest.h>

#include "core/catalogues.hpp"
#include "core/index_futures.hpp"

#include <string_view>

namespace orv::core {
namespace {

TEST(IndexFutures, ByIdAndBySearchText) {
    struct Case {
        std::string_view text;
        std::string_view by_id;      // the root, empty for none
        std::string_view by_search;  // the root, empty for none
    };
    const Case cases[] = {
        {"TASTYTRADE:/ES", "ES", ""},
        {"YAHOO:ES=F", "ES", ""},
        {"CME:ES1!", "ES", ""},
        {"TASTYTRADE:/NQ", "NQ", ""},
        {"YAHOO:NQ=F", "NQ", ""},
        {"CME:NQ1!", "NQ", ""},
        {"cme:es1!", "", ""},
        {"CME:ES2!", "", ""},
        {"CME:ES1! ", "", ""},
        {"ES", "", ""},
        {"/ES", "", "ES"},
        {"ES1!", "", "ES"},
        {"ES=F", "", "ES"},
        {"/CME:ES1!", "", "ES"},
        {"/NQ", "", "NQ"},
        {"NQ1!", "", "NQ"},
        {"NQ=F", "", "NQ"},
        {"/CME:NQ1!", "", "NQ"},
        {"/es", "", ""},
        {"", "", ""},
        {"/YM", "", ""},
    };
    for (const Case& c : cases) {
        const IndexFuture* id = index_future_of(c.text);
        const IndexFuture* searched = index_future_searched(c.text);
        EXPECT_EQ(id ? id->root : std::string_view(), c.by_id) << c.text;
        EXPECT_EQ(searched ? searched->root : std::string_view(), c.by_search) << c.text;
    }
}

// The catalogue's records of the two futures are ones the routing knows.
TEST(IndexFutures, TheCatalogueNamesThemByTheirIds) {
    const auto futures = equity_index_futures();
    ASSERT_EQ(futures.size(), 2u);
    EXPECT_EQ(futures[0].id, "CME:ES1!");
    EXPECT_EQ(futures[0].description, "E-mini S&P 500");
    EXPECT_EQ(futures[1].id, "CME:NQ1!");
    EXPECT_EQ(futures[1].description, "E-mini Nasdaq-100");
    for (const auto& s : futures) EXPECT_NE(index_future_of(s.id), nullptr) << s.id;
}

}  // namespace
}  // namespace orv::core
