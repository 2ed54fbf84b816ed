/*
 * Checks the snapshot code from file naming through cropping to the finished PNG, without a real
 * window. Synthetic pictures whose pixels hold their own coordinates stand in for the screen, so a
 * test can tell where a crop began by reading one pixel. The later tests set a rectangle and a
 * request on the app's snapshot state, call take_snapshot, and then read the outcome from the last
 * popup, the saved file or the agent's text.
 */
#include "app/snapshot/snapshot.hpp"
#include "tests/app/app_test_util.hpp"
#include "app/notes/notes_state.hpp"
#include "core/settings.hpp"
#include "app/snapshot/snapshot_state.hpp"

#include <gtest/gtest.h>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
// The test files build unoptimised, where GCC's SSE2 byte shifts need constants
// that stb's JPEG resampler passes as arguments; the snapshots are PNG.
#define STBI_NO_SIMD
#include <stb/stb_image.h>

#include <fstream>

namespace orv::app {
namespace {

using testing_util::AppHarness;

// Red holds the column and green the row, both modulo 256, so column 300 reads 44. Checks on
// position should therefore use coordinates below 256. Rows are packed with no padding, four bytes
// per pixel.
RgbaImage gradient(int w, int h) {
    RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &img.pixels[(std::size_t(y) * w + x) * 4];
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 7, p[3] = 255;
        }
    return img;
}

TEST(Snapshots, FileNamesCarryTickerIntervalAndTime) {
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, so 125 and 2 mean March 2025.
    t.tm_year = 125, t.tm_mon = 2, t.tm_mday = 2, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3;
    EXPECT_EQ(snapshot_file_name("NASDAQ:BRK/B", {1, core::TimeUnit::Day}, t), "BRK-B_1D_2025-03-02_09-05-03.png");
    EXPECT_EQ(snapshot_file_name("X", {4, core::TimeUnit::Hour}, t), "X_4h_2025-03-02_09-05-03.png");
}

TEST(Snapshots, TwoInTheSameSecondKeepBoth) {
    test::TempDir dir;
    const std::string name = "AAPL_1D_2025-01-31_14-05-09.png";
    EXPECT_EQ(unused_snapshot_path(dir.path(), name), dir / name);
    // The temporary stream closes at the end of the statement, so the file exists before the next
    // call looks for a free name.
    std::ofstream(dir / name) << "first";
    EXPECT_EQ(unused_snapshot_path(dir.path(), name), dir / "AAPL_1D_2025-01-31_14-05-09_2.png");
    std::ofstream(dir / "AAPL_1D_2025-01-31_14-05-09_2.png") << "second";
    EXPECT_EQ(unused_snapshot_path(dir.path(), name), dir / "AAPL_1D_2025-01-31_14-05-09_3.png");
}

TEST(Snapshots, CropFollowsThePixelDensityAndAnEmptyBoxGivesNothing) {
    const RgbaImage shot = gradient(300, 200);
    // Points times density give pixels: x runs from 15 to 165 and y from 30 to 90, hence 150 x 60.
    auto crop = crop_to_points(shot, {10, 20, 110, 60}, 1.5f);
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->width, 150);
    EXPECT_EQ(crop->height, 60);
    EXPECT_EQ(crop->pixels[0], 15);  // column 15, row 30
    EXPECT_EQ(crop->pixels[1], 30);
    // The box starts at column 400 of a picture 300 wide, so nothing overlaps.
    EXPECT_FALSE(crop_to_points(shot, {400, 10, 500, 50}, 1.0f));
    // Five columns halve to two; the odd last column gets no pixel of its own.
    const RgbaImage half = scale_down(gradient(5, 4), 2);
    EXPECT_EQ(half.width, 2);
    EXPECT_EQ(half.height, 2);
    EXPECT_EQ(half.pixels[0], 0);  // (0 + 1 + 0 + 1) / 4
}

TEST(Snapshots, ASavedSnapshotIsAValidPngOfTheChartGrid) {
    AppHarness h;
    h.app->snapshot.rect = {100, 50, 400, 250};
    h.app->snapshot.request = SnapshotTarget::File;
    bool wanted = false;
    const SnapshotContext cx{h.app->snapshot, h.app->notes, h.app->active_slot.chart, h.app->folders.snapshots,
                             h.app->workspace};
    // With no picture yet, the call only raises the flag; the request must survive until the
    // second call brings the picture and clears it.
    take_snapshot(cx, nullptr, wanted, 1.0f);
    EXPECT_TRUE(wanted);  // the window is asked for its picture
    const RgbaImage shot = gradient(800, 600);
    take_snapshot(cx, &shot, wanted, 1.0f);
    EXPECT_FALSE(h.app->snapshot.request);
    ASSERT_FALSE(h.app->notes.popups.empty());
    const Notice& note = h.app->notes.popups.back().note;
    EXPECT_EQ(note.title, "Snapshot saved");
    ASSERT_TRUE(note.action);
    int w = 0, hgt = 0, n = 0;
    // The final 4 forces RGBA output whatever the file stores, so px[0] and px[1] are red and
    // green.
    unsigned char* px = stbi_load(note.action->c_str(), &w, &hgt, &n, 4);
    ASSERT_TRUE(px);
    EXPECT_EQ(w, 300);
    EXPECT_EQ(hgt, 200);
    // The crop starts at column 100, row 50, both below the gradient's wrap at 256.
    EXPECT_EQ(px[0], 100);
    EXPECT_EQ(px[1], 50);
    stbi_image_free(px);
    EXPECT_EQ(std::filesystem::path(*note.action).parent_path(), h.dir / "snapshots");
}

// A snapshot of the window's top-left 10 x 10 points, taken at once from a gradient picture.
void snap(App& app, SnapshotTarget target, int picture_size, float pixels_per_point) {
    app.snapshot.rect = {0, 0, 10, 10};
    app.snapshot.request = target;
    bool wanted = false;
    const RgbaImage shot = gradient(picture_size, picture_size);
    take_snapshot({app.snapshot, app.notes, app.active_slot.chart, app.folders.snapshots, app.workspace}, &shot, wanted,
                  pixels_per_point);
}

TEST(Snapshots, AnUnwritableFolderIsReported) {
    AppHarness h;
    std::ofstream(h.dir / "blocker") << "x";
    // A regular file sits where a parent folder is needed, so the folder can't be created,
    // whatever the user's permissions.
    h.app->folders.snapshots = h.dir / "blocker" / "inside";
    snap(*h.app, SnapshotTarget::File, 20, 1.0f);
    ASSERT_FALSE(h.app->notes.popups.empty());
    EXPECT_EQ(h.app->notes.popups.back().note.title, "Couldn't save the snapshot");
    EXPECT_FALSE(h.app->notes.popups.back().note.body.empty());
}

TEST(Snapshots, ACopyThatCannotBeMadeIsNotReportedAsDone) {
    AppHarness h;
    snap(*h.app, SnapshotTarget::Clipboard, 20, 1.0f);
    ASSERT_FALSE(h.app->notes.popups.empty());
    EXPECT_EQ(h.app->notes.popups.back().note.title, "Couldn't copy the snapshot");
}

TEST(Snapshots, TheAgentGetsAHalfSizePngInBase64) {
    AppHarness h;
    snap(*h.app, SnapshotTarget::Agent, 40, 1.5f);
    // Eleven base64 characters carry 66 bits: the 8 signature bytes plus two zero bits from the
    // length of the first chunk.
    EXPECT_TRUE(h.app->snapshot.for_agent.starts_with("iVBORw0KGgo"));  // the PNG signature
}

}  // namespace
}  // namespace orv::app
