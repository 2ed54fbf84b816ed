// Starts `orvantis --demo` in a fresh workspace under the display it is given
// (the test runs it under Xvfb), lets it draw a few frames, and checks the
// screenshot it saved: the window's size and the theme's background colour.
//
// Test-only controls of the program used here: ORVANTIS_EXIT_AFTER_FRAMES=<n>
// closes the window after n frames, ORVANTIS_SCREENSHOT=<path> saves the last
// frame as a PNG picture.
#include "app/theme.hpp"

#include "demo_run.hpp"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check <orvantis>\n");
        return 2;
    }
    const auto run = orv::tools::run_demo(argv[1], 6, "/tmp/orvantis-window-XXXXXX");
    if (!run) return 2;
    const fs::path dir = run->dir;
    const fs::path shot = run->shot;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "window_check: %s\n", what.c_str());
        ++failures;
    };
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    if (!fs::is_directory(dir / "data-demo")) fail("demo mode did not use its own folder data-demo");
    if (fs::exists(dir / "data")) fail("demo mode touched the ordinary workspace folder");

    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(shot.c_str(), &w, &h, &n, 4);
    if (!px) {
        fail("no screenshot was written");
    } else {
        if (w != 1440 || h != 900) fail("window is " + std::to_string(w) + "x" + std::to_string(h) + ", not 1440x900");
        const orv::app::Rgba bg = orv::app::theme_by_name("Orvantis Dark")[orv::app::kBackground];
        // Corners of the time axis and the scale cell: the chart paints nothing else there.
        for (auto [x, y] : {std::pair{w - 4, h - 4}, {4, h - 4}}) {
            const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 4;
            if (p[0] != bg.r || p[1] != bg.g || p[2] != bg.b)
                fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is not the theme background");
        }
        stbi_image_free(px);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (failures == 0) std::printf("window_check: the window painted the theme background\n");
    return failures == 0 ? 0 : 1;
}
