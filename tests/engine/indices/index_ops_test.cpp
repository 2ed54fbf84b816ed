#include "engine/indices/index_ops.hpp"
#include "tests/engine/indices/member_symbols.hpp"

#include <gtest/gtest.h>

namespace orv::engine::indices::ops_tests {
namespace {

constexpr auto symbols = testing::member_symbols;

TEST(IndexOps, NewTickersFromNames) {
    struct Case {
        const char* name;
        std::vector<std::string> taken;
        const char* ticker;
    };
    const Case cases[] = {
        {"Nifty Auto 2.0", {}, "NIFTYAUTO20"},
        {"-- ++", {}, "INDEX"},
        {"-- ++", {"INDEX"}, "INDEX2"},
        {"-- ++", {"INDEX", "INDEX2"}, "INDEX3"},
        {"abcdefghijklmnopqrstuvwxyzabcd", {}, "ABCDEFGHIJKLMNOPQRST"},
        {"Auto", {"AUTO", "AUTO2"}, "AUTO3"},
        {"\u00c9toile 5", {}, "TOILE5"},
    };
    for (const Case& c : cases) EXPECT_EQ(new_index_ticker(c.name, c.taken), c.ticker) << c.name;
}

TEST(IndexOps, CreateTrimsTheNameAndEditKeepsTheTicker) {
    std::vector<IndexDef> defs;
    EXPECT_EQ(upsert_index(defs, std::nullopt, "  Nifty Auto 2.0 ", symbols({"NSE:A", "NSE:B"}), Weighting::Equal),
              "NIFTYAUTO20");
    ASSERT_EQ(defs.size(), 1u);
    EXPECT_EQ(defs[0].name, "Nifty Auto 2.0");
    EXPECT_EQ(defs[0].base, 1000.0);
    EXPECT_EQ(defs[0].chain, 1u);
    EXPECT_FALSE(defs[0].pending);
    EXPECT_EQ(upsert_index(defs, std::string("NIFTYAUTO20"), "Cars", symbols({"NSE:A", "NSE:B"}), Weighting::Equal),
              "NIFTYAUTO20");
    EXPECT_EQ(defs[0].name, "Cars");
    EXPECT_EQ(defs.size(), 1u);
}

TEST(IndexOps, EditsAskForANewPeriodOnlyWhenTheyChangeSomething) {
    std::vector<IndexDef> defs;
    upsert_index(defs, std::nullopt, "Auto", symbols({"NSE:A", "NSE:B", "NSE:C"}), Weighting::FreeFloat);
    defs[0].segments.push_back(Segment{from_the_start, {"NSE:A"}, {1}, 0, {1}, 0});
    defs[0].off = {"NSE:C"};
    upsert_index(defs, std::string("AUTO"), "Auto", symbols({"NSE:A", "NSE:B", "NSE:C"}), Weighting::FreeFloat);
    EXPECT_FALSE(defs[0].pending);
    EXPECT_EQ(defs[0].off, std::vector<std::string>{"NSE:C"});
    upsert_index(defs, std::string("AUTO"), "Auto", symbols({"NSE:A", "NSE:B", "NSE:C"}), Weighting::MarketCap);
    EXPECT_TRUE(defs[0].pending);
    EXPECT_EQ(defs[0].segments.size(), 1u);
    upsert_index(defs, std::string("AUTO"), "Auto", symbols({"NSE:A", "NSE:B"}), Weighting::MarketCap);
    EXPECT_TRUE(defs[0].off.empty());  // a removed member leaves the left-out list too
}

TEST(IndexOps, AtLeastOneMemberStaysCounted) {
    std::vector<IndexDef> defs;
    upsert_index(defs, std::nullopt, "Pair", symbols({"NSE:A", "NSE:B"}), Weighting::Equal);
    defs[0].segments.push_back(Segment{from_the_start, {"NSE:A", "NSE:B"}, {1, 1}, 0, {1, 1}, 0});
    EXPECT_TRUE(toggle_index_member(defs, "PAIR", "NSE:A"));
    EXPECT_TRUE(defs[0].segments.empty());
    EXPECT_FALSE(toggle_index_member(defs, "PAIR", "NSE:B"));
    EXPECT_EQ(defs[0].off, std::vector<std::string>{"NSE:A"});
    EXPECT_TRUE(toggle_index_member(defs, "PAIR", "NSE:A"));
    EXPECT_TRUE(defs[0].off.empty());
    EXPECT_FALSE(toggle_index_member(defs, "PAIR", "NSE:Z"));
    EXPECT_FALSE(toggle_index_member(defs, "NONE", "NSE:A"));
    delete_index(defs, "PAIR");
    EXPECT_TRUE(defs.empty());
}

}  // namespace
}  // namespace orv::engine::indices::ops_tests
