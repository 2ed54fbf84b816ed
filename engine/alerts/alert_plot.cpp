#include "engine/alerts/alert_plot.hpp"

#include <string>

namespace orv::engine {

namespace {

// A stored title names a plot as the dialog titles it, as the agent does
// (the study's name and the plot's title, always joined), or by the plot's
// own title.
bool answers_to(const condition::Plot& alert, const series::PlotSpec& plot) {
    if (!plot.title.empty() && alert.title == plot.title) return true;
    return alert.title == alert.study + " " + plot.title || alert.title == plot_alert_title(alert.study, plot);
}

}  // namespace

std::string plot_alert_title(std::string_view study, const series::PlotSpec& plot) {
    if (plot.title.empty() || plot.title == study) return std::string(study);
    return std::string(study) + " " + plot.title;
}

std::string_view plot_lost_text(PlotLost lost) {
    return lost == PlotLost::Missing ? kAlertPlotMissing : kAlertPlotMayHaveChanged;
}

std::expected<std::size_t, PlotLost> alert_plot_index(const condition::Plot& alert,
                                                      std::span<const series::PlotSpec> plots,
                                                      std::string_view made_from) {
    if (alert.title.empty()) {
        if (alert.plot < plots.size()) return std::size_t(alert.plot);
        return std::unexpected(PlotLost::Missing);
    }
    std::optional<std::size_t> found;
    std::size_t titled = 0;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (!answers_to(alert, plots[i])) continue;
        ++titled;
        found = i;
    }
    if (titled == 0) return std::unexpected(PlotLost::Missing);
    if (titled == 1) return *found;
    // Several plots answer to the title: only the index tells them apart,
    // and only while the plots come from the text the alert was made with.
    if (alert.plot < plots.size() && answers_to(alert, plots[alert.plot]) && alert.source_digest == made_from)
        return std::size_t(alert.plot);
    return std::unexpected(PlotLost::MayHaveChanged);
}

}  // namespace orv::engine
