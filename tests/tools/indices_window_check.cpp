// Starts `orvantis --demo` with two demo indices made at start
// (ORVANTIS_STILL=indices) under the display it is given, and checks its
// screenshot: the Indices tab shows the shown index's figures and members,
// coloured up and down, which only happens once the members' histories came
// in, the index was built and its summary was computed.
#include "demo_run.hpp"
#include "window_checks.hpp"
#include "shot_colours.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace orv::tools {

int indices_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_check indices <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "indices", 1);
    const auto run = orv::tools::run_demo(argv[1], 600, "/tmp/orvantis-indices-XXXXXX");
    if (!run) return 2;
    Failures fail("indices_window_check");
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    // The panel right of the list of indices, in the bottom panel.
    const auto px = orv::tools::up_down_pixels(run->shot, 250, 1080, 400, 12);
    if (!px) fail("no screenshot was written");
    else if (px->up + px->down < 40)
        fail("the Indices tab shows no coloured figures (" + std::to_string(px->up) + " up, " +
             std::to_string(px->down) + " down pixels)");
    std::error_code ec;
    fs::remove_all(run->dir, ec);
    if (fail.none()) std::printf("indices_window_check: the Indices tab shows the demo index's figures\n");
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
