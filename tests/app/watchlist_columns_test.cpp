// The watchlist's column headers stand still while the prices under them
// tick: a change or a price that takes a longer text than the others moves
// neither "Last" nor "Chg%", nor the numbers of the other rows.
#include "app/arrangement_text.hpp"
#include "app/chart_slot.hpp"
#include "app/hub_events_state.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Where the numbers of each watchlist row but ETHUSDT's end, by the row's
// key: the right edges of its price and change.
std::map<std::string, std::vector<float>> other_rows_number_edges(const test::UiDriver& ui) {
    std::map<std::string, std::vector<float>> out;
    for (const LoggedItem& row : ui.items()) {
        if (!row.key.starts_with("wl-row#")) continue;
        bool eth = false;
        std::vector<float> edges;
        for (const LoggedText& t : ui.texts()) {
            if (t.text.empty() || !row.rect.contains(t.rect.center())) continue;
            const char c = t.text.front();
            if (c == '+' || c == '-' || (c >= '0' && c <= '9') || t.text.starts_with("\u2212"))
                edges.push_back(t.rect.max.x);
            eth = eth || t.text == "ETHUSDT";
        }
        std::sort(edges.begin(), edges.end());
        if (!eth) out[row.key] = edges;
    }
    return out;
}

TEST(WatchlistColumns, TheHeadersStayWhileThePricesTick) {
    struct Tick {
        const char* what;
        double last, prev_close;  // given to ETHUSDT
    };
    const Tick ticks[] = {
        {"a change of two digits", 2139.02, 2139.02 / 1.1234},
        {"a price of five digits", 12139.02, 12100.0},
        {"a small price", 0.5, 0.5},
        {"a loss of two digits", 2000.0, 2000.0 / 0.8766},
    };
    for (const Vec2 size : {Vec2{1280.0f, 720.0f}, Vec2{1440.0f, 900.0f}}) {
        SCOPED_TRACE(fmt::format("{:.0f}x{:.0f}", size.x, size.y));
        AppHarness h;
        App& app = *h.app;
        h.frames.resize(size);
        app.arrangement.widget = Widget::Watchlist;
        h.frames.set_frame_seconds(0.25);
        std::optional<LiveQuote> forced;
        test::UiDriver ui(h.frames, [&] {
            if (forced) app.hub_state.live_quotes["BINANCE:ETHUSDT"] = *forced;
            h.frames.app_frame(app);
        });
        ASSERT_TRUE(test::wait_until([&] {
            ui.step();
            return ui.find("h-chg") && app.hub_state.live_quotes.contains("BINANCE:ETHUSDT");
        }));
        ui.step(4);
        const Rect last = ui.find("h-last")->rect, chg = ui.find("h-chg")->rect;
        const auto numbers = other_rows_number_edges(ui);
        ASSERT_GT(numbers.size(), 2u) << "too few rows to see";
        for (const Tick& t : ticks) {
            forced = LiveQuote{t.last, t.prev_close};
            ui.step(3);
            const auto last_now = ui.find("h-last"), chg_now = ui.find("h-chg");
            ASSERT_TRUE(last_now && chg_now);
            EXPECT_NEAR(last_now->rect.min.x, last.min.x, 0.5f) << t.what << ": \"Last\" moved";
            EXPECT_NEAR(last_now->rect.max.x, last.max.x, 0.5f) << t.what << ": \"Last\" moved";
            EXPECT_NEAR(chg_now->rect.min.x, chg.min.x, 0.5f) << t.what << ": \"Chg%\" moved";
            // The other rows' prices tick too, so what stays is where their numbers end.
            for (const auto& [key, edges] : other_rows_number_edges(ui)) {
                const auto was = numbers.find(key);
                if (was == numbers.end()) continue;
                EXPECT_EQ(edges.size(), was->second.size()) << t.what << ": the numbers of " << key;
                for (std::size_t i = 0; i < std::min(edges.size(), was->second.size()); ++i)
                    EXPECT_NEAR(edges[i], was->second[i], 0.5f) << t.what << ": the numbers of " << key << " moved";
            }
        }
    }
}

}  // namespace
}  // namespace orv::app
