// Starts `orvantis --demo` under the display it is given (the test runs it
// under Xvfb), lets the start chart load and checks the screenshot: rising and
// falling candles in the style's up and down colours in the plot, and axis
// labels in the price-axis column and the time-axis strip. The run also saves
// a snapshot of the chart once its history is in (ORVANTIS_STILL=snapshot),
// and that picture, read back from a frame of its own, must show the candles too.
#include "app/chart/mod/saved.hpp"
#include "app/theme.hpp"

#include "demo_run.hpp"
#include "shot.hpp"
#include "window_checks.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

bool close_to(const unsigned char* p, orv::series::Color c, int tolerance) {
    return std::abs(p[0] - int(c >> 24)) <= tolerance && std::abs(p[1] - int((c >> 16) & 255)) <= tolerance &&
           std::abs(p[2] - int((c >> 8) & 255)) <= tolerance;
}

// Pixels clearly lighter than the dark background: text of the axes.
int light_pixels(const orv::tools::Shot& img, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const unsigned char* p = img.at(x, y);
            if (p[0] > 110 && p[1] > 110 && p[2] > 110) ++n;
        }
    return n;
}

int pixels_of(const orv::tools::Shot& img, orv::series::Color c, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (close_to(img.at(x, y), c, 6)) ++n;
    return n;
}

}  // namespace

namespace orv::tools {

int chart_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check chart <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "snapshot", 1);
    const auto run = orv::tools::run_demo(argv[1], 60, "/tmp/orvantis-chart-XXXXXX");
    if (!run) return 2;
    const fs::path dir = run->dir;
    const fs::path shot = run->shot;
    Failures fail("chart_window_check");
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");

    if (const auto shot_img = read_shot(shot); !shot_img) {
        fail("no screenshot was written");
    } else {
        const Shot& img = *shot_img;
        const orv::app::ChartStyle style;
        // The plot: under the top bar, left of the price axis, above the time axis.
        const int plot_right = img.w - 140, plot_bottom = img.h - 30;
        const int up = pixels_of(img, style.up_body, 0, 50, plot_right, plot_bottom);
        const int down = pixels_of(img, style.down_body, 0, 50, plot_right, plot_bottom);
        if (up < 300) fail("too few pixels in the up colour: " + std::to_string(up));
        if (down < 300) fail("too few pixels in the down colour: " + std::to_string(down));
        const int price_labels = light_pixels(img, img.w - 70, 50, img.w - 4, img.h - 40);
        const int time_labels = light_pixels(img, 20, img.h - 26, plot_right, img.h - 2);
        if (price_labels < 40) fail("no price-axis labels: " + std::to_string(price_labels));
        if (time_labels < 40) fail("no time-axis labels: " + std::to_string(time_labels));
        std::printf("chart_window_check: up %d, down %d, price labels %d, time labels %d pixels\n", up, down,
                    price_labels, time_labels);
    }

    // The snapshot: the one picture in the workspace besides the screenshot.
    std::vector<fs::path> snapshots;
    std::error_code walk_ec;
    for (auto it = fs::recursive_directory_iterator(dir, walk_ec); !walk_ec && it != fs::recursive_directory_iterator();
         it.increment(walk_ec))
        if (it->path().extension() == ".png" && it->path() != shot) snapshots.push_back(it->path());
    if (snapshots.size() != 1) {
        fail("expected one saved snapshot, found " + std::to_string(snapshots.size()));
    } else {
        const auto snap_img = read_shot(snapshots[0]);
        if (!snap_img) {
            fail("the snapshot can't be read: " + snapshots[0].string());
        } else {
            const Shot& snap = *snap_img;
            const orv::app::ChartStyle style;
            const int up = pixels_of(snap, style.up_body, 0, 0, snap.w, snap.h);
            const int down = pixels_of(snap, style.down_body, 0, 0, snap.w, snap.h);
            if (up < 300 || down < 300)
                fail("the snapshot shows too few candles: up " + std::to_string(up) + ", down " + std::to_string(down));
            std::printf("chart_window_check: snapshot %dx%d, up %d, down %d pixels\n", snap.w, snap.h, up, down);
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (fail.none())
        std::printf(
            "chart_window_check: candles in both colours and both axes' labels are on screen and in the snapshot\n");
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
