#include "app/window/window_hooks.hpp"

#include "app/ui/item_log.hpp"
#include "base/diag.hpp"
#include "base/regular_file.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace orv::app {

WindowTestHooks WindowTestHooks::from_environment() {
    WindowTestHooks t;
    if (const char* n = std::getenv("ORVANTIS_EXIT_AFTER_FRAMES")) t.exit_after_frames = std::strtol(n, nullptr, 10);
    if (const char* shot = std::getenv("ORVANTIS_SCREENSHOT")) t.screenshot = shot;
    if (const char* items = std::getenv("ORVANTIS_ITEMS")) t.items = items;
    if (const char* log = std::getenv("ORVANTIS_FRAME_LOG")) t.frame_log = log;
    if (!t.screenshot.empty() && t.exit_after_frames <= 0) t.exit_after_frames = 30;
    return t;
}

void WindowTestHooks::report_first_frame(std::chrono::milliseconds since_start, int width, int height) const {
    if (active())
        std::fprintf(stderr, "orvantis: first frame %lld ms after start, %dx%d pixels\n",
                     static_cast<long long>(since_start.count()), width, height);
}

namespace {

// One line of the frame log, after the milliseconds since the program started.
void add_frame_log_line(const std::string& path, std::string_view what) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - base::process_start());
    // Opened for each line: an idle window draws few, and a reader sees whole lines.
    const std::filesystem::path file(path);
    if (auto fd = base::open_own_file(file.parent_path(), file, O_WRONLY | O_CREAT | O_APPEND)) {
        const std::string line = fmt::format("{} {}\n", ms.count(), what);
        (void)!::write(*fd, line.data(), line.size());
        ::close(*fd);
    }
}

}  // namespace

void WindowTestHooks::log_frame(const FrameReason& reason) const {
    if (frame_log.empty()) return;
    static constexpr const char* kWhy[kFrameWhyCount] = {"settling", "input", "worker", "damaged", "repaint"};
    std::string line = kWhy[std::size_t(reason.why)];
    if (reason.why == FrameWhy::Repaint && reason.requester.file_name())
        line += fmt::format(" {}:{}", reason.requester.file_name(), reason.requester.line());
    if (reason.why == FrameWhy::Worker && !reason.woken_by.empty()) line += " by " + reason.woken_by;
    add_frame_log_line(frame_log, line);
}

void WindowTestHooks::log_close() const {
    if (!frame_log.empty()) add_frame_log_line(frame_log, "close");
}

namespace {

// A label or key on one line of the list: tabs and line breaks become spaces.
std::string one_line(std::string_view text) {
    std::string out(text);
    std::ranges::replace_if(
        out, [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return out;
}

}  // namespace

void WindowTestHooks::list_items(std::string& written, float pixels_per_point) const {
    if (items.empty()) return;
    // The pointer as the toolkit last took it (a test moves it to learn that
    // everything sent before was taken), then one line a control: the part of
    // it the pointer reaches, in window pixels, its label, its key and
    // whether it holds the keys or the pointer ("active") or has the
    // keyboard's focus ring ("focus").
    const ImVec2 at = ImGui::GetIO().MousePos;
    std::string text =
        ImGui::IsMousePosValid(&at)
            ? fmt::format("pointer {} {}\n", std::lround(at.x * pixels_per_point), std::lround(at.y * pixels_per_point))
            : std::string("pointer none\n");
    const ImGuiID active = ImGui::GetActiveID();
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiID focus = g.NavDisableHighlight ? 0 : g.NavId;
    for (const LoggedItem& item : logged_items()) {
        const float x0 = std::max({item.rect.min.x, item.window_clip.min.x, item.draw_clip.min.x});
        const float y0 = std::max({item.rect.min.y, item.window_clip.min.y, item.draw_clip.min.y});
        const float x1 = std::min({item.rect.max.x, item.window_clip.max.x, item.draw_clip.max.x});
        const float y1 = std::min({item.rect.max.y, item.window_clip.max.y, item.draw_clip.max.y});
        if (x1 - x0 < 1.0f || y1 - y0 < 1.0f) continue;
        text += fmt::format("{} {} {} {}\t{}\t{}\t{}\n", std::lround(x0 * pixels_per_point),
                            std::lround(y0 * pixels_per_point), std::lround(x1 * pixels_per_point),
                            std::lround(y1 * pixels_per_point), one_line(item.label), one_line(item.key),
                            item.id == active  ? "active"
                            : item.id == focus ? "focus"
                                               : "");
    }
    if (text == written) return;
    // Whole, so that a reader never sees half a list.
    const std::filesystem::path file(items);
    base::WriteOptions quick;
    quick.sync = false;  // read by a test driver on the same machine, many times a second
    if (base::write_own_file(file.parent_path(), file, text, quick)) written = std::move(text);
}

void WindowTestHooks::save_screenshot(const RgbaImage& image) const {
    if (auto written =
            write_png_file(std::filesystem::path(screenshot).parent_path(), screenshot, image, PngEffort::Quick);
        !written)
        std::fprintf(stderr, "orvantis: couldn't write %s: %s\n", screenshot.c_str(), written.error().c_str());
}

}  // namespace orv::app
