#include "app/app.hpp"
#include "base/thread.hpp"
#include "platform/relaunch.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace orv::app {
namespace {

TEST(Shutdown, BackgroundProcessDecision) {
    struct Case {
        BackgroundDecision d;
        bool start;
    };
    const Case cases[] = {
        {{true, false, std::nullopt, false}, true},
        {{true, false, "off", false}, false},
        {{true, false, "Off", false}, true},
        {{true, false, " off", false}, true},
        {{true, false, "on", false}, true},
        {{true, false, std::nullopt, true}, false},   // headless
        {{false, false, std::nullopt, false}, false},  // no active alert
        {{true, true, std::nullopt, false}, false},   // an import waits for the next start
    };
    for (const auto& c : cases) EXPECT_EQ(start_background_process(c.d), c.start);
}

TEST(Shutdown, BackgroundProcessArguments) {
    using Args = std::vector<std::string>;
    EXPECT_EQ(background_process_args("/w/data", false), (Args{"--daemon", "--data-dir", "/w/data"}));
    EXPECT_EQ(background_process_args("/w/data-demo", true), (Args{"--daemon", "--data-dir", "/w/data-demo", "--demo"}));
}

TEST(Shutdown, RelaunchKeepsArgumentsAndDropsTheStillPictureSetting) {
    test::TempDir dir;
    ::setenv("ORVANTIS_STILL", "menu:layout", 1);
    ::setenv("ORVANTIS_KEEP_ME", "yes", 1);
    auto out = dir / "env.txt";
    auto pid = platform::spawn_inheriting(
        // Written aside and renamed, so the file appears whole.
        "/bin/sh",
        {"-c", "printf '%s|%s|%s' \"${ORVANTIS_STILL-unset}\" \"$ORVANTIS_KEEP_ME\" \"$1\" > \"$0.part\" && mv \"$0.part\" \"$0\"",
         out.string(), "--demo"},
        {"ORVANTIS_STILL"});
    ASSERT_TRUE(pid);
    ASSERT_TRUE(orv::test::wait_until([&] { return std::filesystem::exists(out); })) << "the relaunched program never wrote";
    std::ifstream in(out);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "unset|yes|--demo");
}

// The App's workers (the hub, its search server and fetchers, the sessions)
// use what the process tears down after the App: they have all ended by the
// time it is gone.
TEST(Shutdown, EveryWorkerOfTheAppHasEndedWhenItIsGone) {
    const base::DetachMark before = base::detach_mark();
    {
        testing_util::AppHarness h;
        h.app->dispatch_hub_events();  // the start chart's session opens
        for (int i = 0; i < 6000 && base::running_detached_threads_since(before).size() < 3; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_GE(base::running_detached_threads_since(before).size(), 3u) << "the hub runs its workers";
        h.app.reset();
        EXPECT_EQ(base::running_detached_threads_since(before), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace orv::app
