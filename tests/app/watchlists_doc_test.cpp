// Stored watchlist entries.
#include <gtest/gtest.h>

#include "app/watchlists/watchlists_doc.hpp"
#include "doc_test_util.hpp"

namespace orv::app {
namespace {

using test::message_of;

// The symbol that the JSON texts below spell out, as an object and as an array. A change to a
// field here must be made in those texts too, or the comparisons fail.
core::Symbol aapl() { return {"NASDAQ:AAPL", "Apple", core::AssetClass::Stock, "USD", 0.01, 1.0, "America/New_York"}; }

TEST(WatchlistDoc, ListsThatRead) {
    const std::string sym =
        R"({"id":"NASDAQ:AAPL","description":"Apple","kind":"Stock","currency":"USD","tick_size":0.01,"min_qty":1.0,"timezone":"America/New_York"})";
    // The rows cover what the reader tolerates: blanks around the brackets, a missing "collapsed"
    // (read as false), and a stray "id" beside "section", which still gives a section. A symbol
    // may also be an array of its values in field order, and one without "min_qty" and "timezone"
    // reads as 0.0 and "UTC".
    struct Case {
        std::string text;
        std::vector<WatchlistItem> want;
    } cases[] = {
        {"[]", {}},
        {" [ ] \n", {}},
        {R"([{"section":"Tech"}])", {WatchlistSection{"Tech", false}}},
        {R"([{"section":"Tech","collapsed":true,"id":"NASDAQ:AAPL"}])", {WatchlistSection{"Tech", true}}},
        {"[" + sym + R"(,{"section":"B"},{"section":"C","collapsed":false})" + "]",
         {aapl(), WatchlistSection{"B", false}, WatchlistSection{"C", false}}},
        {R"([["NASDAQ:AAPL","Apple","Stock","USD",0.01,1.0,"America/New_York"]])", {aapl()}},
        {R"([{"id":"X:Y","description":"","kind":"Fund","currency":"USD","tick_size":0.5}])",
         {core::Symbol{"X:Y", "", core::AssetClass::Fund, "USD", 0.5, 0.0, "UTC"}}},
    };
    for (const auto& c : cases) {
        auto got = read_watchlist_json(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

TEST(WatchlistDoc, ListsThatFail) {
    // Shared by the rows whose JSON is well formed but whose entry fits neither a section nor a
    // symbol: a wrong type, a null "collapsed", a repeated key, an array of one, a symbol with no
    // tick size.
    const char* no_match = "data did not match any variant of untagged enum Item";
    struct Case {
        std::string text;
        const char* message;
    } cases[] = {
        {R"([{"section":5}])", no_match},
        {R"([{"section":"Tech","collapsed":null}])", no_match},
        {R"([{"section":"Tech","section":"Tech"}])", no_match},
        {R"([["Tech"]])", no_match},
        {R"([{"id":"X:Y","description":"","kind":"Fund","currency":"USD"}])", no_match},
        {"[] x", "trailing characters"},
        {"", "EOF while parsing a value"},
        {"{}", "invalid type: map, expected a sequence"},
        {R"([{"section":"A"},)", "EOF while parsing a value"},
        {"[" + std::string(200, '[') + std::string(200, ']') + "]", "recursion limit exceeded"},
    };
    // The later rows fail on the text or its outer shape and have messages of their own. The
    // deepest one opens 201 brackets and closes them all, so its depth is the complaint and not
    // its syntax.
    for (const auto& c : cases) EXPECT_EQ(message_of(read_watchlist_json(c.text)), c.message) << c.text;
}

TEST(WatchlistDoc, WrittenFormAndRoundTrip) {
    std::vector<WatchlistItem> items = {WatchlistSection{"Tech", true}, aapl(), WatchlistSection{"Empty", false}};
    std::string text = watchlist_items_to_json(items);
    // The whole text is compared, so key order, the lack of blanks, "collapsed" written even when
    // false, and 1.0 keeping its decimal are all pinned.
    EXPECT_EQ(text, R"([{"section":"Tech","collapsed":true},{"id":"NASDAQ:AAPL","description":"Apple","kind":"Stock",)"
                    R"("currency":"USD","tick_size":0.01,"min_qty":1.0,"timezone":"America/New_York"},)"
                    R"({"section":"Empty","collapsed":false}])");
    auto back = read_watchlist_json(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, items);
    // An array-form symbol comes back out as an object.
    auto array_form = read_watchlist_json(R"([["NASDAQ:AAPL","Apple","Stock","USD",0.01,1.0,"America/New_York"]])");
    ASSERT_TRUE(array_form);
    EXPECT_EQ(watchlist_items_to_json(*array_form), watchlist_items_to_json({aapl()}));
}

TEST(WatchlistDoc, UnreadableRowsAreKeptWhole) {
    std::vector<WatchlistRow> rows = {
        {3, "Main", R"([{"section":"A"}])"},
        {4, "Broken", R"([{"section":5}])"},
        {5, "Empty", "[]"},
        {6, "Not JSON", ""},
    };
    // Rows 3 and 5 read while 4 and 6 do not: "[]" is a valid list with no entries, but an empty
    // text is no list at all. Both results keep the order of the input rows.
    auto loaded = read_watchlist_items(rows);
    ASSERT_EQ(loaded.lists.size(), 2u);
    EXPECT_EQ(loaded.lists[0].id, 3);
    EXPECT_EQ(loaded.lists[0].name, "Main");
    EXPECT_EQ(loaded.lists[1].id, 5);
    EXPECT_TRUE(loaded.lists[1].items.empty());
    ASSERT_EQ(loaded.unreadable.size(), 2u);
    EXPECT_EQ(loaded.unreadable[0].id, 4);
    EXPECT_EQ(loaded.unreadable[0].json, R"([{"section":5}])");
    EXPECT_EQ(loaded.unreadable[1].name, "Not JSON");
}

}  // namespace
}  // namespace orv::app
