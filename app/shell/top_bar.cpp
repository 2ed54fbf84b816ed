#include "app/shell/top_bar.hpp"

namespace orv::app {

void paint_top_bar(Painter& painter, const ThemePalette& p, Rect top, bool demo) {
    painter.rect_filled(top, p[kPanel], 0.0f);
    painter.line({top.min.x, top.max.y - 0.5f}, {top.max.x, top.max.y - 0.5f}, p[kBorder], 1.0f);
    const FontSpec title{FontFamily::Semibold, 15.0f};
    painter.text({top.min.x + 16.0f, top.min.y + 13.0f}, title, p[kStrongText], "Orvantis");
    if (!demo) return;
    const FontSpec small{FontFamily::Medium, 12.5f};
    const float x = top.min.x + 28.0f + painter.text_size(title, "Orvantis").x;
    const Vec2 size = painter.text_size(small, "DEMO");
    const Rect badge{{x, top.min.y + 12.0f}, {x + size.x + 16.0f, top.min.y + 32.0f}};
    painter.rect_filled(badge, fade(p[kAccent], 0.18f), 6.0f);
    painter.text({badge.min.x + 8.0f, badge.min.y + (badge.height() - size.y) * 0.5f}, small, p[kAccent], "DEMO");
}

}  // namespace orv::app
