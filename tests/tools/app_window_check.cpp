// Starts `orvantis --demo` in a fresh workspace under the display it is given
// (the test runs it under Xvfb), lets it draw a few frames, and checks the
// screenshot it saved: the window's size, the theme's background in the
// sidebar's card, the panel colour of the top bar and the bar's controls on it.
//
// Test-only controls of the program used here: ORVANTIS_EXIT_AFTER_FRAMES=<n>
// closes the window after n frames, ORVANTIS_SCREENSHOT=<path> saves the last
// frame as a PNG picture.
#include "app/theme.hpp"

#include "demo_run.hpp"
#include "shot.hpp"
#include "window_checks.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::tools {

int app_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check app <orvantis>\n");
        return 2;
    }
    const auto run = orv::tools::run_demo(argv[1], 6, "/tmp/orvantis-window-XXXXXX");
    if (!run) return 2;
    const fs::path dir = run->dir;
    const fs::path shot = run->shot;
    Failures fail("window_check");
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    if (!fs::is_directory(dir / "data-demo")) fail("demo mode did not use its own folder data-demo");
    if (fs::exists(dir / "data")) fail("demo mode touched the ordinary workspace folder");

    const auto img = read_shot(shot);
    if (!img) {
        fail("no screenshot was written");
    } else {
        const int w = img->w, h = img->h;
        if (w != 1440 || h != 900) fail("window is " + std::to_string(w) + "x" + std::to_string(h) + ", not 1440x900");
        const auto palette = orv::app::theme_by_name("Orvantis Dark");
        auto is = [&](int x, int y, orv::app::Rgba c) {
            const unsigned char* p = img->at(x, y);
            return p[0] == c.r && p[1] == c.g && p[2] == c.b;
        };
        // The sidebar's card, left of the 46-point icon rail, is empty.
        if (!is(w - 46 - 150, h / 2, palette[orv::app::kBackground]))
            fail("the sidebar card is not the theme background");
        if (!is(w / 2, 40, palette[orv::app::kPanel])) fail("the top bar is not the panel colour");
        // The symbol search, compare and interval buttons draw text in the bar's left part.
        int inked = 0;
        for (int y = 8; y < 36; ++y)
            for (int x = 8; x < 360; ++x)
                if (!is(x, y, palette[orv::app::kPanel])) ++inked;
        if (inked < 200) fail("the top bar shows no controls");
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (fail.none()) std::printf("window_check: the window painted its top bar and panels\n");
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
