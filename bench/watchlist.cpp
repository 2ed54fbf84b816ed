// The watchlist panel with 200 quoted symbols: one frame of the panel alone
// (row texts and column widths of every symbol, the visible rows painted into
// the toolkit's draw list), and one sort of the list by a column.
#include "app/app.hpp"
#include "app/main/main.hpp"
#include "app/shell/panel_env.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"
#include "app/watchlists/watchlist_actions.hpp"
#include "app/watchlists/watchlist_panel.hpp"
#include "base/diag.hpp"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <filesystem>
#include <unistd.h>

namespace {

using namespace orv::app;

constexpr int kSymbols = 200;

std::vector<WatchlistItem> many_symbols(std::unordered_map<std::string, LiveQuote>& quotes) {
    std::vector<WatchlistItem> items;
    for (int i = 0; i < kSymbols; ++i) {
        if (i % 50 == 0) items.emplace_back(WatchlistSection{"Group " + std::to_string(i / 50), false});
        orv::core::Symbol s;
        s.id = "NASDAQ:SYM" + std::to_string(i);
        s.description = "Company " + std::to_string(i);
        s.tick_size = i % 3 == 0 ? 0.01 : 0.0001;
        quotes[s.id] = LiveQuote{100.0 + i * 1.37, 100.0 + i * 1.31};
        items.emplace_back(std::move(s));
    }
    return items;
}

void BM_WatchlistPanelFrame(benchmark::State& state) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orv-bench-watchlist-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    orv::base::set_log_path(dir / "log");
    ::setenv("ORVANTIS_HEADLESS", "", 1);
    FontAtlas fonts;
    fonts.rebuild_if_needed();
    ImGuiContext* ctx = ImGui::CreateContext(fonts.atlas());
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    UiContext ui;
    {
        std::optional<orv::core::Workspace> slot;
        CreationContext context{ui, fonts, nullptr};
        auto made = create_app(context, slot, dir, true);
        if (!made) {
            state.SkipWithError(made.error().c_str());
            return;
        }
        std::unique_ptr<App> app(static_cast<App*>(made->release()));
        app->watchlists.lists[0].items = many_symbols(app->hub_state.live_quotes);
        double now = 0.0;
        int vertices = 0;
        auto frame = [&] {
            io.DeltaTime = 1.0f / 144.0f;
            if (fonts.rebuild_if_needed()) io.FontDefault = fonts.get("proportional", 13.5f);
            ImGui::NewFrame();
            now += 1.0 / 144.0;
            ui.begin_frame(now);
            ImGui::SetNextWindowPos({0, 0});
            ImGui::SetNextWindowSize({1440, 900});
            ImGui::Begin("##bench", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            ImGuiPainter painter(Layer::Window, fonts);
            PanelEnv env{ui, fonts, painter, app->theme.theme, now};
            watchlist_panel(*app, env, {{1100, 50}, {1400, 880}});
            vertices = ImGui::GetWindowDrawList()->VtxBuffer.Size;
            ImGui::End();
            ImGui::Render();
            ui.end_frame();
        };
        for (int i = 0; i < 20; ++i) frame();
        // The rows really were painted: a few hundred glyph quads at least.
        if (vertices < 1000 || app->watchlists.lists[0].items.size() != std::size_t(kSymbols + 4)) {
            state.SkipWithError("the watchlist panel painted nothing");
        } else {
            for (auto _ : state) frame();
            state.counters["vertices"] = double(vertices);
        }
    }
    ImGui::DestroyContext(ctx);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_WatchlistPanelFrame)->Unit(benchmark::kMicrosecond);

void BM_WatchlistSortByChange(benchmark::State& state) {
    std::unordered_map<std::string, LiveQuote> quotes;
    const std::vector<WatchlistItem> start = many_symbols(quotes);
    const QuoteLookup lookup = [&](std::string_view id) -> std::optional<QuotePair> {
        const auto it = quotes.find(std::string(id));
        if (it == quotes.end()) return std::nullopt;
        return QuotePair{it->second.last, it->second.prev_close};
    };
    std::vector<WatchlistItem> items = start;
    sort_watchlist_items(items, 2, lookup);
    if (std::get<orv::core::Symbol>(items[1]).id == std::get<orv::core::Symbol>(start[1]).id) {
        state.SkipWithError("sorting by change left the list as it was");
        return;
    }
    for (auto _ : state) {
        items = start;
        sort_watchlist_items(items, 2, lookup);
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_WatchlistSortByChange)->Unit(benchmark::kMicrosecond);

}  // namespace
