#include "app/app.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/zone_list.hpp"
#include "app/shell/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/ui/context.hpp"
#include "app/widgets/search_field.hpp"
#include "base/clock.hpp"
#include "base/text.hpp"

#include <date/tz.h>
#include <string>

namespace orv::app {

namespace {

constexpr WidgetId kZoneQuery = 0x7B20'0002;
constexpr WidgetId kZoneList = 0x7B20'0003;
constexpr float kZoneListMaxHeight = 340.0f;
struct ZoneQuery {
    std::string text;
};

const date::time_zone* computer_zone() {
    try {
        return date::current_zone();
    } catch (...) {
        return nullptr;  // the computer's zone is unknown: its row shows UTC
    }
}

}  // namespace

void chart_time_zone_menu(App& app, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    Chart& chart = app.active_slot.chart;
    ZoneQuery* query = w.ui.memory().find<ZoneQuery>(kZoneQuery);
    // The typed text stays for the next opening until a zone is chosen.
    if (!query) query = &w.ui.memory().put_kept(kZoneQuery, ZoneQuery{});
    const Rect field = menu.row(search_field_height());
    WidgetUi field_ui(w.ui, w.painter, field, kZoneQuery);
    // Typing goes to the search at once, unless another field holds the keys.
    search_field(field_ui, w.palette[kWeakText], w.palette[kFaintText], query->text, "Search", field.width(),
                 query->text.empty());
    const std::string lowered = base::to_lower(base::trim(query->text));
    TzMode working = chart.style.timezone;
    const ZoneRows rows =
        time_zone_rows(lowered, chart.exchange_zone, computer_zone(), working, base::system_clock().now_ms());
    bool changed = false;
    int index = 0;
    auto draw = [&](MenuBody& list, const ZoneRow& row) {
        const Response r = menu_item(w, list.row(kMenuRowHeight), widget_id("tz-row", index++), "", row.label,
                                     row.secondary, row.selected);
        if (!r.clicked) return;
        list.close = true;
        query->text.clear();
        changed = choose_zone_row(working, row) || changed;
    };
    menu.space(4.0f);
    menu_scroll_region(menu, kZoneList, kZoneListMaxHeight, [&](MenuBody& list) {
        for (const ZoneRow& row : rows.fixed) draw(list, row);
        if (rows.separator()) paint_menu_separator(w.painter, w.palette, list.row(9.0f));
        for (const ZoneRow& row : rows.named) draw(list, row);
    });
    if (!changed) return;
    ChartStyle style = chart.style;
    style.timezone = std::move(working);
    set_chart_style(chart, std::move(style));
}

}  // namespace orv::app
