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
    ::orv::test::HeadlessFrame frames{{800.0f, 600.0f}, ::orv::test::HeadlessFrame::Fonts::Stub};
    UiContext& ui = frames.ui();
    RecordingPainter painter;

    // Feeds the input, then runs `body` inside the host window with a cleared painter.
    void run_frame(const std::function<void(ImGuiIO&)>& input, const std::function<void()>& body) {
        input(ImGui::GetIO());
        frames.frame([&] {
            painter.clear();
            body();
        });
    }
};

}  // namespace orv::app::testing
