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
    ImGuiContext* imgui = ImGui::CreateContext();
    UiContext ui;
    RecordingPainter painter;
    double now = 1.0;
    Rect area{{20, 20}, {420, 580}};

    void SetUp() override {
        test::prepare_headless_io();
        ImGuiIO& io = ImGui::GetIO();
        // The host window appears in the first frame; hovering works from the next.
        io.AddMousePosEvent(790, 590);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        ImGui::End();
        ImGui::Render();
    }
    void TearDown() override { ImGui::DestroyContext(imgui); }

    // One frame: `body` lays its widgets out on a fresh surface over `area`.
    template <class F>
    auto frame(F&& body, double seconds = 1.0 / 60.0) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        painter.clear();
        ui.begin_frame(now);
        WidgetUi wui(ui, painter, area, 7);
        struct End {
            WidgetFrames* f;
            double s;
            ~End() {
                ImGui::End();
                ImGui::Render();
                f->ui.end_frame();
                f->now += s;
            }
        } end{this, seconds};
        return body(wui);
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
