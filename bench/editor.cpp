// The script editor's code view on a 5,000-line script: one frame scrolled to
// the middle with the text already highlighted (what every frame costs while
// the user reads), one frame right after an edit (the text highlighted again),
// and the highlighter alone. Painted through the real toolkit painter.
#include "app/editor/code_view.hpp"
#include "app/editor/highlight.hpp"
#include "app/editor/languages.hpp"
#include "app/theme.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/imgui_painter.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"
#include "bench/bench_window.hpp"
#include <fmt/format.h>
#include <imgui.h>

namespace {

using namespace orv::app;

// Generates a script of a chosen length and times the code view drawing it and the highlighter
// working on it. EditorBench owns the window, the editor state and the document, and its
// constructor draws two frames so that fonts are ready before any timing. The frame benchmarks
// then call drew() once to confirm that vertices came out, and time frame(). The highlighter
// benchmark needs no window and calls highlight_code_into directly.
std::string pine_script(int lines) {
    std::string s = "//@version=5\nindicator(\"Bench\", overlay=true)\n";
    // Starts at 2 because the header above already holds two lines, so the result has exactly
    // `lines` lines for any count of 2 or more.
    for (int i = 2; i < lines; ++i) {
        switch (i % 5) {
            case 0: s += fmt::format("len{} = input.int({}, \"Length {}\")\n", i, i % 50 + 1, i); break;
            case 1: s += fmt::format("f{}(x) =>\n", i); break;
            case 2: s += fmt::format("    x * {} + ta.sma(close, {}) // scaled\n", i, i % 30 + 2); break;
            case 3: s += fmt::format("basis{} = ta.ema(close, 14) - math.max(open, high)\n", i); break;
            // Uses i - 1 to name the variable that the case before it defined: i = 3 writes basis3
            // and i = 4 plots basis3.
            default: s += fmt::format("plot(basis{}, \"Basis\", color=color.new(color.blue, 20))\n", i - 1); break;
        }
    }
    return s;
}

struct EditorBench {
    orv::bench::BenchWindow window;
    EditorState editor;
    EditorDoc doc;
    ThemePalette theme = theme_by_name("Orvantis Dark");
    Rect rect{{240, 400}, {1200, 860}};

    EditorBench() {
        doc.path = "bench.pine";
        doc.name = "bench.pine";
        doc.lang = kLangPine;
        doc.text = pine_script(5000);
        doc.saved_text = doc.text;
        editor.code_focused = true;
        // Half of the 5,000 lines at 16 units each, an offset of 40,000.
        doc.view.scroll_y = 2500.0f * 16.0f;
        frame();  // bakes the fonts the view asks for
        // Has to sit between the two frames: the first makes the view ask for its fonts, and the
        // second draws with the rebuilt atlas.
        window.fonts.rebuild_if_needed();
        frame();
    }

    // The view drew text into the frame.
    bool drew(benchmark::State& state) {
        // GetDrawData describes the last frame rendered, so a frame is drawn here first. It also
        // draws once with any setting changed after construction.
        frame();
        return orv::bench::work_happened(state, ImGui::GetDrawData()->TotalVtxCount > 0, "the code view drew nothing");
    }

    // The frame description is built anew on each call, so a change to rect or to the text takes
    // effect in the next frame.
    void frame() {
        window.frame([&](ImGuiPainter& painter) {
            code_view(editor, doc, CodeViewFrame{window.ui, painter, theme, rect, std::uint64_t{2501}});
        });
    }
};

void BM_CodeViewFrameScrolled(benchmark::State& state) {
    EditorBench b;
    if (!b.drew(state)) return;
    for (auto _ : state) b.frame();
}
BENCHMARK(BM_CodeViewFrameScrolled)->Unit(benchmark::kMicrosecond);

void BM_CodeViewFrameNarrow(benchmark::State& state) {
    EditorBench b;
    // Narrows the view from 960 to 460 units. The constructor has already drawn at the full width,
    // so the frame in drew() is the first narrow one and stays out of the timing.
    b.rect = {{240, 400}, {700, 860}};
    if (!b.drew(state)) return;
    for (auto _ : state) b.frame();
}
BENCHMARK(BM_CodeViewFrameNarrow)->Unit(benchmark::kMicrosecond);

void BM_CodeViewFrameAfterEdit(benchmark::State& state) {
    EditorBench b;
    if (!b.drew(state)) return;
    for (auto _ : state) {
        // Switches one character between 'a' and 'b', so the text differs from the previous frame
        // every time while its length stays the same.
        b.doc.text[100] = b.doc.text[100] == 'a' ? 'b' : 'a';
        b.frame();
    }
}
BENCHMARK(BM_CodeViewFrameAfterEdit)->Unit(benchmark::kMicrosecond);

void BM_HighlightFiveThousandLines(benchmark::State& state) {
    const std::string text = pine_script(5000);
    // Kept across iterations, so the loop can reuse the storage that the first call grew.
    std::vector<CodeRun> runs;
    highlight_code_into(text, kLangPine, runs);
    // More than 5,000 runs means more than one per line on average, so the lines were really split
    // up.
    if (!orv::bench::work_happened(state, runs.size() > 5000, "the text was not highlighted")) return;
    for (auto _ : state) {
        highlight_code_into(text, kLangPine, runs);
        benchmark::DoNotOptimize(runs.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(text.size()));
}
BENCHMARK(BM_HighlightFiveThousandLines)->Unit(benchmark::kMicrosecond);

}  // namespace
