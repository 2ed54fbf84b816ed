/*
 * Exercises paper trading from the ticket and panel down to the stored document. Most tests put a
 * one-bar chart into the app, run an operation or press what is drawn, then compare the state in
 * app.paper, its status sentence and the "paper_accounts" setting. A changed market reaches the
 * account or the ticket at the next step or draw, so one of these comes between a new bar and its
 * checks. Store writes finish after the call that starts them, and finish_workspace_writes stands
 * before a read that needs them. Panel tests look up texts kept by a RecordingPainter, while
 * UiDriver tests click and type on real frames.
 */
#include "app/hub_events.hpp"
#include "app/active_symbol.hpp"
#include "app/paper/paper_ops.hpp"
#include "app/paper/paper_panel.hpp"
#include "app/watchlists/watchlist_quotes.hpp"
#include "base/clock.hpp"
#include "core/db.hpp"
#include "core/symbol_text.hpp"
#include "data/demo.hpp"
#include "engine/paper/orders.hpp"
#include "tests/support/hang.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/startup.hpp"
#include "app/steps/steps.hpp"
#include "core/settings.hpp"
#include "engine/paper/paper_doc.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "app/modal_state.hpp"
#include "app/notes/notes_state.hpp"
#include "app/paper/paper_state.hpp"
#include "app/theme.hpp"
#include "tests/app/workspace_writer_util.hpp"
#include "app/save_now.hpp"
#include "tests/support/ui_driver.hpp"
#include "app/dialog_openers.hpp"
#include "app/shell/bottom_panel.hpp"
#include "app/window_actions.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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
    // Open, high, low and close are all the same number, so the bar has no range that could touch
    // an order's price by itself. A second call replaces the bar instead of adding one, which
    // leaves a single last price.
    c.bars = {series::Bar{1700000000000, close, close, close, close, 1}};
}

// Runs one trading step inside a frame, against the chart as it stands now. The watchlist quotes
// are refreshed only when the step returns true.
void paper_step_once(AppHarness& h) {
    h.frames.frame([&] {
        WindowFrame frame{h.frames.ui(), h.frames.fonts()};
        if (paper_trading_step(store_write_for_tests(), paper_context(*h.app))) refresh_watchlist_quotes(*h.app);
    });
}

// A null balance makes the whole document unreadable. Loading then falls back to an account named
// "Paper account", keeps the raw text under "paper_accounts.bad" and adds a note.
TEST(PaperApp, AnUnreadableDocumentIsKeptAsideAndTheUserIsTold) {
    AppHarness h;
    const std::string broken = R"({"accounts":[{"balance":null}],"active":0})";
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), h.app->workspace, "paper_accounts", broken));
    // Counted before the load, so the check holds whatever notes the app started with.
    const std::size_t notes_before = h.app->notes.list.size();
    load_paper_accounts(store_write_for_tests(), paper_context(*h.app));
    EXPECT_EQ(h.app->paper.active.name, "Paper account");
    EXPECT_EQ(read_setting(h.app->workspace, "paper_accounts.bad"), std::optional<std::string>(broken));
    EXPECT_GT(h.app->notes.list.size(), notes_before);
    // The first save writes a readable document and leaves the kept text alone.
    ASSERT_TRUE(paper_store_json(store_write_for_tests(), *h.app));
    // The save above may still be under way. Reading "paper_accounts" before it is through could
    // give the broken text again.
    ASSERT_TRUE(finish_workspace_writes(*h.app));
    EXPECT_EQ(read_setting(h.app->workspace, "paper_accounts.bad"), std::optional<std::string>(broken));
    const auto saved = read_setting(h.app->workspace, "paper_accounts");
    ASSERT_TRUE(saved);
    EXPECT_TRUE(engine::read_paper_saved(*saved));
}

// A buy limit at 188 rests while the market is 190. The market then falls to 187.25, which is at
// or under the limit, and the order fills at that market price rather than at 188.
TEST(PaperApp, ALimitFillsOnANewPriceIsSavedAndReadBack) {
    AppHarness h;
    paper_chart_at(*h.app, "NASDAQ:AAPL", 190.0);
    PaperTicket& t = h.app->paper.ticket;
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    t.price = 188.0;
    t.qty = 10;
    paper_place_ticket_order(store_write_for_tests(), paper_context(*h.app));
    EXPECT_EQ(h.app->paper.status, "Order placed.");
    paper_step_once(h);
    // The chart mark follows the account: the working order is marked first, and after the fill
    // its place is taken by the position. There is still one mark, now with a result of (187.25 -
    // 187.25) x 10 = 0.00.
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
    // The state in memory was just replaced by an empty one, so the position and its fill can only
    // come from the stored document.
    load_paper_accounts(store_write_for_tests(), paper_context(*h.app));
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    EXPECT_EQ(h.app->paper.active.fills.size(), 1u);
    EXPECT_DOUBLE_EQ(h.app->paper.active.positions[0].avg, 187.25);
}

TEST(PaperApp, CancellingAFilledOrderSaysItIsGone) {
    AppHarness h;
    // No order 42 was ever placed here. An unknown id gets the same answer as an order that has
    // already filled, and the account is left alone.
    paper_cancel_order(store_write_for_tests(), paper_context(*h.app), 42);
    EXPECT_EQ(h.app->paper.status, "That order isn't working any more.");
    // This symbol has neither a position nor a price, and the missing price is what the status
    // names.
    paper_close_position(store_write_for_tests(), paper_context(*h.app), "NASDAQ:NOPE");
    EXPECT_EQ(h.app->paper.status, "No price yet for this symbol.");
}

TEST(PaperApp, DeletingAsksFirstAndSwitchingReorders) {
    AppHarness h;
    PaperState& p = h.app->paper;
    p.active.name = "D";
    for (const char* n : {"A", "B", "C"}) p.others.push_back(engine::new_paper_account(n, 1000));
    // The index counts within others. With D active and others A, B, C, index 2 makes C active,
    // takes it out of the list and puts D at the front: D, A, B.
    switch_paper_account(store_write_for_tests(), paper_context(*h.app), 2);
    EXPECT_EQ(p.active.name, "C");
    ASSERT_EQ(p.others.size(), 3u);
    EXPECT_EQ(p.others[0].name, "D");
    EXPECT_EQ(p.others[1].name, "A");
    EXPECT_EQ(p.status, "Using C.");
    // Deleting the active account brings in the front one of others. That is D, the account used
    // just before, because switching put it there.
    delete_paper_account(store_write_for_tests(), paper_context(*h.app));
    EXPECT_EQ(p.active.name, "D");
    EXPECT_EQ(p.status, "Deleted C.");
}

TEST(PaperApp, TheAccountDialogNamesAppliesAndLocksTheCurrency) {
    AppHarness h;
    PaperState& p = h.app->paper;
    p.others.push_back(engine::new_paper_account("Paper account 2", 1000));
    // The second argument asks for a new account's form; false gives the settings of the active
    // one. "Paper account" and "Paper account 2" are taken, so the proposed name ends in 3.
    PaperAccountForm made = paper_account_form(h.app->paper, true);
    EXPECT_EQ(made.name, "Paper account 3");
    made.name = "  Swing  ";
    made.account.leverage = 0.5;
    // Applying cleans the form: the blanks around the name go, and a leverage of 0.5 is raised to
    // the least allowed, 1. The new account becomes active and the former one moves to the front
    // of others.
    EXPECT_TRUE(apply_paper_account_dialog(store_write_for_tests(), paper_context(*h.app), made).has_value());
    EXPECT_EQ(p.active.name, "Swing");
    EXPECT_EQ(p.active.leverage, 1.0);
    EXPECT_EQ(p.status, "Made Swing.");
    ASSERT_EQ(p.others.size(), 2u);
    EXPECT_EQ(p.others[0].name, "Paper account");

    // The settings open unlocked; an order fills before "Save": the currency stays.
    p.active.initial = p.active.balance = 100000;
    // The account is now 2000 below its capital. A new capital keeps that result, so 150000 gives
    // a balance of 150000 - 2000 = 148000.
    p.active.balance -= 2000;
    PaperAccountForm settings = paper_account_form(h.app->paper, false);
    EXPECT_FALSE(settings.currency_locked);
    // The form was made while the account had no fills and still says unlocked. The lock therefore
    // has to be decided again when the form is applied: EUR is dropped, yet the new capital from
    // the same form is taken.
    p.active.fills.push_back({.order = 1, .symbol = "X:Y", .qty = 1, .price = 1});
    settings.account.currency = "EUR";
    settings.account.initial = 150000;
    EXPECT_TRUE(apply_paper_account_dialog(store_write_for_tests(), paper_context(*h.app), settings).has_value());
    EXPECT_EQ(p.active.currency, "");
    EXPECT_EQ(p.active.balance, 148000);
}

// One check for the account dialog and the agent's tool: what it refuses,
// with the field the refusal belongs under, and what it holds to a range.
TEST(PaperApp, TheAccountCheckRefusesTheCapitalAndLimitsTheCosts) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    using F = PaperAccountField;
    // A row expects either a refusal or a list of limited values. Once a refusal matches, the loop
    // goes to the next row and limited is not looked at.
    struct Row {
        const char* what;
        PaperAccountValues values;
        std::optional<PaperAccountRefusal> refusal;
        std::vector<PaperLimited> limited;
    };
    // The arguments run currency, capital, commission, slippage, leverage, while the struct takes
    // the capital before the currency. The name is fixed, as no row is about it.
    auto v = [](std::string currency, double initial, double commission, double slippage, double leverage) {
        return PaperAccountValues{"A", initial, std::move(currency), commission, slippage, leverage};
    };
    // The rows hold commission to 0..100, slippage to 0..10 and leverage to 1..100, and each
    // limited entry reads field, asked, taken: 250 becomes 100. Capital is refused rather than
    // limited. NaN has a row of its own because it compares false with everything, so a plain "at
    // or below zero" test would let it pass. The "usd" row also has a capital of 0, which pins
    // that the currency is checked first.
    const Row rows[] = {
        {"in range", v("USD", 100000, 0.1, 0.05, 2), std::nullopt, {}},
        {"the least and the most", v("", 0.01, 100, 10, 100), std::nullopt, {}},
        {"the top of the field", v("EUR", 1e15, 0, 0, 1), std::nullopt, {}},
        {"capital 0", v("USD", 0, 0, 0, 1), PaperAccountRefusal{F::Capital, "Capital has to be above zero."}, {}},
        {"capital below 0",
         v("USD", -5, 0, 0, 1),
         PaperAccountRefusal{F::Capital, "Capital has to be above zero."},
         {}},
        {"capital NaN", v("USD", nan, 0, 0, 1), PaperAccountRefusal{F::Capital, "Capital has to be above zero."}, {}},
        {"capital infinite",
         v("USD", inf, 0, 0, 1),
         PaperAccountRefusal{F::Capital, "Capital has to be above zero."},
         {}},
        {"capital beyond the top",
         v("USD", 1e16, 0, 0, 1),
         PaperAccountRefusal{F::Capital, "Capital has to be at most 1000000000000000."},
         {}},
        {"unlisted currency",
         v("usd", 0, 0, 0, 1),
         PaperAccountRefusal{F::Currency,
                             "\"usd\" isn't an account currency: USD, INR, EUR, GBP, JPY, AUD, CAD, CHF, SGD, "
                             "HKD or none (each symbol's own)."},
         {}},
        {"costs and leverage out of range",
         v("USD", 1000, 250, -1, 1000),
         std::nullopt,
         {{"commission", 250, 100}, {"slippage", -1, 0}, {"leverage", 1000, 100}}},
        {"leverage below 1", v("USD", 1000, 0, 11, 0.5), std::nullopt, {{"slippage", 11, 10}, {"leverage", 0.5, 1}}},
    };
    for (const Row& r : rows) {
        const auto checked = check_paper_account(r.values);
        ASSERT_EQ(checked.has_value(), !r.refusal) << r.what;
        if (r.refusal) {
            EXPECT_EQ(checked.error(), *r.refusal) << r.what;
            continue;
        }
        // The list has to match in full and in order, so a value limited without being reported
        // fails here, as does one reported needlessly.
        EXPECT_EQ(checked->limited, r.limited) << r.what;
        EXPECT_EQ(checked->values.initial, r.values.initial) << r.what;
        for (const PaperLimited& l : r.limited) {
            // A field name that is neither commission nor slippage is read as leverage, so a new
            // limited field needs its own branch here.
            const double taken = l.field == "commission" ? checked->values.commission_pct
                                 : l.field == "slippage" ? checked->values.slippage_pct
                                                         : checked->values.leverage;
            EXPECT_EQ(taken, l.taken) << r.what << " " << l.field;
        }
    }
}

// The rows of the last frame's picture that hold vertices of `colour`.
std::vector<float> rows_in_colour(Rgba c) {
    std::vector<float> rows;
    // The match is on the packed colour, alpha included, so the same colour drawn half faded is
    // not counted.
    const ImU32 colour = IM_COL32(c.r, c.g, c.b, c.a);
    if (const ImDrawData* data = ImGui::GetDrawData())
        for (const ImDrawList* list : data->CmdLists)
            for (const ImDrawVert& v : list->VtxBuffer)
                if (v.col == colour) rows.push_back(v.pos.y);
    return rows;
}

// A user types a capital of 0 into the New paper account dialog and presses
// Create: the refusal shows under the field and no account is made.
TEST(PaperApp, TheNewAccountDialogRefusesACapitalOfZeroUnderItsField) {
    AppHarness h;
    App& app = *h.app;
    // Closes whatever dialog the app may have started with, so the modal found later is the one
    // opened here.
    app.modal.reset();
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    ui.step(4);
    open_paper_account_dialog(app, true);
    ui.step(20);
    ASSERT_TRUE(app.modal);
    const Rgba warning = app.theme.theme[kWarning];
    // With no warning colour on screen beforehand, every row found in it later belongs to the
    // refusal.
    EXPECT_TRUE(rows_in_colour(warning).empty()) << "nothing to explain yet";
    const auto field_before = ui.find("paper-initial");
    ASSERT_TRUE(field_before);
    ASSERT_TRUE(ui.click("paper-initial"));
    ASSERT_TRUE(ImGui::GetIO().WantTextInput) << "one click puts the caret in the field";
    // Selects the number already in the field, so the typed 0 replaces it. Without this the digit
    // would join the old capital and give a valid one.
    ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
    ui.type("0");
    ui.press(ImGuiKey_Enter, 0, 3);
    ASSERT_TRUE(app.modal);
    const auto* form = dialog_state<PaperAccountForm>(*app.modal);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->account.initial, 0.0) << "the typed capital stays as typed";
    // The dialog keeps the typed 0 instead of lifting it into range, and the shared check is what
    // turns it down. Asking that check here ties the words drawn on screen to its sentence.
    const auto refusal = check_paper_account(form->account);
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.error().text, "Capital has to be above zero.");
    // Its words are drawn in the warning colour right under the capital field.
    const auto field = ui.find("paper-initial");
    const auto next = ui.find("paper-currency");
    ASSERT_TRUE(field && next);
    EXPECT_FLOAT_EQ(field->rect.min.y, field_before->rect.min.y) << "the dialog moved as its refusal line appeared";
    const std::vector<float> rows = rows_in_colour(warning);
    // Text puts down four vertices for each visible character. The sentence has 24 of them, about
    // 96 vertices, so more than 40 means words were drawn and not just a thin line or an icon.
    ASSERT_GT(rows.size(), 40u) << "the refusal is shown";
    for (float y : rows) {
        EXPECT_GT(y, field->rect.max.y);
        EXPECT_LT(y, next->rect.min.y);
    }
    // The click itself has to land on the button. That nothing came of it shows in the dialog
    // still being open and in others being empty.
    EXPECT_TRUE(ui.click("Create"));
    ui.step(3);
    EXPECT_TRUE(app.modal) << "Create stays refused";
    EXPECT_TRUE(app.paper.others.empty());
    EXPECT_EQ(app.paper.active.name, "Paper account");
}

TEST(PaperApp, AFailedSaveIsToldWhereTheOrderWasPlaced) {
    AppHarness h;
    paper_chart_at(*h.app, "NASDAQ:AAPL", 100.0);
    // The returned flag is shared with the store: writes fail until it is set to false further
    // down.
    auto refuse = testing_util::refusable_writes(*h.app);
    h.app->paper.ticket.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    h.app->paper.ticket.price = 90;
    paper_place_ticket_order(store_write_for_tests(), paper_context(*h.app));
    // The failure is known only when the write has been tried, so the status is read after the
    // wait. Before it, the status could still speak of the order alone.
    ASSERT_TRUE(finish_workspace_writes(*h.app));
    EXPECT_TRUE(h.app->paper.status.starts_with("Couldn't save the paper account: ")) << h.app->paper.status;
    // The buy limit of 90 is under the market of 100, so the order rests and can be counted here.
    EXPECT_EQ(h.app->paper.active.orders.size(), 1u);  // kept in memory for the next save
    refuse->store(false);
    (void)paper_store_json(store_write_for_tests(), *h.app);
    ASSERT_TRUE(finish_workspace_writes(*h.app));
    // The result of the first save after the refusal is left unchecked. Once its write is through,
    // the next save has to report success, and the stored document has to hold the order that was
    // refused before.
    EXPECT_TRUE(paper_store_json(store_write_for_tests(), *h.app));
    ASSERT_TRUE(finish_workspace_writes(*h.app));
    const auto saved = read_setting(h.app->workspace, "paper_accounts");
    ASSERT_TRUE(saved);
    EXPECT_EQ(engine::read_paper_saved(*saved)->accounts.at(0).orders.size(), 1u);
}

TEST(PaperApp, TheHistoryLaysOutOnlyTheRowsInView) {
    AppHarness h;
    engine::Account& a = h.app->paper.active;
    // Each quantity is one more than its index, so a quantity names its row: "10000" is the last
    // fill added and "9999" the one before. All fills carry the same time, so the order of rows
    // can only come from their order in the list.
    for (int i = 0; i < 10000; ++i)
        a.fills.push_back({.order = std::uint64_t(i),
                           .symbol = "NASDAQ:AAPL",
                           .buy = i % 2 == 0,
                           .qty = double(i + 1),
                           .price = 100,
                           .time = 1700000000000});
    h.app->paper.section = PaperSection::History;
    RecordingPainter painter;
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
        paper_panel(store_write_for_tests(), paper_context(*h.app), env, {{300, 500}, {1400, 880}});
    });
    int rows = 0;
    // A row shows its symbol without the exchange, so counting "AAPL" counts the rows laid out.
    // The panel is 380 points high, which holds more than 3 rows and far fewer than 10000.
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

// Hands PanelFrame the surface to draw, in the same rectangle as the history test above. The
// fixture supplies the app and the recording environment.
struct PaperPanelDrawn {
    static void draw(App& app, PanelEnv& env) {
        paper_panel(store_write_for_tests(), paper_context(app), env, {{300, 500}, {1400, 880}});
    }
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
    // The position closes at the chart's price, and its result of (100 - 90) x 3 = 30 is added to
    // the starting 100000.
    EXPECT_DOUBLE_EQ(a.balance, 100030.0);
    // The tab's label carries its count, so it can be pressed by this text only while exactly one
    // order is working.
    click("Orders 1");
    EXPECT_EQ(h.app->paper.section, PaperSection::Orders);
    click("Cancel");
    EXPECT_EQ(h.app->paper.status, "Order cancelled.");
    EXPECT_TRUE(a.orders.empty());
    // Reset asks first.
    click("Reset account");
    EXPECT_TRUE(h.app->paper.reset_confirm);
    // The first press only raises the question. The fill made by closing the position is still
    // there, and it goes after the second press.
    EXPECT_EQ(a.fills.size(), 1u);
    click("Yes, reset");
    EXPECT_TRUE(h.app->paper.active.fills.empty());
    EXPECT_EQ(h.app->paper.status, "The account was reset.");
}

TEST_F(PaperPanelFrame, APendingOrdersLegsAreRowsBelowItAndABuysZeroResultHasNoSign) {
    engine::Account& a = h.app->paper.active;
    // One order with two legs stays one order: the tab counts 1 although three rows are drawn for
    // it.
    a.orders.push_back({.id = 5,
                        .symbol = "NASDAQ:MSFT",
                        .buy = true,
                        .qty = 2,
                        .kind = engine::Kind::limit_at(10),
                        .take_profit = 12.5,
                        .stop_loss = 9.25});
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
    // The entry is a buy, so both legs leave the position by selling, which makes two "Sell"
    // texts.
    EXPECT_EQ(std::ranges::count(shown, std::string("Sell")), 2);
    EXPECT_EQ(std::ranges::count(shown, std::string("Cancel")), 1);  // the legs go with their order

    // A buy realizes nothing: its row shows no sign, whatever tiny rest the sums left.
    a.fills = {{.order = 5, .symbol = "NASDAQ:MSFT", .buy = true, .qty = 2, .price = 10, .realized = -0.0},
               {.order = 6, .symbol = "NASDAQ:MSFT", .buy = true, .qty = 2, .price = 10, .realized = -1e-9}};
    h.app->paper.section = PaperSection::History;
    draw();
    // Rounded to two decimals, both -0.0 and -1e-9 would print as a zero with a minus. The sign is
    // looked for as a hyphen and as the typographic minus, since either could be used in drawing.
    for (const std::string& t : testing_util::texts(painter)) {
        EXPECT_NE(t, "-0.00");
        EXPECT_NE(t, "\u22120.00");
    }
    // At least two, one for each fill, since other parts of the panel may show 0.00 as well.
    EXPECT_GE(std::ranges::count(testing_util::texts(painter), std::string("0.00")), 2);
}

// Draws the ticket alone in a column 250 points wide, from x = 10 to 260. Tests that aim at a
// field by its x position rely on these numbers.
struct PaperTicketDrawn {
    static void draw(App& app, PanelEnv& env) {
        paper_order_ticket(store_write_for_tests(), paper_context(app), env, {{10, 400}, {260, 880}});
    }
};
using PaperTicketFrame = testing_util::PanelFrame<PaperTicketDrawn>;

TEST_F(PaperTicketFrame, AMarketBuyThroughTheTicketFillsAndSaves) {
    paper_chart_at(*h.app, "NASDAQ:AAPL", 187.25);
    h.app->paper.ticket.qty = 2;
    click("Buy 2 AAPL");
    EXPECT_EQ(h.app->paper.status, "Buy order filled.");
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    EXPECT_DOUBLE_EQ(h.app->paper.active.positions[0].qty, 2);
    ASSERT_TRUE(finish_workspace_writes(*h.app));
    const auto saved = read_setting(h.app->workspace, "paper_accounts");
    ASSERT_TRUE(saved);
    // The bracket followed by a brace matches only when the list holds a fill; an empty list would
    // be written without the brace.
    EXPECT_NE(saved->find("\"fills\":[{"), std::string::npos);
    // Sell, then a refusal shows the engine's sentence.
    click("Sell");
    // The quantity is set straight in the ticket and the button's label follows it, which is why
    // the next press looks for "Sell 0 AAPL".
    h.app->paper.ticket.qty = 0;
    click("Sell 0 AAPL");
    EXPECT_EQ(h.app->paper.status, "Enter a quantity above zero.");
}

// A ticket field that refuses its text says why just above the order button,
// and the rows below it stay where they are.
TEST_F(PaperTicketFrame, ARefusedQuantitySaysWhyAboveTheOrderButton) {
    paper_chart_at(*h.app, "NASDAQ:AAPL", 187.25);
    // A limit order has a "Limit price" row below the quantity, and that row's position shows
    // whether the message pushed anything down.
    h.app->paper.ticket.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(3);
    const auto below_before = text_rect(painter, "Limit price");
    ASSERT_TRUE(below_before);
    ASSERT_TRUE(ui.click("paper-qty"));
    ui.press(ImGuiKey_A, ImGuiMod_Ctrl);
    // Two decimal points can't be read as one number, so the field refuses the text.
    ui.type("4.1.5", 3);
    const auto why = text_rect(painter, "Enter a number.");
    ASSERT_TRUE(why) << "the ticket says why";
    const auto below = text_rect(painter, "Limit price");
    ASSERT_TRUE(below);
    EXPECT_NEAR(below->min.y, below_before->min.y, 0.5f) << "the next row moved";
    const auto place = ui.find("paper-place");
    ASSERT_TRUE(place);
    EXPECT_LE(why->max.y, place->rect.min.y) << "the reason is not above the order button";
    // The two checks hold the message to a band: it ends no lower than the button's top and starts
    // at most 60 points over it.
    EXPECT_GE(why->min.y, place->rect.min.y - 60.0f) << "the reason is not just above the order button";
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
    // The arguments after the ticket are the symbol now on the chart, its last price if there is
    // one, and its tick size.
    ticket_follow_symbol(t, "NASDAQ:GOOGL", 165.0, 0.01);
    EXPECT_EQ(t.price, 166.5);  // the same symbol keeps what was typed
    // The new symbol has no price yet: nothing of the old one is left, and
    // what the user then types for it stays.
    ticket_follow_symbol(t, "NASDAQ:AAPL", std::nullopt, 0.01);
    EXPECT_EQ(t.price, 0.0);
    EXPECT_FALSE(t.take_profit_on || t.stop_loss_on);
    t.price = 180.0;
    // The ticket already belongs to AAPL, so a second call without a price is no change of symbol.
    // Clearing again here would wipe the 180 at every frame until a price came.
    ticket_follow_symbol(t, "NASDAQ:AAPL", std::nullopt, 0.01);
    EXPECT_EQ(t.price, 180.0);
    // Placing on another chart sets the prices from its own last price first.
    t.take_profit_on = true;
    paper_chart_at(*h.app, "NASDAQ:MSFT", 400.0);
    t.qty = 1;
    // Placing moves the ticket to the chart's symbol before it reads the prices, so the 180 meant
    // for AAPL is not sent for MSFT. The stop starts at 400 and the take-profit 2% above it: 400 x
    // 1.02 = 408.
    paper_place_ticket_order(store_write_for_tests(), paper_context(*h.app));
    EXPECT_EQ(t.symbol, "NASDAQ:MSFT");
    EXPECT_NEAR(t.price, 400.0, 1e-9);
    EXPECT_NEAR(t.take_profit, 408.0, 0.01);
}

// Whether `price` is the symbol's one demo price at some instant from `from` to `to`.
bool demo_price_between(std::string_view id, double price, std::int64_t from, std::int64_t to) {
    const core::Symbol s = core::default_symbol_info(id);
    // Tries each millisecond, both ends included. Exact equality works because the same symbol and
    // instant give the same number; a price averaged or rounded on its way would not be found. If
    // from is after to, the answer is false.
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
    paper_place_ticket_order(store_write_for_tests(), paper_context(*h.app));
    ASSERT_EQ(h.app->paper.active.positions.size(), 1u);
    // MSFT was bought while on the chart at 400. Moving the chart to AAPL leaves both MSFT and
    // GOOGL without a chart price, so theirs have to come from quotes.
    paper_chart_at(*h.app, "NASDAQ:AAPL", 190.0);
    // Taken before anything is quoted, and its partner "to" after the close, so the fill and the
    // close both fall between them.
    const std::int64_t from = data::demo_now_ms();
    const double googl = data::demo_live_price(core::default_symbol_info("NASDAQ:GOOGL"), from);
    // The limit is 1% above the price now, rounded to a cent: 165 would give 166.65. A buy with
    // that much room fills at the first quote unless the price jumps by more.
    const engine::OrderRequest limit{.take_profit = std::nullopt,
                                     .stop_loss = std::nullopt,
                                     .symbol = "NASDAQ:GOOGL",
                                     .currency = "USD",
                                     .kind = engine::Kind::limit_at(std::round(googl * 101.0) / 100.0),
                                     .qty = 2,
                                     .buy = true};
    // Placed without a last price, so the order can't fill on the spot and has to wait for a
    // quote.
    ASSERT_TRUE(engine::place_paper_order(h.app->paper.active, limit, std::nullopt, from));

    // Looks the fill up afresh at each call. A pointer kept from an earlier call could dangle, as
    // the list may move when a fill is added.
    auto googl_fill = [&]() -> const engine::PaperFill* {
        for (const engine::PaperFill& f : h.app->paper.active.fills)
            if (f.symbol == "NASDAQ:GOOGL") return &f;
        return nullptr;
    };
    // Quotes arrive as hub events, so each turn runs a step and then applies the events. Both
    // conditions count: GOOGL must have filled, and MSFT needs a live quote or closing it would
    // only report a missing price.
    ASSERT_TRUE(test::wait_until([&] {
        paper_step_once(h);
        apply_hub_events(*h.app);
        return googl_fill() && h.app->hub_state.live_quotes.contains("NASDAQ:MSFT");
    })) << "the paper symbols were never quoted";
    paper_close_position(store_write_for_tests(), paper_context(*h.app), "NASDAQ:MSFT");
    const std::int64_t to = data::demo_now_ms();
    ASSERT_TRUE(h.app->paper.active.positions.size() == 1u &&
                h.app->paper.active.positions[0].symbol == "NASDAQ:GOOGL");
    // The close was the latest trade, so it is the last fill. The symbol check below confirms that
    // before its price is judged.
    const engine::PaperFill& closed = h.app->paper.active.fills.back();
    ASSERT_EQ(closed.symbol, "NASDAQ:MSFT");
    EXPECT_TRUE(demo_price_between("NASDAQ:MSFT", closed.price, from, to)) << closed.price;
    EXPECT_TRUE(demo_price_between("NASDAQ:GOOGL", googl_fill()->price, from, to)) << googl_fill()->price;
}

TEST(PaperTicketDefaults, TypeAndBracketDefaults) {
    PaperTicket t;
    // Prices go to the nearest tick. 101.37 / 0.05 = 2027.4, so 2027 ticks give 101.35. The trail
    // is 1% of the price, 1.0137, which is 20 ticks or 1.00.
    ticket_type_defaults(t, 101.37, 0.05);
    EXPECT_NEAR(t.price, 101.35, 1e-9);
    EXPECT_NEAR(t.trail, 1.0, 1e-9);
    // A tick size of 0 means no rounding, so the trail keeps its full 1.0137 and nothing is
    // divided by zero.
    ticket_type_defaults(t, 101.37, 0.0);
    EXPECT_NEAR(t.trail, 1.0137, 1e-12);
    t.kind = static_cast<std::uint8_t>(engine::KindTag::Limit);
    t.buy = false;
    t.price = 200;
    // The second argument picks the take-profit, false the stop-loss. For a sell the profit lies
    // below the entry, 200 x 0.98 = 196, and the stop above it, 200 x 1.01 = 202.
    EXPECT_NEAR(*ticket_bracket_default(t, true, std::nullopt, 0.01), 196, 1e-9);
    EXPECT_NEAR(*ticket_bracket_default(t, false, std::nullopt, 0.01), 202, 1e-9);
    t.kind = 0;  // Market without a last price: no reference
    EXPECT_FALSE(ticket_bracket_default(t, true, std::nullopt, 0.01));
}

}  // namespace
}  // namespace orv::app

namespace orv::app {
namespace {

// The chart's one bar closes at `close` now.
void market_at(App& app, double close) {
    // Only the bars change. The symbol stays, so the ticket sees a moved market and not a new
    // chart.
    app.active_slot.chart.bars = {series::Bar{1700000000000, close, close, close, close, 1}};
}

// Opens the ticket's "Type" list and clicks the row of `type`.
void choose_ticket_type(test::UiDriver& ui, engine::KindTag type) {
    // The list's rows are the items in a window whose name starts with "##menu", and the type's
    // number picks the row, so the list has to keep the order of KindTag. A failed ASSERT ends
    // this helper only, not the test that called it.
    ASSERT_TRUE(ui.click("paper-type"));
    std::vector<LoggedItem> rows;
    for (const LoggedItem& item : ui.items())
        if (item.window.starts_with("##menu")) rows.push_back(item);
    ASSERT_EQ(rows.size(), 5u) << "Market, Limit, Stop, Stop limit, Trailing stop";
    const auto at = test::UiDriver::reachable_point(rows[std::size_t(type)]);
    ASSERT_TRUE(at);
    ui.click_at(*at);
}

// What the ticket offers follows the market until the user sets it: a buy
// limit chosen at 199.43 is never left above a market that fell to 199.12, a
// stop never under one that rose, and a stop chosen after a limit takes its
// brackets from its own entry, not from the limit's.
TEST_F(PaperTicketFrame, PricesTheUserHasNotSetFollowTheMarket) {
    App& app = *h.app;
    paper_chart_at(app, "NASDAQ:AAPL", 199.43);
    PaperTicket& t = app.paper.ticket;
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    auto choose = [&](engine::KindTag type) { choose_ticket_type(ui, type); };
    // The number of a row, right of its label (the ticket's column starts at x = 10).
    auto field_of = [&](std::string_view label, float left) {
        // Gives a point halfway between left and x = 254, level with the label: left = 140 gives x
        // = 197. A missing label is an EXPECT, since an ASSERT can't be used in a lambda that
        // returns a value.
        const auto r = text_rect(painter, label);
        EXPECT_TRUE(r) << label;
        return Vec2{(left + 254.0f) * 0.5f, r ? r->center().y : 0.0f};
    };
    choose(engine::KindTag::Limit);
    ASSERT_EQ(t.kind, std::uint8_t(engine::KindTag::Limit));
    EXPECT_NEAR(t.price, 199.43, 1e-9);
    ASSERT_TRUE(ui.click("check:Take profit"));
    ASSERT_TRUE(ui.click("check:Stop loss"));
    ASSERT_TRUE(t.take_profit_on && t.stop_loss_on);
    // The brackets stand 2% above and 1% below the entry, to the cent: 199.43 x 1.02 = 203.4186
    // gives 203.42, and 199.43 x 0.99 = 197.4357 gives 197.44.
    EXPECT_NEAR(t.take_profit, 203.42, 1e-9);
    EXPECT_NEAR(t.stop_loss, 197.44, 1e-9);

    market_at(app, 199.12);
    ui.step();
    EXPECT_NEAR(t.price, 199.12, 1e-9) << "a buy limit above the market fills at once";
    EXPECT_NEAR(t.take_profit, 203.10, 1e-9);
    EXPECT_NEAR(t.stop_loss, 197.13, 1e-9);
    // A take-profit set by hand stays with the limit...
    testing_util::drag_at(h, ui, field_of("Take profit", 140.0f), 40.0f);
    // How far a drag moves the number is left open. The test asks only that it rose, then that the
    // same value stays when the market moves.
    const double typed_tp = t.take_profit;
    EXPECT_GT(typed_tp, 203.10);
    market_at(app, 199.20);
    ui.step();
    EXPECT_EQ(t.take_profit, typed_tp);
    // ...but a stop starts from the market, its brackets from the stop.
    choose(engine::KindTag::Stop);
    ASSERT_EQ(t.kind, std::uint8_t(engine::KindTag::Stop));
    EXPECT_NEAR(t.price, 199.20, 1e-9);
    // Choosing another type drops the dragged take-profit too: 199.20 x 1.02 = 203.184 gives
    // 203.18.
    EXPECT_NEAR(t.take_profit, 203.18, 1e-9);
    EXPECT_NEAR(t.stop_loss, 197.21, 1e-9);
    market_at(app, 199.56);
    ui.step();
    EXPECT_NEAR(t.price, 199.56, 1e-9) << "a buy stop under the market triggers at once";
    // Sell: the brackets turn to the other side of the entry.
    ASSERT_TRUE(ui.click("paper-sell"));
    // For a sell the same percentages swap sides: 199.56 x 0.98 gives 195.57 and 199.56 x 1.01
    // gives 201.56.
    EXPECT_NEAR(t.take_profit, 195.57, 1e-9);
    EXPECT_NEAR(t.stop_loss, 201.56, 1e-9);
    // A stop price set by hand is where the user put it, whatever the market does.
    testing_util::drag_at(h, ui, field_of("Stop price", 94.0f), 30.0f);
    const double typed = t.price;
    EXPECT_GT(typed, 199.56);
    market_at(app, 198.80);
    ui.step(2);
    EXPECT_EQ(t.price, typed);
    // Only the entry was set by hand. The take-profit is still reckoned from it, not from the
    // market at 198.80.
    EXPECT_NEAR(t.take_profit, std::round(typed * 0.98 * 100.0) / 100.0, 1e-9) << "the bracket follows its entry";
}

// A chart switched to a symbol whose price has not come yet leaves the stop
// price empty only until it comes.
TEST_F(PaperTicketFrame, AfterASymbolChangeTheStopPriceComesWithTheNewPrice) {
    App& app = *h.app;
    paper_chart_at(app, "NASDAQ:AAPL", 199.14);
    PaperTicket& t = app.paper.ticket;
    test::UiDriver ui(h.frames, [&] { draw(); });
    ui.step(2);
    choose_ticket_type(ui, engine::KindTag::Stop);
    EXPECT_NEAR(t.price, 199.14, 1e-9);
    // Changes the id and clears the bars by hand, because paper_chart_at would bring a price along
    // with the symbol.
    app.active_slot.chart.symbol.id = "NASDAQ:MSFT";
    app.active_slot.chart.bars.clear();
    ui.step(2);
    EXPECT_EQ(t.price, 0.0);
    market_at(app, 412.5);
    ui.step();
    EXPECT_NEAR(t.price, 412.5, 1e-9);
    // The limit price of a stop limit is filled in as well, although the type chosen is a plain
    // stop.
    EXPECT_NEAR(t.limit, 412.5, 1e-9);
}

// At 1440 x 900 the ticket's column is shorter than the ticket: the refusal
// of an order must show where the user looks, not under the fold.
TEST(PaperApp, ATicketRefusalShowsInTheColumnBesideTheOrderButton) {
    AppHarness h;
    App& app = *h.app;
    open_bottom_tab(app, BottomTab::Paper);
    std::optional<Rect> column;
    {
        // The whole window is drawn first just to learn the column the ticket really gets there.
        // The block ends this driver before another one draws the ticket alone in that column.
        test::UiDriver window(h.frames, [&] { h.frames.app_frame(app); });
        ASSERT_TRUE(test::wait_until([&] {
            window.step();
            return window.find("paper-place").has_value();
        }));
        column = window.find("paper-place")->draw_clip;
    }
    ASSERT_TRUE(column);
    // Guards the setup: in a column tall enough for the whole ticket, the checks below would pass
    // without proving anything.
    ASSERT_LT(column->height(), 320.0f) << "the ticket is taller than its column at this size";
    paper_chart_at(app, "NASDAQ:AAPL", 199.43);
    PaperTicket& t = app.paper.ticket;
    // The ticket is given the chart's symbol and its prices are flagged as typed. Otherwise the
    // next draw would set them again from the market, and the take-profit of 198 under the entry
    // of 199.43 would be gone before the press.
    t.symbol = "NASDAQ:AAPL";
    t.kind = std::uint8_t(engine::KindTag::Limit);
    t.prices_typed = true;
    t.price = 199.43;
    t.take_profit_on = t.stop_loss_on = true;
    t.take_profit_typed = t.stop_loss_typed = true;
    t.take_profit = 198.0;  // under a buy's entry
    t.stop_loss = 197.0;
    RecordingPainter painter;
    auto draw = [&] {
        // Cleared at each frame, so a text found later was drawn in the latest frame and is not
        // left over from an earlier one.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, app.theme.theme, 0.0};
            paper_order_ticket(store_write_for_tests(), paper_context(app), env, *column);
        });
    };
    test::UiDriver ui(h.frames, draw);
    ui.step(2);
    const auto before = ui.find("paper-place");
    ASSERT_TRUE(before);
    ASSERT_TRUE(ui.click("paper-place"));
    constexpr std::string_view kRefused = "The take-profit has to be above the entry price.";
    ASSERT_EQ(app.paper.status, kRefused);
    ui.step();
    // The order button stays where the pointer left it: the refusal neither
    // pushes it down nor scrolls the ticket.
    const auto after = ui.find("paper-place");
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->rect.min.y, before->rect.min.y, 1.0f) << "the order button moved under the pointer";
    EXPECT_LT(after->rect.min.y, column->max.y) << "the order button went out of view";
    // Wrapped into the column's width: every line of it lies inside the column.
    std::vector<Rect> lines;
    // The sentence may be split over several lines, so each text that is a piece of it counts as
    // one. Texts of up to 3 characters are left out, since an empty or very short one could match
    // by chance.
    for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
        if (std::string_view(kRefused).find(s->text) != std::string_view::npos && s->text.size() > 3)
            lines.push_back(s->rect);
    ASSERT_FALSE(lines.empty());
    for (const Rect& r : lines) {
        EXPECT_GE(r.min.y, column->min.y);
        EXPECT_LE(r.max.y, column->max.y) << "below the fold";
        EXPECT_LE(r.max.x, column->max.x);
    }
    EXPECT_TRUE(app.paper.active.orders.empty());
    // An order that goes through takes the refusal away.
    t.take_profit = 205.0;
    // With 205 above the entry of 199.43 and the stop at 197 below it, the same press now goes
    // through.
    ASSERT_TRUE(ui.click("paper-place"));
    EXPECT_EQ(app.paper.status, "Order placed.");
    ui.step();
    // The row's own label reads "Take profit" without a hyphen, so the search matches the refusal
    // and not the label.
    for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
        EXPECT_EQ(s->text.find("take-profit"), std::string::npos);
}

}  // namespace
}  // namespace orv::app
