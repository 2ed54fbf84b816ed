// Starts `orvantis --demo` with the Strategy Lab staged (ORVANTIS_STILL=
// lab:heatmap: the sample SMA-cross strategy on the demo chart and a grid run
// once the bars are in) under the display it is given, and checks its
// screenshot: the Lab tab at the bottom shows a heat map whose best cells are
// painted in the accent colour and whose others are lighter tints of it.
#include "demo_run.hpp"
#include "window_checks.hpp"
#include "shot_colours.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace orv::tools {

int lab_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check lab <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "lab:heatmap", 1);
    // Enough frames for the grid to finish on a busy machine; frames come as
    // fast as the program paints while the run is in progress.
    const auto run = orv::tools::run_demo(argv[1], 900, "/tmp/orvantis-lab-XXXXXX");
    if (!run) return 2;
    Failures fail("lab_window_check");
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    // The heat map: right of the setup form, below the results header.
    const orv::app::Rgba accent = orv::app::theme_by_name("Orvantis Dark")[orv::app::kAccent];
    int best = 0;
    std::set<unsigned> greens;
    const bool read =
        orv::tools::visit_pixels(run->shot, 460, 1080, 180, 30, [&](unsigned char r, unsigned char g, unsigned char b) {
            if (r == accent.r && g == accent.g && b == accent.b) ++best;
            if (g > r + 40) greens.insert(unsigned(r) << 16 | unsigned(g) << 8 | b);
        });
    if (!read) fail("no screenshot was written");
    else if (best < 40) fail("no heat-map cell has the accent colour (" + std::to_string(best) + " pixels)");
    else if (greens.size() < 5)
        fail("the heat map shows fewer than five tints (" + std::to_string(greens.size()) + ")");
    std::error_code ec;
    fs::remove_all(run->dir, ec);
    if (fail.none()) std::printf("lab_window_check: the Strategy Lab tab shows the grid's heat map\n");
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
