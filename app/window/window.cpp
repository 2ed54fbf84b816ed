#include "app/window/window.hpp"

#include "app/window/frame_pacing.hpp"
#include "app/window/opening_size.hpp"
#include "app/window/program_cache.hpp"
#include "app/window/window_hooks.hpp"
#include "app/ui/input.hpp"
#include "app/ui/item_log.hpp"
#include "app/ui/physical_keys.hpp"
#include "app/ui/typing_queue.hpp"
#include "base/diag.hpp"
#include "base/thread.hpp"
#include "cmake/imgui_gl3_binary.h"
#include "platform/stop_signals.hpp"

#include <GLFW/glfw3.h>
#include <GL/gl.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <utility>
#include <thread>

namespace orv::app {

namespace {
// Set while a window exists, so wakes from worker threads never reach GLFW
// before or after it. A wake posts under the lock and the window's end clears
// the flag under it: else a wake that saw the window open could write to the
// window system's wake-up pipe while glfwTerminate closes it, or to whatever
// file took the pipe's number since.
std::mutex g_window_open_mutex;
bool g_window_open = false;  // under g_window_open_mutex
void set_window_open(bool open) {
    std::lock_guard lock(g_window_open_mutex);
    g_window_open = open;
}
// A worker asked for a frame since the loop last looked.
WakeLatch g_woken;
// The window was resized or shown again since the loop last drew.
bool g_damaged = false;
}  // namespace

namespace {

std::string g_glfw_error;

void on_glfw_error(int code, const char* text) {
    g_glfw_error = fmt::format("{} (GLFW error {:#x})", text ? text : "", code);
}

std::string glfw_error_or(std::string fallback) { return g_glfw_error.empty() ? fallback : g_glfw_error; }

// This frame's back buffer, top row first.
RgbaImage read_back_buffer(int width, int height) {
    RgbaImage image{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    std::vector<std::uint8_t> rows(image.pixels.size());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    const std::size_t stride = static_cast<std::size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        std::copy_n(rows.data() + (height - 1 - y) * stride, stride, image.pixels.data() + y * stride);
    return image;
}

void load_ui_memory(WindowStore* store) {
    if (!store) return;
    if (auto ini = store->get("imgui")) ImGui::LoadIniSettingsFromMemory(ini->data(), ini->size());
}

// Where the window keeps the font sizes and the display density of the last session.
constexpr std::string_view kFontSizesKey = "font_sizes";
constexpr std::string_view kFontDensityKey = "font_density";

// The density kept by the last session: its fonts then bake at it while the
// window opens, instead of once more when the window has told it. Anything
// else than a plain density is passed over.
std::optional<float> kept_density(std::string_view text) {
    float density = 0.0f;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), density);
    if (error != std::errc() || end != text.data() + text.size() || !(density >= 1.0f && density <= 4.0f))
        return std::nullopt;
    return density;
}

void save_all(WindowApp& app, WindowStore* store, const FontAtlas& fonts) {
    if (!store) return;
    app.save(*store);
    store->set(kFontSizesKey, fonts.used_sizes());
    store->set(kFontDensityKey, fmt::format("{}", fonts.density()));
    if (app.persist_ui_memory()) {
        std::size_t size = 0;
        const char* ini = ImGui::SaveIniSettingsToMemory(&size);
        store->set("imgui", std::string(ini, size));
    }
    store->flush();
}

// Turns the window's pixel sizes and pointer positions into interface points.
// Events the toolkit keeps for a later frame stay at the front of its queue
// and were scaled already: only those from `first_new` on are.
void scale_to_points(ImGuiIO& io, ImGuiContext* context, float scale, int first_new) {
    io.DisplaySize.x /= scale;
    io.DisplaySize.y /= scale;
    io.DisplayFramebufferScale.x *= scale;
    io.DisplayFramebufferScale.y *= scale;
    auto& queue = context->InputEventsQueue;
    for (int i = std::max(0, first_new); i < queue.Size; ++i) {
        auto& e = queue[i];
        if (e.Type != ImGuiInputEventType_MousePos || e.MousePos.PosX == -FLT_MAX) continue;
        e.MousePos.PosX /= scale;
        e.MousePos.PosY /= scale;
    }
}

// Notes the physical key behind each printable key press before the toolkit
// sees it (the toolkit chains this callback): GLFW's key code is the key's
// place on a U.S. layout, its key name the character the layout puts there.
// Files dropped onto the window; GLFW reports them while it polls events, on
// the interface thread, and the next frame takes them.
std::vector<std::string>& dropped_paths() {
    static std::vector<std::string> paths;
    return paths;
}

void note_dropped_files(GLFWwindow*, int count, const char** paths) {
    for (int i = 0; i < count; ++i)
        if (paths[i]) dropped_paths().emplace_back(paths[i]);
    g_damaged = true;  // the frame takes the files in
}

void note_damage(GLFWwindow*) { g_damaged = true; }
void note_resize(GLFWwindow*, int, int) { g_damaged = true; }
void note_rescale(GLFWwindow*, float, float) { g_damaged = true; }

void note_key_place(GLFWwindow*, int key, int scancode, int action, int) {
    if (action != GLFW_PRESS || key < GLFW_KEY_SPACE || key > GLFW_KEY_GRAVE_ACCENT) return;
    char physical = char(key);
    char logical = physical;
    // A key without a name is not an error worth reporting: the error callback is kept out.
    GLFWerrorfun previous = glfwSetErrorCallback(nullptr);
    const char* name = glfwGetKeyName(key, scancode);
    glfwSetErrorCallback(previous);
    if (name && name[0] && !name[1]) {
        char c = name[0];
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
        // The toolkit reports these characters as their own keys; any other keeps the place's key.
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            std::string_view(",\\/[]`.=;-'").find(c) != std::string_view::npos)
            logical = c;
    }
    note_physical_key(std::string_view(&logical, 1), std::string_view(&physical, 1));
}

}  // namespace

void freeze_raw_input(ImGuiContext* context) {
    if (!context) return;
    auto& queue = context->InputEventsQueue;
    int kept = 0;
    for (int i = 0; i < queue.Size; ++i) {
        const ImGuiInputEvent& e = queue[i];
        // A press the program staged itself (click_staged_menu) is no user's input.
        if (e.AddedByTestEngine) {
            queue[kept++] = e;
            continue;
        }
        bool drop = false;
        switch (e.Type) {
            case ImGuiInputEventType_MousePos:
            case ImGuiInputEventType_MouseWheel:
            case ImGuiInputEventType_MouseButton:
            case ImGuiInputEventType_Text: drop = true; break;
            case ImGuiInputEventType_Key: {
                // Modifier changes pass; every other key is the user's typing.
                ImGuiKey k = e.Key.Key;
                bool modifier = (k & ImGuiMod_Mask_) != 0 || (k >= ImGuiKey_LeftCtrl && k <= ImGuiKey_RightSuper);
                drop = !modifier;
                break;
            }
            default: break;
        }
        if (!drop) queue[kept++] = e;
    }
    queue.resize(kept);
    // The pointer leaves the window, so nothing shows hover.
    ImGuiInputEvent gone{};
    gone.Type = ImGuiInputEventType_MousePos;
    gone.Source = ImGuiInputSource_Mouse;
    gone.MousePos.PosX = -FLT_MAX;
    gone.MousePos.PosY = -FLT_MAX;
    gone.MousePos.MouseSource = ImGuiMouseSource_Mouse;
    queue.push_back(gone);
}

namespace {

// The shading language the renderer's shaders are written in.
constexpr const char* kGlslVersion = "#version 330 core";

// The font atlas as a one-channel texture whose channel is read as alpha
// under white: the picture of the toolkit's own four-byte upload with a
// quarter of the bytes, which a software driver clears and copies at the
// first frame. An atlas with coloured glyphs keeps four bytes.
GLuint upload_font_texture(ImFontAtlas& atlas, GLuint texture) {
    if (texture != 0) glDeleteTextures(1, &texture);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    if (!atlas.TexPixelsUseColors) atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    else atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (!atlas.TexPixelsUseColors) {
        const GLint white_with_alpha[4] = {GL_ONE, GL_ONE, GL_ONE, GL_RED};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, white_with_alpha);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, width, height, 0, GL_RED, GL_UNSIGNED_BYTE, pixels);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    }
    atlas.SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(texture)));
    return texture;
}

// What a kept program binary must have been linked by: the driver, its
// version and the renderer's shaders (the toolkit's version and shading language).
std::string program_cache_key() {
    const auto text = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        return std::string(s ? s : "");
    };
    return fmt::format("{}\n{}\n{}\n{}\n{}", text(GL_VENDOR), text(GL_RENDERER), text(GL_VERSION), IMGUI_VERSION_NUM,
                       kGlslVersion);
}

// The renderer's shaders and buffers, made before the first frame would make
// them: the renderer would upload the atlas in four bytes a pixel with them,
// so it is handed a one-pixel stand-in meanwhile and the fonts' own texture
// follows in one channel. The program is the one an earlier start kept in
// `program_file` when the driver takes it back; else it is compiled and kept.
void create_renderer_objects(ImFontAtlas& fonts, GLuint& font_texture, const std::filesystem::path& program_file) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas stand_in;
    stand_in.TexWidth = stand_in.TexHeight = 1;
    stand_in.TexPixelsRGBA32 = static_cast<unsigned int*>(IM_ALLOC(4));
    *stand_in.TexPixelsRGBA32 = IM_COL32_WHITE;
    io.Fonts = &stand_in;
    const std::string key = program_file.empty() ? std::string() : program_cache_key();
    const std::optional<KeptProgram> kept = read_program_cache(program_file, key);
    if (!kept ||
        !ImGui_ImplOpenGL3_CreateDeviceObjectsFromBinary(kept->format, kept->binary.data(), int(kept->binary.size()))) {
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        KeptProgram program;
        if (!program_file.empty() && ImGui_ImplOpenGL3_GetProgramBinary(program.format, program.binary))
            write_program_cache(program_file, key, program);
    }
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    io.Fonts = &fonts;
    font_texture = upload_font_texture(fonts, font_texture);
}

// The native window with its OpenGL renderer and the toolkit context, torn
// down in the reverse order of their making.
struct NativeWindow {
    bool glfw_ok = false;
    GLFWwindow* window = nullptr;
    ImGuiContext* context = nullptr;
    bool backend_glfw = false, backend_gl = false;
    GLuint font_texture = 0;
    float ui_scale = 1.0f;  // pixels of the window per interface point, where the system counts in pixels (X11)

    NativeWindow() = default;
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;
    ~NativeWindow() {
        set_window_open(false);
        if (font_texture != 0) glDeleteTextures(1, &font_texture);
        if (backend_gl) ImGui_ImplOpenGL3_Shutdown();
        if (backend_glfw) ImGui_ImplGlfw_Shutdown();
        if (context) ImGui::DestroyContext(context);
        if (window) glfwDestroyWindow(window);
        if (glfw_ok) glfwTerminate();
    }
};

// The application made on a thread of its own while the window system
// starts and the window opens, which keeps the main thread a hundred
// milliseconds and more under a software driver: the fonts bake, then, once
// the window system has started, the toolkit context (the window's) and the
// application are made on them. The main thread touches neither the fonts,
// the store nor the toolkit until `wait` has returned; an application not
// taken goes when this does, before the window's toolkit context.
class AppMaker {
public:
    AppMaker(CreationContext& creation, const AppCreator& creator, ImGuiContext*& context)
        : thread_([this, &creation, &creator, &context] { make(creation, creator, context); }) {}
    ~AppMaker() {
        window_system_started(false);
        if (thread_.joinable()) thread_.join();
    }
    AppMaker(const AppMaker&) = delete;
    AppMaker& operator=(const AppMaker&) = delete;

    // Whether the window system started: the application is made only then.
    void window_system_started(bool started) {
        {
            std::lock_guard lock(m_);
            if (told_) return;
            told_ = true;
            started_ = started;
        }
        told_changed_.notify_one();
    }
    // Until the fonts are baked and the application made; what the making
    // threw is thrown here.
    void wait() {
        if (thread_.joinable()) thread_.join();
        if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    }
    // After `wait`: the application, or why it could not be made.
    std::expected<std::unique_ptr<WindowApp>, std::string> take() { return std::move(made_); }

private:
    void make(CreationContext& creation, const AppCreator& creator, ImGuiContext*& context) {
        try {
            creation.fonts.rebuild_if_needed();
            {
                std::unique_lock lock(m_);
                told_changed_.wait(lock, [this] { return told_; });
                if (!started_) return;
            }
            IMGUI_CHECKVERSION();
            context = ImGui::CreateContext(creation.fonts.atlas());
            ImGuiIO& io = ImGui::GetIO();
            io.IniFilename = nullptr;  // the toolkit's memory lives in the window store
            io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
            load_ui_memory(creation.store);
            made_ = creator(creation);
        } catch (...) {
            thrown_ = std::current_exception();
        }
    }

    std::mutex m_;
    std::condition_variable told_changed_;
    bool told_ = false;
    bool started_ = false;
    std::expected<std::unique_ptr<WindowApp>, std::string> made_ = std::unexpected(std::string());
    std::exception_ptr thrown_;
    std::thread thread_;  // last: it starts once everything it uses is in place
};

// Window creation: the system window and its OpenGL 3.3 context, while the
// application is made on the fonts and the toolkit context, then the
// toolkit's renderer on the window.
std::expected<void, std::string> open_native_window(NativeWindow& w, const WindowOptions& options, FontAtlas& fonts,
                                                    AppMaker& maker) {
    g_glfw_error.clear();
    glfwSetErrorCallback(&on_glfw_error);
    w.glfw_ok = glfwInit() == GLFW_TRUE;
    maker.window_system_started(w.glfw_ok);
    if (!w.glfw_ok) return std::unexpected(glfw_error_or("the window system could not be initialised"));

    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHintString(GLFW_X11_CLASS_NAME, options.app_id.c_str());
    glfwWindowHintString(GLFW_X11_INSTANCE_NAME, options.app_id.c_str());
    glfwWindowHint(GLFW_SCALE_TO_MONITOR, GLFW_TRUE);  // sizes are logical points
    // The renderer blends colour only: no alpha, depth or stencil buffer for
    // the driver to make and keep beside each frame.
    glfwWindowHint(GLFW_ALPHA_BITS, 0);
    glfwWindowHint(GLFW_DEPTH_BITS, 0);
    glfwWindowHint(GLFW_STENCIL_BITS, 0);
    WindowSize work_area;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
        int x = 0, y = 0;
        glfwGetMonitorWorkarea(monitor, &x, &y, &work_area.width, &work_area.height);
        // The size asked for is in points, which the window system scales to the monitor.
        float sx = 1.0f, sy = 1.0f;
        glfwGetMonitorContentScale(monitor, &sx, &sy);
        work_area.width = int(float(work_area.width) / std::max(1.0f, sx));
        work_area.height = int(float(work_area.height) / std::max(1.0f, sy));
    }
    const WindowSize size =
        opening_size({options.width, options.height}, {options.min_width, options.min_height}, work_area);
    w.window = glfwCreateWindow(size.width, size.height, options.title.c_str(), nullptr, nullptr);
    if (!w.window) return std::unexpected(glfw_error_or("no OpenGL 3.3 window could be created"));
    GLFWwindow* window = w.window;
    float content_scale = 1.0f, unused = 1.0f;
    glfwGetWindowContentScale(window, &content_scale, &unused);
    content_scale = std::max(1.0f, content_scale);
    int win_w = 0, win_h = 0, fb_w0 = 0, fb_h0 = 0;
    glfwGetWindowSize(window, &win_w, &win_h);
    glfwGetFramebufferSize(window, &fb_w0, &fb_h0);
    const float fb_scale = win_w > 0 ? float(fb_w0) / float(win_w) : 1.0f;
    w.ui_scale = std::max(1.0f, content_scale / std::max(1.0f, fb_scale));
    glfwSetWindowSizeLimits(window, int(std::lround(options.min_width * w.ui_scale)),
                            int(std::lround(options.min_height * w.ui_scale)), GLFW_DONT_CARE, GLFW_DONT_CARE);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);

    maker.wait();
    fonts.set_density(content_scale);  // a sharper atlas follows at the first frame when needed
    ImGuiIO& io = ImGui::GetIO();
    glfwSetKeyCallback(window, &note_key_place);
    glfwSetDropCallback(window, &note_dropped_files);
    glfwSetWindowRefreshCallback(window, &note_damage);
    glfwSetFramebufferSizeCallback(window, &note_resize);
    glfwSetWindowContentScaleCallback(window, &note_rescale);
    w.backend_glfw = ImGui_ImplGlfw_InitForOpenGL(window, true);
    w.backend_gl = ImGui_ImplOpenGL3_Init(kGlslVersion);
    if (!w.backend_glfw || !w.backend_gl)
        return std::unexpected(std::string("the OpenGL renderer could not be set up"));
    create_renderer_objects(*fonts.atlas(), w.font_texture, options.renderer_cache_file);
    io.FontDefault = fonts.get("proportional", 13.5f);
    return {};
}

// Textures in OpenGL: linear filtering, clamped edges, no mip-maps.
// Releases may come from any thread (the last holder of a chart picture can
// be a pool job); they are queued and carried out on the interface thread.
class GlTextures final : public TextureStore {
public:
    std::uint64_t create(int width, int height, const std::uint8_t* pixels) override {
        release_pending();
        GLuint tex = 0;
        glGenTextures(1, &tex);
        if (tex == 0) return 0;
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        return tex;
    }
    void release(std::uint64_t texture) override {
        std::lock_guard lock(m_);
        pending_.push_back(static_cast<GLuint>(texture));
    }
    // On the interface thread, with the context current.
    void release_pending() {
        std::vector<GLuint> doomed;
        {
            std::lock_guard lock(m_);
            doomed.swap(pending_);
        }
        if (!doomed.empty()) glDeleteTextures(GLsizei(doomed.size()), doomed.data());
    }

private:
    std::mutex m_;
    std::vector<GLuint> pending_;
};

// Full screen on the window's monitor, or back to the size it had before.
void flip_fullscreen(GLFWwindow* window) {
    static int saved_x = 0, saved_y = 0, saved_w = 1440, saved_h = 900;
    if (GLFWmonitor* on = glfwGetWindowMonitor(window)) {
        (void)on;
        glfwSetWindowMonitor(window, nullptr, saved_x, saved_y, saved_w, saved_h, GLFW_DONT_CARE);
        return;
    }
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    if (!monitor) return;
    const GLFWvidmode* mode = glfwGetVideoMode(monitor);
    if (!mode) return;
    glfwGetWindowPos(window, &saved_x, &saved_y);
    glfwGetWindowSize(window, &saved_w, &saved_h);
    glfwSetWindowMonitor(window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
}

// What the loop carries from one frame to the next.
struct LoopState {
    long frames = 0;
    int quiet_frames_left = 3;  // a few frames after any input let the toolkit settle
    int kept_events = 0;
    bool screenshot_wanted = false;
    FrameTally tally;      // why each frame was drawn, written to the log when the window closes
    bool woken = false;    // workers woke the loop and no frame has taken it yet
    std::string woken_by;  // the threads of those wakes, for the frame's record
    double last_frame = -1.0e300;
    std::optional<RgbaImage> screenshot;
    std::string items_listed;  // the controls last written for a test, if it asked
    InputShaping input;        // input kept out of a frame for a later one (a chord's end, typing behind a Tab)
};

// Waits for input, a due repaint or the next save, whichever comes first;
// why a frame is to be drawn for what ended the wait, or none.
std::optional<FrameReason> wait_for_frame(NativeWindow& w, WindowApp& app, UiContext& ui, LoopState& loop,
                                          bool never_wait, std::chrono::steady_clock::time_point last_save) {
    FrameCause cause{.settling = loop.quiet_frames_left > 0 || never_wait,
                     .input = false,
                     .woken = loop.woken,
                     .damaged = false,
                     .now = glfwGetTime(),
                     .repaint_due = ui.next_repaint_at(),
                     .repaint_by = ui.repaint_requester(),
                     .last_frame = loop.last_frame};
    const auto until_save = app.auto_save_interval() - (std::chrono::steady_clock::now() - last_save);
    const double wait = frame_wait_seconds(cause, std::chrono::duration<double>(until_save).count());
    if (wait > 0.0) glfwWaitEventsTimeout(wait);
    else glfwPollEvents();
    cause.now = glfwGetTime();
    cause.input = w.context->InputEventsQueue.Size > 0;
    std::string woken_by;
    loop.woken = g_woken.take(woken_by) || loop.woken;
    add_wakers(loop.woken_by, woken_by);
    cause.woken = loop.woken;
    cause.woken_by = loop.woken_by;
    cause.damaged = std::exchange(g_damaged, false);
    const auto reason = frame_reason(cause);
    // The frame takes every wake so far; a wake too soon after the last frame waits for the next.
    if (reason) {
        loop.woken = false;
        loop.woken_by.clear();
        loop.last_frame = cause.now;
    }
    return reason;
}

struct DrawnFrame {
    int fb_w = 0;
    int fb_h = 0;
    bool painted = false;
};

// The frame body: input in, the application's update, the picture out (when
// the test hooks leave it to be painted).
DrawnFrame draw_frame(NativeWindow& w, WindowApp& app, UiContext& ui, FontAtlas& fonts, LoopState& loop,
                      const WindowTestHooks& test) {
    ImGuiIO& io = ImGui::GetIO();
    if (w.context->InputEventsQueue.Size > 0) loop.quiet_frames_left = 3;
    if (fonts.rebuild_if_needed()) {
        w.font_texture = upload_font_texture(*fonts.atlas(), w.font_texture);
        io.FontDefault = fonts.get("proportional", 13.5f);
    }
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    if (w.ui_scale > 1.0f) scale_to_points(io, w.context, w.ui_scale, loop.kept_events);
    RawInput raw{w.context};
    app.raw_input_hook(raw);
    shape_input_before_frame(w.context, loop.input);
    ImGui::NewFrame();
    put_back_after_frame_start(w.context, loop.input);
    loop.kept_events = w.context->InputEventsQueue.Size;
    ui.begin_frame(glfwGetTime());
    use_ui_context(ui);
    static GlTextures textures;
    textures.release_pending();
    WindowFrame frame{ui, fonts, io.DisplaySize.x, io.DisplaySize.y};
    frame.screenshot = loop.screenshot ? &*loop.screenshot : nullptr;
    frame.textures = &textures;
    frame.pixels_per_point = io.DisplayFramebufferScale.x;
    frame.fullscreen = glfwGetWindowMonitor(w.window) != nullptr;
    frame.dropped_files = std::exchange(dropped_paths(), {});
    app.update(frame);
    if (frame.toggle_fullscreen) flip_fullscreen(w.window);
    if (frame.raise_window) {
        if (glfwGetWindowAttrib(w.window, GLFW_ICONIFIED)) glfwRestoreWindow(w.window);
        glfwShowWindow(w.window);
        glfwFocusWindow(w.window);
        // Window managers that refuse to hand focus over mark the window instead.
        glfwRequestWindowAttention(w.window);
    }
    loop.screenshot.reset();
    loop.screenshot_wanted = frame.screenshot_wanted;
    if (frame.close_requested) glfwSetWindowShouldClose(w.window, GLFW_TRUE);
    ImGui::Render();

    DrawnFrame drawn;
    glfwGetFramebufferSize(w.window, &drawn.fb_w, &drawn.fb_h);
    drawn.painted = loop.screenshot_wanted || test.paints(loop.frames + 1);
    if (drawn.painted) {
        glViewport(0, 0, drawn.fb_w, drawn.fb_h);
        const auto clear = app.clear_color();
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    ui.end_frame();
    if (loop.screenshot_wanted) loop.screenshot = read_back_buffer(drawn.fb_w, drawn.fb_h);
    ++loop.frames;
    return drawn;
}

// The frame's size in pixels goes with it: what a window of that size costs
// the window system and the driver is part of any start.
void note_first_frame(std::chrono::steady_clock::time_point started, const DrawnFrame& drawn,
                      const WindowTestHooks& test) {
    const auto now = std::chrono::steady_clock::now();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - started);
    const auto since_start = std::chrono::duration_cast<std::chrono::milliseconds>(now - base::process_start());
    base::note_action(fmt::format("first frame {} ms after start ({} ms after the window began), {}x{} pixels",
                                  since_start.count(), ms.count(), drawn.fb_w, drawn.fb_h));
    test.report_first_frame(since_start, drawn.fb_w, drawn.fb_h);
}

}  // namespace

bool renderer_exists(Renderer renderer) { return renderer == Renderer::OpenGl; }

std::expected<void, std::string> run_window(const WindowOptions& options, Renderer renderer,
                                            const AppCreator& creator) {
    if (!renderer_exists(renderer))
        return std::unexpected(std::string("Direct3D is not available on this system (it exists only on Windows)"));

    const auto started = std::chrono::steady_clock::now();
    // The fonts bake and the application is made while the window system
    // starts and the window opens (see AppMaker). The store is read first:
    // the sizes the last session drew with bake with the first atlas.
    std::unique_ptr<WindowStore> store;
    if (!options.persistence_file.empty()) store = std::make_unique<WindowStore>(options.persistence_file);
    FontAtlas fonts;
    fonts.install(options.typeface);
    fonts.keep_bakes_in(options.font_cache_file);
    if (store) {
        if (auto kept = store->get(kFontSizesKey)) fonts.want_sizes(*kept);
        if (auto kept = store->get(kFontDensityKey))
            if (auto density = kept_density(*kept)) fonts.set_density(*density);
    }
    NativeWindow w;
    UiContext ui;
    CreationContext creation{ui, fonts, store.get()};
    AppMaker maker(creation, creator, w.context);
    if (auto opened = open_native_window(w, options, fonts, maker); !opened) return std::unexpected(opened.error());
    // The icon is drawn once the first frame is shown, on a thread, and set
    // when it is ready: drawing it opens the SVG library, whose loading
    // beside the window's opening held up the window system's own libraries.
    RgbaImage icon;
    std::atomic<bool> icon_drawn{false};
    std::thread icon_painter;
    struct JoinOnExit {
        std::thread& t;
        ~JoinOnExit() {
            if (t.joinable()) t.join();
        }
    } join_icon{icon_painter};

    auto created = maker.take();
    if (!created) return std::unexpected(created.error());
    std::unique_ptr<WindowApp> app = std::move(*created);
    app->setup();
    set_window_open(true);

    const WindowTestHooks test = WindowTestHooks::from_environment();
    if (!test.items.empty()) start_item_log();
    LoopState loop;
    auto last_save = std::chrono::steady_clock::now();
    // A signal that ends the process (a logout, a shutdown) closes the window
    // as the user's close does: everything is saved and handed on below.
    const auto stop_asked = [] {
        const int signal = platform::stop_signal();
        if (signal != 0) base::write_log_line("SHUTDOWN", "the window closes on " + platform::signal_name(signal));
        return signal != 0;
    };
    while (!glfwWindowShouldClose(w.window)) {
        if (stop_asked()) break;
        const auto reason = wait_for_frame(w, *app, ui, loop, test.active(), last_save);
        if (stop_asked()) break;
        // A close the wait took ends the loop before another frame is drawn:
        // on a busy machine, under a software renderer, a frame can take a
        // good part of a second, all of it with the window still up.
        if (glfwWindowShouldClose(w.window)) {
            test.log_close();
            break;
        }
        if (icon_painter.joinable() && icon_drawn.load()) {
            icon_painter.join();
            if (icon.width > 0) {
                GLFWimage image{icon.width, icon.height, icon.pixels.data()};
                glfwSetWindowIcon(w.window, 1, &image);
            }
        }
        if (!reason) {
            // Nothing to show anew: only a save that came due is done.
            if (std::chrono::steady_clock::now() - last_save >= app->auto_save_interval()) {
                save_all(*app, store.get(), fonts);
                last_save = std::chrono::steady_clock::now();
            }
            continue;
        }
        loop.tally.count(*reason);
        test.log_frame(*reason);
        const DrawnFrame drawn = draw_frame(w, *app, ui, fonts, loop, test);
        test.list_items(loop.items_listed, w.ui_scale);
        // The test hooks read the picture back before the swap leaves the back buffer undefined.
        const bool close_now = test.after_frame(loop.frames, [&] { return read_back_buffer(drawn.fb_w, drawn.fb_h); });
        if (drawn.painted) glfwSwapBuffers(w.window);
        else std::this_thread::sleep_for(WindowTestHooks::kUnpaintedPause);
        if (loop.frames == 1) {
            // The first frame counts as shown once the swap has completed, not when it was drawn.
            glFinish();
            note_first_frame(started, drawn, test);
            // A window closing at once is not given one.
            if (options.icon && !close_now)
                icon_painter = std::thread([&] {
                    icon = options.icon();
                    icon_drawn.store(true);
                    glfwPostEmptyEvent();
                });
        }
        if (close_now) glfwSetWindowShouldClose(w.window, GLFW_TRUE);
        if (loop.quiet_frames_left > 0) --loop.quiet_frames_left;
        if (ui.repaint_requested() || loop.screenshot) loop.quiet_frames_left = std::max(loop.quiet_frames_left, 1);

        if (std::chrono::steady_clock::now() - last_save >= app->auto_save_interval()) {
            save_all(*app, store.get(), fonts);
            last_save = std::chrono::steady_clock::now();
        }
    }
    // The window goes at once: what must still go on (the last writes, the
    // workers ending, the background process starting) goes on without it.
    glfwHideWindow(w.window);
    base::note_action("window closed; " + loop.tally.summary());
    save_all(*app, store.get(), fonts);
    app->on_exit();
    app.reset();
    stop_item_log();
    return {};
}

void wake_window() {
    std::lock_guard lock(g_window_open_mutex);
    if (!g_window_open) return;
    // Arrivals that come faster than the loop takes them rouse it once.
    if (g_woken.raise(base::current_thread_name())) glfwPostEmptyEvent();
}

}  // namespace orv::app
