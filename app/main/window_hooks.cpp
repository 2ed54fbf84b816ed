#include "app/main/window_hooks.hpp"

#include <cstdio>
#include <cstdlib>

namespace orv::app {

WindowTestHooks WindowTestHooks::from_environment() {
    WindowTestHooks t;
    if (const char* n = std::getenv("ORVANTIS_EXIT_AFTER_FRAMES")) t.exit_after_frames = std::strtol(n, nullptr, 10);
    if (const char* shot = std::getenv("ORVANTIS_SCREENSHOT")) t.screenshot = shot;
    if (!t.screenshot.empty() && t.exit_after_frames <= 0) t.exit_after_frames = 30;
    return t;
}

void WindowTestHooks::report_first_frame(std::chrono::milliseconds since_start) const {
    if (active()) std::fprintf(stderr, "orvantis: first frame %lld ms after start\n", static_cast<long long>(since_start.count()));
}

void WindowTestHooks::save_screenshot(const RgbaImage& image) const {
    if (auto written = write_png_file(screenshot, image); !written)
        std::fprintf(stderr, "orvantis: couldn't write %s: %s\n", screenshot.c_str(), written.error().c_str());
}

}  // namespace orv::app
