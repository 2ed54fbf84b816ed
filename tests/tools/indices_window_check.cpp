// Starts `orvantis --demo` with two demo indices made at start
// (ORVANTIS_STILL=indices) under the display it is given, and checks its
// screenshot: the Indices tab shows the shown index's figures and members,
// coloured up and down, which only happens once the members' histories came
// in, the index was built and its summary was computed.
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
        std::fprintf(stderr, "usage: indices_window_check <orvantis>\n");
        return 2;
    }
    ::setenv("ORVANTIS_STILL", "indices", 1);
    const auto run = orv::tools::run_demo(argv[1], 600, "/tmp/orvantis-indices-XXXXXX");
    if (!run) return 2;
    int failures = 0;
    auto fail = [&](const std::string& what) {
        std::fprintf(stderr, "indices_window_check: %s\n", what.c_str());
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
        // The panel right of the list of indices, in the bottom panel.
        int up = 0, down = 0;
        for (int y = h - 400; y < h - 12; ++y)
            for (int x = 250; x < 1080; ++x) {
                up += is(x, y, palette[orv::app::kUp]);
                down += is(x, y, palette[orv::app::kDown]);
            }
        if (up + down < 40)
            fail("the Indices tab shows no coloured figures (" + std::to_string(up) + " up, " + std::to_string(down) +
                 " down pixels)");
        stbi_image_free(px);
    }
    std::error_code ec;
    fs::remove_all(run->dir, ec);
    if (failures == 0) std::printf("indices_window_check: the Indices tab shows the demo index's figures\n");
    return failures == 0 ? 0 : 1;
}
