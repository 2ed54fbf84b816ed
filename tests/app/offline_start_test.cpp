// A window whose data connection is down says so where prices are missing:
// the first-run screen's starter cards and the watchlist's rows read
// "Offline" while the hub's word is that the connection is down, and go back
// to their prices' places once a chart loads. The hub's place is taken by
// channels the test holds, so the word comes as a real hub sends it.
#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/connection_text.hpp"
#include "app/hub_events_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/steps/first_run.hpp"
#include "app/ui/icons.hpp"
#include "data/hub.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace orv::app {
namespace {

namespace ev = data::ev;

const std::string kOffline(kNoConnectionText);

struct OfflineWindow {
    testing_util::AppHarness h;
    App& app;
    base::Sender<data::HubEvent> events;
    explicit OfflineWindow(bool first_run) : h(true, !first_run), app(*h.app) {
        auto [req_tx, req_rx] = base::make_channel<data::HubRequest>();
        auto [ev_tx, ev_rx] = base::make_channel<data::HubEvent>();
        app.hub = data::HubHandles{std::move(req_tx), std::move(ev_rx)};
        events = std::move(ev_tx);
        app.demo_mode = false;
        app.hub_state.live_quotes.clear();
    }
    void tell(std::uint64_t code, std::optional<std::string> text) {
        ASSERT_TRUE(events.send(ev::ChartStatus{code, std::move(text), app.active_slot.chart.request_id}));
    }
};

long count_of(const test::UiDriver& ui, std::string_view text) {
    return std::ranges::count_if(ui.texts(), [&](const LoggedText& t) { return t.text == text; });
}

TEST(OfflineStart, StarterCardsSayOfflineWhileTheConnectionIsDown) {
    OfflineWindow w(true);
    OnboardingState& o = w.app.onboarding;
    o.phase = OnboardingPhase::Shown;
    o.markets = {MarketChoice::Crypto};
    onboarding_move_to(w.app, 2);
    test::UiDriver ui(w.h.frames, [&] { w.h.frames.app_frame(w.app); });
    const std::string card_line = icon::text(icon::kLegendWifiSlash) + "  " + std::string(kOfflineWord);
    const long cards = long(starter_symbols(MarketChoice::Crypto).size());
    ASSERT_GT(cards, 0);
    ui.step(60);
    ASSERT_NE(count_of(ui, "Pick your first chart"), 0) << "the cards' page is up";
    EXPECT_EQ(count_of(ui, card_line), 0) << "nothing failed yet";

    w.tell(ev::ChartStatus::Error, kOffline);
    ui.step(3);
    EXPECT_EQ(count_of(ui, card_line), cards) << "every card without a price";

    w.tell(ev::ChartStatus::Warning, kOffline + " Reconnecting\u2026");
    ui.step(3);
    EXPECT_EQ(count_of(ui, card_line), cards) << "while the chart waits to reconnect";

    w.tell(ev::ChartStatus::Ready, std::nullopt);
    ui.step(3);
    EXPECT_EQ(count_of(ui, card_line), 0) << "a chart loaded: the connection is up";
}

// The texts in the watchlist's change column: right-aligned under its title.
std::vector<std::string> change_column(const test::UiDriver& ui) {
    const auto title = std::ranges::find_if(ui.texts(), [](const LoggedText& t) { return t.text == "Chg%"; });
    if (title == ui.texts().end()) return {};
    std::vector<std::string> out;
    for (const LoggedText& t : ui.texts())
        if (t.rect.min.y > title->rect.max.y && std::abs(t.rect.max.x - title->rect.max.x) < 1.0f)
            out.push_back(t.text);
    return out;
}

TEST(OfflineStart, WatchlistRowsWithoutPricesSayOfflineWhileTheConnectionIsDown) {
    OfflineWindow w(false);
    test::UiDriver ui(w.h.frames, [&] { w.h.frames.app_frame(w.app); });
    ui.step(60);
    const std::vector<std::string> before = change_column(ui);
    ASSERT_FALSE(before.empty()) << "the watchlist shows rows";
    EXPECT_TRUE(std::ranges::all_of(before, [](const std::string& t) { return t == "\u2014"; }));

    w.tell(ev::ChartStatus::Warning, kOffline + " Reconnecting\u2026");
    ui.step(3);
    const std::vector<std::string> down = change_column(ui);
    EXPECT_EQ(down.size(), before.size());
    EXPECT_TRUE(std::ranges::all_of(down, [](const std::string& t) { return t == kOfflineWord; }));

    w.tell(ev::ChartStatus::Ready, std::nullopt);
    ui.step(3);
    EXPECT_EQ(change_column(ui), before) << "a chart loaded: the connection is up";
}

}  // namespace
}  // namespace orv::app
