// Frames of our own widgets without a window: Dear ImGui is driven by hand
// with scripted pointer input, and the shapes land in a recording painter.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/ui/context.hpp"
#include "app/ui/painter.hpp"
#include "app/widgets/widget_ui.hpp"

#include <gtest/gtest.h>
#include "tests/support/headless_frame.hpp"

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <string_view>
#include <vector>

namespace orv::app::testing_widgets {

inline const ThemePalette& dark_palette() {
    static const ThemePalette p = theme_by_name("Orvantis Dark");
    return p;
}
inline const ThemePalette& light_palette() {
    static const ThemePalette p = theme_by_name("Orvantis Light");
    return p;
}

struct WidgetFrames : ::testing::Test {
    ::orv::test::HeadlessFrame frames{{800.0f, 600.0f}, ::orv::test::HeadlessFrame::Fonts::Stub};
    UiContext& ui = frames.ui();
    RecordingPainter painter;
    Rect area{{20, 20}, {420, 580}};
    double next_seconds_ = 1.0 / 60.0;

    void SetUp() override {
        // The host window appears in the first frame; hovering works from the next.
        move_to({790, 590});
        frames.idle_frame();
    }

    // One frame: `body` lays its widgets out on a fresh surface over `area`;
    // `seconds` pass before the next frame.
    template <class F>
    auto frame(F&& body, double seconds = 1.0 / 60.0) {
        frames.set_frame_seconds(next_seconds_);
        next_seconds_ = seconds;
        return frames.frame([&] {
            painter.clear();
            WidgetUi wui(ui, painter, area, 7);
            return body(wui);
        });
    }

    void move_to(Vec2 p) { ImGui::GetIO().AddMousePosEvent(p.x, p.y); }
    void button(bool down) { ImGui::GetIO().AddMouseButtonEvent(0, down); }

    // A click at `p` over three frames (move, press, release); returns the release frame's result.
    template <class F>
    auto click_at(Vec2 p, F&& body) {
        move_to(p);
        frame(body);
        button(true);
        frame(body);
        button(false);
        return frame(body);
    }

    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text)) out.push_back(s->text);
        return out;
    }
    const RecordingPainter::Shape* text_shape(std::string_view t) const {
        for (const auto* s : painter.of_kind(RecordingPainter::Kind::Text))
            if (s->text == t) return s;
        return nullptr;
    }
};

}  // namespace orv::app::testing_widgets
