#include "app/app.hpp"
#include "app/shell/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/ui/context.hpp"
#include "base/text.hpp"

#include <imgui.h>

#include <array>

namespace orv::app {

bool text_matches_query(std::string_view query, std::string_view text1, std::string_view text2,
                        std::string_view text3) {
    if (query.empty()) return true;
    for (std::string_view t : {text1, text2, text3})
        if (base::to_lower(t).find(query) != std::string::npos) return true;
    return false;
}

namespace {

constexpr WidgetId kZoneQuery = 0x7B20'0002;
using ZoneQuery = std::array<char, 48>;

struct ZoneRow {
    TzMode value;
    std::string_view label;
    std::string_view zone;  // the IANA name, searched too
};

const ZoneRow kRows[] = {
    {TzMode{TzMode::Kind::Exchange, ""}, "Exchange", ""},
    {TzMode{TzMode::Kind::Utc, ""}, "UTC", ""},
    {TzMode{TzMode::Kind::Local, ""}, "Local", ""},
    {TzMode{TzMode::Kind::Zone, "America/New_York"}, "New York", "America/New_York"},
    {TzMode{TzMode::Kind::Zone, "America/Chicago"}, "Chicago", "America/Chicago"},
    {TzMode{TzMode::Kind::Zone, "Europe/London"}, "London", "Europe/London"},
    {TzMode{TzMode::Kind::Zone, "Europe/Berlin"}, "Berlin", "Europe/Berlin"},
    {TzMode{TzMode::Kind::Zone, "Asia/Kolkata"}, "Kolkata", "Asia/Kolkata"},
    {TzMode{TzMode::Kind::Zone, "Asia/Tokyo"}, "Tokyo", "Asia/Tokyo"},
    {TzMode{TzMode::Kind::Zone, "Australia/Sydney"}, "Sydney", "Australia/Sydney"},
};

}  // namespace

void chart_time_zone_menu(App& app, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    Chart& chart = app.active_slot.chart;
    ZoneQuery* query = w.ui.memory().find<ZoneQuery>(kZoneQuery);
    if (!query) query = &w.ui.memory().put(kZoneQuery, ZoneQuery{});
    const Rect field = menu.row(30.0f);
    ImGui::SetCursorScreenPos({field.min.x, field.min.y});
    ImGui::SetNextItemWidth(field.width());
    ImGui::InputTextWithHint("##zone-search", "Search", query->data(), query->size());
    const std::string lowered = base::to_lower(query->data());
    TzMode working = chart.style.timezone;
    bool changed = false;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const ZoneRow& row = kRows[i];
        if (!text_matches_query(lowered, row.label, "", row.zone)) continue;
        const bool selected = row.value == working;
        if (!menu_item(w, menu.row(kMenuRowHeight), widget_id("tz-row", int(i)), "", row.label, "", selected).clicked)
            continue;
        menu.close = true;
        if (selected) continue;
        working = row.value;
        changed = true;
    }
    if (!changed) return;
    chart.style.timezone = std::move(working);
    resolve_chart_time_zone(chart);
    ++chart.revision;
}

}  // namespace orv::app
