/*
 * Draws the Indices tab's title row and the Table / Map switch. The title row hands its clicks
 * back as flags and changes nothing itself, while the switch writes the chosen view and metric
 * straight into the caller's variables. The row's buttons take their room first and the title is
 * clipped to what is left. Both are called anew for each drawing and keep no state here.
 */
#include "app/indices/indices_header.hpp"

#include "app/motion.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_ui.hpp"

namespace orv::app {

IndicesHeaderOut indices_tab_header(PanelEnv& env, bool has_indices, bool has_selection, Rect row, bool map_on) {
    IndicesHeaderOut out;
    // Too narrow a row returns with each flag false, so the caller needs no separate case for it.
    if (row.width() < (has_indices ? 126.0f : 94.0f)) return out;
    out.shown = true;
    WidgetEnv w = env.widgets();
    RowCursor bar(row, true, 2.0f);
    // Without an index the two buttons that act on one keep their room where
    // the row has it, so the New button stays where it is when the first
    // index is made or the last one removed.
    if (!has_indices && row.width() >= 126.0f) {
        (void)bar.take(26.0f, 26.0f);
        (void)bar.take(26.0f, 26.0f);
    } else if (has_indices) {
        // The selection is tested again after the click, so open_on_chart can't be true without
        // one.
        WidgetEnv open_env = env.widgets(has_selection);
        out.open_on_chart = icon_button(open_env, bar.take(26.0f, 26.0f), widget_id("indices-open"),
                                        icon::text(icon::kChartLine), kOpenIndexTooltip, false)
                                .clicked &&
                            has_selection;
        out.map = icon_button(w, bar.take(26.0f, 26.0f), widget_id("indices-map-button"),
                              icon::text(icon::kSquaresFour), kIndexMapTooltip, map_on)
                      .clicked;
    }
    out.new_index = icon_button(w, bar.take(26.0f, 26.0f), widget_id("indices-new"), icon::text(icon::kPlusCircle),
                                kNewIndexTooltip, false)
                        .clicked;
    const Rect rest = bar.rest();
    const FontSpec f{FontFamily::Semibold, 13.5f};
    const Vec2 s = env.painter.text_size(f, kIndicesTitle);
    env.painter.push_clip(rest);
    env.painter.text({rest.min.x, rest.center().y - s.y * 0.5f}, f, env.palette[kStrongText], kIndicesTitle);
    env.painter.pop_clip();
    return out;
}

bool indices_view_switch(PanelEnv& env, std::uint8_t& view, std::uint8_t& metric, Rect row) {
    WidgetUi ui(env.ui, env.painter, row, widget_id("indices-view"));
    ui.begin_row(32.0f);
    bool changed = segmented_control(ui, env.palette, view, kIndicesViewOptions);
    // Read after the switch has written it, so the drop-down appears in the same call that chose
    // the map.
    if (view == 1) {
        const Rect box = ui.allocate({drop_down_width(ui.available_width()), 28.0f});
        // The drop-down stands left of the ||; the other way round, a changed switch would skip
        // drawing it.
        changed = drop_down_choice(env, box, ui.id("metric"), kIndexMapMetrics, metric) || changed;
    }
    ui.end_row();
    return changed;
}

}  // namespace orv::app
