// The agent panel: a transcript frame of a chat with 2,000 items, long code
// blocks and large tables (painted through the real toolkit painter, the
// finished answers already laid out), the first frame that lays them all
// out, writing a 20 MB chat store on the writer's thread, and one frame of the
// chat history list with 20 and with 1,000 chats (a long history should cost
// about what a short one does).
#include "app/agent/agent_panel_state.hpp"
#include "app/panels.hpp"
#include "app/agent/chat_store.hpp"
#include "app/agent/panel_parts.hpp"
#include "app/agent_tools/agents.hpp"
#include "app/app.hpp"
#include "app/agent/transcript.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include "bench/bench_demo_app.hpp"
#include "bench/bench_window.hpp"
#include <fmt/format.h>
#include <imgui.h>

#include <filesystem>
#include <set>
#include <thread>

namespace {

using namespace orv::app;
namespace item = orv::agent::item;

std::string long_answer(int n) {
    std::string s = fmt::format("Answer {}: the **trend** is up and `ta.rsi` agrees.\n\n```pine\n", n);
    for (int i = 0; i < 60; ++i)
        s += fmt::format("x{} = ta.sma(close, {}) + ta.ema(open, {}) // line {}\n", i, i + 2, i + 3, i);
    s += "```\n\n| Symbol | Close | Change | Volume |\n|---|---|---|---|\n";
    for (int i = 0; i < 40; ++i) s += fmt::format("| SYM{} | {}.25 | +{}.1% | {}k |\n", i, 100 + i, i % 7, 10 * i);
    return s;
}

orv::agent::Chat big_chat() {
    orv::agent::Chat c;
    c.id = 1;
    for (int i = 0; i < 500; ++i) {
        c.items.push_back(item::User{fmt::format("Question {} about the chart and its indicators", i)});
        c.items.push_back(item::Tool{fmt::format("t{}", i), "mcp__orvantis__get_bars", "Read the chart's bars",
                                     std::string("rows"), false});
        c.items.push_back(item::Assistant{long_answer(i)});
        c.items.push_back(item::Note{"Turn finished", false});
    }
    return c;
}

// Chats whose answers add up to 20 MB.
ChatStoreDoc store_of_20mb() {
    ChatStoreDoc doc;
    std::size_t bytes = 0;
    for (std::uint64_t id = 1; bytes < 20u << 20; ++id) {
        orv::agent::Chat c = big_chat();
        c.items.resize(400);
        c.id = id;
        for (const auto& i : c.items)
            if (const auto* a = std::get_if<item::Assistant>(&i)) bytes += a->text.size();
        doc.book.chats.push_back(std::move(c));
    }
    return doc;
}

struct PanelBench {
    orv::bench::BenchWindow window;
    UiContext& ui = window.ui;
    ThemePalette theme = theme_by_name("Orvantis Dark");
    orv::agent::Chat chat = big_chat();
    std::set<std::pair<std::uint64_t, std::size_t>> unfolded;
    MessageLayoutCache cache;
    std::size_t shapes = 0;

    PanelBench() {
        frame();  // bakes the fonts the transcript asks for
        window.fonts.rebuild_if_needed();
        do frame();
        while (cache.pending());
    }

    void frame() {
        window.frame([&](ImGuiPainter& painter) {
            TranscriptActions out;
            TranscriptInputs in{&chat, &unfolded, nullptr, window.now};
            transcript_section(ui, painter, theme, {{1000, 40}, {1420, 760}}, in, cache, out);
        });
    }
};

void BM_TranscriptFrameOf2000Items(benchmark::State& state) {
    PanelBench b;
    b.frame();
    const bool drew = ImGui::GetDrawData()->TotalVtxCount > 0 && b.cache.size() >= 1500;
    if (!orv::bench::work_happened(state, drew, "the transcript drew nothing or laid out too little")) return;
    const std::size_t made = b.cache.layouts_made();
    for (auto _ : state) b.frame();
    state.counters["relayouts"] = double(b.cache.layouts_made() - made);
}
BENCHMARK(BM_TranscriptFrameOf2000Items)->Unit(benchmark::kMicrosecond);

void BM_TranscriptFirstLayoutOf2000Items(benchmark::State& state) {
    PanelBench b;
    if (!orv::bench::work_happened(state, b.cache.size() >= 1500, "nothing was laid out")) return;
    for (auto _ : state) {
        MessageLayoutCache fresh;
        std::swap(fresh, b.cache);
        do b.frame();
        while (b.cache.pending());
    }
}
BENCHMARK(BM_TranscriptFirstLayoutOf2000Items)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChatStoreWrite20MB(benchmark::State& state) {
    const ChatStoreDoc doc = store_of_20mb();
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("orv-bench-chats-{}", ::getpid());
    const auto file = chat_store_file(dir);
    std::filesystem::create_directories(dir);  // the workspace folder, which the store is kept in
    {
        ChatStoreFiles files(dir);
        while (!files.take_loaded()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        for (auto _ : state) {
            files.save(doc);  // the caller's share: a copy handed over
            state.PauseTiming();
            (void)files.flush(std::chrono::seconds(120));
            state.ResumeTiming();
        }
    }
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    const bool written = !ec && size >= (20u << 20);
    std::filesystem::remove_all(dir, ec);
    if (!orv::bench::work_happened(state, written, "the store was not written")) return;
    state.counters["MB"] = double(size) / double(1 << 20);
}
BENCHMARK(BM_ChatStoreWrite20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChatStoreTextAndWrite20MB(benchmark::State& state) {
    const ChatStoreDoc doc = store_of_20mb();
    const auto dir = std::filesystem::temp_directory_path() / fmt::format("orv-bench-chats-w-{}", ::getpid());
    std::filesystem::create_directories(dir);  // the workspace folder, which the store is kept in
    bool ok = true;
    for (auto _ : state) ok = ok && write_chat_store(dir, chat_store_text(doc)).has_value();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    orv::bench::work_happened(state, ok, "the store was not written");
}
BENCHMARK(BM_ChatStoreTextAndWrite20MB)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ChatHistoryFrame(benchmark::State& state) {
    orv::bench::DemoApp demo("chat-history");
    if (!demo.ready(state)) return;
    App& app = *demo.app;
    auto& book = app_agents(app).state.book;
    book.chats.clear();
    const std::int64_t now = wall_clock_ms();
    for (int i = 0; i < int(state.range(0)); ++i) {
        orv::agent::Chat c;
        c.id = std::uint64_t(i + 1);
        c.title = fmt::format("Question {} about the chart", i);
        c.updated = now - std::int64_t(i) * 3'600'000;
        for (int k = 0; k < 10; ++k) {
            c.items.push_back(item::User{fmt::format("Question {}.{} about the chart and its indicators", i, k)});
            c.items.push_back(item::Assistant{fmt::format("Answer {}.{}: the **trend** is up.", i, k)});
        }
        book.chats.push_back(std::move(c));
    }
    agent_panel(app).choices.agent = orv::agent::AgentKind::Claude;
    int vertices = 0;
    auto frame = [&] {
        vertices = demo.panel_frame([&](PanelEnv& env) {
            AgentPanelActions act;
            chat_history_view(agent_context(app), env, {{1000, 40}, {1420, 860}}, act);
        });
    };
    for (int i = 0; i < 5; ++i) frame();
    // Fifteen rows fill the 820-point panel at both sizes.
    if (!orv::bench::work_happened(state, vertices >= 2'000 && book.chats.size() == std::size_t(state.range(0)),
                                   "the chat rows were painted"))
        return;
    for (auto _ : state) frame();
    state.counters["vertices"] = double(vertices);
}
BENCHMARK(BM_ChatHistoryFrame)->Arg(20)->Arg(1'000)->Unit(benchmark::kMicrosecond);

}  // namespace
