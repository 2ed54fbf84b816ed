// The end of a frame: the layout and drawing saves, and the flight of the
// picked starter card onto the chart area after the first-run screen.
#include "app/app.hpp"
#include "app/layout_ops.hpp"
#include "app/chart_slot.hpp"
#include "app/onboarding/onboarding_state.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/chart_slots.hpp"
#include "app/layouts/layout_store.hpp"
#include "app/drawings_store.hpp"
#include "app/steps/steps.hpp"
#include "app/watchlists/watchlist_quotes.hpp"

#include "app/ui/imgui_painter.hpp"
#include "app/onboarding/symbol_card.hpp"
#include "app/active_symbol.hpp"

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

// The picked card flying from where it was picked onto the chart area, then
// fading out; while the chart loads its highlight pulses where it stands.
void paint_flying_card(App& app, WindowFrame& frame, float e, double r, double q) {
    const OnboardingState& o = app.onboarding;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const Rect window{{vp->WorkPos.x, vp->WorkPos.y}, {vp->WorkPos.x + vp->WorkSize.x, vp->WorkPos.y + vp->WorkSize.y}};
    const auto& sr = app.snapshot.rect;
    const Rect target = sr[0] < sr[2] && sr[1] < sr[3] ? Rect{{sr[0], sr[1]}, {sr[2], sr[3]}} : window;
    Rect start{{window.center().x - 80.0f, window.center().y - 52.0f},
               {window.center().x + 80.0f, window.center().y + 52.0f}};
    if (o.card.valid) {
        const Vec2 c{(o.card.min_x + o.card.max_x) * 0.5f, (o.card.min_y + o.card.max_y) * 0.5f};
        const float hw = (o.card.max_x - o.card.min_x) * 0.53f, hh = (o.card.max_y - o.card.min_y) * 0.53f;
        start = {{c.x - hw, c.y - 6.0f - hh}, {c.x + hw, c.y - 6.0f + hh}};
    }
    const float f = ease_in_out(std::clamp(static_cast<float>(r / 0.75), 0.0f, 1.0f));
    const Rect card = lerp_rect(start, target, f);
    const float a = std::clamp(1.0f - ease_in_out(static_cast<float>(q)), 0.0f, 1.0f);
    const bool flying = o.ready_at.has_value();
    const float pulse = flying ? 1.0f : 0.75f + 0.25f * std::sin(4.0f * e);
    ImGuiPainter painter(Layer::Foreground, frame.fonts);
    SymbolCardFrame sf;
    sf.rect = card;
    sf.logo_x = card.min.x + 22.0f;
    sf.logo_y = card.min.y + 22.0f;
    sf.corner_radius = 12.0f - 3.0f * f;
    sf.hover = pulse;
    sf.halo = pulse * a;
    sf.fade = a;
    sf.text_fade = 1.0f - f;  // the name and prices give way as the card becomes the chart
    sf.logo_alpha = a;
    sf.ticker_alpha = a;
    sf.offline = app.hub_state.no_connection;
    std::optional<std::span<const double>> closes;
    if (const auto it = o.sparklines.find(o.symbol->id); it != o.sparklines.end()) closes = it->second;
    std::optional<std::pair<double, double>> prices;
    if (const auto it = app.hub_state.live_quotes.find(o.symbol->id); it != app.hub_state.live_quotes.end())
        prices = std::pair{it->second.last, it->second.prev_close};
    paint_symbol_card(sf, painter, app.theme.theme, app.logos, *o.symbol, closes, prices);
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
    if (o.symbol) paint_flying_card(app, frame, e, r, q);
}

}  // namespace

void end_of_frame_step(core::StoreWrite can_write, App& app, WindowFrame& frame) {
    keep_held_drawings_aside(can_write, app);
    // The layout's other charts first (each from the active place), then the active one after the autosave.
    // Only a chart whose drawings changed is swapped into the active place for the write.
    for (std::uint64_t i = 0; i < app.chart_slots.size(); ++i) {
        const auto& slot = app.chart_slots[i];
        if (i == app.active_chart_index || !slot || slot->chart.drawings_revision == slot->drawings_saved_revision)
            continue;
        with_chart_at(app, i, [can_write](App& a) { drawings_store_write(can_write, a, false); });
    }
    autosave_layout(can_write, layout_store_context(app), false);
    drawings_store_write(can_write, app, false);
    drawings_store_retry(can_write, app, false, std::chrono::steady_clock::now());
    onboarding_exit_transition(app, frame);
    // After the panels: the rows they showed this frame lead the quotes.
    refresh_quote_focus(app);
}

}  // namespace orv::app
