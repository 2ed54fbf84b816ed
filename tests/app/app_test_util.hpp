// An application object in a fresh workspace for interface tests, and what
// a recording painter shows of it.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/app.hpp"
#include "app/chart_slot.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/theme.hpp"
#include "app/main/main.hpp"
#include "app/scripting/chart_scripts.hpp"
#include "app/widgets/panel_env.hpp"
#include "base/diag.hpp"
#include "data/bar_cache.hpp"
#include "tests/support/app_end.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/headless_frame.hpp"
#include "tests/support/process_state.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui_driver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

namespace orv::app::testing_util {

struct AppHarness {
    test::TempDir dir;
    test::LogPathScope log_here{dir / "log"};
    test::AppEndScope app_end;
    test::HeadlessFrame frames{{1440, 900}, test::HeadlessFrame::Fonts::Handed};
    std::unique_ptr<App> app;

    // `onboarding_done`: the normal window, whatever the start-up decided
    // (a still scene that names the welcome keeps it). `still`: the scene
    // staged as the program stages ORVANTIS_STILL, which it reads as it starts.
    explicit AppHarness(bool demo = true, bool onboarding_done = true, const char* still = nullptr) {
        std::optional<test::EnvScope> staged;
        if (still) staged.emplace("ORVANTIS_STILL", still);
        std::optional<core::Workspace> slot;
        CreationContext context{frames.ui(), frames.fonts(), nullptr};
        auto made = create_app(context, slot, dir.path(), demo);
        EXPECT_TRUE(made) << (made ? "" : made.error());
        app.reset(static_cast<App*>(made->release()));
        if (onboarding_done) app->onboarding.phase = OnboardingPhase::Done;
    }
    // The application goes first, then the bar caches close (app_end),
    // while the workspace folder still exists.
    ~AppHarness() { app.reset(); }
};

// Driver frames of the active chart's scripts until every one has compiled or
// started and its study has stepped over the bars, all of which runs off the
// frame; false when that never happens.
inline bool chart_scripts_settle(App& app) {
    ChartSlot& slot = app.active_slot;
    return ::orv::test::wait_until([&] {
        update_chart_scripts(*app.chart_scripts, slot.chart, slot.scripts);
        const bool started =
            std::ranges::none_of(slot.scripts, [](const ChartScript& s) { return s.starting || s.compiling; });
        return started &&
               std::ranges::none_of(slot.chart.studies, [](const StudyEntry& s) { return s.instance.job != nullptr; });
    });
}

// Where the painter drew `text` (the first time), as a rectangle.
inline std::optional<Rect> text_rect(const RecordingPainter& p, std::string_view text) {
    for (const auto& s : p.shapes())
        if (s.kind == RecordingPainter::Kind::Text && s.text == text) return s.rect;
    return std::nullopt;
}

inline std::vector<std::string> texts(const RecordingPainter& p) {
    std::vector<std::string> out;
    for (const auto& s : p.shapes())
        if (s.kind == RecordingPainter::Kind::Text) out.push_back(s.text);
    return out;
}

// A click at `p`: the pointer moves there, presses and lets go, `draw` running each frame.
template <class Draw>
void click_at(test::HeadlessFrame& frames, Vec2 p, Draw&& draw) {
    frames.pointer_at(p);
    draw();
    frames.button(0, true);
    draw();
    frames.button(0, false);
    draw();
}

// A click on a field at `p` that puts the caret in it, then `typed` in place
// of what it held, ended by `end` (Enter or Escape); `draw` runs each frame.
// Well after any earlier click, so the press is no double click.
template <class Draw>
void type_into_field(test::HeadlessFrame& frames, Vec2 p, std::string_view typed, ImGuiKey end, Draw&& draw) {
    for (int i = 0; i < 40; ++i) draw();
    click_at(frames, p, draw);
    // The toolkit tells the window a frame after the field took the keys.
    draw();
    draw();
    EXPECT_TRUE(ImGui::GetIO().WantTextInput) << "the click put the caret in the field";
    for (int i = 0; i < 8; ++i) {
        frames.key_press(ImGuiKey_End);
        draw();
        frames.key_press(ImGuiKey_Backspace);
        draw();
    }
    frames.type(typed);
    draw();
    frames.key_press(end);
    draw();
    draw();
    draw();
    EXPECT_FALSE(ImGui::GetIO().WantTextInput);
}

// One panel of the window drawn on its own in a headless frame of the demo
// application: `Panel::draw(App&, PanelEnv&)` paints it on the recording
// painter, and a click lands where a text of it was painted.
template <class Panel>
struct PanelFrame : ::testing::Test {
    AppHarness h;
    RecordingPainter painter;

    void draw() {
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            Panel::draw(*h.app, env);
        });
    }
    void click_point(Vec2 p) {
        click_at(h.frames, p, [&] { draw(); });
    }
    void click(std::string_view text) {
        draw();
        const auto r = text_rect(painter, text);
        ASSERT_TRUE(r) << text;
        click_point(r->center());
    }
};

// A press at `at`, a move of `dx` points sideways over a few frames and the release.
inline void drag_at(AppHarness& h, test::UiDriver& ui, Vec2 at, float dx) {
    for (int i = 0; i < 30; ++i) ui.step();  // well after any click, so the press is no double click
    h.frames.pointer_at(at);
    ui.step();
    h.frames.button(0, true);
    ui.step();
    for (int i = 1; i <= 4; ++i) {
        h.frames.pointer_at({at.x + dx * float(i) / 4.0f, at.y});
        ui.step();
    }
    h.frames.button(0, false);
    ui.step(2);
}

}  // namespace orv::app::testing_util
