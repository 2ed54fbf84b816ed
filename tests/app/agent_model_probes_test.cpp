// The model menu asks the agent programs for their models: a fake Claude
// Code answers its initialise request, and the menu shows what it named.
#include "agent/session_pump.hpp"
#include "app/agent/agent_panel.hpp"
#include "app/panels.hpp"
#include "app/agent/agent_panel_state.hpp"
#include "app/agent/panel_parts.hpp"
#include "app/agent_tools/agents.hpp"
#include "tests/agent/fake_program.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/theme.hpp"
#include "tests/support/file_text.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/store_write.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace orv::app {
namespace {

constexpr Rect kProbePanelArea{{1000.0f, 40.0f}, {1420.0f, 880.0f}};

struct ModelProbeApp : ::testing::Test {
    testing_util::AppHarness harness;
    test::TempDir& dir = harness.dir;
    std::unique_ptr<App>& app = harness.app;
    RecordingPainter painter;

    ::orv::test::EnvScope claude{"ORVANTIS_CLAUDE"};
    void draw() {
        painter.clear();
        harness.frames.frame([&] {
            PanelEnv env{harness.frames.ui(), harness.frames.fonts(), painter, app->theme.theme, harness.frames.now()};
            sidebar_widget_body(store_write_for_tests(), *app, env, Widget::Claude, kProbePanelArea);
        });
        auto host = make_agent_host(*app, nullptr);
        agent::agent_session_pump(store_write_for_tests(), app_agents(*app).state, *host);
    }
    bool shows(std::string_view text) const { return testing_util::text_rect(painter, text).has_value(); }
};

// The fault this guards: the probes were never started by the program, so
// the menu offered only the built-in list.
TEST_F(ModelProbeApp, OpeningTheModelMenuAsksTheProgramOnceAndShowsItsModels) {
    const auto asked = dir / "asked";
    const auto program = agent::test_support::write_fake_program(
        dir / "bin", "claude",
        "if [ \"$1\" = auth ]; then echo '{\"loggedIn\":true}'; exit 0; fi\n"
        "read -r line; echo x >> '" +
            asked.string() +
            "'\n"
            "echo '{\"type\":\"control_response\",\"response\":{\"subtype\":\"success\",\"request_id\":\"models\","
            "\"response\":{\"models\":[{\"value\":\"quill\",\"resolvedModel\":\"claude-quill-9\",\"displayName\":"
            "\"Quill Nine\"}]}}}'\n"
            "exec sleep 600");
    claude.set(program.string());
    ASSERT_TRUE(test::wait_until(
        [&] { return stage_agent_switch(store_write_for_tests(), agent_context(*app), agent::AgentKind::Claude); }));
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return shows("What shall we look at?");
    }));
    EXPECT_FALSE(agent_panel(*app).models_probed[agent::AgentKind::Claude]);  // not before the menu opens
    stage_agent_menu(agent_panel(*app), "model");
    ASSERT_TRUE(test::wait_until([&] {
        draw();
        return shows("Quill Nine");
    }));
    EXPECT_EQ(agent_panel(*app).choices.claude_models,
              (std::vector<agent::ModelChoice>{{"claude-quill-9", "Quill Nine"}}));
    for (int i = 0; i < 5; ++i) draw();
    EXPECT_EQ(test::read_all(asked), "x\n");  // asked once while the menu stays open
}

}  // namespace
}  // namespace orv::app
