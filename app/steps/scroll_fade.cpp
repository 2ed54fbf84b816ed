// Scroll bars stay hidden until the user scrolls, show while scrolling and
// for 0.8 s after, then fade out over 0.3 s.
#include "app/ui/context.hpp"
#include "app/ui/scroll_fade.hpp"
#include "app/steps/steps.hpp"
#include "app/ui/style.hpp"

#include <imgui.h>

#include <limits>

namespace orv::app {

namespace {

constexpr WidgetId kScrollFade = 0x7B40'0001;

struct ScrollFade {
    double last = -std::numeric_limits<double>::infinity();
    float shown = 0.0f;
};

}  // namespace

void scroll_fade_step(const ThemeState& theme, UiContext& ui) {
    const double now = ui.now();
    const ImGuiIO& io = ImGui::GetIO();
    ScrollFade* f = ui.memory().find<ScrollFade>(kScrollFade);
    ScrollFade state = f ? *f : ScrollFade{};
    if (io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f) state.last = now;
    const float v = scroll_bar_visibility(now, state.last);
    if (v > 0.0f || state.shown > 0.0f) {
        if (v > 0.0f) ui.request_repaint();
        set_scroll_bar_colours(theme.theme, ImGui::GetStyle(), v);
    }
    state.shown = v;
    ui.memory().put(kScrollFade, state);
}

}  // namespace orv::app
