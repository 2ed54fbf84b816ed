// Symbol badges: painting a screenful in one frame, and rendering one SVG logo.
#include "app/logos/logo_render.hpp"
#include "app/logos/symbol_logo.hpp"
#include "bench/bench_check.hpp"
#include "bench/counting_painter.hpp"
#include "core/symbol.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace orv::bench {
namespace {

// 500 badges of a mixed list: loaded logos, letter discs and index badges.
void BM_PaintFiveHundredBadges(benchmark::State& state) {
    app::LogoState store;
    std::vector<core::Symbol> symbols;
    for (int i = 0; i < 500; ++i) {
        core::Symbol s;
        // The remainder cycle gives 100 indices, 100 crypto pairs and 300 stocks: i = 0 is an
        // index, 1 a crypto pair, 2 to 4 stocks, then it starts again at 5.
        s.kind = i % 5 == 0 ? core::AssetClass::Index : i % 5 == 1 ? core::AssetClass::Crypto : core::AssetClass::Stock;
        s.id = s.kind == core::AssetClass::Index ? "SP:SPX" : fmt::format("NASDAQ:T{}X", i);
        if (s.kind == core::AssetClass::Crypto) s.id = fmt::format("BINANCE:C{}USDT", i);
        symbols.push_back(s);
        // Only even rows may get a texture, and emplace keeps the entry already stored under an
        // equal key. The index rows all carry one id, so a later one does not replace an earlier
        // texture.
        if (i % 2 == 0)
            if (auto key = app::symbol_logo_key(s)) store.textures.emplace(*key, app::TextureId(i + 1));
    }
    CountingPainter painter;
    for (const core::Symbol& s : symbols) app::paint_symbol_logo(store, painter, true, s, 10.0f, 10.0f, 9.0f);
    // The count covers one pass over the list, taken before timing. The painter is not cleared
    // afterwards, so its count keeps growing through the loop.
    if (!work_happened(state, painter.shapes >= 500, "every badge painted")) return;
    for (auto _ : state) {
        for (const core::Symbol& s : symbols) app::paint_symbol_logo(store, painter, true, s, 10.0f, 10.0f, 9.0f);
        benchmark::DoNotOptimize(painter.shapes);
    }
}
BENCHMARK(BM_PaintFiveHundredBadges)->Unit(benchmark::kMicrosecond);

void BM_RenderSvgLogo(benchmark::State& state) {
    const std::string doc =
        "mark\n0066A6\nmono\n<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><path d=\"M12 2a10 10 0 1 "
        "0 "
        "0 20a10 10 0 1 0 0-20zm0 4l6 12H6z\" fill=\"#0066A6\"/><circle cx=\"12\" cy=\"14\" r=\"2\" fill=\"none\" "
        "stroke=\"#0066A6\" stroke-linecap=\"round\"/></svg>";
    const auto first = app::render_logo_document(doc);
    // The index picks the alpha byte of row 48, column 48 in a 96-pixel-wide RGBA image: byte
    // 18627. With the 24-unit view box filling the image, that is the point (12, 12), inside the
    // path's triangular hole but on the ring stroked around (12, 14), so an opaque value there
    // needs the stroke as well as the fill.
    if (!work_happened(state, first && first->pixels[(48 * 96 + 48) * 4 + 3] == 255, "the logo rendered")) return;
    for (auto _ : state) benchmark::DoNotOptimize(app::render_logo_document(doc));
}
BENCHMARK(BM_RenderSvgLogo)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orv::bench
