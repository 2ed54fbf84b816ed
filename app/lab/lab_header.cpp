#include "app/lab/lab_header.hpp"

#include "app/widgets/widget_ui.hpp"

#include <array>
#include <string_view>

namespace orv::app {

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
        bar.space(14.0f);  // the export bar (its status, or Run when the row is narrow) keeps clear of the title
    }
    return bar.rest();
}

}  // namespace orv::app
