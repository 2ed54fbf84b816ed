/*
 * Draws the three onboarding pages, a welcome, a choice of markets and a choice of first chart,
 * and tells the caller what the user asked for. Once a frame onboarding_screen paints the halo,
 * then each page still at least partly visible, handing it a PageEnv with a shifted rectangle and
 * a painter that fades what it draws. Pages write picks straight into OnboardingState, but a
 * change of step or the end of onboarding leaves only as an OnboardingOutcome: nothing here sets
 * the step, so the caller must apply it. The markets chosen on the second page decide the rows of
 * the third. Scroll and animation values last between frames in the UI context, keyed by widget
 * id.
 */
#include "app/onboarding/onboarding_screen.hpp"

#include "app/format.hpp"
#include "app/logos/app_logo.hpp"
#include "app/logos/symbol_logo.hpp"
#include "app/motion.hpp"
#include "app/onboarding/starter_symbols.hpp"
#include "app/onboarding/widgets.hpp"
#include "app/ui/context.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/colour_rules.hpp"
#include "app/onboarding/symbol_card.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orv::app {
namespace {

constexpr Rgba kOnbWhite{255, 255, 255, 255};
constexpr FontSpec kWelcomeTitleFont{FontFamily::Display, 40.0f};
constexpr FontSpec kWelcomeLineFont{FontFamily::Proportional, 16.0f};
constexpr FontSpec kPageTitleFont{FontFamily::Display, 30.0f};
constexpr FontSpec kMarketIconFont{FontFamily::Proportional, 26.0f};
constexpr FontSpec kMarketNameFont{FontFamily::Semibold, 15.0f};
constexpr FontSpec kCheckFont{FontFamily::Proportional, 12.0f};
constexpr FontSpec kOnbHeadingFont{FontFamily::Medium, 13.0f};

// Cubic ease-out: fast at first, slow at the end. An input of 0.5 gives 1 - 0.125 = 0.875. The
// clamp lets callers pass times before the start or long after the end.
float ease_out(float x) {
    const float u = 1.0f - clamp_unit(x);
    return 1.0f - u * u * u;
}
// Grows from 0 to 1 with a slight overshoot (1 + 2.4 d^3 + 1.4 d^2, d = x - 1).
float overshoot(float x) {
    // At x = 0 the terms cancel (1 - 2.4 + 1.4 = 0), and the peak is about 1.07 near x = 0.61. The
    // input isn't clamped, so callers keep it within 0 to 1.
    const float d = x - 1.0f;
    return 1.0f + 2.4f * d * d * d + 1.4f * d * d;
}

// Everything a page paints, at the page's opacity.
class FadedPainter final : public Painter {
public:
    // Only colours change on the way through; geometry, clips and text measurement go to the inner
    // painter as they are, so a page lays out the same at any opacity. The inner painter is held
    // by reference and must outlive this one. Wrappers can be nested, and then both fades apply.
    FadedPainter(Painter& inner, float k) : inner_(inner), k_(clamp_unit(k)) {}
    void rect_filled(Rect r, Rgba c, float rounding) override { inner_.rect_filled(r, f(c), rounding); }
    void rect_stroke(Rect r, Rgba c, float rounding, float w) override { inner_.rect_stroke(r, f(c), rounding, w); }
    void line(Vec2 a, Vec2 b, Rgba c, float w) override { inner_.line(a, b, f(c), w); }
    void polyline(std::span<const Vec2> pts, Rgba c, float w, bool closed) override {
        inner_.polyline(pts, f(c), w, closed);
    }
    void convex_filled(std::span<const Vec2> pts, Rgba c) override { inner_.convex_filled(pts, f(c)); }
    void circle_filled(Vec2 centre, float r, Rgba c) override { inner_.circle_filled(centre, r, f(c)); }
    void circle_stroke(Vec2 centre, float r, Rgba c, float w) override { inner_.circle_stroke(centre, r, f(c), w); }
    void mesh(const Mesh& m) override {
        // The caller's mesh is const, so the vertex colours are faded in a copy.
        Mesh faded = m;
        for (auto& v : faded.vertices) v.colour = f(v.colour);
        inner_.mesh(faded);
    }
    void shadow(Rect r, float rounding, float blur, Rgba c) override { inner_.shadow(r, rounding, blur, f(c)); }
    void text(Vec2 pos, FontSpec font, Rgba c, std::string_view t) override { inner_.text(pos, font, f(c), t); }
    Vec2 text_size(FontSpec font, std::string_view t) const override { return inner_.text_size(font, t); }
    void image(Rect r, std::uint64_t texture, Rgba tint) override { inner_.image(r, texture, f(tint)); }
    void push_clip(Rect r) override { inner_.push_clip(r); }
    void pop_clip() override { inner_.pop_clip(); }

private:
    Rgba f(Rgba c) const { return k_ >= 1.0f ? c : fade(c, k_); }
    Painter& inner_;
    float k_;
};

void onboarding_text_centred_at(Painter& painter, FontSpec font, Rgba colour, Vec2 centre, std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    painter.text({centre.x - size.x * 0.5f, centre.y - size.y * 0.5f}, font, colour, text);
}
void text_centred_top(Painter& painter, FontSpec font, Rgba colour, float cx, float top, std::string_view text) {
    const Vec2 size = painter.text_size(font, text);
    painter.text({cx - size.x * 0.5f, top}, font, colour, text);
}
Rect rect_centred(Vec2 c, float w, float h) {
    return {{c.x - w * 0.5f, c.y - h * 0.5f}, {c.x + w * 0.5f, c.y + h * 0.5f}};
}

// Built anew for each page in each frame and holding references, so it must not be kept past the
// call.
struct PageEnv {
    UiContext& ui;
    Painter& painter;
    Rect page;
    OnboardingState& o;
    const OnboardingInputs& in;
    bool live;  // the current page, not leaving: it takes input
};

OnboardingOutcome welcome_page(PageEnv& e) {
    const Vec2 c = e.page.center();
    const float u = float(e.ui.now() - e.o.shown_at);
    // Logo, text and button come in one after the other, starting 0.1, 0.45 and 0.75 after
    // shown_at and done at 1.0, 1.15 and 1.35. The clock runs from shown_at, not from the page's
    // own arrival, so stepping back to this page doesn't replay them while shown_at stays the
    // same.
    const float a = ease_out((u - 0.1f) / 0.9f), b = ease_out((u - 0.45f) / 0.7f), cc = ease_out((u - 0.75f) / 0.6f);
    if (a < 1.0f || b < 1.0f || cc < 1.0f) e.ui.request_repaint();
    const float side = 112.0f * (0.86f + 0.14f * overshoot(a));
    if (const auto logo = render_app_logo(e.in.logos)) {
        e.painter.image(rect_centred({c.x, c.y - 70.0f}, side, side), *logo, fade(kOnbWhite, a));
    } else {
        e.ui.request_repaint();  // the texture is made at the next intake
    }
    const ThemePalette& p = e.in.palette;
    // The title starts 10 lower and rises as b reaches 1. The tagline and the button are placed
    // from y0 and so move with it.
    const float y0 = c.y + 14.0f + 10.0f * (1.0f - b);
    text_centred_top(e.painter, kWelcomeTitleFont, fade(p[kStrongText], b), c.x, y0, "Orvantis");
    text_centred_top(e.painter, kWelcomeLineFont, fade(p[kWeakText], b), c.x, y0 + 56.0f, kOnboardingTagline);
    FadedPainter button_painter(e.painter, cc);
    const Rect begin = rect_centred({c.x, y0 + 130.0f + 8.0f * (1.0f - cc)}, 168.0f, 44.0f);
    const bool clicked = onboarding_primary_button(e.ui, button_painter, "onb-begin", begin, "Begin", e.live);
    // Enter counts only once the button is past half of its eased fade-in, about 0.12 after the
    // fade begins, so a key press just as the screen opens doesn't skip the welcome.
    if (clicked || (e.live && cc > 0.5f && e.in.enter)) return {OnboardingOutcome::Kind::SetStep, 1};
    return {};
}

void paint_market_logos(PageEnv& e, MarketChoice m, Rect card, float hover) {
    const ThemePalette& p = e.in.palette;
    const Rgba hover_fill = mix(p[kRaised], p[kStrongText], p.dark ? 0.075f : 0.06f);
    const Rgba ring = mix(p[kRaised], hover_fill, hover);
    const std::vector<core::Symbol> starters = starter_symbols(m);
    // Logos 26 wide stand 21 apart and overlap, each painted over the one before. The disc of
    // radius 15 under a logo of radius 13 leaves a ring of 2 that separates them, and its colour
    // follows the card's hover. The row starts 42 left of the centre, which centres it when there
    // are five.
    const float cx = card.center().x, y = card.min.y + 196.0f - 34.0f;
    for (std::size_t i = 0; i < std::min<std::size_t>(5, starters.size()); ++i) {
        const float x = cx - 42.0f + 21.0f * float(i);
        e.painter.circle_filled({x, y}, 15.0f, ring);
        paint_symbol_logo(e.in.logos, e.painter, p.dark, starters[i], x, y, 13.0f);
    }
}

OnboardingOutcome market_page(PageEnv& e) {
    const ThemePalette& p = e.in.palette;
    const Vec2 c = e.page.center();
    // Five cards share the width left by 96 of page margin and four gaps of 14. A page 1000 wide
    // gives (1000 - 152) / 5 = 169.6 each; from 1072 on they stay at 184.
    const float w = std::min((e.page.width() - 96.0f - 56.0f) / 5.0f, 184.0f);
    text_centred_top(e.painter, kPageTitleFont, p[kStrongText], c.x, c.y - 190.0f, "What do you trade?");
    const float top = c.y - 108.0f;
    const float left = c.x - (5.0f * w + 56.0f) / 2.0f;
    for (std::size_t i = 0; i < std::size(kAllMarkets); ++i) {
        const MarketChoice m = kAllMarkets[i];
        const bool selected = std::find(e.o.markets.begin(), e.o.markets.end(), m) != e.o.markets.end();
        const Rect base{{left + float(i) * (w + 14.0f), top}, {left + float(i) * (w + 14.0f) + w, top + 196.0f}};
        const WidgetId id = widget_id("onb-market", int(m));
        // The pointer is tested against the card at rest, not the lifted one. Otherwise a pointer
        // on the bottom edge would lose the card as it rises, drop it, and catch it again.
        const Response r = interact(base, id, Sense::Click, e.live);
        const float h = animate_value(e.ui, id, r.hovered && e.live ? 1.0f : 0.0f, kHoverSeconds);
        // The changed id gives the selection an animation value of its own; with the plain id it
        // would share the hover's.
        const float s = animate_value(e.ui, id ^ 0x5a5a5a5au, selected ? 1.0f : 0.0f, kSlideSeconds);
        const Rect card = base.translated({0.0f, -3.0f * h});
        paint_choice_card_frame(e.painter, p, card, h, s);
        const Vec2 disc{card.center().x, card.min.y + 54.0f};
        e.painter.circle_filled(disc, 28.0f, mix(p[kSubtle], Rgba{6, 33, 19, 46}, s));
        const Rgba icon_colour = mix(p[kWeakText], p.dark ? kOnboardingGreen : rgb(0x07834A), s);
        onboarding_text_centred_at(e.painter, kMarketIconFont, icon_colour, disc, icon::text(market_icon(m)));
        text_centred_top(e.painter, kMarketNameFont, p[kStrongText], card.center().x, card.min.y + 100.0f,
                         market_display_name(m));
        paint_market_logos(e, m, card, h);
        if (s >= 0.01f) {
            const Vec2 badge{card.max.x - 18.0f, card.min.y + 18.0f};
            e.painter.circle_filled(badge, 10.0f * overshoot(std::min(s, 1.0f)), kOnboardingGreen);
            onboarding_text_centred_at(e.painter, kCheckFont, fade(kOnbWhite, s), badge, icon::text(icon::kCheck));
        }
        if (r.hovered && e.live) set_cursor(Cursor::PointingHand);
        if (r.clicked && e.live) {
            if (selected) {
                std::erase(e.o.markets, m);
            } else {
                e.o.markets.push_back(m);
                // Sorting keeps the markets in the order of their enum values whatever the order
                // of clicks, and the first chart page lists them in that order. A market is added
                // only when it isn't selected, so none appears twice.
                std::sort(e.o.markets.begin(), e.o.markets.end());
            }
        }
    }
    const float buttons_top = c.y + 136.0f;
    // The button is called before live is tested, so it is still painted on a page that is sliding
    // out; with the operands swapped it would vanish at once.
    const bool back =
        onboarding_back_button(e.ui, e.painter, p, rect_centred({c.x - 130.0f, buttons_top + 22.0f}, 96.0f, 44.0f)) &&
        e.live;
    const bool any = !e.o.markets.empty();
    const bool go = onboarding_primary_button(e.ui, e.painter, "onb-continue",
                                              rect_centred({c.x + 50.0f, buttons_top + 22.0f}, 168.0f, 44.0f),
                                              "Continue", any && e.live);
    if (go || (e.live && any && e.in.enter)) return {OnboardingOutcome::Kind::SetStep, 2};
    if (back) return {OnboardingOutcome::Kind::SetStep, 0};
    return {};
}

// One starter card; true when it was double-clicked.
bool symbol_card(PageEnv& e, const core::Symbol& s, Rect base) {
    const ThemePalette& p = e.in.palette;
    // Keyed by the symbol, not by its position, so hover and selection animations stay with the
    // symbol when the choice of markets changes.
    const WidgetId id = widget_id("onb-card:" + s.id);
    const Response r = interact(base, id, Sense::Click, e.live);
    const bool picked = e.o.symbol && e.o.symbol->id == s.id;
    const float h = animate_value(e.ui, id, r.hovered && e.live ? 1.0f : 0.0f, kHoverSeconds);
    const float sel = animate_value(e.ui, id ^ 0x5a5a5a5au, picked ? 1.0f : 0.0f, kSlideSeconds);
    const Rect card = base.translated({0.0f, -2.0f * h});
    if (picked) {
        // The rectangle is stored before the early return, so it keeps following the page's
        // movement while the screen closes. It already includes the scroll, the page's shift and
        // the hover lift.
        e.o.card = {card.min.x, card.min.y, card.max.x, card.max.y, true};
        if (e.o.closing) return false;  // the frame draws the picked card itself while the screen fades
    }
    paint_choice_card_frame(e.painter, p, card, h, sel);
    SymbolCardFrame f;
    f.rect = card;
    f.logo_x = card.min.x + 22.0f;
    f.logo_y = card.min.y + 22.0f;
    f.logo_size = 10.0f;
    f.hover = h;
    f.offline = e.in.no_connection;
    // A symbol with no sparkline or quote yet passes an empty optional, which keeps "not known"
    // apart from a real value. The span only views the closes and doesn't own them.
    std::optional<std::span<const double>> closes;
    if (const auto it = e.o.sparklines.find(s.id); it != e.o.sparklines.end()) closes = it->second;
    std::optional<std::pair<double, double>> prices;
    if (const auto it = e.in.quotes.find(s.id); it != e.in.quotes.end())
        prices = std::pair{it->second.last, it->second.prev_close};
    paint_symbol_card_content(f, e.painter, p, e.in.logos, s, closes, prices);
    if (r.hovered && e.live) set_cursor(Cursor::PointingHand);
    if (r.clicked && e.live) e.o.symbol = s;
    return e.live && r.hovered && r.double_clicked;
}

OnboardingOutcome first_chart_page(PageEnv& e) {
    const ThemePalette& p = e.in.palette;
    const Vec2 c = e.page.center();
    const float w = std::min(e.page.width() - 96.0f, 1120.0f);
    text_centred_top(e.painter, kPageTitleFont, p[kStrongText], c.x, e.page.min.y + 48.0f, "Pick your first chart");
    // The view is 8 wider than the cards on each side, so their outer edges lie clear of the clip.
    const Rect view{{c.x - w / 2 - 8.0f, e.page.min.y + 112.0f}, {c.x + w / 2 + 8.0f, e.page.max.y - 100.0f}};
    const std::vector<MarketChoice> markets = e.o.markets;
    // Each market takes 162: 30 for its heading, 118 for its cards and 14 below, the same steps y
    // takes in the loop. Change them together, or the scroll range won't match what is drawn.
    const float content = onboarding_cards_lead(view.height(), markets.size()) + 162.0f * float(markets.size());
    // The list scrolls when the markets do not fit.
    const WidgetId scroll_id = widget_id("onb-cards-scroll");
    float scroll = 0.0f;
    if (const float* kept = e.ui.memory().find<float>(scroll_id)) scroll = *kept;
    if (e.live && ImGui::IsMouseHoveringRect({view.min.x, view.min.y}, {view.max.x, view.max.y}))
        scroll -= ImGui::GetIO().MouseWheel * 48.0f;
    // Clamped each frame, so a taller window or fewer markets pulls an old offset back into range.
    // Three markets in a view 400 high make 4 + 486 = 490, which scrolls by up to 90. The inner
    // max keeps the upper bound from falling below 0, which std::clamp doesn't allow.
    scroll = std::clamp(scroll, 0.0f, std::max(0.0f, content - view.height()));
    e.ui.memory().put(scroll_id, scroll);
    bool finish = false;
    ClipScope clip_view(e.painter, view);
    float y = view.min.y - scroll + onboarding_cards_lead(view.height(), markets.size());
    // Seven cards to a row with six gaps of 10: at the full width of 1120 a card is about 151
    // wide.
    const float cw = (w - 60.0f) / 7.0f;
    for (MarketChoice m : markets) {
        const std::string heading = icon::text(market_icon(m)) + "  " + std::string(market_display_name(m));
        const Vec2 hs = e.painter.text_size(kOnbHeadingFont, heading);
        e.painter.text({view.min.x + 8.0f, y + 15.0f - hs.y * 0.5f}, kOnbHeadingFont, p[kWeakText], heading);
        y += 30.0f;
        const std::vector<core::Symbol> starters = starter_symbols(m);
        for (std::size_t i = 0; i < starters.size(); ++i) {
            const float x0 = view.min.x + 8.0f + float(i) * (cw + 10.0f);
            // A double-click is only noted here, so the remaining cards and the buttons are still
            // drawn in this frame.
            if (symbol_card(e, starters[i], {{x0, y + 4.0f}, {x0 + cw, y + 108.0f}})) finish = true;
        }
        y += 118.0f + 14.0f;
    }
    // The buttons lie below the view, so the clip has to end before they are drawn.
    clip_view.end();
    const float by = e.page.max.y - 50.0f;
    const bool back =
        onboarding_back_button(e.ui, e.painter, p, rect_centred({c.x - 130.0f, by}, 96.0f, 44.0f)) && e.live;
    // Read after the cards have run, so a symbol clicked in this frame already enables the button.
    const bool picked = e.o.symbol.has_value();
    const bool enter =
        onboarding_primary_button(e.ui, e.painter, "onb-enter", rect_centred({c.x + 50.0f, by}, 168.0f, 44.0f),
                                  "Enter Orvantis", picked && e.live);
    if (enter || finish || (e.live && picked && e.in.enter)) return {OnboardingOutcome::Kind::Finish, 2};
    if (back) return {OnboardingOutcome::Kind::SetStep, 1};
    return {};
}

}  // namespace

// Builds a disc of 24 rings with 64 vertices each around one centre vertex, its centre 18% of the
// panel's height above the middle. In a 1600 by 900 panel the radius is 880. A strength of zero or
// less gives an empty mesh, which the caller tests for.
Mesh onboarding_halo(Rect panel, float strength) {
    Mesh mesh;
    const float k = clamp_unit(strength);
    if (k <= 0.0f) return mesh;
    const float W = panel.width(), H = panel.height();
    const Vec2 centre{panel.center().x, panel.center().y - 0.18f * H};
    const float R = 0.55f * std::max(W, H);
    const Rgba core = fade(kOnboardingGreen, k);
    constexpr int kRings = 24, kSpokes = 64;
    mesh.vertices.reserve(1 + kRings * kSpokes);
    mesh.vertices.push_back({centre, core});
    for (int j = 1; j <= kRings; ++j) {
        const float radius = R * float(j) / kRings;
        // The falloff reaches zero on the last ring, so the disc shows no rim; halfway out about
        // 22% of the strength is left.
        const Rgba colour = fade(core, std::pow(1.0f - float(j) / kRings, 2.2f));
        for (int i = 0; i < kSpokes; ++i) {
            const float angle = 2.0f * std::numbers::pi_v<float> * float(i) / kSpokes;
            mesh.vertices.push_back(
                {{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}, colour});
        }
    }
    // Turns ring and spoke into a vertex index and depends on the order of the pushes above, with
    // the centre at 0. Rings count from 1. The remainder joins spoke 64 to spoke 0 and closes the
    // circle: at(2, 64) is 65, the first vertex of ring 2.
    auto at = [](int ring, int spoke) { return std::uint32_t(1 + (ring - 1) * kSpokes + spoke % kSpokes); };
    for (int i = 0; i < kSpokes; ++i) mesh.indices.insert(mesh.indices.end(), {0u, at(1, i), at(1, i + 1)});
    // Two triangles fill each cell between a ring and the next, so the loop stops one ring short
    // of the last.
    for (int j = 1; j < kRings; ++j)
        for (int i = 0; i < kSpokes; ++i)
            mesh.indices.insert(mesh.indices.end(),
                                {at(j, i), at(j + 1, i), at(j + 1, i + 1), at(j, i), at(j + 1, i + 1), at(j, i + 1)});
    return mesh;
}

// Space above the first market's heading, at least 4. A height of 600 with two markets gives (600
// - 296) / 2 - 8 = 144; 400 with three would be -30 and becomes 4. The result is rounded to 1/32.
// The page uses it for both the content height and the first row, so the two agree.
float onboarding_cards_lead(float height, std::size_t markets) {
    const float lead = std::max((height - 148.0f * float(markets)) / 2.0f - 8.0f, 4.0f);
    return std::round(lead * 32.0f) / 32.0f;
}

// `out` is written only when the current page asks for something and is otherwise left as it came,
// so the caller should set it to None beforehand.
void onboarding_screen(UiContext& ui, Painter& painter, Rect panel, OnboardingState& o, const OnboardingInputs& in,
                       OnboardingOutcome& out) {
    const float e = clamp_unit(float((ui.now() - o.shown_at) / 1.4));
    if (e < 1.0f) ui.request_repaint();
    const float k = ease_out(e) * (1.0f - in.fade) * (in.palette.dark ? 0.13f : 0.10f);
    if (const Mesh halo = onboarding_halo(panel, k); !halo.empty()) painter.mesh(halo);
    for (int page = 0; page <= 2; ++page) {
        // Runs for hidden pages too, before the skip, so that each page's value keeps following
        // the step. The page being left is drawn until its value is nearly zero, which makes the
        // two cross-fade.
        const float t = animate_value(ui, widget_id("onb-step", page), page == o.step ? 1.0f : 0.0f, 0.42f);
        if (t < 0.001f) continue;
        // The current page comes up from 36 below. Going forward, the old page sinks as it fades;
        // going back, it leaves upwards. At t = 0.25 the current page is still 27 away from its
        // place.
        const float d = page <= o.step ? 36.0f : -36.0f;
        const Rect shifted = panel.translated({0.0f, (1.0f - t) * d + 14.0f * in.fade});
        FadedPainter faded(painter, t * (1.0f - in.fade));
        // At most one page is live in a frame, so a single Enter can't be taken by both the page
        // leaving and the one arriving; once closing has begun, none is.
        PageEnv env{ui, faded, shifted, o, in, page == o.step && !o.closing};
        const OnboardingOutcome asked = page == 0   ? welcome_page(env)
                                        : page == 1 ? market_page(env)
                                                    : first_chart_page(env);
        if (page == o.step && asked.kind != OnboardingOutcome::Kind::None) out = asked;
    }
}

}  // namespace orv::app
