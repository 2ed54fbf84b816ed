// Starts `orvantis --demo` staged in a still scene (ORVANTIS_STILL) under the
// display it is given and checks one region of its screenshot: the area the
// scene opens is drawn, with enough different colours and enough text-light
// pixels that it cannot be an empty card or a plain background.
//
// usage: window_check scene <orvantis> <scene words> <frames> <x0> <y0> <x1> <y1>
//                           <least colours> <least light pixels>
//                           [<ax0> <ay0> <ax1> <ay1> <least accent pixels>]
// The optional second region must hold pixels of the green accent, as the
// selected tab of the bottom strip does while the one the scene names is open.
#include "demo_run.hpp"
#include "shot.hpp"
#include "window_checks.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace orv::tools {

int scene_window_check(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc < 10) {
        std::fprintf(stderr,
                     "usage: window_check scene <orvantis> <scene> <frames> <x0> <y0> <x1> <y1> <colours> <light>\n");
        return 2;
    }
    const std::string scene = argv[2];
    const int frames = std::atoi(argv[3]);
    const int x0 = std::atoi(argv[4]), y0 = std::atoi(argv[5]), x1 = std::atoi(argv[6]), y1 = std::atoi(argv[7]);
    const std::size_t least_colours = std::strtoul(argv[8], nullptr, 10);
    const int least_light = std::atoi(argv[9]);
    const bool accent_check = argc >= 15;
    const int ax0 = accent_check ? std::atoi(argv[10]) : 0, ay0 = accent_check ? std::atoi(argv[11]) : 0;
    const int ax1 = accent_check ? std::atoi(argv[12]) : 0, ay1 = accent_check ? std::atoi(argv[13]) : 0;
    const int least_accent = accent_check ? std::atoi(argv[14]) : 0;
    ::setenv("ORVANTIS_STILL", scene.c_str(), 1);
    const auto run = orv::tools::run_demo(argv[1], frames, "/tmp/orvantis-scene-XXXXXX");
    if (!run) return 2;
    Failures fail("scene_window_check " + scene);
    if (!run->exited_cleanly) fail("orvantis did not exit with status 0");
    const auto img = read_shot(run->shot);
    if (!img) {
        fail("no screenshot was written");
    } else {
        const int w = img->w, h = img->h;
        std::set<unsigned> colours;
        int light = 0;
        for (int y = std::max(0, y0); y < std::min(h, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w, x1); ++x) {
                const unsigned char* p = img->at(x, y);
                colours.insert(unsigned(p[0]) << 16 | unsigned(p[1]) << 8 | p[2]);
                light += p[0] > 150 && p[1] > 150 && p[2] > 150;
            }
        int accent = 0;
        for (int y = std::max(0, ay0); y < std::min(h, ay1); ++y)
            for (int x = std::max(0, ax0); x < std::min(w, ax1); ++x) {
                const unsigned char* p = img->at(x, y);
                accent += p[1] > p[0] + 38 && p[1] > p[2] + 20;
            }
        if (accent < least_accent)
            fail("the accent region shows " + std::to_string(accent) + " accent pixels, fewer than " +
                 std::to_string(least_accent));
        if (colours.size() < least_colours)
            fail("the region shows " + std::to_string(colours.size()) + " colours, fewer than " +
                 std::to_string(least_colours));
        if (light < least_light)
            fail("the region shows " + std::to_string(light) + " light pixels, fewer than " +
                 std::to_string(least_light));
        if (fail.none())
            std::printf("scene_window_check %s: %zu colours, %d light pixels\n", scene.c_str(), colours.size(), light);
    }
    if (fail.none() || !std::getenv("ORVANTIS_KEEP_SHOT")) {
        std::error_code ec;
        fs::remove_all(run->dir, ec);
    } else {
        std::fprintf(stderr, "scene_window_check %s: screenshot kept in %s\n", scene.c_str(), run->shot.c_str());
    }
    return fail.none() ? 0 : 1;
}

}  // namespace orv::tools
