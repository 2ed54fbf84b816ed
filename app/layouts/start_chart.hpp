// The chart a new layout starts with, and so the window's first chart: the
// first starter symbol at one hour, with the volume study.
#pragma once

#include "app/chart/mod/chart.hpp"

namespace orv::app {

Chart start_chart();
void add_volume_study(Chart& chart);

}  // namespace orv::app
