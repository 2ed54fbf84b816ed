// A window-less Dear ImGui for interaction tests: scripted pointer input,
// one 800 x 600 host window per frame, and a recording painter.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/ui/context.hpp"
#include "app/ui/painter.hpp"

#include <gtest/gtest.h>
#include "tests/support/headless_frame.hpp"

#include <imgui.h>

#include <functional>

namespace orv::app::testing {

struct HeadlessFrame : ::testing::Test {
    ImGuiContext* ctx = ImGui::CreateContext();
    UiContext ui;
    RecordingPainter painter;
    double now = 0.0;

    HeadlessFrame() {
        ::orv::test::prepare_headless_io();
    }
    ~HeadlessFrame() override { ImGui::DestroyContext(ctx); }

    // Feeds the input, then runs `body` inside the host window with a cleared painter.
    void run_frame(const std::function<void(ImGuiIO&)>& input, const std::function<void()>& body) {
        input(ImGui::GetIO());
        now += 1.0 / 60.0;
        ui.begin_frame(now);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos({0, 0});
        ImGui::SetNextWindowSize({800, 600});
        ImGui::Begin("host", nullptr, ImGuiWindowFlags_NoDecoration);
        painter.clear();
        body();
        ImGui::End();
        ImGui::Render();
        ui.end_frame();
    }
};

}  // namespace orv::app::testing
