/*
 * Draws the first-run cards and buttons from plain numbers, and wraps the two buttons in functions
 * that handle the pointer. The wrappers interact first, ease a hover amount under the widget's id,
 * and pass that amount to the matching paint function. The paint functions read no input, so a
 * look depends on their arguments alone.
 */
#include "app/onboarding/widgets.hpp"

#include "app/ui/icons.hpp"
#include "app/motion.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/colour_rules.hpp"

#include <algorithm>
#include <string>

namespace orv::app {

namespace {

constexpr Rgba kCtaBlack{0, 0, 0, 255};
constexpr Rgba kCtaWhite{255, 255, 255, 255};
constexpr FontSpec kCtaFont{FontFamily::Semibold, 15.0f};
constexpr FontSpec kBackFont{FontFamily::Medium, 14.0f};

Rect scaled_about_centre(Rect r, float s, float lift) {
    Vec2 c = r.center();
    float hw = r.width() * 0.5f * s, hh = r.height() * 0.5f * s;
    c.y -= lift;
    return {{c.x - hw, c.y - hh}, {c.x + hw, c.y + hh}};
}

}  // namespace

void paint_choice_card_frame(Painter& painter, const ThemePalette& p, Rect rect, float hover, float selection) {
    const bool dark = p.dark;
    painter.shadow(rect.translated({0, 6}), 12.0f, 18.0f,
                   fade(kCtaBlack, clamp_unit((0.6f * hover + 0.4f) * (dark ? 0.22f : 0.06f))));
    // Hover is mixed in first and selection over it, so a fully selected card has the same fill
    // whether hovered or not. Hover still shows in the shadow.
    Rgba base = mix(p[kRaised], mix(p[kRaised], p[kStrongText], dark ? 0.075f : 0.06f), std::min(hover, 1.0f));
    Rgba selected = mix(p[kRaised], kOnboardingGreen, dark ? 0.1f : 0.06f);
    painter.rect_filled(rect, mix(base, selected, clamp_unit(selection)), 12.0f);
    painter.rect_stroke(rect, mix(p[kBorder], kOnboardingGreen, clamp_unit(selection)), 12.0f, 1.0f + 0.5f * selection);
}

void paint_onboarding_primary_button(Painter& painter, Rect rect, std::string_view label, float h, bool enabled,
                                     bool pressed) {
    if (!enabled) h = 0.0f;  // a disabled button never lifts
    const float o = enabled ? 1.0f : 0.4f;
    const float press = enabled && pressed ? 0.03f : 0.0f;
    // Hover enlarges the button by 4% and a press takes 3% back, so a pressed button at full hover
    // is drawn at 1.01 of its size. The layout rectangle that takes the clicks does not change.
    Rect body = scaled_about_centre(rect, 1.0f + 0.04f * h - press, 2.0f * h);
    if (h > 0.01f)
        painter.shadow(body.translated({0, 6}), 22.0f, 24.0f, fade(kOnboardingGreen, std::min(0.45f * h, 1.0f)));
    painter.rect_filled(body, fade(mix(rgb(0x07834A), kOnboardingGreen, clamp_unit(0.8f * h + 0.2f)), o), 22.0f);
    painter.rect_stroke(body, fade(kCtaWhite, clamp_unit(0.25f * h + 0.1f)), 22.0f, 1.0f);
    Vec2 size = painter.text_size(kCtaFont, label);
    Vec2 c = body.center();
    // Label and arrow are centred as a group: the label slides 9 pixels left at full hover to make
    // room for an arrow that starts 10 pixels after it.
    float x = c.x - (size.x + 18.0f * h) * 0.5f;
    float y = c.y - size.y * 0.5f;
    painter.text({x, y}, kCtaFont, fade(kCtaWhite, o), label);
    if (h > 0.01f) painter.text({x + size.x + 6.0f + 4.0f * h, y}, kCtaFont, fade(kCtaWhite, o * h), "\u2192");
}

void paint_onboarding_back_button(Painter& painter, const ThemePalette& p, Rect rect, float h) {
    painter.rect_filled(rect, fade(p[kSubtle], clamp_unit(h)), 22.0f);
    std::string text = icon::text(icon::kArrowLeft) + "  Back";
    Vec2 size = painter.text_size(kBackFont, text);
    Vec2 c = rect.center();
    painter.text({c.x - size.x * 0.5f, c.y - size.y * 0.5f}, kBackFont, mix(p[kWeakText], p[kStrongText], h), text);
}

bool onboarding_primary_button(UiContext& ui, Painter& painter, std::string_view id_text, Rect rect,
                               std::string_view label, bool enabled) {
    WidgetId id = widget_id(id_text);
    // A disabled button senses hover but no clicks. Its target below is 0, so one that is disabled
    // while hovered eases back.
    Response r = interact(rect, id, enabled ? Sense::Click : Sense::Hover, enabled);
    float h = animate_value(ui, id, r.hovered && enabled ? 1.0f : 0.0f, kSlideSeconds);
    paint_onboarding_primary_button(painter, rect, label, h, enabled, r.held);
    if (r.hovered && enabled) set_cursor(Cursor::PointingHand);
    return enabled && r.clicked;
}

bool onboarding_back_button(UiContext& ui, Painter& painter, const ThemePalette& palette, Rect rect) {
    // The id includes the left edge cut to a whole number, so a button at 120.7 uses 120. Back
    // buttons with the same whole left edge share one id, and a button that moves sideways takes a
    // new id and with it another hover animation.
    WidgetId id = widget_id("onboarding-back", static_cast<int>(rect.min.x));
    Response r = interact(rect, id, Sense::Click);
    float h = animate_value(ui, id, r.hovered ? 1.0f : 0.0f, kHoverSeconds);
    paint_onboarding_back_button(painter, palette, rect, h);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    return r.clicked;
}

}  // namespace orv::app
