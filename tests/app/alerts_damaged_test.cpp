// A stored alert that no longer reads is told in the window when the alerts
// load, in the Notifications list, while the good ones load as before.
#include "app/alerts/alerts.hpp"
#include "app/alerts/alerts_state.hpp"
#include "app/app.hpp"
#include "app/notes/notes_state.hpp"
#include "app/side/notice_rows.hpp"
#include "app/theme.hpp"
#include "app/widgets/panel_env.hpp"
#include "base/unreadable.hpp"
#include "core/settings.hpp"
#include "engine/alerts/alert_doc.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Stores damaged alert texts beside one good alert, loads them as the window does and checks the
// single notice that results. Each case gets a fresh app; the bad rows go in through
// core::save_alert, which takes plain text, so they reach the store unread. load_alerts then has
// to keep the good alert, name the first bad one and set every bad text aside under a key made
// from its id.
TEST(DamagedAlertsInTheWindow, TheNotificationsNameTheAlertThatDidntRead) {
    struct Case {
        std::size_t damaged;
        std::string title;
    };
    const Case cases[] = {{0, ""}, {1, "An alert couldn't be read"}, {3, "3 alerts couldn't be read"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damaged);
        AppHarness h;
        auto& ws = h.app->workspace;
        engine::Alert a;
        a.symbol = "NASDAQ:AAPL";
        a.tf = "1h";
        a.condition = engine::condition::Price{engine::AlertOp::GreaterThan, 1e9};
        const std::string text = engine::alert_json(a);
        std::vector<std::int64_t> bad;
        for (std::size_t i = 0; i < c.damaged; ++i) {
            std::string damaged = text;
            damaged[0] = char(damaged[0] ^ 0x10);  // "{" becomes "k": one bit
            // Each damaged text is saved under 0 and comes back with an id of its own, kept
            // because the set-aside key is built from it.
            bad.push_back(*core::save_alert(store_write_for_tests(), ws, 0, damaged));
        }
        ASSERT_TRUE(core::save_alert(store_write_for_tests(), ws, 0, text));
        // Cleared just before the load, so that every notice counted below comes from the load.
        h.app->notes = {};
        load_alerts(store_write_for_tests(), alerts_context(*h.app));
        ASSERT_TRUE(h.app->alerts.loaded);
        EXPECT_EQ(h.app->alerts.runtime.alerts.size(), 1u) << "the good alert is watched";
        if (c.title.empty()) {
            EXPECT_TRUE(h.app->notes.list.empty());
            continue;
        }
        // Three damaged alerts still make one notice, with the number in its title.
        ASSERT_EQ(h.app->notes.list.size(), 1u);
        RecordingPainter painter;
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            (void)notice_rows(env, h.app->notes.list, {{0, 0}, {320, 900}}, 0.0f);
        });
        const auto shown = testing_util::texts(painter);
        std::string all;
        for (const auto& t : shown) all += t + " ";
        EXPECT_NE(std::ranges::find(shown, c.title), shown.end()) << all;
        // The body wraps over lines: its words, joined, name the first alert and where its text is kept.
        const std::string key = base::set_aside_key(engine::unreadable_alert_key(bad.front()));
        EXPECT_NE(all.find(key), std::string::npos) << all;
        EXPECT_NE(all.find("couldn't be read"), std::string::npos) << all;
        // The notice names only the first key, but each damaged text must be kept, byte for byte
        // as it was stored.
        for (std::int64_t id : bad)
            EXPECT_EQ(core::read_setting(ws, base::set_aside_key(engine::unreadable_alert_key(id))),
                      std::optional<std::string>(std::string(1, char(text[0] ^ 0x10)) + text.substr(1)));
    }
}

}  // namespace
}  // namespace orv::app
