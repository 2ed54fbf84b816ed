// A script alert watched by the window fires with the alertcondition's
// message, an alert() call after it on the same bar notwithstanding, as the
// background process fires it (AlertDaemon.AnAlertConditionFiresWithItsMessageBesideAnAlertCall).
#include "app/alerts/alerts_state.hpp"
#include "app/frame.hpp"
#include "engine/alerts/alert_runtime.hpp"
#include "script/alert_studies.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/app/condition_alert.hpp"
#include "tests/support/demo_clock.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace orv::app {
namespace {

// The demo's clock back at the tests' instant, however the test ends.
struct DemoClockKept {
    ~DemoClockKept() { orv::test::demo_clock().set_ms(orv::test::kDemoInstantMs); }
};

TEST(ScriptAlertWindow, AnAlertConditionFiresWithItsMessageBesideAnAlertCall) {
    testing_util::AppHarness h;
    App& app = *h.app;
    app.frame_body = &app_frame_update;
    std::filesystem::create_directories(h.dir / "scripts");
    std::ofstream(h.dir / "scripts" / "cond.pine") << testing_util::kConditionThenCall;
    ASSERT_TRUE(orv::test::wait_until([&] {
        h.frames.app_frame(app);
        return app.alerts.loaded;
    }));
    ASSERT_TRUE(engine::alert_to_json(store_write_for_tests(), app.alerts.runtime, app.workspace,
                                      testing_util::condition_alert()));
    const std::int64_t id = app.alerts.runtime.alerts.back().alert.id;
    // The first calls only prime; the demo's clock moves on, five seconds at a time, until one fires.
    DemoClockKept kept;
    const auto fired = [&] {
        return std::ranges::count_if(app.alerts.runtime.log, [&](const engine::Fired& f) { return f.alert_id == id; });
    };
    int frames = 0;
    ASSERT_TRUE(orv::test::wait_until([&] {
        h.frames.app_frame(app);
        if (++frames % 20 == 0) orv::test::demo_clock().advance(std::chrono::seconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fired() > 0;
    })) << "the alert never fired: "
        << script::alert_study_error(app.alerts.runtime, id);
    for (const engine::Fired& f : app.alerts.runtime.log)
        if (f.alert_id == id) {
            EXPECT_TRUE(f.message.starts_with("cond ")) << "\"" << f.message << "\"";
        }
}

}  // namespace
}  // namespace orv::app
