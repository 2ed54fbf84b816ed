// Starts `orvantis --demo` with the Strategy Lab staged (ORVANTIS_STILL=
// lab:heatmap: the sample SMA-cross strategy on the demo chart and a grid run
// once the bars are in) under the display it is given, and checks its
// screenshot: the Lab tab at the bottom shows a heat map whose best cells are
// painted in the accent colour and whose others are lighter tints of it.
#include "app/theme.hpp"

#include "demo_run.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: lab_window_check <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "lab:heatmap", 1);
    // Enough frames for the grid to finish on a busy machine; frames come as
    // fast as the program paints while the run is in progress.
    const auto run = orv::tools::run_demo(argv[1], 900, "/tmp/orvantis-lab-XXXXXX");
    if (!run) return 2;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "lab_window_check: %s\n", what.c_str());
        ++failures;
    };
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(run->shot.c_str(), &w, &h, &n, 4);
    if (!px) {
        fail("no screenshot was written");
    } else {
        const auto palette = orv::app::theme_by_name("Orvantis Dark");
        const orv::app::Rgba accent = palette[orv::app::kAccent];
        // The heat map: right of the setup form, below the results header.
        int best = 0;
        std::set<unsigned> greens;
        for (int y = h - 180; y < h - 30; ++y)
            for (int x = 460; x < 1080; ++x) {
                const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 4;
                if (p[0] == accent.r && p[1] == accent.g && p[2] == accent.b) ++best;
                if (p[1] > p[0] + 40) greens.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
            }
        if (best < 40) fail("no heat-map cell has the accent colour (" + std::to_string(best) + " pixels)");
        if (greens.size() < 5) fail("the heat map shows fewer than five tints (" + std::to_string(greens.size()) + ")");
        stbi_image_free(px);
    }
    std::error_code ec;
    fs::remove_all(run->dir, ec);
    if (failures == 0) std::printf("lab_window_check: the Strategy Lab tab shows the grid's heat map\n");
    return failures == 0 ? 0 : 1;
}
