#include "app/app.hpp"
#include "app/shell/menu_popup.hpp"
#include "app/shell/menus.hpp"

namespace orv::app {

void chart_time_zone_menu(App& app, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    Chart& chart = app.active_slot.chart;
    struct Row {
        TzMode value;
        std::string_view label;
    };
    const Row rows[] = {
        {TzMode{TzMode::Kind::Exchange, ""}, "Exchange"},
        {TzMode{TzMode::Kind::Utc, ""}, "UTC"},
        {TzMode{TzMode::Kind::Local, ""}, "Local"},
    };
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const bool selected = rows[i].value == chart.style.timezone;
        if (!menu_item(w, menu.row(kMenuRowHeight), widget_id("tz-row", int(i)), "", rows[i].label, "", selected)
                 .clicked)
            continue;
        menu.close = true;
        if (selected) continue;
        chart.style.timezone = rows[i].value;
        resolve_chart_time_zone(chart);
        ++chart.revision;
    }
}

}  // namespace orv::app
