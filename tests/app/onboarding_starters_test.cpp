#include "app/chart/mod/chart.hpp"
#include "app/onboarding/onboarding_screen.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/widgets/symbol_card.hpp"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

const core::Symbol* find_id(const std::vector<core::Symbol>& list, std::string_view id) {
    for (const auto& s : list)
        if (s.id == id) return &s;
    return nullptr;
}

TEST(StarterSymbols, EveryMarketHasSevenInTableOrder) {
    const std::pair<MarketChoice, std::string_view> firsts[] = {
        {MarketChoice::Crypto, "BINANCE:BTCUSDT"}, {MarketChoice::UsMarkets, "NASDAQ:AAPL"},
        {MarketChoice::IndianMarkets, "NSE:RELIANCE"}, {MarketChoice::Forex, "FX:EURUSD"},
        {MarketChoice::Commodities, "COMEX:GC1!"}};
    for (const auto& [m, id] : firsts) {
        const auto list = starter_symbols(m);
        ASSERT_EQ(list.size(), 7u) << market_display_name(m);
        EXPECT_EQ(list.front().id, id);
        EXPECT_EQ(first_starter_symbol(m).id, id);
        for (const auto& s : list) EXPECT_EQ(s.min_qty, 0.0) << s.id;
    }
    EXPECT_EQ(starter_symbols(MarketChoice::Commodities).back().id, "CBOT:ZC1!");
    EXPECT_EQ(starter_symbols(MarketChoice::IndianMarkets).back().description, "State Bank of India");
}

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
        {MarketChoice::Commodities, "CBOT:ZC1!", "Corn", "USX", "America/New_York", 0.25},
        {MarketChoice::Commodities, "ICEEUR:BRN1!", "Brent Crude Oil", "USD", "America/New_York", 0.01},
    };
    for (const auto& c : cases) {
        const auto list = starter_symbols(c.market);
        const core::Symbol* s = find_id(list, c.id);
        ASSERT_TRUE(s) << c.id;
        EXPECT_EQ(s->description, c.description);
        EXPECT_EQ(s->currency, c.currency) << c.id;
        EXPECT_EQ(s->timezone, c.zone) << c.id;
        EXPECT_DOUBLE_EQ(s->tick_size, c.tick) << c.id;
    }
}

TEST(StarterSymbols, ZoneComesFromTheExchangePrefix) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"ICEEUR:X", "America/New_York"}, {"CME:LE1!", "UTC"}, {"NSE", "Asia/Kolkata"},
        {"BSE:X", "Asia/Kolkata"},        {"nse:X", "UTC"},    {"FX:EURUSD", "UTC"}, {"", "UTC"}};
    for (const auto& [id, zone] : cases)
        EXPECT_EQ(make_starter_symbol(id, "", core::AssetClass::Stock, "", 1).timezone, zone) << id;
}

TEST(StarterSymbols, MembershipIsExact) {
    const std::vector<MarketChoice> crypto_forex{MarketChoice::Crypto, MarketChoice::Forex};
    const std::vector<MarketChoice> crypto{MarketChoice::Crypto};
    EXPECT_FALSE(not_in_starter_symbols(crypto_forex, "FX:EURUSD"));
    EXPECT_TRUE(not_in_starter_symbols(crypto, "FX:EURUSD"));
    EXPECT_TRUE(not_in_starter_symbols({}, "BINANCE:BTCUSDT"));
    EXPECT_TRUE(not_in_starter_symbols(crypto, "BINANCE:btcusdt"));
}

TEST(StarterSymbols, ListsAreIndependent) {
    auto a = starter_symbols(MarketChoice::UsMarkets);
    a.front().id = "changed";
    EXPECT_EQ(starter_symbols(MarketChoice::UsMarkets).front().id, "NASDAQ:AAPL");
}

TEST(OnboardingLayout, CardsLeadAndHaloMesh) {
    EXPECT_FLOAT_EQ(onboarding_cards_lead(500.0f, 1), 168.0f);
    EXPECT_FLOAT_EQ(onboarding_cards_lead(500.0f, 4), 4.0f);
    const Mesh halo = onboarding_halo({{0, 0}, {1440, 900}}, 0.13f);
    EXPECT_EQ(halo.vertices.size(), 1537u);
    EXPECT_EQ(halo.indices.size(), 3008u * 3u);
    EXPECT_EQ(halo.vertices.front().colour.a, std::uint8_t(std::lround(255 * 0.13f)));
    EXPECT_EQ(halo.vertices.back().colour.a, 0);  // the outer ring is clear
    EXPECT_TRUE(onboarding_halo({{0, 0}, {10, 10}}, 0.0f).empty());
}

TEST(SymbolCard, DecimalsAndChangeTexts) {
    const std::pair<double, int> ticks[] = {{0.25, 2}, {1, 0}, {0.00001, 5}, {0.05, 2}, {0.1, 1}, {1.0 / 3.0, 10}};
    for (const auto& [tick, d] : ticks) EXPECT_EQ(int(tick_decimals(tick)), d) << tick;
    EXPECT_EQ(change_percent_text(1.25), "+1.25%");
    EXPECT_EQ(change_percent_text(-0.4), "-0.40%");
    EXPECT_EQ(change_percent_text(0.0), "0.00%");
    EXPECT_EQ(change_percent_text(std::numeric_limits<double>::infinity()), "\u2014");
}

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
    EXPECT_FLOAT_EQ(lines[0]->points.front().y, 178.0f);
    EXPECT_FLOAT_EQ(lines[0]->points.back().x, 248.0f);
    EXPECT_FLOAT_EQ(lines[0]->points.back().y, 158.0f);
    EXPECT_EQ(lines[0]->colour, f.palette[kUp]);
    EXPECT_TRUE(f.painter.of_kind(RecordingPainter::Kind::Shadow).empty());  // no halo asked for
}

TEST(SymbolCard, MissingDataLeavesPartsOut) {
    CardFixture f;
    const double one[] = {100};
    paint_symbol_card(f.frame, f.painter, f.palette, f.logos, f.symbol, std::span<const double>(one),
                      std::pair{105.0, 0.0});
    EXPECT_TRUE(f.painter.of_kind(RecordingPainter::Kind::Polyline).empty());
    const auto texts = f.texts();
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "105.00"), texts.end());

    CardFixture g;
    const double flat[] = {50, 50};
    g.frame.halo = 0.02f;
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
