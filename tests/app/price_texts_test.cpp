// One price reads the same in every view that quotes it: the watchlist, the
// screener, the symbol cards and the order ticket.
#include "app/app.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/theme.hpp"
#include "app/format.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_panel.hpp"
#include "app/screener/screen_table.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "app/onboarding/symbol_card.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace orv::app {
namespace {

using testing_util::AppHarness;

constexpr double kLast = 56372.86;

core::Symbol btcusdt() {
    core::Symbol s;
    s.id = "BINANCE:BTCUSDT";
    s.description = "Bitcoin / TetherUS";
    s.kind = core::AssetClass::Crypto;
    s.tick_size = 0.01;
    return s;
}

bool shows(const std::vector<std::string>& texts, std::string_view t) {
    return std::ranges::find(texts, t) != texts.end();
}

TEST(PriceTexts, BtcusdtReadsTheSameInEveryView) {
    AppHarness h;
    App& app = *h.app;
    const core::Symbol btc = btcusdt();
    Chart& chart = app.active_slot.chart;
    chart.symbol = btc;
    chart.bars = {series::Bar{1700000000000, kLast, kLast, kLast, kLast, 1}};
    app.hub_state.live_quotes[btc.id] = LiveQuote{kLast, 55000.0};

    struct View {
        const char* name;
        std::function<std::vector<std::string>()> texts;
    } views[] = {
        {"watchlist",
         [&] { return std::vector{watchlist_row_texts(app.hub_state.live_quotes, app.theme.theme, btc).price}; }},
        {"screener",
         [&] {
             ScreenRow row;
             row.symbol = btc;
             row.done = true;
             row.values[ScreenField::Last] = kLast;
             return std::vector{format_screen_value(row, ScreenField::Last).text};
         }},
        {"symbol card",
         [&] {
             RecordingPainter painter;
             SymbolCardFrame frame;
             frame.rect = {{100, 100}, {260, 204}};
             const LogoState logos;
             const double closes[] = {55000.0, kLast};
             paint_symbol_card(frame, painter, app.theme.theme, logos, btc, std::span<const double>(closes),
                               std::pair{kLast, 55000.0});
             return testing_util::texts(painter);
         }},
        {"order ticket",
         [&] {
             RecordingPainter painter;
             h.frames.frame([&] {
                 PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
                 paper_order_ticket(store_write_for_tests(), paper_context(app), env, {{10, 400}, {260, 880}});
             });
             return testing_util::texts(painter);
         }},
    };
    for (const View& v : views) {
        const std::vector<std::string> texts = v.texts();
        EXPECT_TRUE(shows(texts, "56,372.86")) << v.name;
        EXPECT_FALSE(shows(texts, "56372.86")) << v.name;
    }
}

TEST(PriceTexts, DecimalsAreTheTicksExactly) {
    struct Case {
        double price, tick;
        const char* text;
    } cases[] = {
        {56372.86, 0.01, "56,372.86"}, {1.23456, 0.00001, "1.23456"},  {0.5, 0.01, "0.50"},
        {4500.0, 0.25, "4,500.00"},    {4500.0, 1.0, "4,500"},         {1234567.0, 0.0, "1,234,567"},
        {101.0, 1.0, "101"},           {101.5, 0.01, "101.50"},        {4500.0, 5.0, "4,500"},
        {-37.63, 0.01, "\u221237.63"}, {std::nan(""), 0.01, "\u2014"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_price(c.price, c.tick), c.text) << c.price << " " << c.tick;
}

}  // namespace
}  // namespace orv::app
