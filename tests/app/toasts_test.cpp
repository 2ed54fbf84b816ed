#include "app/notes/notes.hpp"
#include "app/panels.hpp"
#include "app/side/notice_rows.hpp"
#include "app/startup.hpp"
#include "app/chart/mod/time_texts.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/scroll_fade.hpp"
#include "app/steps/toasts.hpp"
#include "base/clock.hpp"
#include "core/settings.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/ui_driver.hpp"
#include "tests/support/store_write.hpp"

#include <date/tz.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(Toasts, CardsFadeAtTheEndOfTheirLife) {
    struct Case {
        double age;
        float toast, note;
    };
    const Case cases[] = {
        {0.0, 1.0f, 1.0f}, {4.7, 1.0f, 0.6f}, {5.0, 1.0f, 0.0f}, {7.7, 0.5f, 0.0f}, {8.0, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_NEAR(alert_toast_opacity(c.age), c.toast, 1e-4) << c.age;
        EXPECT_NEAR(note_popup_opacity(c.age), c.note, 1e-4) << c.age;
    }
    NotesState notes;
    const auto now = std::chrono::steady_clock::now();
    post_note(notes, 0xE10E, "old", "", std::nullopt, true, {0, now - std::chrono::milliseconds(5000)});
    post_note(notes, 0xE10E, "new", "", std::nullopt, true, {0, now - std::chrono::milliseconds(4700)});
    EXPECT_TRUE(expire_note_popups(notes, now));
    ASSERT_EQ(notes.popups.size(), 1u);
    EXPECT_EQ(notes.popups[0].note.title, "new");
    EXPECT_EQ(notes.list.size(), 2u);  // the notices themselves stay
}

// On a clock of its own: a toast and a pop-up raised together ask for a
// frame only when one of them looks different: the start of each fade, its
// steps, and each end; the seconds they only stand draw nothing.
TEST(Toasts, ShownCardsAskForAFrameOnlyWhenTheyLookDifferent) {
    using namespace std::chrono;
    const steady_clock::time_point start{seconds(1000)};
    NotesState notes;
    notes.toasts.push_back(AlertToast{"Fast up", "", "BINANCE:BTCUSDT", 7, start, 0});
    post_note(notes, 0xE006, "An alert fired while Orvantis was closed", "", std::nullopt, true, {0, start});
    std::vector<double> frames;  // the seconds after the start at which frames were drawn
    double at = 0.0;
    while (true) {
        const auto now = start + duration_cast<steady_clock::duration>(duration<double>(at));
        expire_alert_toasts(notes, now);
        (void)expire_note_popups(notes, now);
        const auto wait = cards_next_change(notes, now);
        if (!wait) break;
        ASSERT_GT(*wait, 0.0) << at;
        at += *wait;
        frames.push_back(at);
        ASSERT_LT(frames.size(), 100u);
    }
    // The pop-up fades from 4.5 s and goes at 5 s; the toast fades from 7.4 s and goes at 8 s.
    ASSERT_FALSE(frames.empty());
    EXPECT_NEAR(frames.front(), 4.5, 1e-6) << "nothing changes before the first fade";
    EXPECT_NEAR(frames.back(), 8.0, 1e-6);
    const auto during = [&](double from, double to) {
        return std::ranges::count_if(frames, [&](double t) { return t > from - 1e-6 && t < to + 1e-6; });
    };
    EXPECT_EQ(during(0.0, 4.5 - 1e-3), 0);
    EXPECT_GE(during(4.5, 5.0), 5) << "the pop-up's fade runs";
    EXPECT_EQ(during(5.0 + 1e-3, 7.4 - 1e-3), 0) << "the toast only stands";
    EXPECT_GE(during(7.4, 8.0), 6) << "the toast's fade runs";
    EXPECT_LE(frames.size(), 14u);
}

TEST(Toasts, CardsStayClearOfTheIconRailAndTheOpenSidebar) {
    constexpr float kRight = 1440.0f;
    for (const std::optional<float> sidebar :
         {std::optional<float>(), std::optional<float>(220.0f), std::optional<float>(560.0f)}) {
        const float left = toast_left(kRight, sidebar);
        const float covered_from = kRight - kIconRailWidth - sidebar.value_or(0.0f);
        EXPECT_LE(left + kToastWidth, covered_from - 8.0f) << sidebar.value_or(0.0f);
        EXPECT_GE(left + kToastWidth, covered_from - 24.0f) << "the cards keep to the right " << sidebar.value_or(0.0f);
    }
}

// When a notice or a firing happened, in the computer's zone: the time of
// day for one of the same day, with its day (and year) for an older one, as
// the date library writes that instant there.
TEST(Toasts, AWhenTextNamesTheDayOfAnOlderEvent) {
    const date::time_zone* zone = computer_zone();
    const auto local = [&](std::int64_t ms, const char* pattern) {
        const auto z = date::make_zoned(zone, date::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(ms)));
        return date::format(pattern, date::floor<std::chrono::minutes>(z.get_local_time())) + " " +
               zone_offset_at(zone, ms);
    };
    // Noon on 31 Dec 2026 in the computer's zone, and instants before it.
    const auto noon = date::make_zoned(zone, date::local_days{date::year{2026} / 12 / 31} + std::chrono::hours(12));
    const std::int64_t now =
        std::chrono::duration_cast<std::chrono::milliseconds>(noon.get_sys_time().time_since_epoch()).count();
    constexpr std::int64_t kHour = 3'600'000;
    const struct {
        const char* what;
        std::int64_t at;
        const char* pattern;
    } cases[] = {{"a minute ago", now - 60'000, "%H:%M"},
                 {"this morning", now - 11 * kHour, "%H:%M"},
                 {"yesterday evening", now - 13 * kHour, "%d %b %H:%M"},
                 {"three days ago", now - 72 * kHour, "%d %b %H:%M"},
                 {"last year", now - 400 * 24 * kHour, "%d %b %Y %H:%M"}};
    for (const auto& c : cases) EXPECT_EQ(notice_time_text(c.at, now), local(c.at, c.pattern)) << c.what;
}

// Each firing's card says when its alert fired, and so does the card of
// firings while the window was closed, however long ago that was; both as
// the notifications list says it.
TEST(Toasts, EachFiringsCardSaysWhenItFired) {
    AppHarness h;
    App& app = *h.app;
    test::UiDriver ui(h.frames, [&] { h.frames.app_frame(app); });
    ui.step(5);
    const std::int64_t now = base::system_clock().now_ms();
    const std::int64_t fired = now - 95'000, away = now - 3 * 86'400'000;
    app.notes.toasts.push_back(AlertToast{"Fast up", "BTCUSDT crossed 64,000.00", "BINANCE:BTCUSDT", 7,
                                          std::chrono::steady_clock::now(), fired});
    ASSERT_TRUE(core::put_setting(store_write_for_tests(), app.workspace, "alerts_fired_away", "2"));
    ASSERT_TRUE(
        core::put_setting(store_write_for_tests(), app.workspace, "alerts_fired_away_at", std::to_string(away)));
    alerts_while_closed_notice(store_write_for_tests(), app);
    ASSERT_EQ(app.notes.popups.size(), 1u);
    ui.step(4);
    const auto card_text = [&](std::string_view card, const std::string& text) {
        return std::ranges::any_of(ui.texts(), [&](const LoggedText& t) {
            return t.window.find(card) != std::string::npos && t.text == text;
        });
    };
    EXPECT_TRUE(card_text("##toast0-7", notice_time_text(fired))) << notice_time_text(fired);
    EXPECT_TRUE(card_text("##note-toast0-", notice_time_text(away))) << notice_time_text(away);
    EXPECT_NE(notice_time_text(away).find(' '), notice_time_text(away).rfind(' ')) << "the day is named";
    EXPECT_EQ(test::text_faults(ui.texts(), ui.scrolls(), ui.fills()), std::vector<std::string>{});
}

TEST(ScrollBars, ShowWhileScrollingThenFadeOut) {
    EXPECT_EQ(scroll_bar_visibility(10.0, -std::numeric_limits<double>::infinity()), 0.0f);
    EXPECT_EQ(scroll_bar_visibility(10.5, 10.0), 1.0f);
    EXPECT_NEAR(scroll_bar_visibility(10.95, 10.0), 0.5f, 1e-5);
    EXPECT_NEAR(scroll_bar_visibility(11.1, 10.0), 0.0f, 1e-6);
    EXPECT_EQ(scroll_bar_visibility(11.2, 10.0), 0.0f);
}

}  // namespace
}  // namespace orv::app
