// Dear ImGui without a window: a test drives a panel, or the whole
// application, frame by frame with scripted pointer and keys, and gets back
// what the panel returned (its actions).
#pragma once

#include "app/window/window.hpp"
#include "app/ui/context.hpp"
#include "app/ui/font_atlas.hpp"
#include "app/ui/painter.hpp"

#include <imgui.h>

#include <memory>

#include <string_view>
#include <type_traits>
#include <utility>

namespace orv::test {

// The current ImGui context made ready to run frames without a window or a
// real font atlas: a display of `size`, 60 frames a second, no settings file.
inline void prepare_headless_io(app::Vec2 size = {800.0f, 600.0f}) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = {size.x, size.y};
    io.DeltaTime = 1.0f / 60.0f;
    io.IniFilename = nullptr;
    unsigned char* px;
    int w, h;
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
}

class HeadlessFrame {
public:
    // Fonts::Stub: ImGui's own small atlas instead of the program's fonts, for
    // tests that record shapes and never look at glyphs (much faster).
    // Fonts::Handed: the program's fonts in an atlas handed on from the last
    // such frame of this process, for frames whose application installs its
    // typeface: its glyphs are baked once, not once (or more) per test, which
    // was most of a whole-window test's time. An install of another typeface
    // bakes anew, as in a fresh atlas.
    enum class Fonts { Real, Stub, Handed };
    explicit HeadlessFrame(app::Vec2 size = {1440.0f, 900.0f}, Fonts fonts = Fonts::Real);
    ~HeadlessFrame();
    HeadlessFrame(const HeadlessFrame&) = delete;
    HeadlessFrame& operator=(const HeadlessFrame&) = delete;

    app::UiContext& ui() { return ui_; }
    app::FontAtlas& fonts() { return *fonts_; }
    // Asks for every font size the window's panels draw with beyond the ones
    // the typeface's install bakes, so the next build bakes them together (a
    // frame does it itself once any of them is asked for).
    void want_window_sizes();
    ImGuiContext* context() { return context_; }
    app::Vec2 size() const { return size_; }
    // The display size of the frames from the next one on (a resized or minimised window).
    void resize(app::Vec2 size) { size_ = size; }
    // Seconds of the interface clock of the last frame.
    double now() const { return now_; }
    // The time between frames (1/60 s unless changed).
    void set_frame_seconds(double seconds) { frame_seconds_ = seconds; }

    // Scripted input, taken by the next frame.
    void pointer_at(app::Vec2 p);
    void pointer_away();
    void button(int button, bool down);
    void key(ImGuiKey key, bool down);
    // A key pressed with modifiers, released in the frame after.
    void key_press(ImGuiKey key, ImGuiKeyChord modifiers = 0);
    void type(std::string_view text);
    void scroll(float dx, float dy);

    // One frame: `body` runs inside a window that covers the whole display;
    // its result is returned.
    template <class Body>
    auto frame(Body&& body) {
        begin_frame();
        begin_host();
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            end_host();
            end_frame();
        } else {
            auto result = body();
            end_host();
            end_frame();
            return result;
        }
    }
    // One frame with nothing drawn (lets queued input settle).
    void idle_frame() {
        frame([] {});
    }

    // A click at `p`: the pointer moves there, presses and releases, one frame
    // each; returns what `body` returned in the release frame.
    template <class Body>
    auto click(app::Vec2 p, Body&& body) {
        pointer_at(p);
        frame(body);
        button(0, true);
        frame(body);
        button(0, false);
        return frame(body);
    }

    // One frame of an application as the window runs it; the WindowFrame it
    // got is returned (close request, screenshot wish).
    app::WindowFrame app_frame(app::WindowApp& app, const app::RgbaImage* screenshot = nullptr);

    void begin_frame();
    void end_frame();
    // The window that covers the display, for tests that run their own frame body.
    void begin_host();
    void end_host();

private:
    std::unique_ptr<app::FontAtlas> fonts_;
    ImGuiContext* context_ = nullptr;
    app::UiContext ui_;
    app::Vec2 size_;
    double now_ = 0.0;
    double frame_seconds_ = 1.0 / 60.0;
    bool real_fonts_ = true;
    bool handed_fonts_ = false;
    bool window_sizes_ = false;  // the window's common sizes were asked for at once
    std::vector<std::pair<ImGuiKey, ImGuiKeyChord>> release_next_;
};

}  // namespace orv::test
