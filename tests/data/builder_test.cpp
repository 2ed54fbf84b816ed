/*
 * Checks which source data_source_for picks for a symbol id, and the error text given by sources
 * that refuse. The tests pass the id and a flag. With the flag true, the exchange ids tried here
 * give a DemoSource, while custom indexes and arithmetic expressions keep their own handling.
 * Credentials and published index formulas outlive a single call, so the tests set them before
 * asking for a source.
 */
#include "data/builder.hpp"
#include "data/credentials.hpp"
#include "data/demo.hpp"
#include "data/expr_source.hpp"

#include <gtest/gtest.h>

namespace orv::data {
namespace {

core::Symbol sym(const char* id) {
    core::Symbol s;
    s.id = id;
    return s;
}

// Gives the error text of a five-bar daily request. A source that answers yields "<ok>", so a
// missing refusal shows as a readable mismatch.
std::string refusal(const SourcePtr& src, const char* id) {
    auto r = src->latest(sym(id), {1, core::TimeUnit::Day}, 5);
    return r ? std::string("<ok>") : r.error().text;
}

TEST(SourceFactory, Routing) {
    // The OANDA refusal below depends on no token being stored.
    store_credentials({});
    EXPECT_EQ(refusal(data_source_for(sym("TASTYTRADE:AAPL"), false), "TASTYTRADE:AAPL"),
              "Tastytrade data is currently available on intraday charts only.");
    EXPECT_EQ(data_source_for(sym("TASTYTRADE:AAPL"), false)->timeframes().size(), 3u);
    EXPECT_TRUE(std::dynamic_pointer_cast<const DemoSource>(data_source_for(sym("TASTYTRADE:AAPL"), true)));
    EXPECT_TRUE(std::dynamic_pointer_cast<const DemoSource>(data_source_for(sym("NSE:RELIANCE"), true)));
    EXPECT_TRUE(std::dynamic_pointer_cast<const DemoSource>(data_source_for(sym("OANDA:EUR_USD"), true)));
    EXPECT_EQ(refusal(data_source_for(sym("OANDA:EUR_USD"), false), "OANDA:EUR_USD"),
              "Add your OANDA API token in Settings \u2192 Data providers to see OANDA prices.");
    EXPECT_EQ(refusal(data_source_for(sym("CUSTOM:NOPE"), true), "CUSTOM:NOPE"), "This index no longer exists.");

    // A slash or a pair of brackets makes an id an expression; a hyphen inside a ticker or a bare
    // number does not.
    for (auto id : {"NASDAQ:AAPL/NASDAQ:MSFT", "(NASDAQ:AAPL)"})
        EXPECT_TRUE(std::dynamic_pointer_cast<const ExpressionSource>(data_source_for(sym(id), true))) << id;
    for (auto id : {"BRK-B", "2"})
        EXPECT_FALSE(std::dynamic_pointer_cast<const ExpressionSource>(data_source_for(sym(id), true))) << id;
}

TEST(SourceFactory, CustomIndexThatReachesItselfIsRefused) {
    publish_index_formulas({
        {"CUSTOM:A", {{0, "2*NASDAQ:AAPL + CUSTOM:B"}}},
        {"CUSTOM:B", {{0, "CUSTOM:A/2"}}},
        {"CUSTOM:OK", {{0, "NASDAQ:AAPL + NASDAQ:MSFT"}}},
    });
    for (auto id : {"CUSTOM:A", "CUSTOM:B"}) {
        auto r = data_source_for(sym(id), true)->latest(sym(id), {1, core::TimeUnit::Day}, 5);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text, "This index refers back to itself through its members, so it can't be calculated.");
    }
    // CUSTOM:TOP is not part of a loop itself, but its member CUSTOM:SELF is, and that is enough
    // to refuse it.
    publish_index_formulas(
        {{"CUSTOM:SELF", {{0, "CUSTOM:SELF*2"}}}, {"CUSTOM:TOP", {{0, "NASDAQ:AAPL + CUSTOM:SELF"}}}});
    EXPECT_FALSE(data_source_for(sym("CUSTOM:TOP"), true)->latest(sym("CUSTOM:TOP"), {1, core::TimeUnit::Day}, 5));
    publish_index_formulas({
        {"CUSTOM:A", {{0, "2*NASDAQ:AAPL + CUSTOM:B"}}},
        {"CUSTOM:B", {{0, "CUSTOM:A/2"}}},
        {"CUSTOM:OK", {{0, "NASDAQ:AAPL + NASDAQ:MSFT"}}},
    });
    // CUSTOM:OK must still give bars although A and B, published with it, are circular.
    auto ok = data_source_for(sym("CUSTOM:OK"), true)->latest(sym("CUSTOM:OK"), {1, core::TimeUnit::Day}, 5);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->empty());
    publish_index_formulas({});
}

}  // namespace
}  // namespace orv::data
