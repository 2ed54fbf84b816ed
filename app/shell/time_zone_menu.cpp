// The chart toolbar's time zone menu.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"
#include "app/chart/ui/time_zone_picker.hpp"

namespace orv::app {

namespace {
constexpr WidgetId kChartToolbarZones = 0x7B20'0002;
}  // namespace

// The picker works on a copy of the zone, and the chart is left alone unless it returns true. A
// change goes through set_chart_style with a whole style that differs only in its zone.
void chart_time_zone_menu(Chart& chart, MenuBody& menu) {
    TzMode working = chart.style.timezone;
    if (!time_zone_picker(menu, kChartToolbarZones, working, chart.exchange_zone)) return;
    ChartStyle style = chart.style;
    style.timezone = std::move(working);
    set_chart_style(chart, std::move(style));
}

}  // namespace orv::app
