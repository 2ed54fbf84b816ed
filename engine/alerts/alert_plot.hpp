// Which plot of its study a plot alert watches. An alert stores its plot's
// index and, beside it, the title it was made with; a script's plots can be
// edited (one added before it, one removed, the order changed) while the
// alert stays, so the index alone may come to name another plot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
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
// ... and when several plots have its title and the script changed since the
// alert was made: which of them is its plot can no longer be told.
inline constexpr std::string_view kAlertPlotMayHaveChanged =
    "This alert's plot may have changed: its script has several plots of that title. Open the alert, check what it "
    "watches and save it.";

// The title the alert dialog gives a plot alert: the study's short name, and
// after it the plot's own title unless the plot is untitled or named as its
// study ("RSI" of RSI, "MACD Signal").
std::string plot_alert_title(std::string_view study, const series::PlotSpec& plot);

// Why a plot alert watches no plot of its study.
enum class PlotLost : std::uint8_t { Missing, MayHaveChanged };
std::string_view plot_lost_text(PlotLost lost);

// The plot a plot alert watches among its study's plots, whose entry was
// made from the text of digest `made_from` (empty for a built-in). The one
// plot with the stored title; of several with it, the plot at the stored
// index while the study is made from the text the alert was made with, and
// none once that text changed (MayHaveChanged: the alert never takes
// another plot); none when no plot has the title (Missing). An alert stored
// without a title goes by its index.
std::expected<std::size_t, PlotLost> alert_plot_index(const condition::Plot& alert,
                                                      std::span<const series::PlotSpec> plots,
                                                      std::string_view made_from);

}  // namespace orv::engine
