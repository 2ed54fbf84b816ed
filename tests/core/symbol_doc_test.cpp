// Saved symbols and timeframes.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/symbol_doc.hpp"
#include "core/timeframe_doc.hpp"

namespace orv::core {
namespace {

// The values follow the order of the record's array form, so the object and array spellings of
// this symbol in the first test can both be compared with this one value.
Symbol aapl() { return Symbol{"NASDAQ:AAPL", "Apple Inc.", AssetClass::Stock, "USD", 0.01, 1.0, "America/New_York"}; }

// A record reads from an object, whose keys may come in any order and may include unknown ones
// such as x, or from an array, read by position. The kind may be a plain name or an object like
// {"Stock":null}. Leaving out min_qty and timezone gives 0.0 and UTC: the five-element array stops
// after tick_size and takes both defaults.
TEST(SymbolDoc, DocumentsThatRead) {
    struct Case {
        const char* text;
        Symbol want;
    } cases[] = {
        {R"({"id":"NASDAQ:AAPL","description":"Apple Inc.","kind":"Stock","currency":"USD","tick_size":0.01,"min_qty":1.0,"timezone":"America/New_York"})",
         aapl()},
        {R"(["NASDAQ:AAPL","Apple Inc.","Stock","USD",0.01,1,"America/New_York"])", aapl()},
        {R"({"id":"X:Y","description":"","kind":{"Stock":null},"currency":"EUR","tick_size":1})",
         {"X:Y", "", AssetClass::Stock, "EUR", 1.0, 0.0, "UTC"}},
        {R"(["BINANCE:BTCUSDT","Bitcoin","Crypto","USDT",0.01])",
         {"BINANCE:BTCUSDT", "Bitcoin", AssetClass::Crypto, "USDT", 0.01, 0.0, "UTC"}},
        {R"({"timezone":"UTC","currency":"USD","kind":"Commodity","description":"Gold","id":"C:GC","tick_size":0.1,"x":[{}]})",
         {"C:GC", "Gold", AssetClass::Commodity, "USD", 0.1, 0.0, "UTC"}},
        // A non-finite tick size or quantity was written as null: it reads back as the default.
        {R"({"id":"A:B","description":"","kind":"Index","currency":"USD","tick_size":null,"min_qty":null})",
         {"A:B", "", AssetClass::Index, "USD", 0.01, 0.0, "UTC"}},
    };
    for (const auto& c : cases) {
        auto got = read_symbol(c.text);
        // This must come before the dereference, since a failed read holds no symbol. The message
        // is built only when the assertion fails, so error() is not called on a good result.
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        EXPECT_EQ(*got, c.want) << c.text;
    }
}

// The wanted messages pin the column where reading stopped. An unknown kind is reported at the
// closing quote of its value, column 44, but a missing tick_size shows only at the closing brace,
// column 61. tick_size may be null but not absent, while timezone may be absent but not null. A
// repeated key is refused at the key itself, column 33, even when both values are equal.
TEST(SymbolDoc, DocumentsThatFail) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"id":"A:B","description":"","kind":"Stock","currency":"USD","tick_size":0.01,"timezone":null})",
         "invalid type: null, expected a string at line 1 column 93"},
        {R"({"id":"A:B","description":"","kind":"Stocks","currency":"USD","tick_size":0.01})",
         "unknown variant `Stocks`, expected one of `Crypto`, `Stock`, `Fund`, `Index`, `Forex`, `Futures`, "
         "`Commodity` at line 1 column 44"},
        {R"({"id":"A:B","description":"","kind":"Stock","currency":"USD"})",
         "missing field `tick_size` at line 1 column 61"},
        {R"({"description":"","id":"A:B","id":"A:B"})", "duplicate field `id` at line 1 column 33"},
        {R"(["A:B","","Stock","USD"])", "invalid length 4, expected struct Symbol with 7 elements at line 1 column 24"},
        {R"(["A:B","","Stock","USD",0.01,0,"UTC",1])", "trailing characters at line 1 column 38"},
    };
    for (const auto& c : cases) {
        auto got = read_symbol(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message, c.message);
    }
}

// Byte equality holds because these texts are already in the writer's form: fields in a fixed
// order, no spaces between them, all seven present. Number spelling counts too: 1.0 keeps its
// fraction, 0.00001 stays decimal and 1e-6 stays an exponent.
TEST(SymbolDoc, RoundTripsGiveTheSameBytes) {
    const char* docs[] = {
        R"({"id":"NASDAQ:AAPL","description":"Apple \"Inc.\"","kind":"Stock","currency":"USD","tick_size":0.01,"min_qty":1.0,"timezone":"America/New_York"})",
        R"({"id":"OANDA:EUR_USD","description":"Euro / Dollar","kind":"Forex","currency":"USD","tick_size":0.00001,"min_qty":1e-6,"timezone":"America/New_York"})",
        R"({"id":"CUSTOM:MINE","description":"","kind":"Index","currency":"USD","tick_size":0.01,"min_qty":0.0,"timezone":"Asia/Tokyo"})",
    };
    for (const char* d : docs) {
        auto s = read_symbol(d);
        ASSERT_TRUE(s) << d;
        EXPECT_EQ(symbol_to_json(*s), d);
    }
}

// A record keeps the zone it was stored with, whatever zone its symbol would
// get today: an FX pair stored in UTC (its zone) and one stored in New York
// (the zone a record of it was given for a while) read as they were stored.
TEST(SymbolDoc, AStoredZoneIsKept) {
    struct Case {
        const char* id;
        const char* kind;
        const char* stored;
    } cases[] = {
        {"FX:EURUSD", "Forex", "UTC"},
        {"FX:EURUSD", "Forex", "America/New_York"},
        {"COMEX:GC1!", "Commodity", "America/New_York"},
        {"NASDAQ:AAPL", "Stock", "UTC"},
        {"NSE:RELIANCE", "Stock", "America/New_York"},
        {"BINANCE:BTCUSDT", "Crypto", "Asia/Tokyo"},
        {"TVC:UKX", "Index", "UTC"},
        {"CME:ES1!", "Futures", "Europe/Berlin"},
        {"CUSTOM:MINE", "Index", "Asia/Tokyo"},
        {"AAPL", "Stock", "America/Chicago"},
        {"XETR:SAP", "Stock", "Mars/Olympus_Mons"},
    };
    for (const Case& c : cases) {
        // Doubled braces are literal braces to fmt; the single pairs take the id, kind and zone.
        // min_qty is left out here, so the text written back gains it as 0.0.
        const std::string doc = fmt::format(
            R"({{"id":"{}","description":"","kind":"{}","currency":"USD","tick_size":0.01,"timezone":"{}"}})", c.id,
            c.kind, c.stored);
        auto got = read_symbol(doc);
        ASSERT_TRUE(got) << doc;
        // The zone is kept as plain text: neither exchange nor kind changes it, and even
        // Mars/Olympus_Mons, which names no real zone, passes through.
        EXPECT_EQ(got->timezone, c.stored) << c.id;
        EXPECT_EQ(
            symbol_to_json(*got),
            fmt::format(
                R"({{"id":"{}","description":"","kind":"{}","currency":"USD","tick_size":0.01,"min_qty":0.0,"timezone":"{}"}})",
                c.id, c.kind, c.stored));
    }
    // A record stored without one reads in UTC.
    auto bare =
        read_symbol(R"({"id":"NASDAQ:AAPL","description":"","kind":"Stock","currency":"USD","tick_size":0.01})");
    ASSERT_TRUE(bare);
    // The default does not follow the exchange: this NASDAQ id gets UTC, not New York.
    EXPECT_EQ(bare->timezone, "UTC");
}

// A zero count is refused as soon as it is read, at column 10, before the unit is seen. The
// ten-year limit needs both fields, so 4294967295 months fails only at the closing brace, column
// 35. The count must be written as an integer: 4.0 is refused though it is whole.
TEST(TimeframeDoc, DocumentsThatReadAndFail) {
    struct Case {
        const char* text;
        // No value here marks a document that must fail with the given message; for the others the
        // message is not looked at.
        std::optional<Timeframe> want;
        const char* message;
    } cases[] = {
        {R"({"count":4,"unit":"Hour"})", Timeframe{4, TimeUnit::Hour}, ""},
        {R"({"unit":"Hour","count":4,"label":"4h"})", Timeframe{4, TimeUnit::Hour}, ""},
        {R"([1,"Month"])", Timeframe{1, TimeUnit::Month}, ""},
        {R"({"count":1,"unit":{"Second":null}})", Timeframe{1, TimeUnit::Second}, ""},
        // No bar is zero units long.
        {R"({"count":0,"unit":{"Second":null}})", std::nullopt,
         "invalid value: integer `0`, expected a nonzero u32 at line 1 column 10"},
        {R"([0,"Minute"])", std::nullopt, "invalid value: integer `0`, expected a nonzero u32 at line 1 column 2"},
        {"", std::nullopt, "EOF while parsing a value at line 1 column 0"},
        {"   ", std::nullopt, "EOF while parsing a value at line 1 column 3"},
        {"{}", std::nullopt, "missing field `count` at line 1 column 2"},
        {R"({"unit":"Hour"})", std::nullopt, "missing field `count` at line 1 column 15"},
        {R"({"count":4})", std::nullopt, "missing field `unit` at line 1 column 11"},
        {"[4]", std::nullopt, "invalid length 1, expected struct Timeframe with 2 elements at line 1 column 3"},
        {R"([4, "Hour", 1])", std::nullopt, "trailing characters at line 1 column 13"},
        {R"({"count":4,"unit":"Hours"})", std::nullopt,
         "unknown variant `Hours`, expected one of `Second`, `Minute`, `Hour`, `Day`, `Week`, `Month` at line 1 column "
         "25"},
        {R"({"count":4.0,"unit":"Hour"})", std::nullopt,
         "invalid type: floating point `4.0`, expected u32 at line 1 column 12"},
        // No interval is longer than ten years.
        {R"({"count":4294967295,"unit":"Month"})", std::nullopt,
         "invalid value: 4294967295M is longer than the longest interval (3650D) at line 1 column 35"},
        {R"({"count":3650,"unit":"Day"})", Timeframe{3650, TimeUnit::Day}, ""},
    };
    for (const auto& c : cases) {
        auto got = read_timeframe(c.text);
        if (c.want) {
            ASSERT_TRUE(got) << c.text << ": " << got.error().message;
            EXPECT_EQ(*got, *c.want);
        } else {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error().message, c.message);
        }
    }
    EXPECT_EQ(timeframe_to_json({4, TimeUnit::Hour}), R"({"count":4,"unit":"Hour"})");
}

}  // namespace
}  // namespace orv::core
