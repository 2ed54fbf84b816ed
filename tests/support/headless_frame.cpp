#include "tests/support/headless_frame.hpp"

#include "app/ui/input.hpp"
#include "orv_test_paths.h"

#include <imgui_internal.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::test {

namespace {

// The font sizes the frames of this test process asked for: a new frame asks
// for them all before its first build, so its atlas is baked once rather
// than again for each size its panels first use.
std::vector<std::pair<std::string, float>>& sizes_seen() {
    static std::vector<std::pair<std::string, float>> seen;
    return seen;
}

// The atlases of Fonts::Handed frames that ended, for the next such frame.
std::mutex handed_mutex;
std::vector<std::unique_ptr<app::FontAtlas>>& handed_atlases() {
    static std::vector<std::unique_ptr<app::FontAtlas>> atlases;
    return atlases;
}

std::unique_ptr<app::FontAtlas> take_handed_atlas() {
    const std::lock_guard lock(handed_mutex);
    auto& atlases = handed_atlases();
    if (atlases.empty()) return std::make_unique<app::FontAtlas>();
    std::unique_ptr<app::FontAtlas> atlas = std::move(atlases.back());
    atlases.pop_back();
    return atlas;
}

// CTest runs each case in a process of its own, and baking the program's
// fonts anew in each was most of a windowed case's time: a frame's bakes are
// kept in the build folder, a file for each set of sizes, and read back by
// the program's own bake cache (app/ui/font_atlas_cache.cpp), whose key holds
// the faces, sizes, density and settings, so what is read is what a build
// makes; another set baked under the same name only replaces the file.
void keep_bakes(app::FontAtlas& fonts) {
    std::uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view bytes) {
        for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    };
    for (const auto& [family, points] : fonts.asked_sizes()) {
        mix(family);
        mix(std::to_string(points));
    }
    mix(std::to_string(fonts.density()));
    static const std::filesystem::path folder = [] {
        const auto at = std::filesystem::path(ORV_BINARY_DIR) / "tests" / "font_bakes";
        std::error_code ec;
        std::filesystem::create_directories(at, ec);
        return at;
    }();
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.bake", static_cast<unsigned long long>(h));
    fonts.keep_bakes_in(folder / name);
}

// The sizes the window's panels draw with beyond the ones the typeface's
// install bakes, in the order they are first asked for. A frame asks for them
// one panel at a time and so rebuilds its atlas after each (and a fresh build
// folder bakes each of these sets once): once a frame asks for one of them, it
// asks for all, and the next build bakes them together.
constexpr std::pair<std::string_view, float> kWindowSizes[] = {
    {"proportional", 12.0f}, {"proportional", 13.0f}, {"semibold", 9.5f},      {"proportional", 19.0f},
    {"semibold", 14.0f},     {"medium", 11.5f},       {"proportional", 8.0f},  {"proportional", 14.5f},
    {"proportional", 20.0f}, {"semibold", 13.0f},     {"medium", 11.0f},       {"proportional", 15.5f},
    {"semibold", 9.0f},      {"display", 56.0f},      {"proportional", 12.5f}, {"semibold", 17.0f},
    {"medium", 12.0f},       {"proportional", 34.0f}, {"semibold", 13.5f},     {"proportional", 15.0f},
    {"semibold", 11.0f},     {"proportional", 11.0f}, {"semibold", 12.0f},     {"proportional", 10.5f},
    {"semibold", 12.5f},     {"proportional", 14.0f}, {"medium", 15.0f},       {"proportional", 16.0f},
    {"semibold", 16.0f},     {"proportional", 17.0f}, {"semibold", 18.0f},     {"semibold", 8.5f},
};

bool asks_a_window_size(const app::FontAtlas& fonts) {
    for (const auto& [family, points] : fonts.asked_sizes())
        for (const auto& [f, p] : kWindowSizes)
            if (family == f && points == p) return true;
    return false;
}

}  // namespace

HeadlessFrame::HeadlessFrame(app::Vec2 size, Fonts fonts)
    : fonts_(fonts == Fonts::Handed ? take_handed_atlas() : std::make_unique<app::FontAtlas>()),
      size_(size),
      real_fonts_(fonts != Fonts::Stub),
      handed_fonts_(fonts == Fonts::Handed) {
    if (real_fonts_) {
        for (const auto& [family, points] : sizes_seen()) fonts_->want(family, points);
        keep_bakes(*fonts_);
        fonts_->rebuild_if_needed();
        context_ = ImGui::CreateContext(fonts_->atlas());
    } else {
        context_ = ImGui::CreateContext();
    }
    ImGui::SetCurrentContext(context_);
    if (!real_fonts_) prepare_headless_io(size);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // no interface memory file from tests
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    io.DisplaySize = {size.x, size.y};
    if (real_fonts_) io.FontDefault = fonts_->get("proportional", 13.5f);
}

HeadlessFrame::~HeadlessFrame() {
    if (real_fonts_) sizes_seen() = fonts_->asked_sizes();
    if (ImGui::GetCurrentContext() == context_ && context_->WithinFrameScope) ImGui::EndFrame();
    ImGui::DestroyContext(context_);
    // The context only borrowed the atlas: it outlives it for the next frame.
    if (handed_fonts_) {
        const std::lock_guard lock(handed_mutex);
        handed_atlases().push_back(std::move(fonts_));
    }
}

void HeadlessFrame::pointer_at(app::Vec2 p) { ImGui::GetIO().AddMousePosEvent(p.x, p.y); }
void HeadlessFrame::pointer_away() { ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX); }
void HeadlessFrame::button(int b, bool down) { ImGui::GetIO().AddMouseButtonEvent(b, down); }
void HeadlessFrame::key(ImGuiKey k, bool down) { ImGui::GetIO().AddKeyEvent(k, down); }
void HeadlessFrame::scroll(float dx, float dy) { ImGui::GetIO().AddMouseWheelEvent(dx, dy); }

void HeadlessFrame::key_press(ImGuiKey k, ImGuiKeyChord modifiers) {
    ImGuiIO& io = ImGui::GetIO();
    for (ImGuiKey m : {ImGuiMod_Ctrl, ImGuiMod_Shift, ImGuiMod_Alt, ImGuiMod_Super})
        if (modifiers & m) io.AddKeyEvent(m, true);
    io.AddKeyEvent(k, true);
    release_next_.emplace_back(k, modifiers);
}

void HeadlessFrame::type(std::string_view text) { ImGui::GetIO().AddInputCharactersUTF8(std::string(text).c_str()); }

void HeadlessFrame::want_window_sizes() {
    for (const auto& [family, points] : kWindowSizes) fonts_->want(family, points);
    window_sizes_ = true;
}

void HeadlessFrame::begin_frame() {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {size_.x, size_.y};
    io.DeltaTime = static_cast<float>(frame_seconds_);
    if (real_fonts_ && !window_sizes_ && asks_a_window_size(*fonts_)) want_window_sizes();
    if (real_fonts_) keep_bakes(*fonts_);
    if (real_fonts_ && fonts_->rebuild_if_needed()) io.FontDefault = fonts_->get("proportional", 13.5f);
    ImGui::NewFrame();
    now_ += frame_seconds_;
    ui_.begin_frame(now_);
    app::use_ui_context(ui_);
}

void HeadlessFrame::end_frame() {
    ImGui::Render();
    ui_.end_frame();
    // Keys pressed for one frame are let go before the next.
    ImGuiIO& io = ImGui::GetIO();
    for (auto [k, modifiers] : release_next_) {
        io.AddKeyEvent(k, false);
        for (ImGuiKey m : {ImGuiMod_Ctrl, ImGuiMod_Shift, ImGuiMod_Alt, ImGuiMod_Super})
            if (modifiers & m) io.AddKeyEvent(m, false);
    }
    release_next_.clear();
}

void HeadlessFrame::begin_host() {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({size_.x, size_.y});
    ImGui::Begin("##headless", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
}

void HeadlessFrame::end_host() { ImGui::End(); }

app::WindowFrame HeadlessFrame::app_frame(app::WindowApp& app, const app::RgbaImage* screenshot) {
    begin_frame();
    app::WindowFrame frame{ui_, *fonts_, size_.x, size_.y};
    frame.screenshot = screenshot;
    app.update(frame);
    end_frame();
    return frame;
}

}  // namespace orv::test
