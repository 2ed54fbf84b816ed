#include "app/steps/python_notice.hpp"
#include "app/scripting/python_notice.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/modal_state.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/scripting/python_watch_state.hpp"
#include "core/settings.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace orv::app {
namespace {

using testing_util::AppHarness;

TEST(PythonNotice, OpensAtTheFirstQuietMomentAndOnlyOnce) {
    AppHarness h;
    App& app = *h.app;
    const auto scripts = h.dir / "scripts";
    std::filesystem::create_directories(scripts / "deep");
    std::ofstream(scripts / "deep" / "TREND.PY") << "x";
    const auto marker = h.dir / "config" / "python-notice-shown";
    app.python_watch = watch_scripts_folder(scripts, marker);
    EXPECT_TRUE(app.python_watch->python_seen);  // capitals count
    app.modal = ModalDialog{.kind = DialogKind::WhatsNew};
    check_python_notice(app);
    EXPECT_TRUE(app.python_watch);  // a dialog is open: it waits
    app.modal.reset();
    app.onboarding.phase = OnboardingPhase::Shown;
    check_python_notice(app);
    EXPECT_TRUE(app.python_watch);  // the first-run screen is up
    app.onboarding.phase = OnboardingPhase::Done;
    check_python_notice(app);
    EXPECT_FALSE(app.python_watch);
    ASSERT_TRUE(app.modal);
    EXPECT_EQ(app.modal->kind, DialogKind::PythonNotice);
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(PythonNotice, AnotherScriptsFolderRestartsTheWatchThere) {
    AppHarness h;
    App& app = *h.app;
    std::filesystem::create_directories(h.dir / "scripts");
    std::ofstream(h.dir / "scripts" / "a.py") << "x";
    app.python_watch = watch_scripts_folder(h.dir / "scripts", h.dir / "marker");
    app.folders.scripts = h.dir / "mine";
    app.modal = ModalDialog{};
    check_python_notice(app);
    ASSERT_TRUE(app.python_watch);
    EXPECT_EQ(app.python_watch->folder, h.dir / "mine");
    EXPECT_FALSE(app.python_watch->python_seen);
    std::filesystem::create_directories(h.dir / "mine");
    std::ofstream(h.dir / "mine" / "b.py") << "x";
    app.python_watch->folder_changed->store(true);
    check_python_notice(app);
    EXPECT_TRUE(app.python_watch->python_seen);
}

}  // namespace
}  // namespace orv::app
