/*
 * Hand-built overviews of a few items go through the market map, from the layout to the saved
 * choice. Items are grouped into weighted sectors, a treemap splits a rectangle by those weights,
 * and the painted tiles and headers turn a pointer position into a symbol or a sector. A recording
 * painter keeps what was drawn, so the painting tests paint once to learn where a target lies and
 * again with the pointer there. The panel tests run whole frames and follow a click into the app's
 * state. The remaining tests cover the hover card and the stored settings.
 */
#include "app/format.hpp"
#include "app/overview/day_prices.hpp"
#include "app/overview/heatmap.hpp"
#include "data/overview/day_prices.hpp"
#include "app/overview/hover_card.hpp"
#include "app/overview/overview_map_panel.hpp"
#include "app/overview/overview_settings.hpp"
#include "core/settings.hpp"
#include "app/overview/treemap.hpp"
#include "data/providers/fundamentals.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/hub_events_state.hpp"
#include "app/overview/overview_refresh.hpp"
#include "app/overview/overview_state.hpp"
#include "app/theme.hpp"
#include "app/window_actions.hpp"
#include "data/hub_messages.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace orv::app {
namespace {

// Marks a missing size or change. NaN compares unequal to itself, so results are tested with isnan
// or by the text or colour they lead to.
constexpr double kMapNaN = std::numeric_limits<double>::quiet_NaN();

// Fills the first return only, which is the one read for the one-day period. The price is 10 for
// each item and quote_symbol stays empty, so a test that needs a price row has to set it.
data::OverviewItem item(std::string id, std::string sector, double size, double change,
                        core::AssetClass kind = core::AssetClass::Stock) {
    data::OverviewItem it;
    auto s = std::make_shared<core::Symbol>();
    s->id = std::move(id);
    s->kind = kind;
    it.symbol = s;
    it.sector = std::move(sector);
    it.size = size;
    it.price = 10;
    it.returns[0] = change;
    return it;
}

float area(Rect r) { return r.width() * r.height(); }

TEST(Treemap, AreasFollowTheWeightsAndCoverTheRectangle) {
    const std::vector<double> weights = {6, 6, 4, 3, 2, 2, 1};
    // The rectangle does not start at the origin, so a layout that forgot the offset would fail
    // the bounds below.
    const Rect r{{10, 20}, {610, 420}};
    const auto rects = treemap_layout(weights, r);
    // An assertion that stops the test, because the loop indexes the weights by the rectangles'
    // positions.
    ASSERT_EQ(rects.size(), weights.size());
    float total = 0;
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // The weights sum to 24, so a weight of 6 gets 240000 * 6 / 24 = 60000 square points and a
        // weight of 1 gets 10000.
        EXPECT_NEAR(area(rects[i]), 600.0f * 400.0f * float(weights[i]) / 24.0f, 1.0f) << i;
        EXPECT_GE(rects[i].min.x, r.min.x - 0.01f);
        EXPECT_LE(rects[i].max.x, r.max.x + 0.01f);
        EXPECT_GE(rects[i].min.y, r.min.y - 0.01f);
        EXPECT_LE(rects[i].max.y, r.max.y + 0.01f);
        total += area(rects[i]);
    }
    EXPECT_NEAR(total, 600.0f * 400.0f, 2.0f);
}

// Zero, negative and NaN weights count as nothing, and a rectangle without width has nothing to
// share even among good weights.
TEST(Treemap, NothingToShareGivesEmptyRectangles) {
    const struct Case {
        std::vector<double> weights;
        Rect r;
    } cases[] = {
        {{0, 0}, {{0, 0}, {100, 100}}},
        {{-1, kMapNaN}, {{0, 0}, {100, 100}}},
        {{1, 2}, {{0, 0}, {0, 100}}},
    };
    for (const Case& c : cases)
        for (const Rect& r : treemap_layout(c.weights, c.r)) EXPECT_EQ(area(r), 0.0f);
    // A zero weight between two others keeps its place in the result, so rectangles still match
    // weights by index; the other two share the whole 100 x 100.
    const auto mixed = treemap_layout(std::vector<double>{1, 0, 1}, Rect{{0, 0}, {100, 100}});
    EXPECT_EQ(area(mixed[1]), 0.0f);
    EXPECT_NEAR(area(mixed[0]) + area(mixed[2]), 10000.0f, 1.0f);
}

TEST(HeatMap, SectorsGroupAndSortByWeight) {
    data::OverviewData d;
    // A size of zero and a NaN size both mean that the item has no weight by market cap, so A:4
    // and A:5 should drop out.
    d.items = {item("A:1", "Tech", 5, 1), item("A:2", "Energy", 20, 1), item("A:3", "Tech", 30, 1),
               item("A:4", "Tech", 0, 1), item("A:5", "Energy", kMapNaN, 1)};
    auto groups = overview_tile_weights(d, std::nullopt);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].sector, "Tech");
    // 30 + 5 from A:3 and A:1. Tech leads Energy's 20 although Energy holds the second largest
    // item, because sectors sort by their totals.
    EXPECT_DOUBLE_EQ(groups[0].total, 35);
    // Inside a sector the heaviest member comes first, whatever the order of the items: A:3 was
    // added after A:1.
    EXPECT_EQ(groups[0].members[0].first->symbol->id, "A:3");
    EXPECT_EQ(groups[1].members.size(), 1u);
    // With equal sizing each item weighs 1 and its size is not looked at, so A:5 with its NaN size
    // is back and Energy totals 2. The sector argument leaves the other groups out.
    d.size_basis = data::SizeBasis::Equal;
    groups = overview_tile_weights(d, std::string("Energy"));
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].members.size(), 2u);
    EXPECT_DOUBLE_EQ(groups[0].total, 2);
}

TEST(HeatMap, AStockWithoutSharesIsSizedByItsFundamentals) {
    data::OverviewData d;
    // One stock with a size, one without, and a coin without: the coin must not be asked for,
    // since only stocks are looked up.
    d.items = {item("NASDAQ:AAPL", "Tech", 30, 1), item("NASDAQ:NEW", "Tech", kMapNaN, 1),
               item("BINANCE:BTCUSDT", "Coins", kMapNaN, 1, core::AssetClass::Crypto)};
    FundamentalsById held;
    // Only stocks without a size are asked for, once.
    auto missing = items_missing_size(d, held, 10);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].id, "NASDAQ:NEW");
    auto figures = std::make_shared<data::FundamentalsData>();
    figures->market_cap = 12;
    // The answer is filed under the symbol's id, which is how both the next search for missing
    // sizes and the weighing find it.
    held["NASDAQ:NEW"] = data::ev::Fundamentals{"NASDAQ:NEW", figures, std::nullopt, 0};
    EXPECT_TRUE(items_missing_size(d, held, 10).empty());
    const auto groups = overview_tile_weights(d, std::nullopt, &held);
    // The coin still has no weight, so its sector has no members and gets no group.
    ASSERT_EQ(groups.size(), 1u);
    // 30 from the overview plus 12 from the held market cap.
    EXPECT_DOUBLE_EQ(groups[0].total, 42);
    EXPECT_EQ(groups[0].members.size(), 2u);
    // Without the held figures the new stock has no weight and only one member is left.
    EXPECT_EQ(overview_tile_weights(d, std::nullopt).at(0).members.size(), 1u);
    // Figures never replace a size the overview has.
    EXPECT_DOUBLE_EQ(item_weight(d.items[0], data::SizeBasis::MarketCap, &held), 30);
}

TEST(HeatMap, DayPricesRebaseTheTiles) {
    data::OverviewData d;
    d.items = {item("NASDAQ:AAPL", "Tech", 100, 1), item("NASDAQ:MSFT", "Tech", 100, 1)};
    // The quote symbol is the key into the day prices. The second item has none and serves as the
    // tile that must stay as it was.
    d.items[0].quote_symbol = "AAPL";
    d.items[0].returns[1] = 10;
    d.items[0].returns[2] = kMapNaN;
    data::DayPriceMap prices;
    // The last price 11 against the tile's 10 gives a factor of 1.1, and 2.5 is the day's change.
    prices.prices["AAPL"] = data::DayPrice{11, 2.5, 0, 0, 0, core::ExtendedPhase::Outside};
    const auto out = rebase_overview(d, prices);
    EXPECT_DOUBLE_EQ(out->items[0].price, 11);
    // The day's change is taken from the price row as it is, not worked out from the two prices,
    // which would give 10.
    EXPECT_DOUBLE_EQ(out->items[0].returns[0], 2.5);
    // Longer returns are compounded with the move since the overview: 10 % becomes 1.1 * 1.1 - 1,
    // or 21 %. Adding the two would give 20 %.
    EXPECT_NEAR(out->items[0].returns[1], (1.1 * 1.1 - 1) * 100, 1e-9);
    // A missing return stays missing; the price move alone must not turn it into a number.
    EXPECT_TRUE(std::isnan(out->items[0].returns[2]));
    // The size moves with the price, 100 * 1.1, so the tile's area follows the new price.
    EXPECT_NEAR(out->items[0].size, 110, 1e-9);
    EXPECT_DOUBLE_EQ(out->items[1].price, 10);  // no row: unchanged
    // A last price of zero is no price: the row is ignored instead of scaling the tile down to
    // nothing.
    prices.prices["AAPL"].last = 0;
    EXPECT_DOUBLE_EQ(rebase_overview(d, prices)->items[0].price, 10);
}

TEST(HeatMap, SmallSectorsMoveToABandBelow) {
    // Two equal sectors have room enough, so the layout keeps the height of the view.
    const auto fit = sector_band_layout({10, 10}, 800, 600);
    EXPECT_EQ(fit.height, 600.0f);
    std::vector<double> totals = {1000};
    // Each small sector would get about 1/1030 of 480000 square points, some 466, which is too
    // little to show in view.
    for (int i = 0; i < 30; ++i) totals.push_back(1);
    const auto band = sector_band_layout(totals, 800, 600);
    EXPECT_GT(band.height, 600.0f);
    // The band may add at most 1320 points here, so many tiny sectors can't stretch the map
    // without limit.
    EXPECT_LE(band.height, 600.0f + 1200.0f * 1.1f);
    ASSERT_EQ(band.rects.size(), totals.size());
    // The large sector ends within the first 600 points and the last small one starts below them.
    // The rectangles keep the order of the totals.
    EXPECT_LE(band.rects[0].max.y, 600.0f + 0.01f);
    EXPECT_GE(band.rects.back().min.y, 600.0f - 0.01f);
    // A lone sector stays in view however small the map.
    EXPECT_EQ(sector_band_layout({5}, 40, 30).height, 30.0f);
}

TEST(HeatMap, ColoursLabelsAndChanges) {
    const ThemePalette p = theme_palettes()[0];
    const Rgba neutral = heat_color(p, 0, data::PerfPeriod::D1);
    // A change that would print as 0.00 % has the neutral colour, and so has a missing one.
    EXPECT_EQ(heat_color(p, 0.004, data::PerfPeriod::D1), neutral);
    EXPECT_EQ(heat_color(p, kMapNaN, data::PerfPeriod::D1), neutral);
    // The scale is full at 3 % for a day, so 9 % looks the same. Over a year 30 % reaches that
    // same colour, as the range widens with the period.
    EXPECT_EQ(heat_color(p, 3, data::PerfPeriod::D1), heat_color(p, 9, data::PerfPeriod::D1));
    EXPECT_EQ(heat_color(p, 30, data::PerfPeriod::Y1), heat_color(p, 3, data::PerfPeriod::D1));
    EXPECT_NE(heat_color(p, 1, data::PerfPeriod::D1), heat_color(p, -1, data::PerfPeriod::D1));
    // A crypto label drops the exchange and the quote currency. USDT alone keeps its name, since
    // cutting it would leave nothing, and a stock keeps its ticker even if it ends in USDT.
    const struct Label {
        std::string id;
        core::AssetClass kind;
        std::string want;
    } labels[] = {
        {"BINANCE:BTCUSDT", core::AssetClass::Crypto, "BTC"}, {"BINANCE:USDT", core::AssetClass::Crypto, "USDT"},
        {"COINBASE:ETHUSD", core::AssetClass::Crypto, "ETH"}, {"NASDAQ:AAPL", core::AssetClass::Stock, "AAPL"},
        {"MSFTUSDT", core::AssetClass::Stock, "MSFTUSDT"},
    };
    for (const Label& l : labels) EXPECT_EQ(tile_label(core::Symbol{.id = l.id, .kind = l.kind}), l.want) << l.id;
    // The sign is the typographic minus, not the ASCII hyphen, so a plain "-" here would not
    // match.
    EXPECT_EQ(tile_change_text(-1.5), "−1.50%");
    EXPECT_EQ(tile_change_text(2), "+2.00%");
    EXPECT_EQ(tile_change_text(kMapNaN), "—");
}

TEST(HeatMap, SectorChangeWeighsByStartOfPeriodCap) {
    data::OverviewData d;
    // The starting caps are 110 / 1.1 and 90 / 0.9. For the third member the divisor would be
    // zero, so it has no starting cap.
    d.items = {item("A:1", "S", 110, 10), item("A:2", "S", 90, -10), item("A:3", "S", 50, -100)};
    const auto g = overview_tile_weights(d, std::nullopt)[0];
    // Caps at the start: 100 and 100, so the mean is 0; the -100 % member is left out.
    EXPECT_NEAR(sector_change(g, data::SizeBasis::MarketCap, data::PerfPeriod::D1), 0.0, 1e-9);
    // Volume is not scaled back to the start of the period: the sizes 110 and 90 weigh as they
    // are, giving (1100 - 900) / 200 = 1. The -100 % member is left out here too, or its 50 would
    // be in the divisor.
    EXPECT_NEAR(sector_change(g, data::SizeBasis::Volume24h, data::PerfPeriod::D1), (110.0 * 10 - 90 * 10) / 200, 1e-9);
    // With its only member left out the sector has nothing to average, and the result is NaN
    // rather than zero, which would read as unchanged.
    data::OverviewData gone;
    gone.items = {item("A:1", "S", 10, -100)};
    EXPECT_TRUE(std::isnan(
        sector_change(overview_tile_weights(gone, std::nullopt)[0], data::SizeBasis::MarketCap, data::PerfPeriod::D1)));
}

// Two Tech stocks and one Energy stock.
data::OverviewData tech_and_energy() {
    data::OverviewData d;
    // Tech totals 190 against Energy's 80, which fixes the painting order the tests below rely on:
    // AAPL, MSFT, then XOM.
    d.items = {item("NASDAQ:AAPL", "Tech", 100, 1), item("NASDAQ:MSFT", "Tech", 90, -1),
               item("NYSE:XOM", "Energy", 80, 2)};
    return d;
}

// The heat map painted over 800 x 600 on a recording painter.
struct HeatMapPaint : ::testing::Test {
    // Not const, so a test can replace the items or the currency before it paints.
    data::OverviewData d = tech_and_energy();
    const ThemePalette p = theme_palettes()[0];
    RecordingPainter painter;
    const Rect content{{0, 0}, {800, 600}};
    // Returns what a click picked. The pointer is a position and whether it was clicked; left out,
    // nothing is pointed at. The painter is not cleared here, so shapes pile up over several
    // calls.
    MapOutcome paint(const MapParams& params, MapPointer pointer = {}) {
        return heatmap_tiles(painter, p, d, content, 600, params, pointer, content, 0).outcome;
    }
};

TEST_F(HeatMapPaint, AClickOnAHeaderPicksTheSectorAndOnATileItsSymbol) {
    MapParams params;
    paint(params);
    Rect header{}, tile{};
    for (const auto& s : painter.shapes())
        if (s.kind == RecordingPainter::Kind::Text && s.text.starts_with("Tech")) header = s.rect;
    // If the text was not found the rectangle has no width, and a click at its corner would prove
    // nothing.
    ASSERT_GT(header.width(), 0.0f);
    auto out = paint(params, {Vec2{header.min.x + 2, header.min.y + 2}, true});
    ASSERT_TRUE(std::holds_alternative<MapSector>(out));
    EXPECT_EQ(std::get<MapSector>(out).name, "Tech");
    // Drops the shapes of the earlier paints, so the tile is looked up in a single fresh one.
    painter.clear();
    paint(params);
    for (const auto& s : painter.shapes())
        if (s.kind == RecordingPainter::Kind::Text && s.text == "XOM") tile = s.rect;
    ASSERT_GT(tile.width(), 0.0f);
    out = paint(params, {tile.center(), true});
    ASSERT_TRUE(std::holds_alternative<core::Symbol>(out));
    EXPECT_EQ(std::get<core::Symbol>(out).id, "NYSE:XOM");
}

TEST(HeatMap, HitTestReadsTheLists) {
    MapHitLists hits;
    // A target is a key followed by left, top, right and bottom. The header ends at 18, where the
    // tiles begin.
    hits.headers = {{"Tech", 0, 0, 100, 18}};
    hits.tiles = {{"X:1", 0, 18, 50, 100}, {"X:2", 40, 18, 100, 100}};  // overlapping: the later wins
    struct Case {
        Vec2 at;
        std::optional<std::size_t> header, tile;
    } cases[] = {
        {{10, 5}, 0, std::nullopt},
        {{0, 0}, 0, std::nullopt},  // edges count
        {{10, 50}, std::nullopt, 0},
        {{45, 50}, std::nullopt, 1},
        {{100, 100}, std::nullopt, 1},
        {{10, 18}, 0, 0},  // a shared edge is both
        {{200, 200}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // The hit gives positions in the two lists, not keys, and looks in each list on its own.
        // At (45, 50) both tiles match and the later one, 1, is given.
        const MapHit hit = map_hit_test(hits, c.at);
        EXPECT_EQ(hit.header, c.header) << c.at.x << "," << c.at.y;
        EXPECT_EQ(hit.tile, c.tile) << c.at.x << "," << c.at.y;
    }
}

TEST_F(HeatMapPaint, EveryTargetIsRecordedAndTheClicksGoThroughThem) {
    MapHitLists hits;
    // A leftover from an earlier frame: painting has to replace the lists, not add to them, or
    // clicks would reach targets no longer drawn.
    hits.tiles = {{"stale", 0, 0, 1, 1}};
    MapParams params;
    params.hits = &hits;
    paint(params);
    ASSERT_EQ(hits.headers.size(), 2u);
    EXPECT_EQ(hits.headers[0].key, "Tech");  // the larger sector first
    EXPECT_EQ(hits.headers[1].key, "Energy");
    // Tiles are recorded sector by sector, the larger member first.
    ASSERT_EQ(hits.tiles.size(), 3u);
    EXPECT_EQ(hits.tiles[0].key, "NASDAQ:AAPL");
    EXPECT_EQ(hits.tiles[2].key, "NYSE:XOM");
    for (const MapTarget& t : hits.tiles) {
        const Vec2 c = target_rect(t).center();
        const auto out = paint(params, {c, true});
        ASSERT_TRUE(std::holds_alternative<core::Symbol>(out)) << t.key;
        EXPECT_EQ(std::get<core::Symbol>(out).id, t.key);
    }
    const Vec2 h = target_rect(hits.headers[1]).center();
    const auto out = paint(params, {h, true});
    ASSERT_TRUE(std::holds_alternative<MapSector>(out));
    EXPECT_EQ(std::get<MapSector>(out).name, "Energy");
    // A sector filter has no headers.
    params.sector_filter = "Tech";
    paint(params);
    EXPECT_TRUE(hits.headers.empty());
    EXPECT_EQ(hits.tiles.size(), 2u);
}

TEST_F(HeatMapPaint, AKnownSectorChangeAndMemberWeightsAreShown) {
    d.currency = "USD";
    // The mean of these two members would be about +0.04 %, so the +4.50 % below can only come
    // from the change that is passed in.
    d.items = {item("NASDAQ:AAPL", "Chips", 100, 1), item("NASDAQ:MSFT", "Chips", 90, -1)};
    std::map<std::string, data::PeriodReturns> changes;
    changes["Chips"] = data::no_period_returns();
    changes["Chips"][0] = 4.5;
    const std::vector<double> weights = {60, 40};
    MapParams params;
    params.sector_changes = &changes;
    params.member_weights = &weights;
    MapHitLists hits;
    params.hits = &hits;
    // Besides drawing the header's change, this paint fills the hit lists that the hover below
    // aims with.
    paint(params);
    EXPECT_TRUE(testing_util::text_rect(painter, "+4.50%"));
    painter.clear();
    // Hovers over the second tile without a click. Its weight is the second of the list, 40, and
    // the weight row stands in place of the market cap.
    paint(params, {target_rect(hits.tiles[1]).center(), false});
    EXPECT_TRUE(testing_util::text_rect(painter, "Weight"));
    EXPECT_TRUE(testing_util::text_rect(painter, "40.0%"));
    EXPECT_FALSE(testing_util::text_rect(painter, "Market cap"));
}

// The map's header only records what was picked: the view changes, the data
// is asked for and the choice is saved after the drawing, in the apply step.
TEST(OverviewMapPanel, APickedPeriodAndMarketAreSavedOnlyWhenApplied) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.hub.reset();
    app.overview_refresh.market = data::MarketScope::Us;
    app.overview_view.period = data::PerfPeriod::D1;
    app.hub_state.overview_data[data::MarketScope::Us] = std::make_shared<const data::OverviewData>(tech_and_energy());
    // The context is taken once and serves both the drawing and the apply step at the end.
    const OverviewMapContext cx = overview_map_context(app);
    RecordingPainter painter;
    // Lives outside the drawing, so the period picked in one frame is still there when the market
    // is picked in a later one.
    OverviewMapChoices choices;
    auto draw = [&] {
        // Cleared for each frame, so a text is found where the latest frame drew it.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            (void)overview_map_panel(cx, env, {{0, 44}, {1100, 800}}, choices);
        });
    };
    // Read before the first frame, to show later that drawing and clicking left the setting alone.
    const auto stored = core::read_setting(app.workspace, "overview");
    draw();
    const auto week = testing_util::text_rect(painter, data::period_label(data::PerfPeriod::W1));
    ASSERT_TRUE(week);
    testing_util::click_at(h.frames, week->center(), draw);
    // Draws again before the next search, so the market's button is looked up as it stands after
    // the first click.
    draw();
    const auto india = testing_util::text_rect(painter, "Indian Markets");
    ASSERT_TRUE(india);
    testing_util::click_at(h.frames, india->center(), draw);
    EXPECT_EQ(choices.period, data::PerfPeriod::W1);
    EXPECT_EQ(choices.market, data::MarketScope::India);
    EXPECT_EQ(app.overview_view.period, data::PerfPeriod::D1) << "the drawing changed the period";
    EXPECT_EQ(app.overview_refresh.market, data::MarketScope::Us) << "the drawing changed the market";
    EXPECT_EQ(core::read_setting(app.workspace, "overview"), stored) << "the drawing saved the choice";
    apply_overview_map_choices(store_write_for_tests(), cx, choices);
    EXPECT_EQ(app.overview_view.period, data::PerfPeriod::W1);
    EXPECT_EQ(app.overview_refresh.market, data::MarketScope::India);
    // The saved text is parsed rather than compared, so this checks the choice and not how it is
    // spelled.
    EXPECT_EQ(parse_overview_settings(core::read_setting(app.workspace, "overview")),
              (OverviewSettings{data::MarketScope::India, data::PerfPeriod::W1}));
}

// A sector that holds none of the market's symbols leaves no blank map: the
// panel says so and offers all sectors again; a click brings the tiles back.
TEST(OverviewMapPanel, ASectorWithoutTilesSaysSoAndLeadsBack) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.hub.reset();  // nothing is asked of a data hub here
    app.overview_refresh.market = data::MarketScope::Us;
    app.hub_state.overview_data[data::MarketScope::Us] = std::make_shared<const data::OverviewData>(tech_and_energy());
    // Neither sector of the data has this name, so the filter leaves no tiles.
    app.overview_view.sector_filter = "Metals";
    RecordingPainter painter;
    auto draw = [&] {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            // This overload takes the app itself and also applies what was picked, so the click
            // below changes the filter with no separate step.
            overview_map_panel(store_write_for_tests(), app, env, {{0, 44}, {1100, 800}});
        });
    };
    draw();
    const auto note = testing_util::text_rect(painter, "No symbols of this market in Metals");
    ASSERT_TRUE(note);
    EXPECT_GT(note->min.y, 88.0f) << "in the map's body, under the header";
    EXPECT_FALSE(testing_util::text_rect(painter, "XOM"));
    const auto back = testing_util::text_rect(painter, "Show all sectors");
    ASSERT_TRUE(back);
    EXPECT_GT(back->min.y, note->max.y);
    testing_util::click_at(h.frames, back->center(), draw);
    EXPECT_FALSE(app.overview_view.sector_filter);
    // The change is looked for in a new frame, since the shapes still held may be from before the
    // filter was lifted.
    draw();
    EXPECT_FALSE(testing_util::text_rect(painter, "No symbols of this market in Metals"));
    EXPECT_TRUE(testing_util::text_rect(painter, "XOM"));
    // A named sector with tiles shows them, and no note.
    app.overview_view.sector_filter = "Energy";
    draw();
    EXPECT_TRUE(testing_util::text_rect(painter, "XOM"));
    EXPECT_FALSE(testing_util::text_rect(painter, "AAPL"));
}

TEST(HoverCard, Texts) {
    // Smaller prices get more decimals, four at 0.5 and eight at 0.004, so that their digits don't
    // vanish; a missing price is a dash.
    const std::pair<double, std::string> prices[] = {{0.5, "0.5000"}, {0.004, "0.00400000"}, {kMapNaN, "—"}};
    for (const auto& [v, t] : prices) EXPECT_EQ(card_price_text(v), t) << v;
    // Checks the last character only: 1234.5 is padded with a zero.
    EXPECT_EQ(card_price_text(1234.5).back(), '0');
    for (const double v : {-0.4, 1.25, kMapNaN}) EXPECT_EQ(card_change_text(v), format_signed_percent(v)) << v;

    const ThemePalette p = theme_palettes()[0];
    data::OverviewData d;
    d.currency = "USD";
    data::OverviewItem it = item("NASDAQ:AAPL", "Tech", 3.2e12, 1.5);
    // The rows are built from the overview as it stands at the call, so the changes to currency
    // and sizing below show up without any reset.
    auto rows = hover_card_rows(p, it, d, data::PerfPeriod::D1, 0);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "Price");
    EXPECT_EQ(rows[1].label, "Change 1D");
    EXPECT_EQ(rows[1].value, "+1.50%");
    EXPECT_EQ(rows[1].colour, p[kUp]);
    EXPECT_EQ(rows[2].label, "Market cap");
    EXPECT_EQ(rows[2].value.substr(0, 1), "$");
    d.currency = "EUR";
    EXPECT_NE(hover_card_rows(p, it, d, data::PerfPeriod::D1, 0)[2].value.substr(0, 1), "$");
    d.size_basis = data::SizeBasis::Equal;
    // With equal sizing there is no figure behind the tile's area, so the size row goes and two
    // rows remain.
    EXPECT_EQ(hover_card_rows(p, it, d, data::PerfPeriod::D1, 0).size(), 2u);
    d.size_basis = data::SizeBasis::Volume24h;
    EXPECT_EQ(hover_card_rows(p, it, d, data::PerfPeriod::D1, 0)[2].label, "24h volume");
    // No source was set in this overview, so the note ends after "from ".
    EXPECT_EQ(sizing_note(d), "Sized by 24h volume, from ");
}

TEST(HoverCard, FlipsLeftAndAboveNearTheEdges) {
    const Rect screen{{0, 0}, {1440, 900}};
    // With room on both sides the card sits 16 points right of the pointer and 18 below it.
    EXPECT_EQ(hover_card_rect({100, 100}, 3, true, 1400, screen).min, (Vec2{116, 118}));
    // To the right the card would end at 1300 + 16 + 236 = 1552, past the limit of 1400, so it
    // flips to the left and starts at 1048.
    EXPECT_EQ(hover_card_rect({1300, 100}, 3, true, 1400, screen).min.x, 1300.0f - 16 - 236);
    const Rect above = hover_card_rect({100, 880}, 3, true, 1400, screen);
    EXPECT_FLOAT_EQ(above.max.y, 880.0f - 18.0f);
    // Each row takes 21 points, so three rows make 63 + 58 + 10 = 131. Below a pointer at 880 that
    // would run past 900, hence the flip above.
    EXPECT_FLOAT_EQ(hover_card_rect({100, 880}, 3, false, 1400, screen).height(), 21.0f * 3 + 58 + 10);
    // Forty rows take at least 840 points and fit neither above nor below; the top is then held at
    // 4 or more, so the card's head stays visible.
    EXPECT_GE(hover_card_rect({100, 100}, 40, true, 1400, {{0, 0}, {1440, 200}}).min.y, 4.0f);
}

TEST(OverviewSettings, ReadsAndWritesTheChoice) {
    const struct Case {
        std::optional<std::string> stored;
        OverviewSettings want;
    } cases[] = {
        {std::nullopt, {}},
        {"[]", {}},
        {"{\"market\":\"Indian Markets\",\"period\":\"ytd\"}", {data::MarketScope::India, data::PerfPeriod::Ytd}},
        {"{\"market\":\"mars\"}", {}},
        {"{\"market\":\"crypto\",\"period\":7}", {data::MarketScope::Crypto, data::PerfPeriod::D1}},
        {"{", {}},
    };
    // Text that is missing, broken or not an object gives the defaults, as does an unknown market.
    // The fields are read one by one: a period of the wrong type falls back to one day while the
    // market beside it is kept.
    for (const Case& c : cases) EXPECT_EQ(parse_overview_settings(c.stored), c.want) << c.stored.value_or("none");
    // Writing uses one spelling, though reading also takes the market's title and a lower-case
    // period.
    EXPECT_EQ(overview_settings_text({data::MarketScope::India, data::PerfPeriod::Ytd}),
              "{\"market\":\"india\",\"period\":\"YTD\"}");
}

}  // namespace
}  // namespace orv::app
