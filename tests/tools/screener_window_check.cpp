// Starts `orvantis --demo` with a screener run at start (ORVANTIS_STILL=screen)
// under the display it is given, and checks its screenshot: the Screener tab
// at the bottom shows result rows whose change columns are coloured up and down.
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
        std::fprintf(stderr, "usage: screener_window_check <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "screen", 1);
    // Enough frames for the demo scan to finish on a busy machine; the frames
    // come as fast as the program paints, so this is a few seconds at most.
    const auto run = orv::tools::run_demo(argv[1], 600, "/tmp/orvantis-screener-XXXXXX");
    if (!run) return 2;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "screener_window_check: %s\n", what.c_str());
        ++failures;
    };
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    int w = 0, h = 0, n = 0;
    unsigned char* px = stbi_load(run->shot.c_str(), &w, &h, &n, 4);
    if (!px) {
        fail("no screenshot was written");
    } else {
        const auto palette = orv::app::theme_by_name("Orvantis Dark");
        auto is = [&](int x, int y, orv::app::Rgba c) {
            const unsigned char* p = px + (static_cast<std::size_t>(y) * w + x) * 4;
            return p[0] == c.r && p[1] == c.g && p[2] == c.b;
        };
        // The result rows: below the run bar and the filter strip, left of the sidebar.
        int up = 0, down = 0;
        for (int y = h - 180; y < h - 12; ++y)
            for (int x = 200; x < 1000; ++x) {
                up += is(x, y, palette[orv::app::kUp]);
                down += is(x, y, palette[orv::app::kDown]);
            }
        if (up + down < 40)
            fail("the screener table shows no coloured changes (" + std::to_string(up) + " up, " + std::to_string(down) +
                 " down pixels)");
        stbi_image_free(px);
    }
    std::error_code ec;
    fs::remove_all(run->dir, ec);
    if (failures == 0) std::printf("screener_window_check: the Screener tab shows the demo scan's rows\n");
    return failures == 0 ? 0 : 1;
}
