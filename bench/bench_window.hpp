// A toolkit window of 1440 x 900 for the benchmarks that paint one panel a
// frame: its own context and fonts, and one 144 Hz frame around a body that
// paints through the window's painter.
#pragma once

#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"

#include <imgui.h>

namespace orv::bench {

// The toolkit context, fonts and interface clock the benchmark frames run on,
// without a window or GPU; `frame` is one 144 Hz toolkit frame around `body`.
struct BenchToolkit {
    app::FontAtlas fonts;
    ImGuiContext* ctx = nullptr;
    app::UiContext ui;
    double now = 0.0;

    BenchToolkit() {
        fonts.rebuild_if_needed();
        ctx = ImGui::CreateContext(fonts.atlas());
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {1440, 900};
    }
    ~BenchToolkit() { ImGui::DestroyContext(ctx); }
    BenchToolkit(const BenchToolkit&) = delete;
    BenchToolkit& operator=(const BenchToolkit&) = delete;

    template <class Body>
    void frame(Body&& body) {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 144.0f;
        if (fonts.rebuild_if_needed()) io.FontDefault = fonts.get("proportional", 13.5f);
        ImGui::NewFrame();
        now += 1.0 / 144.0;
        ui.begin_frame(now);
        body();
        ImGui::Render();
        ui.end_frame();
    }
};

// A window filling the screen, painted through its painter each frame.
struct BenchWindow : BenchToolkit {
    template <class Body>
    void frame(Body&& body) {
        BenchToolkit::frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1440, 900});
            ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration);
            app::ImGuiPainter painter(app::Layer::Window, fonts);
            body(painter);
            ImGui::End();
        });
    }
};

}  // namespace orv::bench
