#include "app/bottom/tab_headers.hpp"

#include "app/motion.hpp"
#include "app/widgets/drop_down.hpp"
#include "app/ui/icons.hpp"
#include "app/widgets/segmented.hpp"
#include "app/widgets/widget_ui.hpp"

#include <array>

namespace orv::app {

void seasonality_view_switch(PanelEnv& env, std::uint8_t& view, Rect area) {
    const std::string chart = icon::text(icon::kChartLine), table = icon::text(icon::kTable);
    const SegmentOption options[] = {{0, chart}, {1, table}};
    // The 32-point control, centred in the area's height.
    WidgetUi ui(env.ui, env.painter, Rect{{area.min.x, area.center().y - 16.0f}, area.max}, widget_id("season-view"));
    segmented_control(ui, env.palette, view, options);
}

IndicesHeaderOut indices_tab_header(PanelEnv& env, bool has_indices, bool has_selection, Rect row, bool map_on) {
    IndicesHeaderOut out;
    if (row.width() < (has_indices ? 126.0f : 94.0f)) return out;
    out.shown = true;
    WidgetEnv w = env.widgets();
    RowCursor bar(row, true, 2.0f);
    if (has_indices) {
        WidgetEnv open_env = env.widgets(has_selection);
        out.open_on_chart = icon_button(open_env, bar.take(26.0f, 26.0f), widget_id("indices-open"),
                                        icon::text(icon::kChartLine), kOpenIndexTooltip, false)
                                .clicked &&
                            has_selection;
        out.map = icon_button(w, bar.take(26.0f, 26.0f), widget_id("indices-map-button"), icon::text(icon::kSquaresFour),
                              kIndexMapTooltip, map_on)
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
    if (view == 1) {
        const Rect box = ui.allocate({drop_down_width(ui.available_width()), 28.0f});
        changed = drop_down_choice(env, box, ui.id("metric"), kIndexMapMetrics, metric) || changed;
    }
    ui.end_row();
    return changed;
}

Rect lab_tab_header(PanelEnv& env, LabMode& mode, const std::vector<LabRunTitle>& runs,
                    std::optional<std::uint64_t> shown_run, Rect row) {
    static constexpr std::array<std::string_view, 4> kModes{"Optimize", "Walk-forward", "Monte Carlo", "Portfolio"};
    WidgetEnv w = env.widgets();
    RowCursor bar(row, false, 2.0f);
    for (std::size_t i = 0; i < kModes.size(); ++i) {
        const Vec2 size = pill_button_size(env.painter, kModes[i]);
        if (pill_button(w, bar.take(size.x, size.y), widget_id("lab-mode", int(i)), kModes[i],
                        mode == static_cast<LabMode>(i))
                .clicked)
            mode = static_cast<LabMode>(i);
    }
    bar.space(10.0f);
    if (!runs.empty() && row.width() > 760.0f) {
        const LabRunTitle* run = &runs.front();
        for (const auto& r : runs)
            if (shown_run && r.id == *shown_run) run = &r;
        const FontSpec f{FontFamily::Semibold, 13.0f};
        const Vec2 s = env.painter.text_size(f, run->title);
        const Rect r = bar.take(s.x, s.y);
        env.painter.text(r.min, f, env.palette[kWeakText], run->title);
        bar.space(14.0f);  // the export bar's Run keeps clear of the title
    }
    return bar.rest();
}

}  // namespace orv::app
