// The application's chart-picture state: the pending pick (at most one) and
// what the image painter uses of the window (texture store, decode pool).
#pragma once

#include "app/chart/media/image_jobs.hpp"
#include "app/chart/draw/image_painter.hpp"
#include "app/chart/media/image_pick.hpp"

#include <memory>
#include <optional>

namespace orv::app {

struct ChartImagesState {
    std::optional<ImagePick> pick;
    std::unique_ptr<ImageJobs> jobs = std::make_unique<ImageJobs>();
    ChartImageHost host;
};

}  // namespace orv::app
