/*
 * These tests cover queries that are recognised by their form rather than found in the catalogue:
 * a tastytrade prefix, tastytrade symbols, arithmetic expressions and broker rows. Each table
 * pairs typed text with the record or refusal expected. Prefix stripping and symbol building are
 * tested separately, so the symbol cases carry no prefix.
 */
#include "data/search_forms.hpp"
#include "core/catalogues.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orv::data {
namespace {

TEST(SearchForms, TastytradePrefix) {
    // The prefix matches in any case, with blanks allowed around it and around the rest, whose own
    // case is kept. An empty string means the prefix stood alone, while nullopt means there was no
    // prefix.
    struct Case {
        const char* text;
        std::optional<std::string> rest;
    } cases[] = {
        {"tastytrade:/ES", "/ES"}, {"  TastyTrade : aapl  ", "aapl"}, {"tastytrade:", ""}, {"tasty:ES", std::nullopt},
        {"ES", std::nullopt},      {"tastytrades:ES", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(strip_tastytrade_prefix(c.text), c.rest) << c.text;
}

TEST(SearchForms, TastytradeSymbols) {
    // Four spellings of a future lead to one id form, a slash and the root. An unknown root such
    // as /ABC is refused rather than treated as a stock. Stock symbols are uppercased, must not
    // begin with a digit or contain a blank, and may have at most 16 bytes.
    struct Case {
        const char* text;
        const char* id;  // nullptr: nothing
        const char* description;
    } cases[] = {
        {"/es", "TASTYTRADE:/ES", "Tastytrade \u00b7 E-mini S&P 500 active contract"},
        {"es=f", "TASTYTRADE:/ES", "Tastytrade \u00b7 E-mini S&P 500 active contract"},
        {"/cme:es1!", "TASTYTRADE:/ES", "Tastytrade \u00b7 E-mini S&P 500 active contract"},
        {" NQ1! ", "TASTYTRADE:/NQ", "Tastytrade \u00b7 E-mini Nasdaq-100 active contract"},
        {"brk.b", "TASTYTRADE:BRK.B", "Tastytrade \u00b7 U.S. equities"},
        {"ABCDEFGHIJKLMNOP", "TASTYTRADE:ABCDEFGHIJKLMNOP", "Tastytrade \u00b7 U.S. equities"},
        {"ABCDEFGHIJKLMNOPQ", nullptr, nullptr},  // 17 bytes
        {"1abc", nullptr, nullptr},
        {"ab c", nullptr, nullptr},
        {"/ABC", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto s = tastytrade_symbol(c.text);
        if (!c.id) {
            EXPECT_FALSE(s.has_value());
            // A refused row has no record, so the checks that dereference it must be skipped.
            continue;
        }
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->id, c.id);
        EXPECT_EQ(s->description, c.description);
        EXPECT_EQ(s->currency, "USD");
        EXPECT_EQ(s->timezone, "America/New_York");
        EXPECT_EQ(s->min_qty, 0.0);
    }
    auto es = tastytrade_symbol("/ES");
    EXPECT_EQ(es->kind, core::AssetClass::Futures);
    EXPECT_EQ(es->tick_size, 0.25);
    auto eq = tastytrade_symbol("aapl");
    EXPECT_EQ(eq->kind, core::AssetClass::Stock);
    EXPECT_EQ(eq->tick_size, 0.01);
}

TEST(SearchForms, Expressions) {
    // An operator or a parenthesis marks an expression; the colon of an exchange prefix and a
    // stray $ do not.
    EXPECT_TRUE(is_expression_query("BTCUSDT/ETHUSDT"));
    EXPECT_TRUE(is_expression_query("(AAPL)"));
    EXPECT_TRUE(is_expression_query("BTCUSDT*2"));
    EXPECT_FALSE(is_expression_query("AAPL"));
    EXPECT_FALSE(is_expression_query("NASDAQ:AAPL"));
    EXPECT_FALSE(is_expression_query("AA$PL"));
}

TEST(SearchForms, BrokerRows) {
    // The currency is whatever follows the third byte: EURJPY gives JPY and EUR gives an empty
    // string. Text that is too short, or whose cut would split a UTF-8 character, falls back to
    // USD: in the EU row with a two-byte letter, that letter fills bytes 3 and 4. XAUUSD under
    // IBKR yields the OANDA record, so the id need not begin with the prefix given.
    struct Case {
        const char* prefix;
        const char* text;
        const char* id;
        const char* currency;
        core::AssetClass kind;
    } cases[] = {
        {"OANDA", "EURUSD", "OANDA:EURUSD", "USD", core::AssetClass::Forex},
        {"OANDA", "EURJPY", "OANDA:EURJPY", "JPY", core::AssetClass::Forex},
        {"OANDA", "EUR", "OANDA:EUR", "", core::AssetClass::Forex},
        {"OANDA", "EU", "OANDA:EU", "USD", core::AssetClass::Forex},
        {"OANDA", "EUR\xC3\x9C", "OANDA:EUR\xC3\x9C", "\xC3\x9C", core::AssetClass::Forex},
        {"OANDA", "EU\xC3\x9CX", "OANDA:EU\xC3\x9CX", "USD",
         core::AssetClass::Forex},  // the 4th byte inside a character
        {"IBKR", "ZZZZ", "IBKR:ZZZZ", "USD", core::AssetClass::Stock},
        {"IBKR", "XAUUSD", "OANDA:XAUUSD", "USD", core::AssetClass::Commodity},
        {"OANDA", "XAUUSD", "OANDA:XAUUSD", "USD", core::AssetClass::Commodity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.prefix) + ":" + c.text);
        auto s = broker_symbol(c.prefix, c.text);
        EXPECT_EQ(s.id, c.id);
        EXPECT_EQ(s.currency, c.currency);
        EXPECT_EQ(s.kind, c.kind);
        // The record keeps its exchange's zone, as every other symbol record does.
        EXPECT_EQ(s.timezone, core::exchange_time_zone(s.id));
    }
    // An unknown ticker gets a generic record with the broker's name as its description.
    auto ib = broker_symbol("IBKR", "ZZZZ");
    EXPECT_EQ(ib.description, "Interactive Brokers");
    EXPECT_EQ(ib.timezone, "America/New_York");
    auto oa = broker_symbol("OANDA", "EURUSD");
    EXPECT_EQ(oa.description, "OANDA");
    EXPECT_EQ(oa.tick_size, 0.00001);
    EXPECT_EQ(oa.timezone, "UTC");
}

}  // namespace
}  // namespace orv::data
