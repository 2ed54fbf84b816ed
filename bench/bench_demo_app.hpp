// The application in demo mode on a toolkit context without a window or GPU,
// in a workspace folder of its own that is removed afterwards: what the
// benchmarks of whole frames and of single panels start from.
#pragma once

#include "app/app.hpp"
#include "app/main/main.hpp"
#include "app/ui/font_atlas.hpp"
#include "base/diag.hpp"

#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace orv::bench {

class DemoApp {
public:
    explicit DemoApp(std::string_view name)
        : dir_(std::filesystem::temp_directory_path() / ("orv-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        base::set_log_path(dir_ / "log");
        ::setenv("ORVANTIS_HEADLESS", "", 1);
        fonts.rebuild_if_needed();
        ctx_ = ImGui::CreateContext(fonts.atlas());
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = {1440, 900};
        std::optional<core::Workspace> slot;
        app::CreationContext context{ui, fonts, nullptr};
        auto made = app::create_app(context, slot, dir_, true);
        if (made) app.reset(static_cast<app::App*>(made->release()));
        else error = made.error();
    }
    ~DemoApp() {
        app.reset();  // before the toolkit context and the folder go
        ImGui::DestroyContext(ctx_);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DemoApp(const DemoApp&) = delete;
    DemoApp& operator=(const DemoApp&) = delete;

    // One toolkit frame at 144 Hz around `body`.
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

    app::FontAtlas fonts;
    app::UiContext ui;
    std::unique_ptr<app::App> app;  // none when it could not be made: `error` says why
    std::string error;
    double now = 0.0;

private:
    std::filesystem::path dir_;
    ImGuiContext* ctx_ = nullptr;
};

}  // namespace orv::bench
