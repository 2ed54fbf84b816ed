#include "app/alerts/alert_lines.hpp"

#include "app/alerts/alerts_panel.hpp"
#include "app/chart/view/frame.hpp"
#include "app/chart/view/primitives.hpp"
#include "app/theme.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <algorithm>
#include <cmath>

namespace orv::app {

std::vector<AlertMark> alert_marks_for(std::span<const engine::AlertEntry> alerts, std::string_view symbol_id,
                                       std::int64_t now_ms) {
    std::vector<AlertMark> out;
    for (const engine::AlertEntry& e : alerts) {
        const engine::Alert& a = e.alert;
        if (a.symbol != symbol_id) continue;
        const auto* level = std::get_if<engine::condition::Price>(&a.condition);
        if (!level || !std::isfinite(level->value)) continue;
        const std::string_view status = alert_status(a, now_ms);
        out.push_back({.id = a.id, .price = level->value, .colour = alert_status_colour(status),
                       .active = status == "Active"});
    }
    return out;
}

void paint_alert_lines(Painter& painter, const ThemePalette& palette, const PaneLayout& main,
                       std::span<const AlertMark> marks) {
    for (const AlertMark& m : marks) {
        const float y = std::clamp(main.scale.price_to_y(m.price), -1e6f, 1e6f);
        if (!(y >= main.rect.min.y && y <= main.rect.max.y)) continue;
        paint_dashed_segment(painter, main.rect.min.x, main.rect.max.x, y, 1.0f, palette[m.colour],
                             m.active ? LineStyle::Dashed : LineStyle::Dotted);
    }
}

}  // namespace orv::app
