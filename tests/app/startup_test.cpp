/*
 * Checks what the application decides while it starts: which stored number texts count, which
 * releases to announce, whether onboarding shows, and which notices to raise for things that
 * happened while it was closed. The tests put settings into a workspace, call a startup function,
 * and then look both at its result and at the setting it leaves behind. That second look matters
 * because these functions update the settings they read, so calls that share a workspace depend on
 * their order.
 */
#include "app/startup.hpp"
#include "app/app.hpp"
#include "app/theme.hpp"
#include "base/text.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/notes/notes_state.hpp"
#include "app/side/notice_rows.hpp"
#include "app/widgets/panel_env.hpp"
#include "base/clock.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(Startup, NumberTextsOfLayoutAndWatchlistIds) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> value;
    };
    // The whole text must be one number with at most one sign: "+7" gives 7, while "+-1" and "12a"
    // give nothing. A value beyond 64 bits, such as the twenty nines, gives nothing too instead of
    // being clamped.
    const Case cases[] = {{"12", 12},
                          {"+7", 7},
                          {"-3", -3},
                          {"-", std::nullopt},
                          {"12a", std::nullopt},
                          {"", std::nullopt},
                          {"+-1", std::nullopt},
                          {"99999999999999999999", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(base::parse_i64_text(c.text), c.value) << c.text;
}

TEST(Startup, WhatsNewShowsTheReleasesSinceTheSeenOne) {
    struct Case {
        std::optional<std::string> seen;
        bool onboarded;
        std::vector<std::string> shown;
    };
    // Releases come newest first and stop before the seen one, so "0.3.2" yields 0.3.4 and 0.3.3.
    // An onboarded workspace without a seen version gets the newest release alone. A seen version
    // ahead of the newest, or one that is no version, yields an empty list.
    const Case cases[] = {
        {std::nullopt, false, {}},
        {std::nullopt, true, {"0.3.4"}},
        {"0.3.2", true, {"0.3.4", "0.3.3"}},
        {"0.3.4", true, {}},
        {"9.0.0", true, {}},
        {"soon", true, {}},
    };
    for (const Case& c : cases) {
        // Each case needs its own directory, because the call writes seen_version and the next
        // case would read it.
        test::TempDir dir;
        auto ws = core::load_workspace(dir.path());
        ASSERT_TRUE(ws);
        if (c.seen) {
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "seen_version", *c.seen));
        }
        if (c.onboarded) {
            ASSERT_TRUE(core::put_setting(store_write_for_tests(), *ws, "onboarded", "1"));
        }
        EXPECT_EQ(whats_new_releases(store_write_for_tests(), *ws, true), c.shown) << c.seen.value_or("-");
        // Every case ends at 0.3.4, even the ones that stored "9.0.0" or "soon".
        EXPECT_EQ(read_setting(*ws, "seen_version"), std::optional<std::string>("0.3.4"));
    }
}

TEST(Startup, FirstRunDecision) {
    test::TempDir dir;
    auto ws = core::load_workspace(dir.path());
    ASSERT_TRUE(ws);
    EXPECT_EQ(first_run_decision(store_write_for_tests(), *ws, false, nullptr, true).phase,
              OnboardingPhase::Done);  // headless
    // The headless answer stores nothing, which is why the next call on this workspace can still
    // come out as NotShown.
    EXPECT_FALSE(read_setting(*ws, "onboarded"));
    EXPECT_EQ(first_run_decision(store_write_for_tests(), *ws, false, nullptr, false).phase, OnboardingPhase::NotShown);
    EXPECT_EQ(first_run_decision(store_write_for_tests(), *ws, true, nullptr, false).phase, OnboardingPhase::Done);
    EXPECT_EQ(read_setting(*ws, "onboarded"), std::optional<std::string>("1"));
    // A still text naming an onboarding step wins over the stored "1" from the call above.
    const OnboardingState still = first_run_decision(store_write_for_tests(), *ws, false, "onboarding:2,light", false);
    EXPECT_EQ(still.phase, OnboardingPhase::NotShown);
    EXPECT_EQ(still.step, 2);
    EXPECT_EQ(still.markets.size(), 3u);
    ASSERT_TRUE(still.symbol);
    EXPECT_EQ(still.symbol->id, "BINANCE:BTCUSDT");
    EXPECT_EQ(still_theme("onboarding:2,light")->name, "Orvantis Light");
    // Theme words are compared exactly: "Light" differs in case and " light" keeps its space, so
    // neither matches.
    EXPECT_FALSE(still_theme("Light, light"));
}

TEST(Startup, NoticesOfAlertsWhileClosedAndOfAnImport) {
    AppHarness h;
    auto& ws = h.app->workspace;
    struct Case {
        std::string fired;
        std::string title;
    };
    const Case cases[] = {{"1", "An alert fired while Orvantis was closed"},
                          {"2", "2 alerts fired while Orvantis was closed"},
                          {"-1", ""},
                          {"x", ""}};
    for (const Case& c : cases) {
        h.app->notes = {};
        ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, "alerts_fired_away", c.fired));
        alerts_while_closed_notice(store_write_for_tests(), *h.app);
        // A count that can't be used raises no notice and stays stored as it was, while a used
        // count is set to "0" so that it isn't told again.
        if (c.title.empty()) {
            EXPECT_TRUE(h.app->notes.list.empty()) << c.fired;
            EXPECT_EQ(read_setting(ws, "alerts_fired_away"), std::optional<std::string>(c.fired));
        } else {
            ASSERT_EQ(h.app->notes.list.size(), 1u);
            EXPECT_EQ(h.app->notes.list[0].title, c.title);
            EXPECT_EQ(read_setting(ws, "alerts_fired_away"), std::optional<std::string>("0"));
        }
    }
    h.app->notes = {};
    ASSERT_TRUE(
        core::put_setting(store_write_for_tests(), ws, "import_result", R"({"backup":"/data/backups/before.zip"})"));
    import_result_notice(store_write_for_tests(), *h.app);
    ASSERT_EQ(h.app->notes.list.size(), 1u);
    EXPECT_EQ(h.app->notes.list[0].title, "Import finished");
    // The action is the folder that holds the backup, not the backup file itself.
    EXPECT_EQ(h.app->notes.list[0].action, std::optional<std::string>("/data/backups"));
    EXPECT_EQ(read_setting(ws, "import_result"), std::optional<std::string>(""));
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, "import_result", R"(["disk full", null])"));
    import_result_notice(store_write_for_tests(), *h.app);
    // The list wasn't cleared since the first import, so index 0 shows that the newer notice goes
    // to the front.
    EXPECT_EQ(h.app->notes.list[0].title, "Couldn't import");
    EXPECT_EQ(h.app->notes.list[0].body, "disk full");
    EXPECT_FALSE(h.app->notes.list[0].action);
}

// A firing in the background is told when the window opens again, at the
// firing's time: the Notifications list shows that time, not the start's.
TEST(Startup, TheNoticeOfABackgroundFiringShowsTheFiringsTime) {
    AppHarness h;
    auto& ws = h.app->workspace;
    const std::int64_t start = base::system_clock().now_ms();
    const std::int64_t fired = start - 71'000;  // in another minute than the start
    // If both times had the same text, the two expectations at the end would contradict each
    // other.
    ASSERT_NE(notice_time_text(fired), notice_time_text(start));
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, "alerts_fired_away", "1"));
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), ws, "alerts_fired_away_at", std::to_string(fired)));
    h.app->notes = {};
    alerts_while_closed_notice(store_write_for_tests(), *h.app);
    ASSERT_EQ(h.app->notes.list.size(), 1u);
    RecordingPainter painter;
    h.frames.frame([&] {
        PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
        (void)notice_rows(env, h.app->notes.list, {{0, 0}, {320, 600}}, 0.0f);
    });
    const auto shown = testing_util::texts(painter);
    EXPECT_NE(std::ranges::find(shown, notice_time_text(fired)), shown.end()) << "the firing's time is shown";
    EXPECT_EQ(std::ranges::find(shown, notice_time_text(start)), shown.end()) << "the start's time is not";
}

}  // namespace
}  // namespace orv::app
