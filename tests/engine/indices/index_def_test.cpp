/*
 * Checks how index definitions are stored as JSON text and read back. The tests share one
 * filled-in definition, which they write, damage or alter field by field before it goes through
 * index_defs_to_json and read_index_defs. Between them they hold the writer to a fixed key order
 * and finite numbers, and the reader to defaults for absent fields and exact error texts for
 * damaged ones. The last test works on definitions in memory, where reset_earlier_forms clears
 * what older forms carried.
 */
#include "engine/indices/index_def.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orv::engine::indices {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

core::Symbol member(const char* id) {
    core::Symbol s;
    s.id = id;
    s.timezone = "Asia/Kolkata";  // the zone an NSE share reads in
    return s;
}

// Units and anchors run parallel to the segment's member ids, and the figures give both members
// equal worth: 2.0 x 100 = 0.5 x 400 = 200. The chain of 1 and the empty start matter too, since
// reset_earlier_forms leaves such a definition alone.
IndexDef two_member_def() {
    IndexDef d;
    d.ticker = "AUTO";
    d.name = "Auto";
    d.members = {member("NSE:A"), member("NSE:B")};
    d.weighting = Weighting::Equal;
    d.segments = {Segment{from_the_start, {"NSE:A", "NSE:B"}, {2.0, 0.5}, 1000, {100.0, 400.0}, 5000}};
    d.off = {"NSE:B"};
    d.chain = 1;
    return d;
}

TEST(IndexDefDocument, RoundTripKeepsEveryFieldAndTheKeyOrder) {
    const IndexDef d = two_member_def();
    const std::string text = index_defs_to_json(std::vector{d});
    // An empty start is left out of the text altogether, not written as an empty list.
    EXPECT_EQ(text.find("\"start\""), std::string::npos);
    // from_the_start is the lowest 64-bit integer, so it has to be written with all its digits;
    // passing through a double on the way could change neighbouring values.
    EXPECT_NE(text.find("\"from\":-9223372036854775808"), std::string::npos);
    EXPECT_NE(text.find("\"weighting\":\"Equal\""), std::string::npos);
    EXPECT_NE(text.find("\"base\":1000.0"), std::string::npos);
    const char* keys[] = {"\"ticker\"",   "\"name\"",    "\"members\"",        "\"weighting\"", "\"base\"",
                          "\"segments\"", "\"pending\"", "\"equal_fallback\"", "\"off\"",       "\"chain\""};
    // Each search begins where the last key was found, so a key that is written only before its
    // predecessor counts as missing.
    std::size_t at = 0;
    for (const char* k : keys) {
        const std::size_t found = text.find(k, at);
        ASSERT_NE(found, std::string::npos) << k;
        at = found;
    }
    auto back = read_index_defs(text);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->size(), 1u);
    const IndexDef& r = back->front();
    EXPECT_EQ(r.ticker, "AUTO");
    EXPECT_EQ(r.members.size(), 2u);
    EXPECT_EQ(r.members[1].id, "NSE:B");
    EXPECT_EQ(r.weighting, Weighting::Equal);
    ASSERT_EQ(r.segments.size(), 1u);
    EXPECT_EQ(r.segments[0].from, from_the_start);
    EXPECT_EQ(r.segments[0].units, (std::vector<double>{2.0, 0.5}));
    EXPECT_EQ(r.segments[0].anchors, (std::vector<double>{100.0, 400.0}));
    EXPECT_EQ(r.segments[0].made, 5000);
    EXPECT_EQ(r.off, std::vector<std::string>{"NSE:B"});
    EXPECT_EQ(r.chain, 1u);
    // Writing again must give the same text, which also covers written fields not compared above,
    // such as the name.
    EXPECT_EQ(index_defs_to_json(*back), text);
}

TEST(IndexDefDocument, AbsentFieldsTakeTheirDefaults) {
    struct Case {
        const char* text;
        std::size_t count;
    };
    // An entry may be a list as well as an object, and either may stop short; the fields it does
    // not reach keep their defaults.
    const Case cases[] = {{"[]", 0}, {" [ ] \n", 0}, {"[{}]", 1}, {"[[]]", 1}, {"[[\"X\",\"Y\"]]", 1}};
    for (const Case& c : cases) {
        auto got = read_index_defs(c.text);
        ASSERT_TRUE(got) << c.text << ": " << got.error().message;
        ASSERT_EQ(got->size(), c.count) << c.text;
        for (const IndexDef& d : *got) {
            EXPECT_EQ(d.weighting, Weighting::FreeFloat);
            EXPECT_EQ(d.base, 1000.0);
            EXPECT_EQ(d.chain, 0u);
            EXPECT_TRUE(d.segments.empty());
        }
    }
}

TEST(IndexDefDocument, DamagedTextsAreRefusedWithWhereAndWhy) {
    struct Case {
        const char* text;
        const char* error;
    };
    // The column is that of the last character read when the error arises: in the Momentum case
    // the closing quote of the value is the 24th character. A repeated key is refused at the key
    // itself, before its second value is read.
    const Case cases[] = {
        {"{}", "invalid type: map, expected a sequence at line 1 column 0"},
        {"[{\"weighting\":\"Momentum\"}]",
         "unknown variant `Momentum`, expected one of `FreeFloat`, `MarketCap`, `Equal` at line 1 column 24"},
        {"[{\"weighting\":\"equal\"}]",
         "unknown variant `equal`, expected one of `FreeFloat`, `MarketCap`, `Equal` at line 1 column 21"},
        {"[{\"ticker\":\"A\",\"ticker\":\"B\"}]", "duplicate field `ticker` at line 1 column 23"},
        {"[] x", "trailing characters at line 1 column 4"},
        {"[{\"base\":null}]", "invalid type: null, expected f64 at line 1 column 13"},
        {"[{\"segments\":[{\"units\":[1,null]}]}]", "invalid type: null, expected f64 at line 1 column 30"},
        {"[{\"start\":[1]}]", "invalid type: integer `1`, expected a string at line 1 column 12"},
        {"[7]", "invalid type: integer `7`, expected struct IndexDef at line 1 column 2"},
    };
    for (const Case& c : cases) {
        auto got = read_index_defs(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(got.error().message, c.error) << c.text;
    }
}

TEST(IndexDefDocument, NumbersThatAreNotFiniteAreNeverWritten) {
    IndexDef unknown_anchor = two_member_def();
    unknown_anchor.segments[0].anchors = {100.0, nan};
    IndexDef bad_unit = two_member_def();
    bad_unit.segments[0].units = {2.0, std::numeric_limits<double>::infinity()};
    IndexDef bad_base = two_member_def();
    bad_base.base = nan;
    const std::vector<IndexDef> defs{unknown_anchor, bad_unit, bad_base};
    // The three definitions show three extents of loss: a NaN anchor costs only the anchors, an
    // infinite unit the whole segment, and a NaN base falls back to the default.
    const std::string text = index_defs_to_json(defs);
    // A null in place of a number would make the reader refuse the whole text, as the damaged
    // cases above show.
    EXPECT_EQ(text.find("null"), std::string::npos) << text;
    auto back = read_index_defs(text);
    ASSERT_TRUE(back) << back.error().message << "\n" << text;
    EXPECT_TRUE((*back)[0].segments[0].anchors.empty());  // taken afresh at the next build
    EXPECT_EQ((*back)[0].segments[0].units, (std::vector<double>{2.0, 0.5}));
    EXPECT_TRUE((*back)[1].segments.empty());  // built again over the whole history
    EXPECT_EQ((*back)[1].chain, 1u);
    EXPECT_EQ((*back)[2].base, 1000.0);
}

TEST(IndexDefDocument, EarlierFormsLoseTheirSegments) {
    IndexDef current = two_member_def();
    IndexDef no_chain = two_member_def();
    no_chain.chain = 0;
    no_chain.pending = no_chain.equal_fallback = true;
    // Its chain stays 1, so the filled start alone must be enough to trigger the reset.
    IndexDef with_start = two_member_def();
    with_start.start = {"NSE:A"};
    std::vector<IndexDef> defs{current, no_chain, with_start};
    // True tells that at least one definition changed, though the first is already in the current
    // form and keeps its segment.
    EXPECT_TRUE(reset_earlier_forms(defs));
    EXPECT_EQ(defs[0].segments.size(), 1u);
    for (int i : {1, 2}) {
        EXPECT_TRUE(defs[i].segments.empty());
        EXPECT_TRUE(defs[i].start.empty());
        EXPECT_FALSE(defs[i].pending);
        EXPECT_FALSE(defs[i].equal_fallback);
        EXPECT_EQ(defs[i].chain, 1u);
    }
    // A second pass finds nothing left to reset, so repeating the call does not throw away
    // segments again.
    EXPECT_FALSE(reset_earlier_forms(defs));
}

}  // namespace
}  // namespace orv::engine::indices
