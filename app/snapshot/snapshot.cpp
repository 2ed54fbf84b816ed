#include "app/snapshot/snapshot.hpp"

#include "app/chart_slot.hpp"
#include "app/notes/notes_state.hpp"
#include "app/snapshot/snapshot_state.hpp"
#include "app/notes/notes.hpp"
#include "app/ui/icons.hpp"
#include "base/base64.hpp"
#include "base/regular_file.hpp"
#include "core/symbol_text.hpp"
#include "core/workspace.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orv::app {

std::filesystem::path snapshots_folder(const std::optional<std::filesystem::path>& own_folder,
                                       const core::Workspace& workspace) {
    return own_folder ? *own_folder : workspace.dir / "snapshots";
}

std::string snapshot_file_name(std::string_view symbol_id, core::Timeframe tf, const std::tm& t) {
    std::string ticker(core::symbol_ticker(symbol_id));
    for (char& c : ticker)
        if (std::string_view(" \"*/:<>?\\|").find(c) != std::string_view::npos) c = '-';
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d_%H-%M-%S", &t);
    return ticker + "_" + core::format_timeframe(tf) + "_" + when + ".png";
}

std::filesystem::path unused_snapshot_path(const std::filesystem::path& folder, const std::string& name,
                                           const std::filesystem::path& root) {
    std::filesystem::path path = folder / name;
    const std::string stem = std::filesystem::path(name).stem().string();
    // Anything at a name takes it, a link that leads nowhere too; looked at from the root.
    const auto taken = [&](const std::filesystem::path& p) {
        auto there = base::look_at_own_file(root.empty() ? folder : root, p);
        return !there || there->kind != base::OwnEntry::Kind::Missing;
    };
    for (int n = 2; taken(path) && n < 10'000; ++n) path = folder / (stem + "_" + std::to_string(n) + ".png");
    return path;
}

std::optional<RgbaImage> crop_to_points(const RgbaImage& image, const std::array<float, 4>& rect, float ppp) {
    auto px = [&](float v, int limit) { return std::clamp(static_cast<int>(std::lround(ppp * v)), 0, limit); };
    const int x0 = px(rect[0], image.width), y0 = px(rect[1], image.height);
    const int x1 = std::max(px(rect[2], image.width), x0), y1 = std::max(px(rect[3], image.height), y0);
    if (x1 == x0 || y1 == y0) return std::nullopt;
    RgbaImage out{x1 - x0, y1 - y0, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = y0; y < y1; ++y)
        std::copy_n(image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x0) * 4,
                    static_cast<std::size_t>(out.width) * 4,
                    out.pixels.data() + static_cast<std::size_t>(y - y0) * out.width * 4);
    return out;
}

RgbaImage scale_down(const RgbaImage& image, int s) {
    if (s < 2) return image;
    RgbaImage out{image.width / s, image.height / s, {}};
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                unsigned sum = 0;
                for (int dy = 0; dy < s; ++dy)
                    for (int dx = 0; dx < s; ++dx)
                        sum += image.pixels[(static_cast<std::size_t>(y * s + dy) * image.width + x * s + dx) * 4 + ch];
                out.pixels[(static_cast<std::size_t>(y) * out.width + x) * 4 + ch] =
                    static_cast<std::uint8_t>(sum / unsigned(s * s));
            }
    return out;
}

namespace {

void save_snapshot_file(SnapshotContext cx, const RgbaImage& image) {
    const std::filesystem::path folder = snapshots_folder(cx.own_folder, cx.workspace);
    // The folder the user chose is taken as it stands; the workspace's
    // "snapshots" folder is the program's own and held from the workspace.
    const std::filesystem::path root = cx.own_folder ? *cx.own_folder : cx.workspace.dir;
    // The folder the user named is made on first use (an error is the write's to tell).
    if (cx.own_folder) (void)base::make_named_folder(root);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const Chart& chart = cx.chart;
    const std::filesystem::path path =
        unused_snapshot_path(folder, snapshot_file_name(chart.symbol.id, chart.tf, local), root);
    const std::string name = path.filename().string();
    if (auto written = write_png_file(root, path, image); !written) {
        post_note(cx.notes, icon::kCamera, "Couldn't save the snapshot", written.error(), std::nullopt, true);
        return;
    }
    post_note(cx.notes, icon::kCamera, "Snapshot saved", name, path.string(), true);
}

}  // namespace

void take_snapshot(SnapshotContext cx, const RgbaImage* screenshot, bool& screenshot_wanted, float ppp) {
    if (!cx.snapshot.request) return;
    if (!screenshot) {
        screenshot_wanted = true;
        return;
    }
    const SnapshotTarget target = *cx.snapshot.request;
    cx.snapshot.request.reset();
    auto cropped = crop_to_points(*screenshot, cx.snapshot.rect, ppp);
    if (!cropped) return;
    switch (target) {
        case SnapshotTarget::Clipboard:
            // This system's clipboard takes text only; saying "copied" would be untrue.
            post_note(cx.notes, icon::kCamera, "Couldn't copy the snapshot",
                      "Pictures can't be put on the clipboard here. Use Download image instead.", std::nullopt, true);
            break;
        case SnapshotTarget::Agent: {
            const int s = std::max(1, static_cast<int>(std::lround(ppp)));
            const std::vector<std::uint8_t> png = encode_png(scale_down(*cropped, s));
            cx.snapshot.for_agent =
                png.empty()
                    ? std::string()
                    : base::encode_base64(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
            ++cx.snapshot.agent_pictures;
            break;
        }
        case SnapshotTarget::File: save_snapshot_file(cx, *cropped); break;
    }
}

}  // namespace orv::app
