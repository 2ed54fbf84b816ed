// Checks that GLFW, an OpenGL 3 context and Dear ImGui start and draw one
// frame: clears to a known colour, draws one ImGui window, reads pixels back.
// Exit status 0 when both the clear colour and the window show up. An
// argument "<width>x<height>" opens the window at that size (320x240 without).
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>

#include "imgui.h"
#include "imgui_impl_glfw.h"
#include "imgui_impl_opengl3.h"

namespace {

constexpr unsigned char kClear[3] = {51, 102, 153};  // 0.2, 0.4, 0.6

bool near(const unsigned char* px, const unsigned char* want) {
    for (int i = 0; i < 3; ++i)
        if (std::abs(int(px[i]) - int(want[i])) > 2) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int width = 320, height = 240;
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &width, &height) != 2 || width < 200 || height < 100 ||
                     width > 16384 || height > 16384)) {
        std::fprintf(stderr, "usage: %s [<width>x<height>]\n", argv[0]);
        return 2;
    }
    glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "glfw error %d: %s\n", code, text); });
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    GLFWwindow* window = glfwCreateWindow(width, height, "gl_smoke", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    std::printf("renderer: %s, version: %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                reinterpret_cast<const char*>(glGetString(GL_VERSION)));

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ImGui::StyleColorsDark();
    if (!ImGui_ImplGlfw_InitForOpenGL(window, true) || !ImGui_ImplOpenGL3_Init("#version 330 core")) return 1;

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(120, 80));
    ImGui::SetNextWindowBgAlpha(1.0f);
    ImGui::Begin("smoke", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted("one frame");
    ImGui::End();
    ImGui::Render();

    int fb_w = 0, fb_h = 0;
    glfwGetFramebufferSize(window, &fb_w, &fb_h);
    glViewport(0, 0, fb_w, fb_h);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glFinish();

    // Rows count from the bottom: the ImGui window sits at the top left.
    unsigned char outside[4] = {}, inside[4] = {};
    glReadPixels(fb_w - 5, 5, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, outside);
    glReadPixels(fb_w * 100 / width, fb_h - fb_h * 60 / height, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, inside);
    glfwSwapBuffers(window);
    // Shown once the swap has completed; a start-up benchmark times the window to this line.
    glFinish();
    std::fprintf(stderr, "frame shown\n");

    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window);
    glfwTerminate();

    bool ok = near(outside, kClear) && !near(inside, kClear);
    std::printf("background %d,%d,%d; inside the window %d,%d,%d: %s\n", outside[0], outside[1], outside[2], inside[0],
                inside[1], inside[2], ok ? "ok" : "wrong");
    return ok ? 0 : 1;
}
