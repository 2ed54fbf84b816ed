#include "app/settings/about_page.hpp"

#include "app/open_requests.hpp"
#include "app/logos/app_logo.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/version.hpp"
#include "app/widgets/buttons.hpp"
#include "app/widgets/labels.hpp"
#include "app/widgets/widget_ui.hpp"

namespace orv::app {

namespace {

constexpr FontSpec kAboutTitleFont{FontFamily::Semibold, 16.0f};
constexpr FontSpec kLineFont{FontFamily::Proportional, 13.0f};
constexpr FontSpec kLogoFont{FontFamily::Semibold, 30.0f};

}  // namespace

void about_settings_page(const LogoState& logos, OpenRequests& open_requests, PanelEnv& env, WidgetUi& ui) {
    const ThemePalette& p = env.palette;
    Painter& painter = ui.painter();
    const Rect row = ui.allocate({ui.available_width(), 56.0f});
    const Rect logo{row.min, {row.min.x + 56.0f, row.min.y + 56.0f}};
    // The logo texture exists from the frame after the first ask; until then a plain tile stands in.
    if (const auto texture = render_app_logo(logos)) {
        painter.image(logo, *texture, rgb(0xFFFFFF));
    } else {
        painter.rect_filled(logo, p[kAccent], 14.0f);
        painter.text(centred_text_pos(logo, painter.text_size(kLogoFont, "O")), kLogoFont, p[kOnAccent], "O");
    }
    const std::string title = "Orvantis " + std::string(kRunningVersion);
    const float x = logo.max.x + 16.0f;
    const Vec2 ts = painter.text_size(kAboutTitleFont, title);
    painter.text({x, row.min.y + 4.0f}, kAboutTitleFont, p[kStrongText], title);
    painter.text({x, row.min.y + 4.0f + ts.y + 4.0f}, kLineFont, p[kWeakText], kAboutDescription);
    ui.add_space(18.0f);
    small_text(ui, p[kWeakText], kUpdatesDisabled);
    ui.add_space(12.0f);
    if (action_button(ui, p, "whats-new", ActionKind::Secondary, true, "", "What's new").clicked)
        open_requests.push_back(OpenRequest::whats_new(std::string(kRunningVersion)));
}

}  // namespace orv::app
