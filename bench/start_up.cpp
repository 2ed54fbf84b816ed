// Where a warm start's way to the first frame goes, step by step: reading the
// workspace, baking the fonts (or reading back the bake an earlier start
// kept, as a warm start does), the four-byte atlas pixels the window no longer
// makes for the renderer, making the application and drawing its first frame (on a toolkit
// context without a window or GPU). Where a display is at hand, the whole
// program to its first shown frame, beside its reference: a bare toolkit
// window drawing one frame (tests/tools/gl_smoke.cpp), whose window system and driver
// start-up the program pays as well.
#include "app/app.hpp"
#include "app/frame.hpp"
#include "app/main/main.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/steps/first_run.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/window/window_store.hpp"
#include "base/diag.hpp"
#include "bench/bench_check.hpp"
#include "bench/bench_window.hpp"
#include "core/settings.hpp"
#include "core/workspace.hpp"
#include "orv_test_paths.h"
#include "tests/support/store_write.hpp"

#include <GLFW/glfw3.h>
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace orv;
using Clock = std::chrono::steady_clock;

// A demo workspace that one application has opened and closed already, as
// the second start finds it; removed when the benchmark ends.
struct WarmWorkspace {
    std::filesystem::path dir;
    std::string error;

    explicit WarmWorkspace(std::string_view name)
        : dir(std::filesystem::temp_directory_path() /
              ("orv-bench-start-" + std::string(name) + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir);
        base::set_log_path(dir / "log");
        ::setenv("ORVANTIS_HEADLESS", "", 1);
        orv::bench::BenchToolkit toolkit;
        if (auto app = make(toolkit.ui, toolkit.fonts)) first_frame(toolkit, *app);
    }
    ~WarmWorkspace() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    WarmWorkspace(const WarmWorkspace&) = delete;
    WarmWorkspace& operator=(const WarmWorkspace&) = delete;

    static void first_frame(orv::bench::BenchToolkit& t, app::App& app) {
        t.frame([&] {
            app::WindowFrame frame{t.ui, t.fonts, 1440, 900};
            app::app_frame_update(app, frame);
        });
    }

    // The application as the window makes it, on the toolkit context current now.
    std::unique_ptr<app::App> make(app::UiContext& ui, app::FontAtlas& fonts) {
        std::optional<core::Workspace> slot;
        app::CreationContext context{ui, fonts, nullptr};
        auto made = app::create_app(context, slot, dir, true);
        if (!made) {
            error = made.error();
            return nullptr;
        }
        return std::unique_ptr<app::App>(static_cast<app::App*>(made->release()));
    }
};

void BM_StartReadWorkspace(benchmark::State& state) {
    WarmWorkspace ws("read");
    auto first = core::load_workspace(ws.dir);
    if (!bench::work_happened(state, first && !first->dir.empty(), "the workspace does not read")) return;
    for (auto _ : state) {
        auto read = core::load_workspace(ws.dir);
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_StartReadWorkspace)->Unit(benchmark::kMillisecond);

// The fonts the window bakes while the window system starts (on a thread of its own).
void BM_StartBakeFonts(benchmark::State& state) {
    int width = 0, height = 0;
    {
        app::FontAtlas fonts;
        fonts.install("");
        fonts.rebuild_if_needed();
        width = fonts.atlas()->TexWidth;
        height = fonts.atlas()->TexHeight;
    }
    if (!bench::work_happened(state, width > 0 && height > 0, "the atlas has no pixels")) return;
    for (auto _ : state) {
        app::FontAtlas fonts;
        fonts.install("");
        benchmark::DoNotOptimize(fonts.rebuild_if_needed());
    }
    state.counters["atlas_width"] = width;
    state.counters["atlas_height"] = height;
}
BENCHMARK(BM_StartBakeFonts)->Unit(benchmark::kMillisecond);

// The sizes a demo session drew with, as the window keeps them for the next start.
constexpr std::string_view kSessionSizes =
    "display 5600;medium 1100;medium 1150;medium 1250;medium 1300;medium 1400;proportional 800;proportional 1150;"
    "proportional 1300;proportional 1350;proportional 1450;proportional 1550;proportional 1900;proportional 2000;"
    "semibold 900;semibold 950;semibold 1300;semibold 1400";

// The same fonts read back from the bake an earlier start kept, as a warm
// start of the window does (beside BM_StartBakeFonts, the bake it saves):
// the first start's sizes (0) or those a session used (1).
void BM_StartReadKeptFonts(benchmark::State& state) {
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("orv-bench-fonts-" + std::to_string(::getpid()) + ".cache");
    auto start = [&](app::FontAtlas& fonts) {
        fonts.install("");
        if (state.range(0) == 1) fonts.want_sizes(kSessionSizes);
        fonts.keep_bakes_in(file);
        return fonts.rebuild_if_needed();
    };
    {
        app::FontAtlas first;
        start(first);
    }
    std::error_code ec;
    const auto kept = std::filesystem::file_size(file, ec);
    int glyphs = 0;
    {
        app::FontAtlas warm;
        start(warm);
        for (ImFont* font : warm.atlas()->Fonts) glyphs += font->Glyphs.Size;
    }
    if (bench::work_happened(state, !ec && kept > 0 && glyphs > 0, "no bake was kept or read back")) {
        for (auto _ : state) {
            app::FontAtlas fonts;
            benchmark::DoNotOptimize(start(fonts));
        }
        state.counters["kept_bytes"] = double(kept);
        state.counters["glyphs"] = glyphs;
    }
    std::filesystem::remove(file, ec);
}
BENCHMARK(BM_StartReadKeptFonts)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The four bytes a pixel the toolkit's renderer would make of the atlas at
// the first frame: the window uploads the one-byte coverage the fonts baked
// as it is (`uploaded_bytes`), which spares this and three quarters of the upload.
void BM_StartAtlasPixels(benchmark::State& state) {
    app::FontAtlas fonts;
    fonts.install("");
    fonts.rebuild_if_needed();
    ImFontAtlas* atlas = fonts.atlas();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (!bench::work_happened(state, pixels && w > 0 && h > 0 && !atlas->TexPixelsUseColors,
                              "the atlas gives no one-byte pixels"))
        return;
    for (auto _ : state) {
        IM_FREE(atlas->TexPixelsRGBA32);
        atlas->TexPixelsRGBA32 = nullptr;
        atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["spared_bytes"] = double(w) * h * 4;
    state.counters["uploaded_bytes"] = double(w) * h;
}
BENCHMARK(BM_StartAtlasPixels)->Unit(benchmark::kMillisecond);

// The application made on its workspace (read again, as the window does), then
// its first frame: every frame step and every panel, up to where a renderer
// would take over.
void BM_StartMakeApp(benchmark::State& state) {
    WarmWorkspace ws("app");
    bench::BenchToolkit toolkit;
    std::unique_ptr<app::App> app = ws.make(toolkit.ui, toolkit.fonts);
    if (!bench::work_happened(state, app != nullptr, "the application was not made: " + ws.error)) return;
    app.reset();
    for (auto _ : state) {
        app = ws.make(toolkit.ui, toolkit.fonts);
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartMakeApp)->Unit(benchmark::kMillisecond);

void BM_StartFirstFrame(benchmark::State& state) {
    WarmWorkspace ws("frame");
    bench::BenchToolkit toolkit;
    int vertices = 0;
    {
        std::unique_ptr<app::App> app = ws.make(toolkit.ui, toolkit.fonts);
        if (app) {
            WarmWorkspace::first_frame(toolkit, *app);
            vertices = ImGui::GetDrawData() ? ImGui::GetDrawData()->TotalVtxCount : 0;
        }
    }
    if (!bench::work_happened(state, vertices > 0, "the first frame drew nothing: " + ws.error)) return;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<app::App> app = ws.make(toolkit.ui, toolkit.fonts);
        state.ResumeTiming();
        WarmWorkspace::first_frame(toolkit, *app);
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    state.counters["vertices"] = vertices;
}
BENCHMARK(BM_StartFirstFrame)->Unit(benchmark::kMillisecond);

// A child process started with `args` and `env` added; the time from its
// start to a line of its standard error containing `marker` (or to its end
// without one), and its exit status.
struct ChildRun {
    double ms = 0.0;
    bool marker_seen = false;
    std::string marker_line;
    int status = -1;
};

std::optional<ChildRun> run_child(const std::string& program, const std::vector<std::string>& args,
                                  const std::vector<std::string>& env, std::string_view marker) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> argv_s{program};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The program's own switches come from `env` only (the benchmarks above set some for themselves).
    std::vector<std::string> env_s;
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 9) != "ORVANTIS_") env_s.emplace_back(*e);
    env_s.insert(env_s.end(), env.begin(), env.end());
    std::vector<char*> envp;
    for (auto& e : env_s) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const auto started = Clock::now();
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return std::nullopt;
    }
    ChildRun run;
    std::optional<Clock::time_point> at;
    std::string pending;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(pipe_fds[0], buf, sizeof buf);
        if (n <= 0) break;
        pending.append(buf, std::size_t(n));
        for (std::size_t nl; (nl = pending.find('\n')) != std::string::npos; pending.erase(0, nl + 1)) {
            const std::string line = pending.substr(0, nl);
            if (!at && line.find(marker) != std::string::npos) {
                at = Clock::now();
                run.marker_line = line;
            }
        }
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto ended = Clock::now();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.marker_seen = at.has_value();
    run.ms = std::chrono::duration<double, std::milli>(at.value_or(ended) - started).count();
    return run;
}

// The size in pixels the program's first frame had, from its note ("...,
// <width>x<height> pixels"); empty when the note names none.
std::string frame_size_of(const std::string& marker_line) {
    const auto end = marker_line.rfind(" pixels");
    if (end == std::string::npos) return {};
    const auto begin = marker_line.rfind(' ', end - 1);
    return begin == std::string::npos ? std::string() : marker_line.substr(begin + 1, end - begin - 1);
}

// A display with a client of its own for as long as the benchmark runs, as
// a desktop's has its window manager: an X server left without clients
// starts over when the last one goes (Xvfb does, unless told not to), and a
// program started then waits for that before its connection is answered,
// some 20-40 ms of each start here that no desktop start pays.
bool display_at_hand(benchmark::State& state) {
    if (!std::getenv("DISPLAY")) {
        state.SkipWithError("no display: run under one (for example xvfb-run) for the whole-program figures");
        return false;
    }
    static const bool held = glfwInit() == GLFW_TRUE;
    if (held) return true;
    state.SkipWithError("the display does not answer");
    return false;
}

// The first-run screen finished in the workspace `folder` as a user finishes
// it (the crypto market and its first chart picked), then the application
// closed as the window closes it: made here as the window makes it, with the
// first-run decision of a windowed start. Empty, or why it could not be done.
std::string finish_first_run(const std::filesystem::path& folder) {
    const char* was_headless = std::getenv("ORVANTIS_HEADLESS");
    const std::optional<std::string> headless_value =
        was_headless ? std::optional<std::string>(was_headless) : std::nullopt;
    ::unsetenv("ORVANTIS_HEADLESS");
    std::string problem;
    {
        bench::BenchToolkit toolkit;
        app::WindowStore store(folder / app::kWindowStoreName);
        std::optional<core::Workspace> slot;
        app::CreationContext context{toolkit.ui, toolkit.fonts, &store};
        auto made = app::create_app(context, slot, folder, true);
        if (!made) problem = "the application was not made: " + made.error();
        else {
            std::unique_ptr<app::WindowApp> window_app = std::move(*made);
            auto& app = static_cast<app::App&>(*window_app);
            // The first start closed before the screen was finished.
            {
                app.onboarding.phase = app::OnboardingPhase::Shown;
                app.onboarding.markets = {app::MarketChoice::Crypto};
                app.onboarding.symbol = app::first_starter_symbol(app::MarketChoice::Crypto);
                app::finish_onboarding(store_write_for_tests(), app, 0.0);
                if (!app.onboarding.error.empty()) problem = app.onboarding.error;
                WarmWorkspace::first_frame(toolkit, app);
                window_app->save(store);
                store.flush();
                window_app->on_exit();
            }
        }
    }
    if (headless_value) ::setenv("ORVANTIS_HEADLESS", headless_value->c_str(), 1);
    return problem;
}

// Whether the workspace in `folder` keeps what finishing the first-run screen
// stores: the mark that it was finished and the lists made from the picks.
bool first_run_kept(const std::filesystem::path& folder) {
    auto ws = core::load_workspace(folder);
    if (!ws || ws->watchlists.empty()) return false;
    auto onboarded = core::get_setting(*ws, "onboarded");
    return onboarded && *onboarded == std::optional<std::string>("1");
}

// `orvantis --demo` asked to close after its first frame, in a workspace a
// first start went through: that start showed the first-run screen, which
// was finished, and two starts since have kept what their session drew with
// (the fonts' sizes and bake follow the session before).
// From the start to the note on standard error that the first frame was
// shown; the program's own count from its start is beside it.
bool clean_start(const std::optional<ChildRun>& run) { return run && run->status == 0 && run->marker_seen; }

// `orvantis --demo` in a workspace of its own made warm as above; removed
// with it.
class WarmProgram {
public:
    WarmProgram()
        : dir_(std::filesystem::temp_directory_path() / ("orv-bench-start-program-" + std::to_string(::getpid()))),
          // The demo keeps its workspace beside the folder it is given.
          workspace_(dir_.string() + "-demo") {
        const auto first = start();
        problem_ =
            clean_start(first) ? finish_first_run(workspace_) : "the first start did not show a frame and exit cleanly";
        for (int i = 0; i < 2 && problem_.empty(); ++i)
            if (!clean_start(start())) problem_ = "a start after the first run did not show a frame and exit cleanly";
        if (problem_.empty() && !first_run_kept(workspace_))
            problem_ = "the workspace does not keep the finished first run";
    }
    ~WarmProgram() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
        std::filesystem::remove_all(workspace_, ec);
    }
    WarmProgram(const WarmProgram&) = delete;
    WarmProgram& operator=(const WarmProgram&) = delete;

    // Empty when the warm start was made.
    const std::string& problem() const { return problem_; }
    std::optional<ChildRun> start() const {
        return run_child(std::string(ORV_BINARY_DIR) + "/orvantis", {"--demo"},
                         {"ORVANTIS_EXIT_AFTER_FRAMES=1", "ORVANTIS_DATA_DIR=" + dir_.string()}, "first frame");
    }

private:
    std::filesystem::path dir_, workspace_;
    std::string problem_;
};

void BM_StartWholeProgram(benchmark::State& state) {
    if (!display_at_hand(state)) return;
    const WarmProgram program;
    if (!bench::work_happened(state, program.problem().empty(),
                              "orvantis --demo did not make a warm start: " + program.problem()))
        return;
    double own_ms = 0.0;
    for (auto _ : state) {
        const auto run = program.start();
        if (!clean_start(run)) {
            state.SkipWithError("a run did not show a first frame and exit cleanly");
            break;
        }
        state.SetIterationTime(run->ms / 1000.0);
        own_ms = std::strtod(run->marker_line.c_str() + run->marker_line.find("frame") + 5, nullptr);
        state.SetLabel(frame_size_of(run->marker_line));
    }
    state.counters["own_count_ms"] = own_ms;
}
BENCHMARK(BM_StartWholeProgram)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The size the program's window opens at on this display: a first start's
// frame, in a folder of its own.
std::string program_frame_size() {
    const std::string program = std::string(ORV_BINARY_DIR) + "/orvantis";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orv-bench-start-size-" + std::to_string(::getpid()));
    const auto run = run_child(program, {"--demo"},
                               {"ORVANTIS_EXIT_AFTER_FRAMES=1", "ORVANTIS_DATA_DIR=" + dir.string()}, "first frame");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::remove_all(dir.string() + "-demo", ec);
    return run && run->status == 0 && run->marker_seen ? frame_size_of(run->marker_line) : std::string();
}

// The reference: a bare window with an OpenGL 3.3 context drawing one toolkit
// frame and reading it back, from its start to its note that the frame was
// shown (its tear-down after is not timed, as the program's is not). At 320
// x 240 (range 0), and at the size the program's window opens at (range 1):
// the window system and a software driver pay for every pixel of a window,
// some 7 % of this reference between the two sizes, which is no work of the
// program's own.
void BM_StartBareWindowReference(benchmark::State& state) {
    if (!display_at_hand(state)) return;
    const std::string program = std::string(ORV_BINARY_DIR) + "/tests/gl_smoke";
    std::vector<std::string> args;
    if (state.range(0) == 1) {
        const std::string size = program_frame_size();
        if (!bench::work_happened(state, !size.empty(), "the program's first frame did not name its size")) return;
        args.push_back(size);
        state.SetLabel(size);
    } else {
        state.SetLabel("320x240");
    }
    auto once = [&] { return run_child(program, args, {}, "frame shown"); };
    auto clean = [](const std::optional<ChildRun>& run) { return run && run->status == 0 && run->marker_seen; };
    if (!bench::work_happened(state, clean(once()), "gl_smoke did not show its frame (build it first)")) return;
    for (auto _ : state) {
        const auto run = once();
        if (!clean(run)) {
            state.SkipWithError("a gl_smoke run failed");
            break;
        }
        state.SetIterationTime(run->ms / 1000.0);
    }
}
BENCHMARK(BM_StartBareWindowReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(9);

// The program's warm start and the bare window at the program's size, one
// after the other at each iteration, so that both meet the same load: the
// median of each and "x bare window", the first over the second.
void BM_StartWholeProgramOverBareWindow(benchmark::State& state) {
    if (!display_at_hand(state)) return;
    const WarmProgram program;
    if (!bench::work_happened(state, program.problem().empty(),
                              "orvantis --demo did not make a warm start: " + program.problem()))
        return;
    const auto first = program.start();
    const std::string size = clean_start(first) ? frame_size_of(first->marker_line) : std::string();
    if (!bench::work_happened(state, !size.empty(), "the program's first frame did not name its size")) return;
    const std::string bare = std::string(ORV_BINARY_DIR) + "/tests/gl_smoke";
    std::vector<double> program_ms, bare_ms;
    for (auto _ : state) {
        const auto run = program.start();
        const auto reference = run_child(bare, {size}, {}, "frame shown");
        if (!clean_start(run) || !clean_start(reference)) {
            state.SkipWithError("a start did not show its frame and exit cleanly");
            break;
        }
        program_ms.push_back(run->ms);
        bare_ms.push_back(reference->ms);
        state.SetIterationTime((run->ms + reference->ms) / 1000.0);
    }
    if (program_ms.empty()) return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
    };
    const double p = median(program_ms), b = median(bare_ms);
    state.counters["program_ms"] = p;
    state.counters["bare_window_ms"] = b;
    state.counters["x bare window"] = p / b;
    state.SetLabel(size);
}
BENCHMARK(BM_StartWholeProgramOverBareWindow)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(15);

}  // namespace
