/*
 * Checks which broker a snapshot of a study is taken from. When the last bar is to be processed as
 * closed, the committed state's broker is copied and run over that bar; otherwise the forming
 * state's broker is used, or the committed one if there is no forming state. Studies without a
 * broker give an empty result.
 */
#include "engine/strategy_study.hpp"

#include "tests/engine/scenario.hpp"

#include <gtest/gtest.h>

namespace orv::engine::test {
namespace {

// A stand-in for a Pine runtime or an in-process script state.
class FakeStrategy final : public series::StudyBase<FakeStrategy>, public StrategyStudy {
public:
    std::optional<Broker> broker;
    void step(const series::BarCtx&, series::StepOutputs&) override {}
    series::Study* as_any() override { return this; }
    const Broker* strategy_broker() const override { return broker ? &*broker : nullptr; }
};

class PlainStudy final : public series::StudyBase<PlainStudy> {
public:
    void step(const series::BarCtx&, series::StepOutputs&) override {}
};

TEST(StrategyStudy, SnapshotFindsTheBrokerOfTheRightState) {
    const std::vector<Bar> bars = {flat(0, 100), flat(1, 100), flat(2, 104)};
    auto committed = std::make_unique<FakeStrategy>();
    // The buy is given on the last bar this broker sees, so it is still pending and needs bar 2 to
    // fill.
    committed->broker = run_orders(plain_props(), {bars[0], bars[1]}, {{1, buy("L").qty(1)}});
    auto forming = std::make_unique<FakeStrategy>();
    forming->broker = committed->broker;
    // A made-up profit that tells the forming state's broker apart from the committed one.
    forming->broker->net_profit = 42;

    series::StudyInstance study;
    study.state = std::move(committed);
    study.forming_state = std::move(forming);

    auto last = broker_snapshot(study, bars, bars.size(), true);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->entries.size(), 1u);
    // Two committed bars plus the third, processed on the copy.
    EXPECT_EQ(last->equity.size(), 3u);
    EXPECT_EQ(last->net_profit, 0);

    auto shown = broker_snapshot(study, bars, bars.size(), false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->net_profit, 42);

    study.forming_state.reset();
    shown = broker_snapshot(study, bars, bars.size(), false);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->equity.size(), 2u);

    auto* state = static_cast<FakeStrategy*>(study.state.get());
    // The order is still pending here although it filled in the first snapshot.
    EXPECT_EQ(state->broker->pending.size(), 1u);  // never changed
    state->broker.reset();
    EXPECT_FALSE(broker_snapshot(study, bars, bars.size(), true));  // a script without a strategy

    series::StudyInstance indicator;
    indicator.state = std::make_unique<PlainStudy>();
    EXPECT_FALSE(broker_snapshot(indicator, bars, bars.size(), true));
    EXPECT_FALSE(broker_snapshot(series::StudyInstance{}, bars, bars.size(), true));
}

}  // namespace
}  // namespace orv::engine::test
