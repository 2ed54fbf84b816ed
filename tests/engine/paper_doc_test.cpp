#include "engine/paper/account.hpp"
#include "engine/paper/paper_doc.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace orv::engine {
namespace {

Account paper_doc_sample() {
    Account a = new_paper_account("Swing", 25000.5);
    a.balance = 24870.25;
    a.commission_pct = 0.1;
    a.slippage_pct = 0.05;
    a.leverage = 0.5;  // written as it is
    a.currency = "EUR";
    a.next_id = 12;
    a.positions.push_back(
        {.symbol = "NASDAQ:AAPL", .qty = -2.5, .avg = 187.25, .opened = 1700000000000, .currency = "USD"});
    a.orders.push_back({.id = 9,
                        .symbol = "NASDAQ:AAPL",
                        .buy = true,
                        .qty = 2.5,
                        .kind = Kind::stop_limit(190, 191, true),
                        .take_profit = 170,
                        .oco = 4,
                        .reduce_only = true,
                        .placed = 1700000001000,
                        .currency = "USD"});
    a.orders.push_back({.id = 10,
                        .symbol = "BINANCE:BTCUSDT",
                        .buy = false,
                        .qty = 0.1,
                        .kind = Kind::trailing(250, 64000),
                        .stop_loss = 70000,
                        .placed = 5});
    a.orders.push_back({.id = 11, .symbol = "X:Y", .qty = 1, .kind = Kind::limit_at(101.5), .placed = 6});
    a.fills.push_back({.order = 3,
                       .symbol = "NASDAQ:AAPL",
                       .buy = false,
                       .qty = 2.5,
                       .price = 187.25,
                       .time = 1700000000000,
                       .realized = -0.42,
                       .commission = 0.42});
    a.fills.push_back(
        {.order = 5, .symbol = "X:Y", .buy = true, .qty = 1, .price = 3, .time = 7, .realized = 0, .commission = 0});
    a.marks["X:Y"] = 4;
    a.rates["USD"] = 0.9;
    return a;
}

TEST(PaperDocument, RoundTripKeepsEverythingButMarksAndRates) {
    const Account a = paper_doc_sample();
    const Account b = new_paper_account("Paper account", 100000);
    const std::string text = paper_accounts_json(a, std::span<const Account>(&b, 1));
    EXPECT_NE(text.find("\"kind\":{\"Limit\":101.5}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"initial\":100000.0"), std::string::npos);
    EXPECT_NE(text.find("\"active\":0}"), std::string::npos);
    EXPECT_EQ(text.find("\": "), std::string::npos);  // compact
    const auto back = read_paper_saved(text);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(back->accounts.size(), 2u);
    const Account& r = back->accounts[0];
    EXPECT_EQ(r.name, a.name);
    EXPECT_EQ(r.initial, a.initial);
    EXPECT_EQ(r.balance, a.balance);
    EXPECT_EQ(r.leverage, 0.5);
    EXPECT_EQ(r.currency, "EUR");
    EXPECT_EQ(r.next_id, 12u);
    EXPECT_EQ(r.positions, a.positions);
    EXPECT_EQ(r.orders, a.orders);
    EXPECT_EQ(r.fills, a.fills);
    EXPECT_TRUE(r.marks.empty());
    EXPECT_TRUE(r.rates.empty());
}

TEST(PaperDocument, MarketIsABareString) {
    Account a = new_paper_account("A", 1);
    a.orders.push_back({.id = 1, .symbol = "S", .kind = Kind::market()});
    const std::string text = paper_accounts_json(a, {});
    EXPECT_NE(text.find("\"kind\":\"Market\""), std::string::npos) << text;
}

struct PaperReadCase {
    const char* name;
    const char* text;
    bool reads;
};

TEST(PaperDocument, ReadingRules) {
    const PaperReadCase cases[] = {
        {"an empty object lacks accounts", "{}", false},
        {"an account with only a name", R"({"accounts":[{"name":"Solo"}],"active":0})", true},
        {"an order without currency",
         R"({"accounts":[{"orders":[{"id":1,"symbol":"S","buy":true,"qty":1,"kind":"Market","reduce_only":false,"placed":1}]}],"active":0})",
         true},
        {"an order without placed",
         R"({"accounts":[{"orders":[{"id":1,"symbol":"S","buy":true,"qty":1,"kind":"Market","reduce_only":false}]}],"active":0})",
         false},
        {"market in object form",
         R"({"accounts":[{"orders":[{"id":1,"symbol":"S","buy":true,"qty":1,"kind":{"Market":null},"reduce_only":false,"placed":1}]}],"active":0})",
         true},
        {"stop limit without armed",
         R"({"accounts":[{"orders":[{"id":1,"symbol":"S","buy":true,"qty":1,"kind":{"StopLimit":{"stop":1,"limit":2}},"reduce_only":false,"placed":1}]}],"active":0})",
         false},
        {"an unknown kind",
         R"({"accounts":[{"orders":[{"id":1,"symbol":"S","buy":true,"qty":1,"kind":"Iceberg","reduce_only":false,"placed":1}]}],"active":0})",
         false},
        {"a limit given as a bare string",
         R"({"accounts":[{"orders":[{"id":1,"symbol":"S","buy":true,"qty":1,"kind":"Limit","reduce_only":false,"placed":1}]}],"active":0})",
         false},
        {"a null balance", R"({"accounts":[{"balance":null}],"active":0})", false},
        {"the array form", R"([[{"name":"A"}],0])", true},
        {"text after the document", R"({"accounts":[],"active":0} x)", false},
        {"deep nesting",
         "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
         "[[[[[[[[[[[[[[[[[[[[[[[[[[",
         false},
    };
    for (const PaperReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_paper_saved(c.text).has_value(), c.reads);
    }
}

TEST(PaperDocument, ChoosingWhatStarts) {
    // Active 7 of three accounts: the third is active, the first two follow in order.
    const auto three = read_paper_saved(R"({"accounts":[{"name":"A"},{"name":"B"},{"name":"C"}],"active":7})");
    const auto none = read_paper_saved(R"({"accounts":[],"active":0})");
    const auto single = read_paper_account(R"({"name":"Old","next_id":0})");
    const auto broken = read_paper_saved("{");
    LoadedPaper l = choose_paper_accounts(&three, &single);
    EXPECT_EQ(l.active.name, "C");
    ASSERT_EQ(l.others.size(), 2u);
    EXPECT_EQ(l.others[0].name, "A");
    l = choose_paper_accounts(&none, &single);
    EXPECT_EQ(l.active.name, "Old");
    EXPECT_EQ(take_paper_id(l.active), 1u);  // a stored 0 acts as 1
    l = choose_paper_accounts(&broken, nullptr);
    EXPECT_EQ(l.active.name, "Paper account");
    EXPECT_EQ(l.active.balance, 100000.0);
    EXPECT_TRUE(l.others.empty());
    const auto at_top = read_paper_account(R"({"next_id":18446744073709551615})");
    ASSERT_TRUE(at_top);
    l = choose_paper_accounts(nullptr, &at_top);
    EXPECT_EQ(take_paper_id(l.active), 18446744073709551615u);
    EXPECT_NE(l.active.next_id, 0u);  // never wraps round to a small id again
    const auto only_name = read_paper_saved(R"({"accounts":[{"name":"Solo"}],"active":0})");
    l = choose_paper_accounts(&only_name, nullptr);
    EXPECT_EQ(l.active.initial, 100000.0);
    EXPECT_EQ(l.active.balance, 100000.0);
    EXPECT_EQ(l.active.next_id, 1u);
}

// A value that is not a number must never make the saved document unreadable.
TEST(PaperDocument, NonFiniteNumbersNeverReachTheDocument) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Account a = paper_doc_sample();
    a.balance = nan;
    a.leverage = std::numeric_limits<double>::infinity();
    a.orders[0].take_profit = nan;
    a.positions[0].avg = nan;
    std::size_t dropped = 0;
    const std::string text = paper_accounts_json(a, {}, &dropped);
    const auto back = read_paper_saved(text);
    ASSERT_TRUE(back) << back.error().message << "\n" << text;
    const Account& r = back->accounts[0];
    EXPECT_EQ(dropped, 2u);  // the position and the order
    EXPECT_EQ(r.balance, a.initial);
    EXPECT_EQ(r.leverage, 1.0);
    EXPECT_TRUE(r.positions.empty());
    EXPECT_EQ(r.orders.size(), 2u);
    EXPECT_EQ(r.fills.size(), 2u);
    EXPECT_EQ(r.name, "Swing");
}

// Each number a record holds is checked: one that is not finite leaves its
// record out (or its account figure back at its fresh value), and the
// document still reads.
TEST(PaperDocument, EachNonFiniteNumberIsCaught) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::function<void(Account&)> spoil;
        std::size_t dropped;
        std::size_t positions, orders, fills;
    } cases[] = {
        {"an order's stop", [&](Account& a) { a.orders[0].kind.stop = nan; }, 1, 1, 2, 2},
        {"an order's limit", [&](Account& a) { a.orders[0].kind.limit = inf; }, 1, 1, 2, 2},
        {"an order's trailing offset", [&](Account& a) { a.orders[1].kind.offset = nan; }, 1, 1, 2, 2},
        {"an order's best price", [&](Account& a) { a.orders[1].kind.best = nan; }, 1, 1, 2, 2},
        {"an order's quantity", [&](Account& a) { a.orders[2].qty = nan; }, 1, 1, 2, 2},
        {"an order's stop-loss", [&](Account& a) { a.orders[1].stop_loss = nan; }, 1, 1, 2, 2},
        {"a position's quantity", [&](Account& a) { a.positions[0].qty = nan; }, 1, 0, 3, 2},
        {"a fill's quantity", [&](Account& a) { a.fills[0].qty = nan; }, 1, 1, 3, 1},
        {"a fill's price", [&](Account& a) { a.fills[0].price = nan; }, 1, 1, 3, 1},
        {"a fill's result", [&](Account& a) { a.fills[1].realized = -inf; }, 1, 1, 3, 1},
        {"a fill's commission", [&](Account& a) { a.fills[1].commission = nan; }, 1, 1, 3, 1},
        {"the initial capital", [&](Account& a) { a.initial = nan; }, 0, 1, 3, 2},
        {"the balance", [&](Account& a) { a.balance = nan; }, 0, 1, 3, 2},
        {"the commission", [&](Account& a) { a.commission_pct = nan; }, 0, 1, 3, 2},
        {"the slippage", [&](Account& a) { a.slippage_pct = inf; }, 0, 1, 3, 2},
        {"the leverage", [&](Account& a) { a.leverage = nan; }, 0, 1, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Account a = paper_doc_sample();
        c.spoil(a);
        std::size_t dropped = 0;
        const std::string text = paper_accounts_json(a, {}, &dropped);
        const auto back = read_paper_saved(text);
        ASSERT_TRUE(back) << back.error().message << "\n" << text;
        const Account& r = back->accounts[0];
        EXPECT_EQ(dropped, c.dropped);
        EXPECT_EQ(r.positions.size(), c.positions);
        EXPECT_EQ(r.orders.size(), c.orders);
        EXPECT_EQ(r.fills.size(), c.fills);
        EXPECT_TRUE(std::isfinite(r.initial) && std::isfinite(r.balance) && std::isfinite(r.commission_pct) &&
                    std::isfinite(r.slippage_pct) && std::isfinite(r.leverage));
    }
}

TEST(PaperDocument, AKindWithAPriceWrittenBareSaysWhichFormItNeeds) {
    const struct {
        const char* kind;
        const char* needs;
    } cases[] = {
        {"Limit", "newtype"},
        {"Stop", "newtype"},
        {"StopLimit", "struct"},
        {"Trailing", "struct"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const std::string text = fmt::format(
            R"({{"accounts":[{{"orders":[{{"id":1,"symbol":"S","buy":true,"qty":1,"kind":"{}","reduce_only":false,"placed":1}}]}}],"active":0}})",
            c.kind);
        const auto read = read_paper_saved(text);
        ASSERT_FALSE(read);
        EXPECT_NE(read.error().message.find(fmt::format("expected {} variant", c.needs)), std::string::npos)
            << read.error().message;
    }
}

}  // namespace
}  // namespace orv::engine
