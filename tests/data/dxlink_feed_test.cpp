/*
 * These tests drive the tastytrade feed reader from the negotiated layout to finished candle
 * batches. read_feed_config turns a config message into a CandleLayout, which parse_feed_data and
 * parse_feed_data_text then use to cut a flat value list into CandleEvents. read_candle_event
 * decides whether one such event is kept and whether it has a usable bar, and apply_candle_event
 * gathers events in a CandleSnapshot until their flags or times release a batch. The two parsers
 * must agree on the same input, so a change to one needs the same change in the other. Trade and
 * Summary quote events take a separate path at the end.
 */
#include "data/tastytrade/feed.hpp"

#include <gtest/gtest.h>

namespace orv::data::tastytrade {
namespace {

using nlohmann::json;
using Kind = CandleLayout::Kind;

// Serves both as the symbol inside the built events and as the one the readers are asked for. The
// match is case-sensitive, as the lower-case row in CandleEventChecks shows.
const std::string kSym = "AAPL{=5m,tho=false}";

// The inner braces hold a string and a second value, so the JSON library builds an object,
// {"Candle": [names...]}, and not a nested array.
json candle_fields(std::vector<std::string> names) { return json{{"Candle", names}}; }

TEST(DxlinkFeed, FeedConfigLayouts) {
    // Positions follow a fixed order: symbol, flags, index, time, open, high, low, close, volume.
    // Here each field already sits at its own place in a row nine wide.
    const CandleLayout compact9{Kind::Compact, 9, {0, 1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        json msg;
        // The layout in force before the message arrives. It matters when a COMPACT config names
        // no fields: an earlier compact layout stays, while an earlier full one gives way to a
        // default CandleLayout.
        CandleLayout previous;
        // Empty means the message must be refused as unexpected.
        std::optional<CandleLayout> layout;
    };
    // With eventType sent first, the nine wanted fields move to positions 1 to 9 and a row is 10
    // wide. With eventSymbol listed twice the first one counts, giving 0 and then 2 to 9, and the
    // width is still 10 because the duplicate takes up a place. A list without all the needed
    // fields, such as symbol and time alone, is refused.
    const Case cases[] = {
        {{{"dataFormat", "FULL"}}, {}, CandleLayout{Kind::Full, 0, {}}},
        {{{"dataFormat", "COMPACT"},
          {"eventFields", candle_fields({"eventType", "eventSymbol", "eventFlags", "index", "time", "open", "high",
                                         "low", "close", "volume"})}},
         {},
         CandleLayout{Kind::Compact, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {{{"dataFormat", "COMPACT"},
          {"eventFields", candle_fields({"eventSymbol", "eventSymbol", "eventFlags", "index", "time", "open", "high",
                                         "low", "close", "volume"})}},
         {},
         CandleLayout{Kind::Compact, 10, {0, 2, 3, 4, 5, 6, 7, 8, 9}}},
        {{{"dataFormat", "COMPACT"}}, compact9, compact9},
        {{{"dataFormat", "COMPACT"}}, CandleLayout{Kind::Full, 0, {}}, CandleLayout{}},
        {{{"dataFormat", "full"}}, {}, std::nullopt},
        {{{"dataFormat", 1}}, {}, std::nullopt},
        {{{"dataFormat", "COMPACT"}, {"eventFields", {{"Candle", "x"}}}}, {}, std::nullopt},
        {{{"dataFormat", "COMPACT"}, {"eventFields", candle_fields({"eventSymbol", "time"})}}, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = read_feed_config(c.msg, c.previous);
        // Stops here on a mismatch, since the lines below read both the result and the expected
        // layout.
        ASSERT_EQ(r.has_value(), c.layout.has_value()) << c.msg.dump();
        if (r) {
            EXPECT_EQ(*r, *c.layout) << c.msg.dump();
        } else {
            EXPECT_EQ(r.error(), unexpected_message());
        }
    }
}

// Builds one row of ten values to match the 10-wide layouts below. The open is JSON so that a test
// can pass the text "NaN" in place of a number.
json event_values(std::int64_t index, std::int64_t time, json open = 10, std::uint64_t fl = 0) {
    return json::array({"Candle", kSym, fl, index, time, open, 12, 9, 11, 100});  // eventType first: shifted
}

TEST(DxlinkFeed, CompactDataWithAShiftedOrder) {
    const CandleLayout layout{Kind::Compact, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    json values = json::array();
    // Values are pushed one by one, so two events become a single flat array of 20 values, not two
    // nested rows.
    for (auto& v : event_values(1, 1'700'000'000'000)) values.push_back(v);
    for (auto& v : event_values(2, 1'700'000'060'000)) values.push_back(v);
    std::vector<CandleEvent> out;
    // The data alternates a type name with its values. The Quote pair comes first to show that
    // other types are skipped and not taken for candles.
    ASSERT_TRUE(parse_feed_data(layout, json::array({"Quote", json::array({1, 2}), "Candle", values}), kSym, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].index, 2);
    ASSERT_TRUE(out[1].bar);
    EXPECT_EQ(out[1].bar->close, 11);

    // Nineteen values do not divide into rows of ten. The whole list is refused, and the first
    // complete row must not be left in the output either.
    json short_values = values;
    short_values.erase(short_values.size() - 1);
    // The two events from the good parse are still in here, and the check for emptiness must speak
    // only of the next call.
    out.clear();
    EXPECT_FALSE(parse_feed_data(layout, json::array({"Candle", short_values}), kSym, out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(parse_feed_data(layout, json::array({"Candle"}), kSym, out));
    EXPECT_FALSE(parse_feed_data(layout, json::object(), kSym, out));
}

TEST(DxlinkFeed, TextReaderAgreesWithTheTreeReader) {
    const CandleLayout layout{Kind::Compact, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9}};
    auto values = [](std::vector<json> rows) {
        json v = json::array();
        for (auto& r : rows)
            for (auto& x : r) v.push_back(x);
        return v;
    };
    // The second event has no usable open and the third has flags other than zero, so the bar and
    // flag comparisons below see more than one kind of value.
    const json good = values({event_values(1, 1'700'000'000'000), event_values(2, 1'700'000'060'000, "NaN"),
                              event_values(3, 1'700'000'120'000, 10, 0x0C)});
    // The Quote values hold a nested object and a string containing "]". A text scanner that
    // counts brackets without regard to strings would end the skipped value too early and miss the
    // candles.
    const std::string odd_types =
        R"({"type":"FEED_DATA","channel":3,"data":["Quote",[1,{"a":[2,"]"]}],"Candle",)" + good.dump() + "]}";
    // Only agreement between the readers is tested, not which outcome is right. The inputs go to
    // the edges: a negative index, a time written as a float, the largest unsigned and signed
    // 64-bit numbers, an incomplete row, an empty list, text that is not valid JSON, and ten
    // values whose symbol sits at position 0 where the layout looks at 1.
    const std::string cases[] = {
        json{{"type", "FEED_DATA"}, {"channel", 3}, {"data", {"Candle", good}}}.dump(),
        odd_types,
        json{{"data",
              {"Candle", values({json::array({"Candle", "AAPL{=5m,tho=false}", 0, -1, 1.7e12, 1, 1, 1, 1, 1}),
                                 json::array({"Candle", "AAPL{=5m,tho=false}", 18446744073709551615ull,
                                              9223372036854775807LL, 7'258'118'400'000LL, 1, 1, 1, 1, 1})})}}}
            .dump(),
        json{{"data", {"Candle", json::array({1, 2, 3})}}}.dump(),
        json{{"data", {"Candle"}}}.dump(),
        json{{"data", json::object()}}.dump(),
        R"({"data":["Candle",[]]})",
        R"({"data":["Candle",[1,2,3]] trailing})",
        R"({"data":["Candle",["AAPL{=5m,tho=false}",0,1,1700000000000,10,12,9,11,100,"x"]]})",
    };
    for (const auto& text : cases) {
        std::vector<CandleEvent> tree, scanned;
        // With exceptions off, broken text gives a discarded value that is not an object, so the
        // tree side counts as an error below.
        json m = json::parse(text, nullptr, false);
        auto a = m.is_object() ? parse_feed_data(layout, m.contains("data") ? m["data"] : json(), kSym, tree)
                               : Fetched<void>(std::unexpected(unexpected_message()));
        auto b = parse_feed_data_text(layout, text, kSym, scanned);
        ASSERT_EQ(a.has_value(), b.has_value()) << text;
        // Compared after failures too, so both readers must leave the same number of events
        // behind. It also keeps scanned[i] in range.
        ASSERT_EQ(tree.size(), scanned.size()) << text;
        for (std::size_t i = 0; i < tree.size(); ++i) {
            EXPECT_EQ(tree[i].index, scanned[i].index);
            EXPECT_EQ(tree[i].time, scanned[i].time);
            EXPECT_EQ(tree[i].flags, scanned[i].flags);
            EXPECT_EQ(tree[i].bar.has_value(), scanned[i].bar.has_value());
            if (tree[i].bar && scanned[i].bar) {
                EXPECT_EQ(tree[i].bar->close, scanned[i].bar->close);
            }
        }
    }
}

TEST(DxlinkFeed, CandleEventChecks) {
    // kept and bar are separate results: an event can lose its prices and still be kept, because
    // its index and flags matter to a snapshot.
    struct Case {
        json sym;
        json flags;
        json index;
        json time;
        json open;
        bool kept;
        bool bar;
    };
    // Bad identity, flags, index or time drops the event; bad prices drop only the bar. The latest
    // accepted time is 7'258'118'400'000, and one millisecond more is refused. 1.7e12 equals an
    // accepted time but is refused because it is stored as a float.
    const Case cases[] = {
        {kSym, 0, 1, 1'700'000'000'000, 10, true, true},
        {"aapl{=5m,tho=false}", 0, 1, 1'700'000'000'000, 10, false, false},
        {kSym, -1, 1, 1'700'000'000'000, 10, false, false},
        {kSym, 1.5, 1, 1'700'000'000'000, 10, false, false},
        {kSym, 0, json(18446744073709551615ull), 1'700'000'000'000, 10, false, false},
        {kSym, 0, 1, 7'258'118'400'000, 10, true, true},
        {kSym, 0, 1, 7'258'118'400'001, 10, false, false},
        {kSym, 0, 1, 1.7e12, 10, false, false},
        {kSym, 0, 1, 1'700'000'000'000, "NaN", true, false},
        {kSym, 0, 1, 1'700'000'000'000, 13, true, false},  // open above high: not sane
    };
    for (const auto& c : cases) {
        json v[9] = {c.sym, c.flags, c.index, c.time, c.open, 12, 9, 11, 100};
        // The reader takes pointers to the values in the fixed field order, so v has to stay alive
        // through the call.
        std::array<const json*, 9> p{};
        for (int i = 0; i < 9; ++i) p[static_cast<std::size_t>(i)] = &v[i];
        auto e = read_candle_event(p, kSym);
        EXPECT_EQ(e.has_value(), c.kept) << c.sym << c.flags << c.index << c.time << c.open;
        if (e) {
            EXPECT_EQ(e->bar.has_value(), c.bar) << c.open;
        }
    }
    struct Sane {
        double o, h, l, c, v;
        bool ok;
    };
    // A low of 0 fails, a flat bar with zero volume passes, a negative volume fails, and so does a
    // close of 12 above a high of 11.
    const Sane sane[] = {
        {10, 12, 0, 11, 1, false}, {10, 10, 10, 10, 0, true}, {10, 12, 9, 11, -1, false}, {10, 11, 9, 12, 1, false}};
    for (const auto& s : sane) EXPECT_EQ(candle_is_sane(s.o, s.h, s.l, s.c, s.v), s.ok);
}

// Makes an event whose bar shares its time, or one with no bar at all, as a removal has.
CandleEvent ev(std::int64_t index, std::int64_t time, std::uint64_t fl, bool bar = true) {
    CandleEvent e{std::nullopt, index, time, fl};
    if (bar) e.bar = Bar{time, 10, 12, 9, 11, 1};
    return e;
}

TEST(DxlinkFeed, SnapshotsAndUpdatesByFlags) {
    using namespace flags;
    const std::int64_t from = 1000;
    CandleSnapshot s;
    // The star unwraps the fetch result, so false here means "no batch yet" and not an error.
    EXPECT_FALSE(*apply_candle_event(s, ev(3, 3000, kSnapshotBegin), from));
    EXPECT_FALSE(*apply_candle_event(s, ev(2, 2000, 0), from));
    auto done = *apply_candle_event(s, ev(1, 1000, kSnapshotEnd), from);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->kind, CandleBatch::Kind::Snapshot);
    ASSERT_EQ(done->bars.size(), 3u);
    // Events came newest first, 3000 to 1000, yet the batch starts at 1000: bars are handed out
    // oldest first.
    EXPECT_EQ(done->bars.front().time, 1000);

    // The same state is used on purpose. Once its snapshot is complete, a plain event comes out at
    // once as an update of one bar.
    auto update = *apply_candle_event(s, ev(4, 4000, 0), from);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->kind, CandleBatch::Kind::Update);
    EXPECT_EQ(update->bars.size(), 1u);

    CandleSnapshot snip;
    (void)apply_candle_event(snip, ev(2, 2000, kSnapshotBegin), from);
    // A snip ends the snapshot before it reaches from, at 1500 against 1000, and the batch kind
    // passes that on to the caller.
    auto snipped = *apply_candle_event(snip, ev(1, 1500, kSnapshotSnip), from);
    ASSERT_TRUE(snipped);
    EXPECT_EQ(snipped->kind, CandleBatch::Kind::Snipped);

    CandleSnapshot old;
    (void)apply_candle_event(old, ev(2, 2000, kSnapshotBegin), from);
    auto cut = *apply_candle_event(old, ev(1, 500, 0), from);  // older than from: complete, without that bar
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->bars.size(), 1u);

    CandleSnapshot tx;
    (void)apply_candle_event(tx, ev(2, 2000, kSnapshotBegin), from);
    // The end flag alone does not release the batch while a transaction is pending. The next event
    // without the pending flag does, and its own bar joins the snapshot, making three.
    EXPECT_FALSE(*apply_candle_event(tx, ev(1, 1500, kSnapshotEnd | kTxPending), from));
    auto after = *apply_candle_event(tx, ev(3, 3000, 0), from);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->kind, CandleBatch::Kind::Snapshot);
    EXPECT_EQ(after->bars.size(), 3u);

    CandleSnapshot same;
    (void)apply_candle_event(same, ev(1, 2000, kSnapshotBegin), from);
    // Two events share the time 2000. The higher index wins, so one bar is left, with the close of
    // 11.5 and not 11.
    CandleEvent higher = ev(2, 2000, kSnapshotEnd);
    higher.bar->close = 11.5;
    auto one = apply_candle_event(same, higher, from);
    ASSERT_TRUE(one && *one);
    ASSERT_EQ((*one)->bars.size(), 1u);
    EXPECT_EQ((*one)->bars[0].close, 11.5);

    CandleSnapshot rm;
    (void)apply_candle_event(rm, ev(1, 2000, kSnapshotBegin), from);
    (void)apply_candle_event(rm, ev(1, 2000, 0, false), from);  // no bar: holds on to the old one
    // Only the remove flag deletes a bar. The snapshot still completes, as a batch with no bars,
    // which differs from no batch.
    auto removed = *apply_candle_event(rm, ev(1, 2000, kRemove | kSnapshotEnd, false), from);
    ASSERT_TRUE(removed);
    EXPECT_TRUE(removed->bars.empty());

    CandleSnapshot big;
    (void)apply_candle_event(big, ev(0, 2000, kSnapshotBegin), from);
    Fetched<std::optional<CandleBatch>> last;
    // The begin event and these 10,000 make 10,001 different times with no end in sight. By the
    // last one the call must fail instead of storing more.
    for (std::int64_t i = 1; i <= 10'000; ++i) last = apply_candle_event(big, ev(i, 2000 + i, 0), from);
    ASSERT_FALSE(last);
    EXPECT_EQ(last.error(), unexpected_message());
}

TEST(DxlinkFeed, QuoteEventsAndMessages) {
    struct Case {
        json ev;
        bool used;
        double value;
    };
    // A Trade needs a price above zero and a dayId other than 0. A Summary without a previous
    // close is still used, with the value 0, and its price may come as text, as "188.25" does.
    const Case cases[] = {
        {{{"eventType", "Trade"}, {"eventSymbol", "AAPL"}, {"dayId", 20001}, {"price", 190.5}}, true, 190.5},
        {{{"eventType", "Trade"}, {"eventSymbol", "AAPL"}, {"dayId", 20001}, {"price", "NaN"}}, false, 0},
        {{{"eventType", "Trade"}, {"eventSymbol", "AAPL"}, {"dayId", 20001}, {"price", 0}}, false, 0},
        {{{"eventType", "Trade"}, {"eventSymbol", "AAPL"}, {"dayId", 0}, {"price", 1}}, false, 0},
        {{{"eventType", "Summary"}, {"eventSymbol", "AAPL"}, {"dayId", 20001}, {"prevDayClosePrice", "NaN"}}, true, 0},
        {{{"eventType", "Summary"}, {"eventSymbol", "AAPL"}, {"dayId", 20001}, {"prevDayClosePrice", "188.25"}},
         true,
         188.25},
        {{{"eventType", "Quote"}, {"eventSymbol", "AAPL"}, {"dayId", 20001}}, false, 0},
    };
    for (const auto& c : cases) {
        auto q = read_quote_event(c.ev);
        ASSERT_EQ(q.has_value(), c.used) << c.ev.dump();
        if (q) {
            EXPECT_EQ(q->value, c.value);
        }
    }
    // The JSON library sorts object keys, so the dumped text is stable and can be compared whole.
    // Each symbol asks for Trade and then Summary.
    EXPECT_EQ(
        quote_subscription({"A", "B"}).dump(),
        R"({"add":[{"symbol":"A","type":"Trade"},{"symbol":"A","type":"Summary"},{"symbol":"B","type":"Trade"},{"symbol":"B","type":"Summary"}],"channel":3,"type":"FEED_SUBSCRIPTION"})");
    EXPECT_EQ(quote_feed_setup()["acceptEventFields"]["Trade"].dump(),
              R"(["eventType","eventSymbol","dayId","price"])");
}

}  // namespace
}  // namespace orv::data::tastytrade
