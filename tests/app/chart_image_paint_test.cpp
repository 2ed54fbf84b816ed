/*
 * Follows a stored picture from its encoded text to the shapes a drawing paints. The first paint
 * of a visible box queues a decoding job and shows a loading text, the finished job asks for a
 * repaint, and a later paint uploads the pixels once and draws them. That progress is kept with
 * the shared image data, so copies of a drawing share one job and one texture. The host here
 * replaces the thread pool and the graphics device with lists, so each test decides when a job
 * runs and can count uploads and releases.
 */
#include "app/chart/media/image_cell.hpp"
#include "app/chart/draw/image_painter.hpp"
#include "app/window/window.hpp"
#include "app/window/png.hpp"
#include "base/base64.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

namespace orv::app {
namespace {

using Kind = RecordingPainter::Kind;

// Shared by every test in the process, so a test compares it with a value read beforehand, not
// with a fixed number.
std::atomic<int> image_test_repaints{0};
void count_image_repaint() { ++image_test_repaints; }

struct ImageTestTextures final : TextureStore {
    // Handles count up from 7, so the first texture a test makes can be recognised by that number
    // when it is released.
    std::uint64_t next = 7;
    std::vector<std::pair<int, int>> made;
    std::vector<std::uint64_t> released;
    std::uint64_t create(int w, int h, const std::uint8_t*) override {
        made.emplace_back(w, h);
        return next++;
    }
    void release(std::uint64_t t) override { released.push_back(t); }
};

// Jobs wait in a list until the test runs them, as a pool would later.
struct ImageTestHost {
    ImageTestTextures textures;
    std::vector<std::function<void()>> jobs;
    ChartImageHost host;
    // The host keeps a pointer to textures and a closure over this, so an ImageTestHost must stay
    // where it was built and not be copied or moved.
    ImageTestHost() {
        host.textures = &textures;
        host.run_job = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        host.repaint = &count_image_repaint;
    }
    void run_jobs() {
        // Takes the whole list before running it, so a job that queues another does not change the
        // vector being walked; the new one waits for the next call. The clear makes the moved-from
        // vector surely empty.
        auto now = std::move(jobs);
        jobs.clear();
        for (auto& j : now) j();
    }
};

// Carries just the encoded text, so its first paint has to go through a job, unlike
// make_decoded_image, which brings its pixels along.
std::shared_ptr<const ImageData> stored_png(int w, int h) {
    RgbaImage image{w, h, std::vector<std::uint8_t>(std::size_t(w) * h * 4, 200)};
    const std::vector<std::uint8_t> bytes = encode_png(image);
    return std::make_shared<const ImageData>(
        ImageData{"pic.png", base::encode_base64(std::string(bytes.begin(), bytes.end()))});
}

const Rect kPane{{0, 0}, {800, 600}};
const DrawStroke kStroke{2.0f, Rgba{100, 50, 200, 255}};

ImagePaintInput image_at(Rect r, bool highlighted = false, std::uint8_t opacity = 255) {
    return {r, kPane, opacity, kStroke, highlighted};
}

std::vector<std::string> texts_of(const RecordingPainter& p) {
    std::vector<std::string> out;
    for (const auto* s : p.of_kind(Kind::Text)) out.push_back(s->text);
    return out;
}

TEST(ChartImagePaint, AnEmptyOrHiddenBoxPaintsNothingAndDecodesNothing) {
    ImageTestHost t;
    const auto image = stored_png(4, 4);
    const Rect cases[] = {
        {{100, 100}, {100, 200}},   // same horizontal position
        {{100, 100}, {200, 100}},   // same vertical position
        {{900, 100}, {1000, 200}},  // right of the pane
        {{100, -300}, {200, -10}},  // above it
    };
    // One host serves all four boxes, so the check after the loop shows that none of them queued a
    // job.
    for (const Rect& r : cases) {
        RecordingPainter p;
        paint_image_drawing(p, image, image_at(r), t.host);
        EXPECT_TRUE(p.shapes().empty());
    }
    EXPECT_TRUE(t.jobs.empty());
    // A box touching the pane's edge counts as visible.
    RecordingPainter p;
    // The box begins at x = 800, exactly where the pane ends. The visibility test includes that
    // edge, so the picture is already requested.
    paint_image_drawing(p, image, image_at({{800, 10}, {900, 50}}), t.host);
    EXPECT_EQ(t.jobs.size(), 1u);
}

TEST(ChartImagePaint, WithoutAPictureTheBoxAsksForOne) {
    ImageTestHost t;
    RecordingPainter p;
    const Rect box{{100, 100}, {300, 200}};
    paint_image_drawing(p, nullptr, image_at(box), t.host);
    ASSERT_EQ(p.of_kind(Kind::RectFilled).size(), 1u);
    // 12 % of each premultiplied channel, plus a half, truncated.
    EXPECT_EQ(p.of_kind(Kind::RectFilled)[0]->colour, (Rgba{12, 6, 24, 31}));
    EXPECT_EQ(p.of_kind(Kind::RectStroke).size(), 1u);  // outlined even when not highlighted
    EXPECT_EQ(texts_of(p), std::vector<std::string>{"Choose image"});
    const auto* text = p.of_kind(Kind::Text)[0];
    EXPECT_EQ(text->font, (FontSpec{FontFamily::Proportional, 13.0f}));
    // The text is centred in the box, whose middle is (100 + 300) / 2 = 200; half a pixel is
    // allowed for rounding.
    EXPECT_NEAR((text->rect.min.x + text->rect.max.x) / 2, 200.0f, 0.5f);
    EXPECT_TRUE(t.jobs.empty());
}

TEST(ChartImagePaint, ANarrowBoxClipsItsTextToItself) {
    ImageTestHost t;
    RecordingPainter p;
    // The box runs 20 units past the pane's right edge at 800, so the clip has to be the overlap
    // of the two and not the box itself.
    paint_image_drawing(p, nullptr, {{{750, 100}, {820, 110}}, kPane, 255, kStroke, false}, t.host);
    const auto clips = p.of_kind(Kind::Clip);
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0]->rect, (Rect{{750, 100}, {800, 110}}));  // the box inside the pane
}

TEST(ChartImagePaint, AStoredPictureLoadsOnceThenShowsFittedAndCentred) {
    struct Case {
        int w, h;
        Rect box;
        Rect drawn;
    };
    // The picture keeps its proportions and takes the smaller of the two scales. 400 x 100 in 200
    // x 200 scales by 0.5 to 200 x 50, leaving 75 above and below. 100 x 100 in 300 x 150 grows by
    // 1.5 to 150 x 150 and starts at 10 + 75 = 85.
    const Case cases[] = {
        {400, 100, {{0, 0}, {200, 200}}, {{0, 75}, {200, 125}}},
        {100, 100, {{10, 20}, {310, 170}}, {{85, 20}, {235, 170}}},
    };
    for (const Case& c : cases) {
        ImageTestHost t;
        const auto image = stored_png(c.w, c.h);
        RecordingPainter first;
        paint_image_drawing(first, image, image_at(c.box), t.host);
        EXPECT_EQ(texts_of(first), std::vector<std::string>{"Loading image\u2026"});
        RecordingPainter second;
        paint_image_drawing(second, image, image_at(c.box), t.host);
        EXPECT_EQ(texts_of(second), std::vector<std::string>{"Loading image\u2026"});
        ASSERT_EQ(t.jobs.size(), 1u);  // one job however often it is painted meanwhile

        // Read just before the job runs, so the check below counts this job's single repaint
        // request and no earlier test's.
        const int repaints = image_test_repaints;
        t.run_jobs();
        EXPECT_EQ(image_test_repaints, repaints + 1);
        RecordingPainter shown;
        // Painted twice into one recorder: two image shapes but one texture show that the second
        // paint reuses the first upload.
        paint_image_drawing(shown, image, image_at(c.box), t.host);
        paint_image_drawing(shown, image, image_at(c.box), t.host);
        ASSERT_EQ(t.textures.made.size(), 1u);  // uploaded once
        EXPECT_EQ(t.textures.made[0], (std::pair{c.w, c.h}));
        const auto images = shown.of_kind(Kind::Image);
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(images[0]->rect, c.drawn);
        EXPECT_EQ(images[0]->colour, (Rgba{255, 255, 255, 255}));
        // The outline belongs to the placeholder; once the picture shows, a box that is not
        // highlighted has none.
        EXPECT_TRUE(shown.of_kind(Kind::RectStroke).empty());
        EXPECT_TRUE(t.jobs.empty());
    }
}

TEST(ChartImagePaint, OpacityTintsThePictureAndTheOutlineFollowsHighlighting) {
    ImageTestHost t;
    const auto image = stored_png(2, 2);
    const Rect box{{0, 0}, {100, 100}};
    // This paint exists to queue the job. Once the job has run, both passes of the loop find a
    // decoded picture and paint it at once.
    RecordingPainter warm;
    paint_image_drawing(warm, image, image_at(box), t.host);
    t.run_jobs();
    for (const bool highlighted : {false, true}) {
        RecordingPainter p;
        paint_image_drawing(p, image, image_at(box, highlighted, 0), t.host);
        ASSERT_EQ(p.of_kind(Kind::Image).size(), 1u);
        // At opacity 0 the image shape is still painted, with a tint of all zeros, because the
        // tint is premultiplied like other colours.
        EXPECT_EQ(p.of_kind(Kind::Image)[0]->colour, (Rgba{0, 0, 0, 0}));
        EXPECT_EQ(p.of_kind(Kind::RectStroke).size(), highlighted ? 1u : 0u);
    }
}

TEST(ChartImagePaint, StoredTextsThatAreNoPictureShowUnavailableForGood) {
    RgbaImage tiny{1, 1, {1, 2, 3, 4}};
    const std::vector<std::uint8_t> png = encode_png(tiny);
    const std::string gif = "GIF89a\x01\x00\x01\x00\x80\x00\x00";
    const std::string cases[] = {
        std::string(kChartImageMaxEncoded + 1, 'A'),  // refused by its length alone
        "not base64!",
        base::encode_base64(gif),
        base::encode_base64(std::string(png.begin(), png.begin() + 20)),
    };
    for (const std::string& encoded : cases) {
        ImageTestHost t;
        const auto image = std::make_shared<const ImageData>(ImageData{"x.png", encoded});
        const Rect box{{0, 0}, {100, 100}};
        RecordingPainter p;
        paint_image_drawing(p, image, image_at(box), t.host);
        t.run_jobs();
        // Painting several frames shows that the failure is remembered. If it were not, each frame
        // would queue the same doomed job again and the text would flicker back to loading.
        for (int frame = 0; frame < 3; ++frame) {
            RecordingPainter later;
            paint_image_drawing(later, image, image_at(box), t.host);
            EXPECT_EQ(texts_of(later), std::vector<std::string>{"Image unavailable"});
        }
        EXPECT_TRUE(t.jobs.empty());
        EXPECT_TRUE(t.textures.made.empty());
    }
}

TEST(ChartImagePaint, CopiesShareOneJobAndOneTextureReleasedWithTheLastHolder) {
    // Declared before the image, so it is destroyed after it: dropping the last holder calls
    // release on this host's texture store, which must still exist.
    ImageTestHost t;
    auto image = stored_png(3, 3);
    std::shared_ptr<const ImageData> copy = image;  // another drawing or an undo snapshot
    const Rect box{{0, 0}, {30, 30}};
    RecordingPainter p;
    paint_image_drawing(p, image, image_at(box), t.host);
    paint_image_drawing(p, copy, image_at(box), t.host);
    EXPECT_EQ(t.jobs.size(), 1u);
    t.run_jobs();
    paint_image_drawing(p, image, image_at(box), t.host);
    paint_image_drawing(p, copy, image_at(box), t.host);
    EXPECT_EQ(t.textures.made.size(), 1u);
    // The texture outlives the first holder, because the copy may still be painted; it is released
    // at the moment the second one goes.
    image.reset();
    EXPECT_TRUE(t.textures.released.empty());
    copy.reset();
    EXPECT_EQ(t.textures.released, std::vector<std::uint64_t>{7});
}

TEST(ChartImagePaint, AJobForADeletedDrawingStillFinishesQuietly) {
    ImageTestHost t;
    auto image = stored_png(3, 3);
    RecordingPainter p;
    paint_image_drawing(p, image, image_at({{0, 0}, {30, 30}}), t.host);
    image.reset();  // the job's own reference keeps the picture alive
    t.run_jobs();
    // Finishing the job makes no texture by itself. The upload waits for a paint, and with the
    // drawing gone none comes.
    EXPECT_TRUE(t.textures.made.empty());
}

TEST(ChartImagePaint, APoisonedStateShowsUnavailable) {
    ImageTestHost t;
    const auto image = stored_png(3, 3);
    try {
        // The exception leaves the block while the guard is held, so the lock is released during
        // unwinding and the state counts as poisoned from then on. Painting must neither throw nor
        // trust the half-changed state, so it shows the failure text and queues nothing.
        auto guard = image->cell->state.lock();
        throw std::runtime_error("failed while holding the picture");
    } catch (const std::runtime_error&) {}
    RecordingPainter p;
    paint_image_drawing(p, image, image_at({{0, 0}, {30, 30}}), t.host);
    EXPECT_EQ(texts_of(p), std::vector<std::string>{"Image unavailable"});
    EXPECT_TRUE(t.jobs.empty());
}

TEST(ChartImagePaint, AFreshPickArrivesDecodedAndIsOnlyUploaded) {
    ImageTestHost t;
    // Two pixels of four bytes make the 8 bytes. The encoded text "AAAA" is no picture, so an
    // image on screen proves that the pixels handed in were used and the text was not decoded.
    DecodedPicture picture{2, 1, std::vector<std::uint8_t>(8, 255)};
    const auto image = make_decoded_image("a.png", "AAAA", std::move(picture));
    RecordingPainter p;
    paint_image_drawing(p, image, image_at({{0, 0}, {40, 20}}), t.host);
    EXPECT_TRUE(t.jobs.empty());
    EXPECT_EQ(t.textures.made.size(), 1u);
    EXPECT_EQ(p.of_kind(Kind::Image).size(), 1u);
}

}  // namespace
}  // namespace orv::app
