/*
 * Answers the pane's questions about a study from its catalogue entry, its saved look and its
 * computed outputs. A plot's look starts from the catalogue and is overridden by the saved look,
 * and the point colours follow the same preference. Ranges of bar positions are turned into ranges
 * of value indexes by subtracting the plot's offset, both for the walk with colours and for the
 * plain span of values.
 */
#include "app/chart/view/study_view.hpp"

#include "app/chart/mod/saved_doc.hpp"
#include "app/chart/view/colors.hpp"

#include <algorithm>
#include <variant>

namespace orv::app {

bool study_shows(const StudyEntry& study, core::TimeUnit unit) {
    return study.visible && shown_on(study.look.intervals, unit);
}

bool in_bottom_band(const StudyEntry& study) {
    return study.instance.entry && study.instance.entry->placement == series::Placement::OwnScale;
}

bool is_volume_study(const StudyEntry& study) { return study.instance.entry && study.instance.entry->id == "volume"; }

// A study without a catalogue entry counts as an overlay, whereas the other placement and id tests
// answer false for it.
bool is_overlay(const StudyEntry& study) {
    return !study.instance.entry || study.instance.entry->placement == series::Placement::PricePane;
}

bool is_seasonality(const StudyEntry& study) {
    return study.instance.entry && study.instance.entry->id == "seasonality";
}

std::uint64_t seasonality_years(const StudyEntry& study) {
    // Zero stands for a missing input or one of another type, and the final maximum raises it to
    // 1, as it does a negative number. A float of 2.9 gives 2.
    std::int64_t years = 0;
    const auto& values = study.instance.inputs.values;
    if (auto it = values.find("years"); it != values.end()) {
        if (const auto* i = std::get_if<std::int64_t>(&it->second)) years = *i;
        else if (const auto* f = std::get_if<double>(&it->second)) years = series::truncate_to_int(*f);
    }
    return std::uint64_t(std::max<std::int64_t>(years, 1));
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
        // Points into the catalogue entry, so the view must not outlive it.
        v.spec_colors = &spec.colors;
    }
    // A saved look replaces style, width and visibility together. The catalogue's colours stay set
    // beside it, because point_colour falls back on them when the saved look has no slots.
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
    // Returning here leaves at_ and end_ both 0, so the walk ends at its first call.
    if (plot >= o.values.size() || to < from) return;
    const std::vector<double>& values = o.values[plot];
    values_ = values.data();
    if (plot < o.plot_flags.size()) colors_ = o.plot_flags[plot];
    if (plot < o.plot_colors.size()) explicit_colors_ = o.plot_colors[plot];
    start_ = study_plot_offset(study, plot);
    // Positions from..to hold values from - start .. to - start, within the plot's.
    // (In 128 bits: neither a position near the top nor a large offset wraps round.)
    const __int128 n = __int128(values.size());
    // With 5 values and an offset of 2, positions 0 to 4 give lo = -2 and hi = 2: the walk covers
    // values 0 to 2, shown at positions 2 to 4.
    const __int128 lo = __int128(from) - start_, hi = __int128(to) - start_;
    if (hi < 0 || lo >= n) return;
    at_ = std::size_t(lo < 0 ? 0 : lo);
    end_ = std::size_t(hi < n - 1 ? hi : n - 1) + 1;
}

bool PlotPoints::one_colour_source() const {
    // A colour word of 0 means that the value has no colour of its own, as in next().
    for (std::size_t k = at_; k < std::min(end_, explicit_colors_.size()); ++k)
        if (explicit_colors_[k] != 0) return false;
    // Values past the end of the slots take slot 0.
    const std::size_t slots_end = std::min(end_, colors_.size());
    // No value left to walk has a stored slot, so they all take slot 0.
    if (at_ >= slots_end) return true;
    const std::uint8_t slot = colors_[at_];
    if (slots_end < end_ && slot != 0) return false;
    for (std::size_t k = at_ + 1; k < slots_end; ++k)
        if (colors_[k] != slot) return false;
    return true;
}

std::span<const double> plot_values_at(const StudyEntry& study, std::size_t plot, std::size_t from, std::size_t to) {
    const auto& o = study.instance.outputs;
    if (plot >= o.values.size() || to < from) return {};
    // The result is a view into the study's outputs, so it holds only until they are recomputed.
    // Gaps stay in it as non-finite values for the caller to handle.
    const std::span<const double> values = o.values[plot];
    const std::int64_t start = study_plot_offset(study, plot);
    const std::int64_t lo = std::max<std::int64_t>(std::int64_t(from) - start, 0);
    const std::int64_t hi = std::min<std::int64_t>(std::int64_t(to) - start, std::int64_t(values.size()) - 1);
    if (lo > hi) return {};
    return values.subspan(std::size_t(lo), std::size_t(hi - lo + 1));
}

Rgba point_colour(const PlotView& look, const PlotPoint& p) {
    // An explicit colour goes this way even when the saved look has no slots.
    if (p.is_explicit || !look.colors.empty()) return plot_point_color(look.colors, p);
    if (look.spec_colors && !look.spec_colors->empty()) {
        const auto& slots = *look.spec_colors;
        // An index past the catalogue's slots takes slot 0 instead of reading out of range.
        return color_from_rgba_word(slots[p.color_index < slots.size() ? p.color_index : 0].color);
    }
    return Rgba{41, 98, 255, 255};
}

}  // namespace orv::app
