// The native window and its loop: GLFW with OpenGL 3.3 through Dear ImGui.
// It calls the application creator once the window and renderer exist and
// then drives the application through the eight operations of WindowApp.
#pragma once

#include "app/ui/font_atlas.hpp"
#include "app/ui/context.hpp"
#include "app/window/window_store.hpp"
#include "app/window/png.hpp"

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ImGuiContext;

namespace orv::app {

// Textures the interface draws from, made on the interface thread.
class TextureStore {
public:
    virtual ~TextureStore() = default;
    // Uploads premultiplied RGBA pixels (width x height x 4 bytes) with linear
    // filtering and clamped edges; 0 when it could not be made.
    virtual std::uint64_t create(int width, int height, const std::uint8_t* pixels) = 0;
    // Callable from any thread: the texture goes at the next frame.
    virtual void release(std::uint64_t texture) = 0;
};

// One frame as the application sees it.
struct WindowFrame {
    UiContext& ui;
    FontAtlas& fonts;
    float width = 0.0f;  // the window's inner size in points
    float height = 0.0f;
    bool close_requested = false;
    // Set by the application to have the window read this frame's pixels; the
    // picture arrives in `screenshot` of the next frame.
    bool screenshot_wanted = false;
    const RgbaImage* screenshot = nullptr;
    TextureStore* textures = nullptr;  // none in tests without a renderer
    float pixels_per_point = 1.0f;
    // The window's full-screen state, and the application's wish to flip it.
    bool fullscreen = false;
    bool toggle_fullscreen = false;
    // Paths of the files dropped onto the window since the last frame.
    std::vector<std::string> dropped_files{};
    // The application's wish to have the window shown and brought forward.
    bool raise_window = false;
};

// The raw input of a frame is the toolkit's own event queue; the hook works on it.
struct RawInput {
    ImGuiContext* context = nullptr;
};

class WindowApp {
public:
    virtual ~WindowApp() = default;
    virtual void setup() {}
    virtual void update(WindowFrame& frame) = 0;
    virtual void save(WindowStore& store) = 0;
    virtual void on_exit() = 0;
    virtual std::chrono::seconds auto_save_interval() const { return std::chrono::seconds(30); }
    virtual std::array<float, 4> clear_color() const = 0;
    virtual bool persist_ui_memory() const { return true; }
    virtual void raw_input_hook(RawInput& input) = 0;
};

struct CreationContext {
    UiContext& ui;
    FontAtlas& fonts;
    WindowStore* store;  // nullptr when the window keeps no store
};

using AppCreator = std::function<std::expected<std::unique_ptr<WindowApp>, std::string>(CreationContext&)>;

enum class Renderer : std::uint8_t { OpenGl, Direct3D };

struct WindowOptions {
    std::string title = "Orvantis";
    std::string app_id = "orvantis";
    int width = 1440, height = 900;
    int min_width = 1000, min_height = 640;
    // Draws the icon. It is drawn on a thread once the first frame is shown,
    // which does not need it, and set when it is ready.
    std::function<RgbaImage()> icon;
    std::string typeface = "Inter";             // the interface font, baked while the window opens
    std::filesystem::path persistence_file;     // empty: no store
    std::filesystem::path font_cache_file;      // the fonts' bakes kept between starts; empty: none kept
    std::filesystem::path renderer_cache_file;  // the renderer's program kept between starts; empty: none kept
};

// The program's window icon: the application logo at 256 x 256.
RgbaImage window_icon();

// Whether this build can draw with the renderer: Direct3D exists only on Windows.
bool renderer_exists(Renderer renderer);

// Opens the window, runs it until it is closed and returns; a failure carries
// a displayable text. A renderer that does not exist here always fails.
std::expected<void, std::string> run_window(const WindowOptions& options, Renderer renderer, const AppCreator& creator);

// Wakes the window's event loop for a repaint; callable from any thread (the
// workers call it after sending a result). Does nothing without a window.
void wake_window();

// Dear ImGui's input events that a frozen window drops: everything the user
// types, points or clicks; modifier changes, focus and the like pass.
void freeze_raw_input(ImGuiContext* context);

}  // namespace orv::app
