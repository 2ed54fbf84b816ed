// Starts `orvantis --demo` with a screener run at start (ORVANTIS_STILL=screen)
// under the display it is given, and checks its screenshot: the Screener tab
// at the bottom shows result rows whose change columns are coloured up and down.
#include "demo_run.hpp"
#include "window_checks.hpp"
#include "shot_colours.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::tools {

int screener_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check screener <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "screen", 1);
    // Enough frames for the demo scan to finish on a busy machine; the frames
    // come as fast as the program paints, so this is a few seconds at most.
    const auto run = orv::tools::run_demo(argv[1], 600, "/tmp/orvantis-screener-XXXXXX");
    if (!run) return 2;
    Failures fail("screener_window_check");
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    // The result rows: below the run bar and the filter strip, left of the sidebar.
    const auto px = orv::tools::up_down_pixels(run->shot, 200, 1000, 180, 12);
    if (!px) fail("no screenshot was written");
    else if (px->up + px->down < 40)
        fail("the screener table shows no coloured changes (" + std::to_string(px->up) + " up, " +
             std::to_string(px->down) + " down pixels)");
    std::error_code ec;
    fs::remove_all(run->dir, ec);
    if (fail.none()) std::printf("screener_window_check: the Screener tab shows the demo scan's rows\n");
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
