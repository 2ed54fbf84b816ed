// The end of a frame: the layout and drawing saves, and the move of the
// picked starter card into the chart area after the first-run screen.
#include "app/app.hpp"
#include "app/chart_slots.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/drawings_store.hpp"
#include "app/steps/steps.hpp"

#include "app/ui/imgui_painter.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace orv::app {

namespace {

float ease_in_out(float u) { return u < 0.5f ? 4.0f * u * u * u : 1.0f - std::pow(2.0f - 2.0f * u, 3.0f) / 2.0f; }

Rect lerp_rect(Rect a, Rect b, float f) {
    auto l = [f](float x, float y) { return x * (1.0f - f) + y * f; };
    return {{l(a.min.x, b.min.x), l(a.min.y, b.min.y)}, {l(a.max.x, b.max.x), l(a.max.y, b.max.y)}};
}

// The cover over the window fading away around the picked card as it moves
// into the chart area, and the card's outline, which pulses while the chart loads.
void paint_exit_cover(App& app, WindowFrame& frame, float e, double r, double q) {
    const OnboardingState& o = app.onboarding;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const Rect window{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y}};
    const auto& sr = app.snapshot.rect;
    const Rect target = sr[0] < sr[2] && sr[1] < sr[3] ? Rect{{sr[0], sr[1]}, {sr[2], sr[3]}} : window;
    Rect start{{window.center().x - 80.0f, window.center().y - 52.0f}, {window.center().x + 80.0f, window.center().y + 52.0f}};
    if (o.card.valid) {
        const Vec2 c{(o.card.min_x + o.card.max_x) * 0.5f, (o.card.min_y + o.card.max_y) * 0.5f};
        const float hw = (o.card.max_x - o.card.min_x) * 0.53f, hh = (o.card.max_y - o.card.min_y) * 0.53f;
        start = {{c.x - hw, c.y - 6.0f - hh}, {c.x + hw, c.y - 6.0f + hh}};
    }
    const float f = ease_in_out(std::clamp(static_cast<float>(r / 0.75), 0.0f, 1.0f));
    const Rect card = lerp_rect(start, target, f);
    const float a = std::clamp(1.0f - ease_in_out(static_cast<float>(q)), 0.0f, 1.0f);
    const float radius = 12.0f - 3.0f * f;
    ImGuiPainter painter(Layer::Foreground, frame.fonts);
    const Rgba cover = fade(app.theme.theme[kBackground], a);
    const Rect parts[] = {{window.min, {card.min.x, window.max.y}},
                          {{card.min.x, window.min.y}, {card.max.x, card.min.y}},
                          {{card.max.x, window.min.y}, window.max},
                          {{card.min.x, card.max.y}, {card.max.x, window.max.y}}};
    for (const Rect& part : parts)
        if (part.width() > 0.0f && part.height() > 0.0f) painter.rect_filled(part, cover, 0.0f);
    const bool ready = !app.active_slot.chart.bars.empty();
    const float k = a * (ready ? 1.0f : 0.75f + 0.25f * std::sin(4.0f * e));
    painter.rect_stroke(card, fade(rgb(0x22B56C), k), std::round(radius), 1.5f);
}

// The exit transition's timing: the chart is ready when it has bars, or 1.5 s
// after the transition began; 0.75 s after that the cover starts to fade and
// 0.45 s later the first run is done.
void onboarding_exit_transition(App& app, WindowFrame& frame) {
    OnboardingState& o = app.onboarding;
    if (o.phase == OnboardingPhase::Done || !o.closing) return;
    const double now = frame.ui.now();
    const float e = static_cast<float>(now - o.closing_at) - static_cast<float>(kOnboardingFadeSeconds);
    if (e < 0.0f) return;
    frame.ui.request_repaint();
    if (!o.ready_at && (!app.active_slot.chart.bars.empty() || e >= 1.5f)) o.ready_at = now;
    const double r = o.ready_at ? now - *o.ready_at : 0.0;
    const double q = std::clamp((r - 0.75) / 0.45, 0.0, 1.0);
    if (q >= 1.0) {
        o = OnboardingState{};
        o.phase = OnboardingPhase::Done;
        return;
    }
    if (o.symbol) paint_exit_cover(app, frame, e, r, q);
}

}  // namespace

void end_of_frame_step(App& app, WindowFrame& frame) {
    // The layout's other charts first (each from the active place), then the active one after the autosave.
    // Only a chart whose drawings changed is swapped into the active place for the write.
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i) {
        const auto& slot = app.chart_slots[i];
        if (i == app.active_chart_index || !slot || slot->chart.drawings_revision == slot->drawings_saved_revision)
            continue;
        with_chart_at(app, i, [](App& a) { drawings_store_write(a, false); });
    }
    autosave_layout(app, false);
    drawings_store_write(app, false);
    drawings_store_retry(app, false, std::chrono::steady_clock::now());
    onboarding_exit_transition(app, frame);
}

}  // namespace orv::app
