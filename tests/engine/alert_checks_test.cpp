// The alert pass's compact checks kept in step with the list they were made
// for: when a list is noticed as changed, which row an entry has, and which
// trigger memory a rebuilt row keeps.
#include "engine/alerts/alert_check.hpp"
#include "engine/alerts/alert_checks.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

namespace orv::engine {
namespace {

AlertEntry price_alert(std::int64_t id, AlertOp op = AlertOp::Crossing) {
    AlertEntry e;
    e.alert.id = id;
    e.alert.symbol = "NASDAQ:AAPL";
    e.alert.condition = condition::Price{op, 100.0};
    return e;
}

AlertEntry line_alert(std::int64_t id, double p1) {
    AlertEntry e;
    e.alert.id = id;
    e.alert.symbol = "NASDAQ:AAPL";
    e.alert.condition = condition::Line{AlertOp::Crossing, 1, p1, 2, p1 + 1, false, {}};
    return e;
}

// Marks a row as tested with a pair of its own, so that a rebuilt row shows
// whose memory it took.
void remember(AlertCheck& c, double a) {
    c.last = {a, 100.0};
    c.flags |= AlertCheck::kTested;
}

TEST(AlertChecks, AListIsInStepOnlyAsItWasSynced) {
    std::vector<AlertEntry> list = {price_alert(1), price_alert(2), price_alert(3)};
    AlertChecks checks;
    EXPECT_FALSE(checks.in_step(list));
    checks.sync(list);
    EXPECT_TRUE(checks.in_step(list));
    const std::vector<AlertEntry> copy = list;  // the same alerts in another buffer
    EXPECT_FALSE(checks.in_step(copy));
    EXPECT_FALSE(checks.in_step(std::span<const AlertEntry>(list).first(2)));  // the same buffer, shorter
    list.back().alert.id = 9;                                                  // changed in place at its end
    EXPECT_FALSE(checks.in_step(list));
    list.back().alert.id = 3;
    list.front().alert.id = 8;  // and at its start
    EXPECT_FALSE(checks.in_step(list));
}

TEST(AlertChecks, AnEntryHasItsOwnRowAndNoOtherListsEntryHasOne) {
    std::vector<AlertEntry> all = {price_alert(1), price_alert(2), price_alert(3)};
    const std::span<const AlertEntry> list = std::span<const AlertEntry>(all).first(2);
    AlertChecks checks;
    checks.sync(list);
    EXPECT_EQ(checks.check_of(list, list[0]), &checks.rows()[0]);
    EXPECT_EQ(checks.check_of(list, list[1]), &checks.rows()[1]);
    EXPECT_EQ(checks.check_of(list, all[2]), nullptr);  // just past the list's end
    const AlertEntry elsewhere = price_alert(1);
    EXPECT_EQ(checks.check_of(list, elsewhere), nullptr);
    const std::vector<AlertEntry> copy(list.begin(), list.end());
    EXPECT_EQ(checks.check_of(copy, copy[0]), nullptr);  // a list the checks are out of step with
}

TEST(AlertChecks, ARebuiltRowKeepsTheMemoryOfItsOwnAlertAndRule) {
    std::vector<AlertEntry> list = {price_alert(1), price_alert(2), price_alert(3, AlertOp::GreaterThan)};
    AlertChecks checks;
    checks.sync(list);
    remember(checks.rows()[0], 10);
    remember(checks.rows()[1], 20);
    remember(checks.rows()[2], 30);
    // The first alert went and the third changed its rule, elsewhere.
    std::vector<AlertEntry> after = {price_alert(2), price_alert(3, AlertOp::LessThan)};
    checks.sync(after);
    ASSERT_EQ(checks.rows().size(), 2u);
    EXPECT_EQ(checks.rows()[0].last.first, 20);
    EXPECT_TRUE(checks.rows()[0].flags & AlertCheck::kTested);
    EXPECT_FALSE(checks.rows()[1].flags & AlertCheck::kTested);  // another rule starts afresh
}

TEST(AlertChecks, EachLineAlertKeepsItsLine) {
    const std::vector<AlertEntry> list = {line_alert(1, 10), price_alert(2), line_alert(3, 30)};
    AlertChecks checks;
    checks.sync(list);
    EXPECT_EQ(checks.line_of(checks.rows()[0]).p1, 10);
    EXPECT_EQ(checks.line_of(checks.rows()[2]).p1, 30);
}

TEST(AlertChecks, RemovingLeavesARowForEachEntryLeft) {
    std::vector<AlertEntry> list = {price_alert(1), price_alert(2), price_alert(3)};
    AlertChecks checks;
    checks.sync(list);
    remember(checks.rows()[2], 30);
    const std::vector<bool> gone = {false, true, false};
    list.erase(list.begin() + 1);
    checks.removed(list, gone);
    ASSERT_EQ(checks.rows().size(), 2u);
    EXPECT_TRUE(checks.in_step(list));
    EXPECT_EQ(checks.rows()[1].last.first, 30);
}

TEST(AlertCondition, EveryKindIsCheckedForNumbers) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        Condition condition;
        std::string_view refusal;  // empty: accepted
    } cases[] = {
        {"a price", condition::Price{AlertOp::Crossing, 100}, {}},
        {"a price that is no number", condition::Price{AlertOp::Crossing, nan}, kEnterPrice},
        {"a line", condition::Line{AlertOp::Crossing, 1, 2, 3, 4, false, {}}, {}},
        {"a line whose first point is no number", condition::Line{AlertOp::Crossing, 1, nan, 3, 4, false, {}},
         kLineNotFinite},
        {"a line whose second point is no number", condition::Line{AlertOp::Crossing, 1, 2, 3, inf, false, {}},
         kLineNotFinite},
        {"a plot against a level", condition::Plot{1, "RSI", 0, "RSI", AlertOp::Crossing, 70.0}, {}},
        {"a plot against the price", condition::Plot{1, "RSI", 0, "RSI", AlertOp::Crossing, std::nullopt}, {}},
        {"a plot against a level that is no number", condition::Plot{1, "RSI", 0, "RSI", AlertOp::Crossing, nan},
         kEnterValue},
        {"a script", condition::Script{1, "Script", std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = check_alert_condition(c.condition);
        if (c.refusal.empty()) {
            EXPECT_TRUE(checked.has_value());
            continue;
        }
        ASSERT_FALSE(checked.has_value());
        EXPECT_EQ(checked.error().message, c.refusal);
    }
}

}  // namespace
}  // namespace orv::engine
