/*
 * Turns a study's catalogue entry and saved look into settings the painting code can use. The
 * entry gives the defaults, the saved look overrides them, and a study with no entry still gets an
 * answer. PlotPoints pairs each value with the source of its colour, which point_colour resolves
 * through the PlotView built by plot_view.
 */
#include "app/chart/ui/study_view.hpp"

#include "app/chart/ui/colors.hpp"

namespace orv::app {

bool study_shows(const StudyEntry& study, core::TimeUnit unit) {
    return study.visible && study.look.intervals[std::size_t(unit)];
}

bool in_bottom_band(const StudyEntry& study) {
    return study.instance.entry && study.instance.entry->placement == series::Placement::OwnScale;
}

// A study without an entry counts as an overlay, so this and in_bottom_band never both hold.
bool is_overlay(const StudyEntry& study) {
    return !study.instance.entry || study.instance.entry->placement == series::Placement::PricePane;
}

std::size_t plot_count(const StudyEntry& study) { return study.instance.outputs.values.size(); }

PlotView plot_view(const StudyEntry& study, std::size_t plot) {
    PlotView v;
    const series::BuiltinEntry* entry = study.instance.entry;
    if (entry && plot < entry->plots.size()) {
        const series::PlotSpec& spec = entry->plots[plot];
        v.style = spec.style;
        v.width = spec.width;
        v.visible = spec.visible;
        v.spec_colors = &spec.colors;
    }
    // A saved look replaces all these settings at once. spec_colors stays set, so point_colour can
    // fall back on it when the saved colours are empty.
    if (plot < study.look.plots.size()) {
        const PlotLook& look = study.look.plots[plot];
        v.colors = look.colors;
        v.style = look.style;
        v.width = look.width;
        v.visible = look.visible;
    }
    return v;
}

std::int64_t study_plot_offset(const StudyEntry& study, std::size_t plot) {
    const series::BuiltinEntry* entry = study.instance.entry;
    if (!entry || plot >= entry->plots.size()) return 0;
    return series::plot_offset(entry->plots, plot, study.instance.inputs);
}

PlotPoints::PlotPoints(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to) {
    const auto& o = study.instance.outputs;
    // Returning here leaves values_ null, which makes next() return false at once.
    if (plot >= o.values.size()) return;
    values_ = &o.values[plot];
    if (plot < o.plot_flags.size()) slots_ = &o.plot_flags[plot];
    if (plot < o.plot_colors.size()) direct_ = &o.plot_colors[plot];
    offset_ = study_plot_offset(study, plot);
    // These are drawing positions, not bar indices: with offset 26 and from 100, the first value
    // read is bar 74.
    pos_ = std::int64_t(from);
    end_ = std::int64_t(to);
}


Rgba point_colour(const PlotView& look, PointColour c) {
    if (c.direct != 0) return premultiply(c.direct);
    // A slot past the end takes slot 0: with two colours, slot 5 gives the first.
    if (!look.colors.empty()) return premultiply(look.colors[c.slot < look.colors.size() ? c.slot : 0]);
    if (look.spec_colors && !look.spec_colors->empty()) {
        const auto& slots = *look.spec_colors;
        return premultiply(slots[c.slot < slots.size() ? c.slot : 0].color);
    }
    return Rgba{41, 98, 255, 255};
}

}  // namespace orv::app
