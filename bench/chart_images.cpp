// Chart pictures: checking and decoding the largest accepted pictures (2000 x
// 2000 PNG with alpha, and JPEG turned by its EXIF orientation), which runs
// off the interface thread, and the per-frame paint of a shown picture, which
// runs on it.
#include "app/pictures/chart_image_load.hpp"
#include "app/chart/media/image_cell.hpp"
#include "app/chart/draw/image_painter.hpp"
#include "app/window/window.hpp"
#include "app/window/png.hpp"
#include "counting_painter.hpp"

#include <benchmark/benchmark.h>

#include "bench/bench_check.hpp"

#include <cstdio>
#include <jpeglib.h>

#include <string>
#include <vector>

namespace {

using namespace orv::app;

// Builds a PNG and a JPEG in memory from one computed pattern, then times load_chart_image on them
// and paint_image_drawing on a small picture. The work is done once untimed before each loop and
// handed to work_happened, so a load that fails or a paint that draws nothing ends the benchmark
// instead of giving a fast figure. Encoding runs before the timed loop and stays out of the decode
// figures.
constexpr int kSide = 2000;

// Slopes differ by channel and wrap at 256: at x = 1999, y = 1999 the fourth channel is 13993 / 8
// = 1749, stored as 213. With four channels the alpha varies too, so the PNG is not simply opaque.
std::vector<std::uint8_t> bench_pixels(int channels) {
    std::vector<std::uint8_t> px(std::size_t(kSide) * kSide * channels);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            for (int c = 0; c < channels; ++c)
                px[(std::size_t(y) * kSide + x) * channels + c] = std::uint8_t((x * (c + 1) + y * 3) / 8);
    return px;
}

std::string bench_png() {
    const std::vector<std::uint8_t> bytes = encode_png(RgbaImage{kSide, kSide, bench_pixels(4)});
    return std::string(bytes.begin(), bytes.end());
}

// Quality 80, with an EXIF block saying the picture is turned 90 degrees.
std::string bench_jpeg() {
    const std::vector<std::uint8_t> px = bench_pixels(3);
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    // libjpeg allocates this buffer and may replace it as the output grows, so out and size are
    // final only after jpeg_finish_compress.
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = kSide;
    c.image_height = kSide;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    // Reads in_color_space, so that must be set first; it also resets the quality tables, so
    // jpeg_set_quality has to follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 80, TRUE);
    jpeg_start_compress(&c, TRUE);
    const unsigned char exif[] = {'E',  'x',  'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                  0x01, 0x12, 0,   3,   0, 0, 0,   1,   0, 6,  0, 0, 0, 0, 0, 0};
    // libjpeg accepts a marker only after jpeg_start_compress and before the first scanline.
    jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(&px[std::size_t(c.next_scanline) * kSide * 3]);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    // Copy before the free: the buffer from jpeg_mem_dest belongs to the caller, and
    // jpeg_destroy_compress does not release it.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return bytes;
}

void decode_bench(benchmark::State& state, const std::string& file) {
    const auto first = load_chart_image(file);
    if (!orv::bench::work_happened(state, first.has_value(), first ? "" : first.error())) return;
    for (auto _ : state) {
        auto picture = load_chart_image(file);
        if (!picture) state.SkipWithError(picture.error().c_str());
        benchmark::DoNotOptimize(picture);
    }
    state.counters["file_kib"] = double(file.size()) / 1024.0;
}

void BM_DecodePng2000(benchmark::State& state) { decode_bench(state, bench_png()); }
void BM_DecodeJpeg2000Turned(benchmark::State& state) { decode_bench(state, bench_jpeg()); }

struct NullTextures final : TextureStore {
    std::uint64_t create(int, int, const std::uint8_t*) override { return 1; }
    void release(std::uint64_t) override {}
};

// A shown picture: one lock, one textured rectangle and the outline.
void BM_PaintShownImage(benchmark::State& state) {
    // Declared before host, which keeps a pointer to it, so it is destroyed after host.
    NullTextures textures;
    ChartImageHost host;
    host.textures = &textures;
    const auto image = make_decoded_image("p.png", "", DecodedPicture{4, 4, std::vector<std::uint8_t>(64, 255)});
    orv::bench::CountingPainter painter;
    const ImagePaintInput in{
        {{100, 100}, {400, 300}}, {{0, 0}, {1200, 800}}, 200, {2.5f, Rgba{41, 98, 255, 255}}, true};
    paint_image_drawing(painter, image, in, host);  // uploads once
    // shapes is never reset and goes on growing in the loop; this check sees the untimed paint
    // alone.
    if (!orv::bench::work_happened(state, painter.shapes > 0, "the picture painted nothing")) return;
    for (auto _ : state) paint_image_drawing(painter, image, in, host);
    benchmark::DoNotOptimize(painter.shapes);
}

}  // namespace

BENCHMARK(BM_DecodePng2000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DecodeJpeg2000Turned)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintShownImage);
