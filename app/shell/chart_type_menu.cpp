// The chart toolbar's chart type menu.
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/chart_state.hpp"
#include "app/chart/mod/chart_type_names.hpp"
#include "app/shell/chart_type_icon.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/shell/menus.hpp"

namespace orv::app {

void chart_type_menu(Chart& chart, MenuBody& menu) {
    WidgetEnv& w = menu.env;
    const ChartType current = chart.style.kind;
    for (std::size_t i = 0; i < kChartTypeNames.size(); ++i) {
        const ChartTypeName& t = kChartTypeNames[i];
        // The separator goes above this type wherever it stands in kChartTypeNames, so reordering
        // the table moves it too.
        if (t.type == ChartType::HeikinAshi) paint_menu_separator(w.painter, w.palette, menu.row(9.0f));
        const Rect r = menu.row(kMenuRowHeight);
        const bool selected = t.type == current;
        const Response resp = menu_item(w, r, widget_id("ct-row", int(i)), " ", t.label, "", selected);
        // Centres an 18 wide icon 18 from the row's left edge, so it spans 9 to 27.
        const Vec2 c{r.min.x + 18.0f, r.center().y};
        paint_chart_type_icon(w.painter, {{c.x - 9.0f, c.y - 9.0f}, {c.x + 9.0f, c.y + 9.0f}}, t.type,
                              selected ? w.palette[kAccent] : w.palette[kWeakText]);
        if (resp.clicked) {
            // Copies the whole style so that just the kind changes. The loop still draws the
            // remaining rows, marked by the kind read before it began.
            ChartStyle style = chart.style;
            style.kind = t.type;
            set_chart_style(chart, std::move(style));
            menu.close = true;
        }
    }
}

}  // namespace orv::app
