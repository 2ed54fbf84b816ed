#include "app/settings/about_page.hpp"

#include "app/open_requests.hpp"
#include "app/logos/app_logo.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/version.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace orv::app {

namespace {

constexpr FontSpec kAboutTitleFont{FontFamily::Semibold, 20.0f};
constexpr FontSpec kLineFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kLogoFont{FontFamily::Semibold, 40.0f};
constexpr float kAboutLogo = 88.0f;
constexpr float kAboutButtonHeight = 32.0f;

}  // namespace

void about_settings_page(const LogoState& logos, OpenRequests& open_requests, PanelEnv& env, WidgetUi& ui) {
    const ThemePalette& p = env.palette;
    Painter& painter = ui.painter();
    const std::string title = "Orvantis " + std::string(kRunningVersion);
    const Vec2 ts = painter.text_size(kAboutTitleFont, title);
    const Vec2 ds = painter.text_size(kLineFont, kAboutDescription);
    const Vec2 us = painter.text_size(kLineFont, kUpdatesDisabled);
    const float block = kAboutLogo + 18.0f + ts.y + 6.0f + ds.y + 22.0f + us.y + 16.0f + kAboutButtonHeight;
    // One block centred in the page's room: on a large window it stands in
    // the middle of the page instead of a corner of it; on a short one it
    // starts at the top.
    const float top = ui.cursor().y;
    const float room = std::isfinite(ui.clip().max.y) ? ui.clip().max.y - top : block;
    const float y0 = top + std::max(0.0f, (room - block) * 0.42f);
    const Rect whole = ui.allocate({ui.available_width(), y0 - top + block});
    const float mid = whole.center().x;
    const Rect logo{{mid - kAboutLogo * 0.5f, y0}, {mid + kAboutLogo * 0.5f, y0 + kAboutLogo}};
    // The logo texture exists from the frame after the first ask; until then a plain tile stands in.
    if (const auto texture = render_app_logo(logos)) {
        painter.image(logo, *texture, rgb(0xFFFFFF));
    } else {
        painter.rect_filled(logo, p[kAccent], 22.0f);
        painter.text(centred_text_pos(logo, painter.text_size(kLogoFont, "O")), kLogoFont, p[kOnAccent], "O");
    }
    float y = logo.max.y + 18.0f;
    painter.text({mid - ts.x * 0.5f, y}, kAboutTitleFont, p[kStrongText], title);
    y += ts.y + 6.0f;
    painter.text({mid - ds.x * 0.5f, y}, kLineFont, p[kWeakText], kAboutDescription);
    y += ds.y + 22.0f;
    painter.text({mid - us.x * 0.5f, y}, kLineFont, p[kFaintText], kUpdatesDisabled);
    y += us.y + 16.0f;
    const float bw = action_button_width(painter, "", "What's new");
    WidgetUi button(ui.ctx(), painter, {{mid - bw * 0.5f, y}, {mid + bw * 0.5f, y + kAboutButtonHeight}}, ui.scope());
    button.set_clip(ui.clip());
    if (action_button(button, p, "whats-new", ActionKind::Secondary, true, "", "What's new").clicked)
        open_requests.push_back(OpenRequest::whats_new(std::string(kRunningVersion)));
}

}  // namespace orv::app
