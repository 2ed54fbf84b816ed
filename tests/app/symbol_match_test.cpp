/*
 * Checks which rows stay when symbols are removed from a watchlist or an index. In both cases true
 * means the row is kept. Watchlist removal compares names with the full id or the ticker, while
 * index removal first reduces the name to a loose key.
 */
#include "agent/tools/args.hpp"
#include "app/watchlists/symbol_match.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

core::Symbol symbol(std::string id) {
    core::Symbol s;
    s.id = std::move(id);
    return s;
}

// The id's case is ignored, but the match must be whole: "AAP" leaves AAPL in place, and so does
// another exchange's prefix.
TEST(SymbolMatch, WatchlistRemovalsMatchIdOrTicker) {
    struct Case {
        std::vector<std::string> names;  // as the tool passes them: upper-cased
        std::string id;
        bool kept;
    } cases[] = {
        {{"AAPL"}, "NASDAQ:AAPL", false},
        {{"NASDAQ:AAPL"}, "NASDAQ:AAPL", false},
        {{"NYSE:AAPL"}, "NASDAQ:AAPL", true},
        {{"MSFT", "AAPL"}, "NASDAQ:aapl", false},
        {{"AAP"}, "NASDAQ:AAPL", true},
        {{}, "NASDAQ:AAPL", true},
        {{"BTCUSDT"}, "BINANCE:BTCUSDT", false},
        {{"X:Y"}, "X:Y:Z", true},
        {{"Y:Z"}, "X:Y:Z", false},  // the ticker is everything after the first colon
        {{"SPX"}, "SPX", false},
    };
    for (const auto& c : cases) EXPECT_EQ(keep_unlisted_item(c.names, WatchlistItem{symbol(c.id)}), c.kept) << c.id;
}

TEST(SymbolMatch, SectionRowsSurviveAnyRemoval) {
    // "TECH" equals the section's title, yet the section stays because only symbol rows can match.
    const std::vector<std::string> names{"TECH", "", "NASDAQ:AAPL"};
    EXPECT_TRUE(keep_unlisted_item(names, WatchlistItem{WatchlistSection{"TECH"}}));
}

// Case, spaces and punctuation do not count, so "nse mm" finds NSE:M&M. An empty name removes
// nothing.
TEST(SymbolMatch, IndexRemovalsMatchLooseKeys) {
    struct Case {
        std::string name;
        std::string id;
        bool kept;
    } cases[] = {
        {"M&M", "NSE:M&M", false},    {"mm", "NSE:M&M", false},     {"NSE:M&M", "NSE:M&M", false},
        {"nse mm", "NSE:M&M", false}, {"BSE:M&M", "NSE:M&M", true}, {"reliance", "NSE:M&M", true},
        {"", "NSE:M&M", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(symbol_key_differs(agent::loose_key(c.name), c.id), c.kept) << c.name << " vs " << c.id;
}

}  // namespace
}  // namespace orv::app
