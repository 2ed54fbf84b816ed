#include "engine/alerts/alert_plot.hpp"

#include <string>

namespace orv::engine {

namespace {

// The stored title names the plot by the study's short name at the time and
// the plot's own title: "RSI" for a plot titled as its study (or untitled),
// "MACD Signal" otherwise; the agent's alerts always join the two. A title
// that is the plot's own names it too.
bool answers_to(const condition::Plot& alert, const series::PlotSpec& plot) {
    if (!plot.title.empty() && alert.title == plot.title) return true;
    if (alert.title == alert.study + " " + plot.title) return true;
    return alert.title == alert.study && (plot.title.empty() || plot.title == alert.study);
}

}  // namespace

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
