// Which plot of its study a plot alert watches. An alert stores its plot's
// index and, beside it, the title it was made with; a script's plots can be
// edited (one added before it, one removed, the order changed) while the
// alert stays, so the index alone may come to name another plot.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/alerts/alert.hpp"
#include "series/study.hpp"

namespace orv::engine {

// What the Alerts list says when no plot of the alert's study is the one it
// was made for.
inline constexpr std::string_view kAlertPlotMissing = "This alert's plot is missing. Make the alert again.";

// The title the alert dialog gives a plot alert: the study's short name, and
// after it the plot's own title unless the plot is untitled or named as its
// study ("RSI" of RSI, "MACD Signal").
std::string plot_alert_title(std::string_view study, const series::PlotSpec& plot);

// The plot at the stored index while that plot has the stored title;
// otherwise the one plot of the study with that title. None when no plot has
// it, or more than one does (the title then names no plot). An alert stored
// without a title goes by its index.
std::optional<std::size_t> alert_plot_index(const condition::Plot& alert, std::span<const series::PlotSpec> plots);

}  // namespace orv::engine
