// Draws the settings window over the App's chart area in a headless frame,
// finds what it painted and clicks it.
#pragma once

#include "app/window_actions.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/theme.hpp"

#include "app/shell/chart_grid.hpp"
#include "app/shell/settings_frame.hpp"
#include "app/shell/settings_pages.hpp"
#include "app/widgets/panel_env.hpp"
#include "tests/support/store_write.hpp"

namespace orv::app::testing_util {

// Paints a settings page into a recording and lets a test look up or click text in it. Both
// shows() and click() search the last recorded frame, so draw() must run first; click() passes
// draw() on to run the frames of the click. The harness is held by reference and must outlive the
// driver.
struct SettingsDriver {
    explicit SettingsDriver(AppHarness& harness, float height = 6000.0f) : h(harness), height(height) {}
    AppHarness& h;
    float height;
    RecordingPainter painter;
    void draw() {
        // Without this, text from an earlier frame would still be found.
        painter.clear();
        h.frames.frame([&] {
            PanelEnv env{h.frames.ui(), h.frames.fonts(), painter, h.app->theme.theme, 0.0};
            const SettingsPageBody body = [&](std::uint8_t page, bool, WidgetUi& ui) {
                settings_pages(store_write_for_tests(), settings_pages_context(store_write_for_tests(), *h.app), env,
                               page, ui);
            };
            if (settings_view_frame({h.app->shell.settings_page, h.app->still.settings}, env, {{0, 0}, {1200, height}},
                                    body))
                close_settings_page(*h.app);
        });
    }
    bool shows(std::string_view text) { return text_rect(painter, text).has_value(); }
    void click(std::string_view text) {
        auto r = text_rect(painter, text);
        // A failed assertion leaves click() only; the calling test goes on.
        ASSERT_TRUE(r) << text;
        click_at(h.frames, r->center(), [&] { draw(); });
    }
};

}  // namespace orv::app::testing_util
