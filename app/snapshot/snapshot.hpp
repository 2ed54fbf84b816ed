// Snapshots of the chart grid: the window's picture is cropped to the grid
// and saved as a PNG file, copied, or kept for the agent as base64 PNG.
#pragma once

#include "app/window/png.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "core/timeframe.hpp"

#include <array>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct Chart;
struct NotesState;

// The user's own snapshots folder, or "snapshots" in the workspace folder.
std::filesystem::path snapshots_folder(const std::optional<std::filesystem::path>& own_folder,
                                       const core::Workspace& workspace);

// What taking a snapshot reads and tells: the active chart names the file.
struct SnapshotContext {
    SnapshotState& snapshot;
    NotesState& notes;
    const Chart& chart;
    const std::optional<std::filesystem::path>& own_folder;  // none: the workspace's
    const core::Workspace& workspace;
};

// "<ticker>_<interval>_<local time>.png", with characters that files cannot
// carry in the ticker replaced by "-".
std::string snapshot_file_name(std::string_view symbol_id, core::Timeframe tf, const std::tm& local_time);
// `name` in `folder`, or "<stem>_2.png", "<stem>_3.png", ... when a snapshot
// of the same chart was saved in the same second: none replaces another.
// Each name is looked at from `root` (the folder the snapshots are kept
// under; empty: `folder`), no link on the way followed.
std::filesystem::path unused_snapshot_path(const std::filesystem::path& folder, const std::string& name,
                                           const std::filesystem::path& root = {});

// The part of the picture under `rect` (points), at `pixels_per_point`; none
// when nothing of it lies inside the picture.
std::optional<RgbaImage> crop_to_points(const RgbaImage& image, const std::array<float, 4>& rect,
                                        float pixels_per_point);
// Scaled down by an integer factor, each pixel the average of its block.
RgbaImage scale_down(const RgbaImage& image, int factor);

// The snapshot step of the frame: asks the window for its picture while a
// snapshot waits, and takes the picture in when it arrives.
void take_snapshot(SnapshotContext cx, const RgbaImage* screenshot, bool& screenshot_wanted, float pixels_per_point);

}  // namespace orv::app
