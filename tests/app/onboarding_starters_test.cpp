/*
 * Checks the symbols offered for each market at first run and the cards that present them. The
 * first group of tests pins the starter lists, then compares their time zones and ticks with those
 * the catalogue, the lab presets, formulas and the demo data give the same symbols. The second
 * group covers layout and painting: a card is painted into a recording painter, and the test reads
 * back its texts, line points, colours and shadows. Expected coordinates follow from the card
 * rectangle set in the fixture, so changing that rectangle means working them out again.
 */
#include "app/chart/mod/chart.hpp"
#include "app/format.hpp"
#include "app/lab/lab_presets.hpp"
#include "app/onboarding/onboarding_screen.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/onboarding/symbol_card.hpp"
#include "core/catalogues.hpp"
#include "core/markets.hpp"
#include "data/demo.hpp"
#include "data/expr.hpp"
#include "data/overview/demo_overview.hpp"
#include "data/overview/movers.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <span>

namespace orv::app {
namespace {

// Ids are compared exactly, case included. The result points into the given list, so it is valid
// only while that list lives and is not resized; nullptr means no such id.
const core::Symbol* find_id(const std::vector<core::Symbol>& list, std::string_view id) {
    for (const auto& s : list)
        if (s.id == id) return &s;
    return nullptr;
}

// The size together with the first id pins where each list starts and how long it is.
// first_starter_symbol must agree with the head of the list, since both answer which symbol a
// market begins with.
TEST(StarterSymbols, EveryMarketHasSevenInTableOrder) {
    const std::pair<MarketChoice, std::string_view> firsts[] = {{MarketChoice::Crypto, "BINANCE:BTCUSDT"},
                                                                {MarketChoice::UsMarkets, "NASDAQ:AAPL"},
                                                                {MarketChoice::IndianMarkets, "NSE:RELIANCE"},
                                                                {MarketChoice::Forex, "FX:EURUSD"},
                                                                {MarketChoice::Commodities, "COMEX:GC1!"}};
    for (const auto& [m, id] : firsts) {
        const auto list = starter_symbols(m);
        ASSERT_EQ(list.size(), 7u) << market_display_name(m);
        EXPECT_EQ(list.front().id, id);
        EXPECT_EQ(first_starter_symbol(m).id, id);
        for (const auto& s : list) EXPECT_EQ(s.min_qty, 0.0) << s.id;
    }
    // Two lists are also pinned at their far end, so a row added in one place and dropped in
    // another does not pass on the count alone.
    EXPECT_EQ(starter_symbols(MarketChoice::Commodities).back().id, "CBOT:ZC1!");
    EXPECT_EQ(starter_symbols(MarketChoice::IndianMarkets).back().description, "State Bank of India");
}

// Spells out the expected values instead of deriving them, with rows chosen where a market is not
// uniform: USDJPY has a tick of 0.001 against 0.00001 for EURUSD, and corn is quoted in USX and in
// New York time while gold has USD and UTC.
TEST(StarterSymbols, RowsCarryTheirTicksCurrenciesAndZones) {
    struct Case {
        MarketChoice market;
        std::string_view id, description, currency, zone;
        double tick;
    } cases[] = {
        {MarketChoice::Crypto, "BINANCE:BTCUSDT", "Bitcoin / TetherUS", "USDT", "UTC", 0.01},
        {MarketChoice::Crypto, "BINANCE:XRPUSDT", "XRP / TetherUS", "USDT", "UTC", 0.0001},
        {MarketChoice::Crypto, "BINANCE:DOGEUSDT", "Dogecoin / TetherUS", "USDT", "UTC", 0.0001},
        {MarketChoice::Crypto, "BINANCE:ADAUSDT", "Cardano / TetherUS", "USDT", "UTC", 0.0001},
        {MarketChoice::Crypto, "BINANCE:BNBUSDT", "BNB / TetherUS", "USDT", "UTC", 0.01},
        {MarketChoice::UsMarkets, "NASDAQ:AMZN", "Amazon.com, Inc.", "USD", "America/New_York", 0.01},
        {MarketChoice::IndianMarkets, "NSE:TCS", "Tata Consultancy Services", "INR", "Asia/Kolkata", 0.05},
        {MarketChoice::Forex, "FX:USDJPY", "U.S. Dollar / Japanese Yen", "JPY", "UTC", 0.001},
        {MarketChoice::Forex, "FX:EURUSD", "Euro / U.S. Dollar", "USD", "UTC", 0.00001},
        {MarketChoice::Commodities, "COMEX:GC1!", "Gold", "USD", "UTC", 0.1},
        {MarketChoice::Commodities, "NYMEX:CL1!", "Crude Oil WTI", "USD", "UTC", 0.01},
        {MarketChoice::Commodities, "CBOT:ZC1!", "Corn", "USX", "America/New_York", 0.25},
        {MarketChoice::Commodities, "ICEEUR:BRN1!", "Brent Crude Oil", "USD", "America/New_York", 0.01},
    };
    for (const auto& c : cases) {
        // The list is held in a local because find_id returns a pointer into it, which is read
        // until the end of this pass.
        const auto list = starter_symbols(c.market);
        const core::Symbol* s = find_id(list, c.id);
        ASSERT_TRUE(s) << c.id;
        EXPECT_EQ(s->description, c.description);
        EXPECT_EQ(s->currency, c.currency) << c.id;
        EXPECT_EQ(s->timezone, c.zone) << c.id;
        EXPECT_DOUBLE_EQ(s->tick_size, c.tick) << c.id;
    }
}

// Every record a symbol gets, from onboarding, the catalogue, the lab's
// presets or a formula, carries the symbol's one zone.
TEST(StarterSymbols, EveryRecordOfASymbolTakesItsOneZone) {
    // The ids mix known exchanges with odd forms, such as a bare exchange without a colon and one
    // in lower case. Whatever zone the lookup falls back to for these, the three record makers
    // must fall back to the same one. The loop checks agreement only; the zone names themselves
    // are pinned in the case table above.
    const std::string_view ids[] = {"COMEX:GC1!",   "NYMEX:CL1!", "CBOT:ZC1!", "CME:LE1!", "CME:ES1!",
                                    "OANDA:XAUUSD", "TVC:DXY",    "FX:EURUSD", "XETR:SAP", "ASX:BHP",
                                    "ICEEUR:X",     "NSE",        "BSE:X",     "nse:X",    ""};
    for (std::string_view id : ids) {
        const std::string_view zone = core::exchange_time_zone(id);
        EXPECT_EQ(make_starter_symbol(id, "", core::AssetClass::Stock, "", 1).timezone, zone) << id;
        EXPECT_EQ(core::catalogue_symbol_info(id, "", core::AssetClass::Stock, "", 1).timezone, zone) << id;
        EXPECT_EQ(lab_preset_meta(id, core::AssetClass::Stock).timezone, zone) << id;
    }
    // A formula's zone is its first term's.
    for (std::string_view id : {"COMEX:GC1!", "FX:EURUSD", "CBOT:ZC1!", "XETR:SAP", "ASX:BHP"}) {
        // The text becomes for example COMEX:GC1!*2, so the colon and the exclamation mark must be
        // read as part of the symbol and only the star as an operator.
        const auto formula = data::resolve_symbol_expression(std::string(id) + "*2", {});
        ASSERT_TRUE(formula) << id;
        EXPECT_EQ(formula->timezone, core::exchange_time_zone(id)) << id;
    }
    // Each starter and preset row is in the zone its symbol has everywhere.
    for (const MarketChoice m : {MarketChoice::Crypto, MarketChoice::UsMarkets, MarketChoice::IndianMarkets,
                                 MarketChoice::Forex, MarketChoice::Commodities})
        for (const core::Symbol& s : starter_symbols(m)) EXPECT_EQ(s.timezone, core::exchange_time_zone(s.id)) << s.id;
    for (const auto& preset : lab_symbol_presets())
        for (const core::Symbol& s : preset.symbols) EXPECT_EQ(s.timezone, core::exchange_time_zone(s.id)) << s.id;
}

// A pair carries one tick in every list the program makes of it, so the demo
// gives it one price and every view writes that price with the same digits.
TEST(StarterSymbols, EveryListGivesAPairOneTick) {
    // One fixed time feeds every demo call, so the prices compared below belong to the same
    // moment.
    constexpr std::int64_t kNow = 1'765'000'123'456;
    const auto presets = lab_preset_by_name("Crypto majors");
    const auto overview = data::demo_overview(data::OverviewMarket::Crypto, kNow);
    const auto movers = data::demo_mover_rows(data::MoverMarket::Crypto, kNow);
    for (const core::Symbol& starter : starter_symbols(MarketChoice::Crypto)) {
        const core::Symbol* preset = find_id(presets, starter.id);
        // A starter pair must be among the presets, since the price comparison below needs that
        // record. The overview and the movers may lack a pair; their ticks are compared only where
        // the pair turns up.
        ASSERT_TRUE(preset) << starter.id;
        EXPECT_EQ(preset->tick_size, starter.tick_size) << starter.id;
        for (const auto& item : overview.items) {
            if (item.symbol->id == starter.id) {
                EXPECT_EQ(item.symbol->tick_size, starter.tick_size) << starter.id;
            }
        }
        for (const auto& row : movers) {
            if (row.symbol.id == starter.id) {
                EXPECT_EQ(row.symbol.tick_size, starter.tick_size) << starter.id;
            }
        }
        // The watchlist's quote and the screener's daily close of the demo agree to the digit.
        EXPECT_EQ(data::demo_quote(starter, kNow).first,
                  data::demo_series(*preset, {1, core::TimeUnit::Day}, 250, kNow).back().close)
            << starter.id;
    }
    EXPECT_EQ(find_id(presets, "BINANCE:DOGEUSDT")->tick_size, 0.0001);
}

// An id counts as a starter when any one of the chosen markets lists it, so EURUSD is found with
// crypto and forex chosen but not with crypto alone. With no market chosen every id is outside,
// and a ticker in lower case is a different id.
TEST(StarterSymbols, MembershipIsExact) {
    const std::vector<MarketChoice> crypto_forex{MarketChoice::Crypto, MarketChoice::Forex};
    const std::vector<MarketChoice> crypto{MarketChoice::Crypto};
    EXPECT_FALSE(not_in_starter_symbols(crypto_forex, "FX:EURUSD"));
    EXPECT_TRUE(not_in_starter_symbols(crypto, "FX:EURUSD"));
    EXPECT_TRUE(not_in_starter_symbols({}, "BINANCE:BTCUSDT"));
    EXPECT_TRUE(not_in_starter_symbols(crypto, "BINANCE:btcusdt"));
}

// A caller may edit the list it got; the next call must still begin with the table's own first
// symbol.
TEST(StarterSymbols, ListsAreIndependent) {
    auto a = starter_symbols(MarketChoice::UsMarkets);
    a.front().id = "changed";
    EXPECT_EQ(starter_symbols(MarketChoice::UsMarkets).front().id, "NASDAQ:AAPL");
}

TEST(OnboardingLayout, CardsLeadAndHaloMesh) {
    // A lead of 168 on both sides of 500 leaves 164 points for one card. Four times that is wider
    // than 500, and the lead then stays at 4 instead of going negative.
    EXPECT_FLOAT_EQ(onboarding_cards_lead(500.0f, 1), 168.0f);
    EXPECT_FLOAT_EQ(onboarding_cards_lead(500.0f, 4), 4.0f);
    const Mesh halo = onboarding_halo({{0, 0}, {1440, 900}}, 0.13f);
    // The counts fit a centre vertex with 24 rings of 64: 1 + 24 * 64 = 1537 vertices. The centre
    // fan has 64 triangles and each of the 23 bands between rings has 128, which makes 64 + 2944 =
    // 3008.
    EXPECT_EQ(halo.vertices.size(), 1537u);
    EXPECT_EQ(halo.indices.size(), 3008u * 3u);
    // The first vertex carries the full strength, 255 * 0.13 = 33.15, rounded to 33. A strength of
    // zero yields an empty mesh rather than an invisible one.
    EXPECT_EQ(halo.vertices.front().colour.a, std::uint8_t(std::lround(255 * 0.13f)));
    EXPECT_EQ(halo.vertices.back().colour.a, 0);  // the outer ring is clear
    EXPECT_TRUE(onboarding_halo({{0, 0}, {10, 10}}, 0.0f).empty());
}

TEST(SymbolCard, DecimalsAndChangeTexts) {
    // The count is the fewest decimals that write the tick exactly, so 0.25 needs 2 and 1 needs
    // none. One third never comes out exactly, and the search stops at 10.
    const std::pair<double, int> ticks[] = {{0.25, 2}, {1, 0}, {0.00001, 5}, {0.05, 2}, {0.1, 1}, {1.0 / 3.0, 10}};
    for (const auto& [tick, d] : ticks) EXPECT_EQ(int(tick_decimals(tick)), d) << tick;
    // The card's change reads as every other change in percent.
    for (const double v : {1.25, -0.4, 0.0, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(change_percent_text(v), format_signed_percent(v)) << v;
}

// Holds everything paint_symbol_card takes besides the closes and the prices. The tick of 0.05 is
// what makes prices print with two decimals, and the card measures 160 by 104 points.
struct CardFixture {
    RecordingPainter painter;
    ThemePalette palette = theme_by_name("");
    LogoState logos;
    core::Symbol symbol;
    SymbolCardFrame frame;
    CardFixture() {
        symbol.id = "NSE:RELIANCE";
        symbol.description = "Reliance Industries";
        symbol.tick_size = 0.05;
        frame.rect = {{100, 100}, {260, 204}};
        frame.logo_x = 122;
        frame.logo_y = 122;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text)) out.push_back(s->text);
        return out;
    }
};

TEST(SymbolCard, PaintsTickerNamePriceAndChange) {
    CardFixture f;
    // The pair holds the current price and the previous close, so 105 against 100 prints +5.00%.
    // The closes feed only the sparkline, whose last value of 120 is not the price shown.
    const double closes[] = {100, 110, 120};
    paint_symbol_card(f.frame, f.painter, f.palette, f.logos, f.symbol, std::span<const double>(closes),
                      std::pair{105.0, 100.0});
    const auto texts = f.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "RELIANCE"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Reliance Industries"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "105.00"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "+5.00%"), texts.end());
    const auto lines = f.painter.of_kind(RecordingPainter::Kind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    // Rising closes: bottom-left to top-right, in the up colour.
    EXPECT_FLOAT_EQ(lines[0]->points.front().x, 112.0f);
    // The line keeps 12 points from the card's sides, 100 + 12 and 260 - 12, and spans 20 points
    // in height. The lowest close sits at y = 178 and the highest at 158, since y grows downwards.
    EXPECT_FLOAT_EQ(lines[0]->points.front().y, 178.0f);
    EXPECT_FLOAT_EQ(lines[0]->points.back().x, 248.0f);
    EXPECT_FLOAT_EQ(lines[0]->points.back().y, 158.0f);
    EXPECT_EQ(lines[0]->colour, f.palette[kUp]);
    EXPECT_TRUE(f.painter.of_kind(RecordingPainter::Kind::Shadow).empty());  // no halo asked for
}

// The sparkline is coloured by the way its own closes went, whatever the
// day's change printed under it: weeks that rose draw green on a falling day.
TEST(SymbolCard, TheSparklineTakesTheColourOfItsOwnWay) {
    // Each series is paired with day changes that go the other way, so a colour taken from the
    // quote would fail. In the first case the day is 99.4 against 100, down 0.60%, yet the line
    // must be in the up colour.
    const double rising[] = {100, 110, 120}, falling[] = {120, 110, 100};
    struct Case {
        const char* name;
        std::span<const double> closes;
        std::optional<std::pair<double, double>> prices;
        int slot;
    } cases[] = {
        {"rising weeks, a falling day", rising, std::pair{99.4, 100.0}, kUp},
        {"falling weeks, a rising day", falling, std::pair{102.11, 100.0}, kDown},
        {"rising weeks, a rising day", rising, std::pair{101.0, 100.0}, kUp},
        {"falling weeks, an unchanged day", falling, std::pair{100.0, 100.0}, kDown},
        {"no quote: the line's own way", falling, std::nullopt, kDown},
        {"no previous close: the line's own way", rising, std::pair{99.0, 0.0}, kUp},
    };
    for (const Case& c : cases) {
        CardFixture f;
        paint_symbol_card(f.frame, f.painter, f.palette, f.logos, f.symbol, c.closes, c.prices);
        const auto lines = f.painter.of_kind(RecordingPainter::Kind::Polyline);
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0]->colour, f.palette[c.slot]) << c.name;
    }
}

TEST(SymbolCard, MissingDataLeavesPartsOut) {
    CardFixture f;
    // One close is not enough for a line, so no polyline is painted at all. A previous close of
    // zero counts as having no quote, and the price is then left out along with the change.
    const double one[] = {100};
    paint_symbol_card(f.frame, f.painter, f.palette, f.logos, f.symbol, std::span<const double>(one),
                      std::pair{105.0, 0.0});
    EXPECT_TRUE(f.painter.of_kind(RecordingPainter::Kind::Polyline).empty());
    const auto texts = f.texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "105.00"), texts.end());

    CardFixture g;
    // Equal closes leave no range to scale by, so the painter must not divide by highest minus
    // lowest. The line is still drawn, along the bottom of its area.
    const double flat[] = {50, 50};
    g.frame.halo = 0.02f;
    // An infinite price with a valid previous close is different from a missing quote: both texts
    // keep their places and show a dash.
    paint_symbol_card(g.frame, g.painter, g.palette, g.logos, g.symbol, std::span<const double>(flat),
                      std::pair{std::numeric_limits<double>::infinity(), 100.0});
    const auto lines = g.painter.of_kind(RecordingPainter::Kind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0]->points.front().y, 178.0f);  // flat at the bottom
    EXPECT_EQ(g.painter.of_kind(RecordingPainter::Kind::Shadow).size(), 2u);
    const auto gt = g.texts();
    EXPECT_GE(std::count(gt.begin(), gt.end(), "\u2014"), 2);  // price and change
}

}  // namespace
}  // namespace orv::app
