// A window staged by its scene words (ORVANTIS_STILL) as the program stages
// it at start, then driven as a user drives it: clicks on controls or on the
// texts they read, typing, and the chart's zone chosen from its clock.
#pragma once

#include "app/chart_slot.hpp"
#include "tests/app/app_test_util.hpp"
#include "tests/support/hang.hpp"
#include "tests/support/ui_driver.hpp"

#include <algorithm>
#include <string_view>

namespace orv::app::testing_util {

struct StagedWindow {
    AppHarness h;
    test::UiDriver ui;
    // `size`: the window's size in points, as a user sizes it.
    explicit StagedWindow(const char* still, Vec2 size = {1440.0f, 900.0f})
        : h(true, false, still), ui(h.frames, [this] { h.frames.app_frame(*h.app); }) {
        h.frames.resize(size);
        h.frames.set_frame_seconds(0.25);
    }
    // The first text painted that reads `text`, if the last frame painted one.
    const LoggedText* text(std::string_view text) const {
        const auto it = std::ranges::find_if(ui.texts(), [&](const LoggedText& t) { return t.text == text; });
        return it == ui.texts().end() ? nullptr : &*it;
    }
    bool painted(std::string_view text) const {
        return std::ranges::any_of(ui.texts(), [&](const LoggedText& t) {
            return t.text == text && t.clip.width() > 1.0f && t.clip.height() > 1.0f;
        });
    }
    // Frames until the window paints `text`; false when it never does.
    bool shows(std::string_view text) {
        return test::wait_until([&] {
            ui.step();
            return painted(text);
        });
    }
    // Frames until a control with `label` is there, or a text that reads it
    // (a tab of a segmented strip), then a click on it.
    bool click(std::string_view label) {
        (void)test::wait_until([&] {
            ui.step();
            return ui.find(label).has_value() || painted(label);
        });
        if (ui.find(label)) return ui.click(label, 0, 4);
        return click_text(label);
    }
    bool click_text(std::string_view shown) {
        const LoggedText* t = text(shown);
        if (!t) return false;
        ui.click_at(t->rect.center(), 0, 4);
        return true;
    }
    // The chart's zone chosen as a user chooses it: the clock under the chart, a search, a row.
    bool choose_zone(std::string_view query, std::string_view row) {
        if (!click("ct-clock")) return false;
        ui.type(query, 3);
        return shows(row) && click_text(row);
    }
};

}  // namespace orv::app::testing_util
