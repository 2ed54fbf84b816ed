// A welcome card's sparkline and the change printed under it cover one
// period, the latest session: whatever the session's bars did, the line
// ends on the side of where it began that the change's sign says, in the
// change's colour.
#include "app/hub_events_state.hpp"
#include "app/logos/logo_state.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/onboarding/symbol_card.hpp"
#include "app/theme.hpp"
#include "app/ui/painter.hpp"
#include "core/symbol.hpp"
#include "tests/app/staged_window.hpp"
#include "tests/support/generated_lists.hpp"

#include <gtest/gtest.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace orv::app {
namespace {

struct PaintedCard {
    std::optional<RecordingPainter::Shape> line;
    std::optional<RecordingPainter::Shape> change;  // the text ending in "%"
};

PaintedCard paint_card(std::span<const double> session, std::pair<double, double> last_and_previous) {
    RecordingPainter painter;
    const ThemePalette palette = theme_by_name("");
    LogoState logos;
    core::Symbol symbol;
    symbol.id = "NASDAQ:AAPL";
    symbol.description = "Apple Inc.";
    symbol.tick_size = 0.01;
    SymbolCardFrame frame;
    frame.rect = {{100, 100}, {260, 204}};
    frame.logo_x = 122;
    frame.logo_y = 122;
    paint_symbol_card(frame, painter, palette, logos, symbol, session, last_and_previous);
    PaintedCard out;
    const auto lines = painter.of_kind(RecordingPainter::Kind::Polyline);
    if (lines.size() == 1) out.line = *lines.front();
    for (const auto* t : painter.of_kind(RecordingPainter::Kind::Text))
        if (t->text.ends_with("%")) out.change = *t;
    return out;
}

// Prices in cents, as a quote gives them: two differ by a cent at least.
rc::Gen<double> gen_price() {
    return rc::gen::map(rc::gen::inRange(1, 10'000'000), [](int cents) { return double(cents) / 100.0; });
}

RC_GTEST_PROP(CardSparkline, TheLineEndsWhereTheChangeSaysItsSessionWent, ()) {
    const auto session = *orv::test::gen_list(40, gen_price());
    const double previous = *gen_price();
    const double last = *gen_price();
    const double change = (last / previous - 1.0) * 100.0;
    const std::vector<double> values = card_sparkline(session, std::pair{last, previous});
    RC_ASSERT(values.size() == session.size() + 2);
    RC_ASSERT(values.front() == previous);
    RC_ASSERT(values.back() == last);
    // The first-to-last direction of the values is the change's sign.
    RC_ASSERT((values.back() > values.front()) == (change > 0.0));
    RC_ASSERT((values.back() < values.front()) == (change < 0.0));

    const PaintedCard card = paint_card(session, {last, previous});
    RC_ASSERT(card.line.has_value());
    RC_ASSERT(card.change.has_value());
    const Vec2 first = card.line->points.front(), end = card.line->points.back();
    // Screen y grows downwards: a rising session ends no lower than it began.
    if (change > 0.0) RC_ASSERT(end.y <= first.y);
    if (change < 0.0) RC_ASSERT(end.y >= first.y);
    RC_ASSERT(card.line->colour == card.change->colour);
}

TEST(CardSparkline, WithoutAChangeTheSessionAloneIsDrawn) {
    const double session[] = {101, 99, 103};
    const struct {
        const char* name;
        std::optional<std::pair<double, double>> prices;
        std::vector<double> values;
    } cases[] = {
        {"a rising day", std::pair{104.0, 100.0}, {100, 101, 99, 103, 104}},
        {"no quote", std::nullopt, {101, 99, 103}},
        {"no previous close", std::pair{104.0, 0.0}, {101, 99, 103}},
        {"an unreadable last price", std::pair{std::numeric_limits<double>::quiet_NaN(), 100.0}, {101, 99, 103}},
    };
    for (const auto& c : cases) EXPECT_EQ(card_sparkline(session, c.prices), c.values) << c.name;
    EXPECT_EQ(card_sparkline({}, std::pair{104.0, 100.0}), (std::vector<double>{100, 104}))
        << "a session without bars yet still runs from the previous close to the price";
}

// The cards page of the first run on the demo: every starter's line is its
// latest session, bars of its own between the previous close and the price,
// and it ends on the side of its start that the printed change says.
TEST(CardSparkline, EveryDemoStarterDrawsItsSessionOnTheCardsPage) {
    testing_util::StagedWindow w("onboarding:2", {1440.0f, 900.0f});
    App& app = *w.h.app;
    const auto starters = market_starter_symbols(app.onboarding.markets);
    ASSERT_FALSE(starters.empty());
    auto ready = [&](const core::Symbol& s) {
        const auto line = app.onboarding.sparklines.find(s.id);
        return line != app.onboarding.sparklines.end() && app.hub_state.live_quotes.contains(s.id);
    };
    ASSERT_TRUE(test::wait_until([&] {
        w.ui.step();
        return std::ranges::all_of(starters, ready);
    })) << "the cards' histories and quotes never all came";
    for (const core::Symbol& s : starters) {
        SCOPED_TRACE(s.id);
        const auto& quote = app.hub_state.live_quotes.at(s.id);
        const auto& session = app.onboarding.sparklines.at(s.id);
        EXPECT_GE(session.size(), 2u) << "the line has no bars of its session";
        const auto line = card_sparkline(session, std::pair{quote.last, quote.prev_close});
        const double change = quote.last / quote.prev_close - 1.0;
        EXPECT_EQ(line.back() > line.front(), change > 0.0);
        EXPECT_EQ(line.back() < line.front(), change < 0.0);
    }
}

}  // namespace
}  // namespace orv::app
