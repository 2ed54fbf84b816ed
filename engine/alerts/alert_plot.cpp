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

std::optional<std::size_t> alert_plot_index(const condition::Plot& alert, std::span<const series::PlotSpec> plots) {
    if (alert.title.empty()) {
        if (alert.plot < plots.size()) return std::size_t(alert.plot);
        return std::nullopt;
    }
    if (alert.plot < plots.size() && answers_to(alert, plots[alert.plot])) return std::size_t(alert.plot);
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < plots.size(); ++i) {
        if (!answers_to(alert, plots[i])) continue;
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

}  // namespace orv::engine
