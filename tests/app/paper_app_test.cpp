#include "app/hub_events.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_panel.hpp"
#include "base/clock.hpp"
#include "core/db.hpp"
#include "core/symbol_text.hpp"
#include "data/demo.hpp"
#include "engine/paper/orders.hpp"
#include "tests/support/hang.hpp"
#include "app/shell/panel_env.hpp"
#include "app/startup.hpp"
#include "app/steps/steps.hpp"
#include "core/settings.hpp"
#include "engine/paper/paper_doc.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::AppHarness;
using testing_util::text_rect;

// The active chart shows `symbol` with one bar closing at `close`.
void paper_chart_at(App& app, std::string symbol, double close) {
    Chart& c = app.active_slot.chart;
    c.symbol.id = std::move(symbol);
    c.symbol.currency = "USD";
    c.symbol.tick_size = 0.01;
    c.bars = {series::Bar{1700000000000, close, close, close, close, 1}};
}

void paper_step_once(AppHarness& h) {
    h.frames.frame([&] {
        WindowFrame frame{h.frames.ui(), h.frames.fonts()};
        paper_trading_step(*h.app, frame);
    });
}

TEST(PaperApp, AnUnreadableDocumentIsKeptAsideAndTheUserIsTold) {
    AppHarness h;
    const std::string broken = R"({"accounts":[{"balance":null}],"active":0})";
    ASSERT_TRUE(core::put_setting(h.app->workspace, "paper_accounts", broken));
    const std::size_t notes_before = h.app->notes.list.size();
    load_paper_accounts(*h.app);
    EXPECT_EQ(h.app->paper.active.name, "Paper account");
    EXPECT_EQ(read_setting(h.app->workspace, "paper_accounts.bad"), std::optional<std::string>(broken));
    EXPECT_GT(h.app->notes.list.size(), notes_before);
    // The first save writes a readable document and leaves the kept text alone.
    ASSERT_TRUE(paper_store_json(*h.app));
    EXPECT_EQ(read_setting(h.app->workspace, "paper_accounts.bad"), std::optional<std::string>(broken));
    const auto saved = read_setting(h.app->workspace, "paper_accounts");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(engine::read_paper_saved(*saved));
}

TEST(PaperApp, ALimitFillsOnANewPriceIsSavedAndReadBack) {
    AppHarness h;
    paper_chart_at(*h.app, "NASDAQ:AAPL", 190.0);
    PaperTicket& t = h.app->paper.ticket;
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    t.price = 188.0;
    t.qty = 10;
    paper_place_ticket_order(*h.app);
    EXPECT_EQ(h.app->paper.status, "Order placed.");
    paper_step_once(h);
    ASSERT_EQ(h.app->paper.marks.size(), 1u);
    EXPECT_EQ(h.app->paper.marks[0].label, "Limit buy 10");
    EXPECT_EQ(h.app->paper.quote_symbols, (std::vector<std::string>{"NASDAQ:AAPL"}));
    paper_chart_at(*h.app, "NASDAQ:AAPL", 187.25);
    paper_step_once(h);
    EXPECT_EQ(h.app->paper.status, "Bought 10 AAPL at 187.25");
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    ASSERT_EQ(h.app->paper.marks.size(), 1u);
    EXPECT_EQ(h.app->paper.marks[0].label, "Long 10  0.00");
    // A restart reads the same account back.
    h.app->paper = PaperState{};
    load_paper_accounts(*h.app);
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    EXPECT_EQ(h.app->paper.active.fills.size(), 1u);
    EXPECT_DOUBLE_EQ(h.app->paper.active.positions[0].avg, 187.25);
}

TEST(PaperApp, CancellingAFilledOrderSaysItIsGone) {
    AppHarness h;
    paper_cancel_order(*h.app, 42);
    EXPECT_EQ(h.app->paper.status, "That order isn't working any more.");
    paper_close_position(*h.app, "NASDAQ:NOPE");
    EXPECT_EQ(h.app->paper.status, "No price yet for this symbol.");
}

TEST(PaperApp, DeletingAsksFirstAndSwitchingReorders) {
    AppHarness h;
    PaperState& p = h.app->paper;
    p.active.name = "D";
    for (const char* n : {"A", "B", "C"}) p.others.push_back(engine::new_paper_account(n, 1000));
    switch_paper_account(*h.app, 2);
    EXPECT_EQ(p.active.name, "C");
    ASSERT_EQ(p.others.size(), 3u);
    EXPECT_EQ(p.others[0].name, "D");
    EXPECT_EQ(p.others[1].name, "A");
    EXPECT_EQ(p.status, "Using C.");
    delete_paper_account(*h.app);
    EXPECT_EQ(p.active.name, "D");
    EXPECT_EQ(p.status, "Deleted C.");
}

TEST(PaperApp, TheAccountDialogNamesAppliesAndLocksTheCurrency) {
    AppHarness h;
    PaperState& p = h.app->paper;
    p.others.push_back(engine::new_paper_account("Paper account 2", 1000));
    PaperAccountForm made = paper_account_form(*h.app, true);
    EXPECT_EQ(made.name, "Paper account 3");
    made.name = "  Swing  ";
    made.account.leverage = 0.5;
    EXPECT_EQ(apply_paper_account_dialog(*h.app, made), std::nullopt);
    EXPECT_EQ(p.active.name, "Swing");
    EXPECT_EQ(p.active.leverage, 1.0);
    EXPECT_EQ(p.status, "Made Swing.");
    ASSERT_EQ(p.others.size(), 2u);
    EXPECT_EQ(p.others[0].name, "Paper account");

    // The settings open unlocked; an order fills before "Save": the currency stays.
    p.active.initial = p.active.balance = 100000;
    p.active.balance -= 2000;
    PaperAccountForm settings = paper_account_form(*h.app, false);
    EXPECT_FALSE(settings.currency_locked);
    p.active.fills.push_back({.order = 1, .symbol = "X:Y", .qty = 1, .price = 1});
    settings.account.currency = "EUR";
    settings.account.initial = 150000;
    EXPECT_EQ(apply_paper_account_dialog(*h.app, settings), std::nullopt);
    EXPECT_EQ(p.active.currency, "");
    EXPECT_EQ(p.active.balance, 148000);
}

TEST(PaperApp, AFailedSaveIsToldWhereTheOrderWasPlaced) {
    AppHarness h;
    paper_chart_at(*h.app, "NASDAQ:AAPL", 100.0);
    ASSERT_TRUE(h.app->workspace.db.exec("PRAGMA query_only = ON"));
    h.app->paper.ticket.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    h.app->paper.ticket.price = 90;
    paper_place_ticket_order(*h.app);
    EXPECT_TRUE(h.app->paper.status.starts_with("Couldn't save the paper account: ")) << h.app->paper.status;
    EXPECT_EQ(h.app->paper.active.orders.size(), 1u);  // kept in memory for the next save
    ASSERT_TRUE(h.app->workspace.db.exec("PRAGMA query_only = OFF"));
    EXPECT_TRUE(paper_store_json(*h.app));
}

TEST(PaperApp, TheHistoryLaysOutOnlyTheRowsInView) {
    AppHarness h;
    engine::Account& a = h.app->paper.active;
    for (int i = 0; i < 10000; ++i)
        a.fills.push_back({.order = std::uint64_t(i), .symbol = "NASDAQ:AAPL", .buy = i % 2 == 0, .qty = double(i + 1),
                           .price = 100, .time = 1700000000000});
    h.app->paper.section = PaperSection::History;
    RecordingPainter painter;
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
        paper_panel(*h.app, env, {{300, 500}, {1400, 880}});
    });
    int rows = 0;
    for (const std::string& t : testing_util::texts(painter)) rows += t == "AAPL";
    EXPECT_GT(rows, 3);
    EXPECT_LT(rows, 30);
    // The newest fill is on top.
    const auto newest = text_rect(painter, "10000");
    const auto older = text_rect(painter, "9999");
    ASSERT_TRUE(newest && older);
    EXPECT_LT(newest->min.y, older->min.y);
    EXPECT_TRUE(text_rect(painter, "History 10000"));
}

struct PaperPanelDrawn {
    static void draw(App& app, PanelEnv& env) { paper_panel(app, env, {{300, 500}, {1400, 880}}); }
};
using PaperPanelFrame = testing_util::PanelFrame<PaperPanelDrawn>;

TEST_F(PaperPanelFrame, RowsCloseAPositionAndCancelAnOrder) {
    paper_chart_at(*h.app, "NASDAQ:AAPL", 100.0);
    engine::Account& a = h.app->paper.active;
    a.positions.push_back({.symbol = "NASDAQ:AAPL", .qty = 3, .avg = 90, .currency = "USD"});
    a.orders.push_back({.id = 5, .symbol = "NASDAQ:MSFT", .qty = 1, .kind = engine::Kind::limit_at(10)});
    draw();
    EXPECT_TRUE(text_rect(painter, "+30.00"));  // (100 - 90) x 3
    click("Close");
    EXPECT_EQ(h.app->paper.status, "Closed AAPL.");
    EXPECT_TRUE(a.positions.empty());
    EXPECT_DOUBLE_EQ(a.balance, 100030.0);
    click("Orders 1");
    EXPECT_EQ(h.app->paper.section, PaperSection::Orders);
    click("Cancel");
    EXPECT_EQ(h.app->paper.status, "Order cancelled.");
    EXPECT_TRUE(a.orders.empty());
    // Reset asks first.
    click("Reset account");
    EXPECT_TRUE(h.app->paper.reset_confirm);
    EXPECT_EQ(a.fills.size(), 1u);
    click("Yes, reset");
    EXPECT_TRUE(h.app->paper.active.fills.empty());
    EXPECT_EQ(h.app->paper.status, "The account was reset.");
}

TEST_F(PaperPanelFrame, APendingOrdersLegsAreRowsBelowItAndABuysZeroResultHasNoSign) {
    engine::Account& a = h.app->paper.active;
    a.orders.push_back({.id = 5, .symbol = "NASDAQ:MSFT", .buy = true, .qty = 2, .kind = engine::Kind::limit_at(10),
                        .take_profit = 12.5, .stop_loss = 9.25});
    h.app->paper.section = PaperSection::Orders;
    draw();
    EXPECT_TRUE(text_rect(painter, "Orders 1"));
    const auto entry = text_rect(painter, "Limit");
    const auto profit = text_rect(painter, "Take profit");
    const auto loss = text_rect(painter, "Stop loss");
    ASSERT_TRUE(entry && profit && loss);
    EXPECT_LT(entry->min.y, profit->min.y);
    EXPECT_LT(profit->min.y, loss->min.y);
    EXPECT_TRUE(text_rect(painter, "12.50"));
    EXPECT_TRUE(text_rect(painter, "9.25"));
    const std::vector<std::string> shown = testing_util::texts(painter);
    EXPECT_EQ(std::ranges::count(shown, std::string("Sell")), 2);
    EXPECT_EQ(std::ranges::count(shown, std::string("Cancel")), 1);  // the legs go with their order

    // A buy realizes nothing: its row shows no sign, whatever tiny rest the sums left.
    a.fills = {{.order = 5, .symbol = "NASDAQ:MSFT", .buy = true, .qty = 2, .price = 10, .realized = -0.0},
               {.order = 6, .symbol = "NASDAQ:MSFT", .buy = true, .qty = 2, .price = 10, .realized = -1e-9}};
    h.app->paper.section = PaperSection::History;
    draw();
    for (const std::string& t : testing_util::texts(painter)) {
        EXPECT_NE(t, "-0.00");
        EXPECT_NE(t, "\u22120.00");
    }
    EXPECT_GE(std::ranges::count(testing_util::texts(painter), std::string("0.00")), 2);
}

struct PaperTicketDrawn {
    static void draw(App& app, PanelEnv& env) { paper_order_ticket(app, env, {{10, 400}, {260, 880}}); }
};
using PaperTicketFrame = testing_util::PanelFrame<PaperTicketDrawn>;

TEST_F(PaperTicketFrame, AMarketBuyThroughTheTicketFillsAndSaves) {
    paper_chart_at(*h.app, "NASDAQ:AAPL", 187.25);
    h.app->paper.ticket.qty = 2;
    click("Buy 2 AAPL");
    EXPECT_EQ(h.app->paper.status, "Buy order filled.");
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(h.app->paper.active.positions[0].qty, 2);
    const auto saved = read_setting(h.app->workspace, "paper_accounts");
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("\"fills\":[{"), std::string::npos);
    // Sell, then a refusal shows the engine's sentence.
    click("Sell");
    h.app->paper.ticket.qty = 0;
    click("Sell 0 AAPL");
    EXPECT_EQ(h.app->paper.status, "Enter a quantity above zero.");
}

// A ticket field that refuses its text says so under itself, and the rows
// below move down to give the line its room.
TEST_F(PaperTicketFrame, ARefusedQuantityHasRoomForItsLine) {
    paper_chart_at(*h.app, "NASDAQ:AAPL", 187.25);
    h.app->paper.ticket.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(3);
    const auto below_before = text_rect(painter, "Limit price");
    ASSERT_TRUE(below_before);
    ASSERT_TRUE(ui.click("paper-qty"));
    ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
    ui.type("4.1.5", 3);
    const auto why = ui.find("Enter a number.");
    ASSERT_TRUE(why) << "the field says why";
    const auto below = text_rect(painter, "Limit price");
    ASSERT_TRUE(below);
    EXPECT_GT(below->min.y, below_before->min.y) << "the next row moved down";
    EXPECT_LE(why->rect.max.y, below->min.y - 4.0f) << "the line lies on the next row";
    const auto price = ui.find("paper-price");
    ASSERT_TRUE(price);
    EXPECT_LE(why->rect.max.y, price->rect.min.y) << "the line lies on the price field";
}

// A stop typed on GOOGL near 166 must not be offered for AAPL near 178: it
// would sit under the market and fill at once.
TEST(PaperApp, TicketPricesOfAnotherSymbolAreSetAgainForTheNewOne) {
    AppHarness h;
    paper_chart_at(*h.app, "NASDAQ:GOOGL", 165.0);
    PaperTicket& t = h.app->paper.ticket;
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Stop);
    t.price = 166.5;
    t.take_profit_on = t.stop_loss_on = true;
    t.take_profit = 168.3;
    t.stop_loss = 163.35;
    ticket_follow_symbol(t, "NASDAQ:GOOGL", 165.0, 0.01);
    EXPECT_EQ(t.price, 166.5);  // the same symbol keeps what was typed
    // The new symbol has no price yet: nothing of the old one is left, and
    // what the user then types for it stays.
    ticket_follow_symbol(t, "NASDAQ:AAPL", std::nullopt, 0.01);
    EXPECT_EQ(t.price, 0.0);
    EXPECT_FALSE(t.take_profit_on || t.stop_loss_on);
    t.price = 180.0;
    ticket_follow_symbol(t, "NASDAQ:AAPL", std::nullopt, 0.01);
    EXPECT_EQ(t.price, 180.0);
    // Placing on another chart sets the prices from its own last price first.
    t.take_profit_on = true;
    paper_chart_at(*h.app, "NASDAQ:MSFT", 400.0);
    t.qty = 1;
    paper_place_ticket_order(*h.app);
    EXPECT_EQ(t.symbol, "NASDAQ:MSFT");
    EXPECT_NEAR(t.price, 400.0, 1e-9);
    EXPECT_NEAR(t.take_profit, 408.0, 0.01);
}

// Whether `price` is the symbol's one demo price at some instant from `from` to `to`.
bool demo_price_between(std::string_view id, double price, std::int64_t from, std::int64_t to) {
    const core::Symbol s = core::default_symbol_info(id);
    for (std::int64_t t = from; t <= to; ++t)
        if (data::demo_live_price(s, t) == price) return true;
    return false;
}

// In demo mode a position and an order of symbols not on the chart fill and
// close at the price their own charts show now, not at a price quoted once.
TEST(PaperApp, SymbolsOffTheChartFillAndCloseAtTheirOnePrice) {
    AppHarness h;
    paper_chart_at(*h.app, "NASDAQ:MSFT", 400.0);
    PaperTicket& t = h.app->paper.ticket;
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Market);
    t.qty = 3;
    paper_place_ticket_order(*h.app);
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    paper_chart_at(*h.app, "NASDAQ:AAPL", 190.0);
    const std::int64_t from = base::system_clock().now_ms();
    const double googl = data::demo_live_price(core::default_symbol_info("NASDAQ:GOOGL"), from);
    const engine::OrderRequest limit{.take_profit = std::nullopt, .stop_loss = std::nullopt,
                                     .symbol = "NASDAQ:GOOGL", .currency = "USD",
                                     .kind = engine::Kind::limit_at(std::round(googl * 101.0) / 100.0), .qty = 2,
                                     .buy = true};
    ASSERT_TRUE(engine::place_paper_order(h.app->paper.active, limit, std::nullopt, from));

    auto googl_fill = [&]() -> const engine::PaperFill* {
        for (const engine::PaperFill& f : h.app->paper.active.fills)
            if (f.symbol == "NASDAQ:GOOGL") return &f;
        return nullptr;
    };
    ASSERT_TRUE(test::wait_until([&] {
        paper_step_once(h);
        apply_hub_events(*h.app);
        return googl_fill() && h.app->hub_state.live_quotes.contains("NASDAQ:MSFT");
    })) << "the paper symbols were never quoted";
    paper_close_position(*h.app, "NASDAQ:MSFT");
    const std::int64_t to = base::system_clock().now_ms();
    ASSERT_TRUE(h.app->paper.active.positions.size() == 1u && h.app->paper.active.positions[0].symbol == "NASDAQ:GOOGL");
    const engine::PaperFill& closed = h.app->paper.active.fills.back();
    ASSERT_EQ(closed.symbol, "NASDAQ:MSFT");
    EXPECT_TRUE(demo_price_between("NASDAQ:MSFT", closed.price, from, to)) << closed.price;
    EXPECT_TRUE(demo_price_between("NASDAQ:GOOGL", googl_fill()->price, from, to)) << googl_fill()->price;
}

TEST(PaperTicketDefaults, TypeAndBracketDefaults) {
    PaperTicket t;
    ticket_type_defaults(t, 101.37, 0.05);
    EXPECT_NEAR(t.price, 101.35, 1e-9);
    EXPECT_NEAR(t.trail, 1.0, 1e-9);
    ticket_type_defaults(t, 101.37, 0.0);
    EXPECT_NEAR(t.trail, 1.0137, 1e-12);
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    t.buy = false;
    t.price = 200;
    EXPECT_NEAR(*ticket_bracket_default(t, true, std::nullopt, 0.01), 196, 1e-9);
    EXPECT_NEAR(*ticket_bracket_default(t, false, std::nullopt, 0.01), 202, 1e-9);
    t.kind = 0;  // Market without a last price: no reference
    EXPECT_FALSE(ticket_bracket_default(t, true, std::nullopt, 0.01));
}

}  // namespace
}  // namespace orv::app
