#include "app/alerts/alert_lines.hpp"

#include "app/alerts/alerts_panel.hpp"
#include "engine/alerts/alert_runtime.hpp"

#include <cmath>

namespace orv::app {

std::vector<PriceLine> alert_lines_for(std::span<const engine::AlertEntry> alerts, std::string_view symbol_id,
                                       std::int64_t now_ms) {
    std::vector<PriceLine> out;
    for (const engine::AlertEntry& e : alerts) {
        const engine::Alert& a = e.alert;
        if (a.symbol != symbol_id) continue;
        const auto* level = std::get_if<engine::condition::Price>(&a.condition);
        if (!level || !std::isfinite(level->value)) continue;
        const std::string_view status = alert_status(a, now_ms);
        out.push_back({.id = std::uint64_t(a.id),
                       .price = level->value,
                       .colour = alert_status_colour(status),
                       .stroke = status == "Active" ? PriceLineStroke::Dashed : PriceLineStroke::Dotted,
                       // A once-only alert that fired watches that level no more: its line
                       // stays to show where, without a level on the price scale.
                       .axis_badge = status != "Triggered"});
    }
    return out;
}

}  // namespace orv::app
