// The application in demo mode on a toolkit context without a window or GPU,
// in a workspace folder of its own that is removed afterwards: what the
// benchmarks of whole frames and of single panels start from.
#pragma once

#include "app/app.hpp"
#include "app/theme.hpp"
#include "app/main/main.hpp"
#include "app/widgets/panel_env.hpp"
#include "base/diag.hpp"
#include "bench/bench_window.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace orv::bench {

class DemoApp : public BenchToolkit {
public:
    explicit DemoApp(std::string_view name)
        : dir_(std::filesystem::temp_directory_path() /
               ("orv-bench-" + std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        base::set_log_path(dir_ / "log");
        ::setenv("ORVANTIS_HEADLESS", "", 1);
        std::optional<core::Workspace> slot;
        app::CreationContext context{ui, fonts, nullptr};
        auto made = app::create_app(context, slot, dir_, true);
        if (made) app.reset(static_cast<app::App*>(made->release()));
        else error = made.error();
    }
    ~DemoApp() {
        app.reset();  // before the toolkit context and the folder go
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    DemoApp(const DemoApp&) = delete;
    DemoApp& operator=(const DemoApp&) = delete;

    // Whether the application was made; when not, the benchmark is marked failed with the reason.
    bool ready(benchmark::State& state) const {
        if (!app) state.SkipWithError(error.c_str());
        return app != nullptr;
    }

    // One frame of a panel painted into a full-screen window: `body` gets
    // the panel's environment; the window's vertex count after it comes back,
    // so that a benchmark can check first that rows were painted.
    template <class Body>
    int panel_frame(Body&& body) {
        int vertices = 0;
        frame([&] {
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1440, 900});
            ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            app::ImGuiPainter painter(app::Layer::Window, fonts);
            app::PanelEnv env{ui, fonts, painter, app->theme.theme, now};
            body(env);
            vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            ImGui::End();
        });
        return vertices;
    }

    std::unique_ptr<app::App> app;  // none when it could not be made: `error` says why
    std::string error;

private:
    std::filesystem::path dir_;
};

}  // namespace orv::bench
