/*
 * Paints an image box on each call and moves its picture through the states kept in the image's
 * shared cell: idle, loading, decoded, texture or failed. The first paint that finds an idle cell
 * marks it loading and hands the decode to the host's job runner. The job stores its result in the
 * cell under the same lock and asks for a repaint, and a later paint turns the decoded pixels into
 * a texture. A state with nothing to draw gives a placeholder text instead.
 */
#include "app/chart/draw/image_painter.hpp"

#include "app/pictures/chart_image_load.hpp"
#include "app/chart/media/image_cell.hpp"
#include "app/window/window.hpp"
#include "base/base64.hpp"

#include <algorithm>
#include <cmath>
#include <new>

namespace orv::app {

namespace {

// The negated comparisons also refuse a box with a NaN edge. A box that only touches the clip
// counts as visible. The paint function returns early on this test, so a picture out of view isn't
// decoded yet.
bool image_rect_visible(Rect r, Rect clip) {
    if (!(r.max.x > r.min.x) || !(r.max.y > r.min.y)) return false;
    return r.min.x <= clip.max.x && r.max.x >= clip.min.x && r.min.y <= clip.max.y && r.max.y >= clip.min.y;
}

// Keeps 12% of a channel, rounded to nearest by the added 0.5: 200 becomes 24.5 and is cut to 24,
// 255 becomes 31.1 and is cut to 31.
std::uint8_t image_fade_channel(std::uint8_t c) {
    const float v = float(c) * 0.12f + 0.5f;
    return std::uint8_t(std::clamp(v, 0.0f, 255.0f));
}

void paint_image_placeholder(Painter& painter, const ImagePaintInput& in, std::string_view text) {
    const Rgba c = in.stroke.colour;
    // Alpha is faded with the colour channels because the stroke colour is premultiplied.
    painter.rect_filled(
        in.rect,
        Rgba{image_fade_channel(c.r), image_fade_channel(c.g), image_fade_channel(c.b), image_fade_channel(c.a)}, 0.0f);
    painter.rect_stroke(in.rect, c, 0.0f, in.stroke.width);
    const FontSpec font{FontFamily::Proportional, 13.0f};
    const Vec2 size = painter.text_size(font, text);
    const Vec2 centre = in.rect.center();
    // The text is held to the part of the box inside the pane, so a long text in a small box is
    // cut at its edges.
    const Rect inside{{std::max(in.rect.min.x, in.clip.min.x), std::max(in.rect.min.y, in.clip.min.y)},
                      {std::min(in.rect.max.x, in.clip.max.x), std::min(in.rect.max.y, in.clip.max.y)}};
    painter.push_clip(inside);
    painter.text({centre.x - size.x * 0.5f, centre.y - size.y * 0.5f}, font, c, text);
    painter.pop_clip();
}

struct ShownTexture {
    std::uint64_t id = 0;
    std::uint32_t width = 0, height = 0;
};

void paint_image_picture(Painter& painter, const ImagePaintInput& in, const ShownTexture& texture) {
    const float w = float(texture.width), h = float(texture.height);
    const float sx = in.rect.width() / w, sy = in.rect.height() / h;
    // The smaller ratio fits the whole picture: 400 by 200 in a box of 100 by 100 gives 0.25 and
    // 0.5, so it is drawn 100 by 50, centred.
    const float scale = std::fmin(sx, sy);  // the other one when either is not a number
    const Vec2 centre = in.rect.center();
    const float half_w = w * scale * 0.5f, half_h = h * scale * 0.5f;
    const Rect drawn{{centre.x - half_w, centre.y - half_h}, {centre.x + half_w, centre.y + half_h}};
    painter.image(drawn, texture.id, Rgba{in.opacity, in.opacity, in.opacity, in.opacity});
    if (in.highlighted) painter.rect_stroke(in.rect, in.stroke.colour, 0.0f, in.stroke.width);
}

}  // namespace

void paint_image_drawing(Painter& painter, const std::shared_ptr<const ImageData>& image, const ImagePaintInput& in,
                         ChartImageHost& host) {
    if (!image_rect_visible(in.rect, in.clip)) return;
    if (!image) {
        paint_image_placeholder(painter, in, kImagePlaceholderChoose);
        return;
    }
    if (!image->cell) {
        paint_image_placeholder(painter, in, kImagePlaceholderUnavailable);
        return;
    }
    std::string_view placeholder;
    ShownTexture shown;
    {
        // The lock covers only this block. The texture's id and size are copied out, and the
        // painting happens after it is released.
        auto state = image->cell->state.lock();
        if (state.poisoned()) {
            placeholder = kImagePlaceholderUnavailable;
        } else if (std::holds_alternative<ImageIdle>(*state)) {
            // Loading is set under the lock before the job starts: one job per picture.
            *state = ImageLoading{};
            placeholder = kImagePlaceholderLoading;
            // The runner is called with the cell's lock held and the job takes that lock to store
            // its result, so the runner must queue the job, not run it inline. With no runner the
            // cell goes back to idle and the next paint tries again.
            if (host.run_job) {
                host.run_job([image, repaint = host.repaint] { chart_image_job(image, repaint); });
            } else {
                *state = ImageIdle{};
            }
        } else if (std::holds_alternative<ImageLoading>(*state)) {
            placeholder = kImagePlaceholderLoading;
        } else if (auto* picture = std::get_if<DecodedPicture>(&*state)) {
            // Without a texture store the decoded picture stays in the cell for a later paint.
            if (!host.textures) {
                placeholder = kImagePlaceholderLoading;
            } else {
                const std::uint64_t id =
                    host.textures->create(int(picture->width), int(picture->height), picture->pixels.data());
                // An id of 0 means the texture wasn't made. Nothing here leaves the failed state,
                // so it isn't tried again on every paint.
                if (id == 0) {
                    *state = ImageFailed{};
                    placeholder = kImagePlaceholderUnavailable;
                } else {
                    *state = ImageTexture(host.textures, id, picture->width, picture->height);
                }
            }
        } else if (std::holds_alternative<ImageFailed>(*state)) {
            placeholder = kImagePlaceholderUnavailable;
        }
        if (const auto* texture = std::get_if<ImageTexture>(&*state); texture && placeholder.empty())
            shown = {texture->id(), texture->width(), texture->height()};
    }
    if (shown.id != 0) paint_image_picture(painter, in, shown);
    else paint_image_placeholder(painter, in, placeholder.empty() ? kImagePlaceholderUnavailable : placeholder);
}

void chart_image_job(const std::shared_ptr<const ImageData>& image, void (*repaint)()) {
    // Starts as failed, so a text that is too long, bad base64 or an unreadable picture needs no
    // branch of its own.
    ImageState result = ImageFailed{};
    // The stored fields never change once made, so they are read without the lock.
    const std::string& encoded = image->encoded;
    try {
        if (encoded.size() <= kChartImageMaxEncoded) {
            if (std::optional<std::string> bytes = base::decode_base64(encoded)) {
                if (auto picture = load_chart_image(*bytes)) result = std::move(*picture);
            }
        }
    } catch (const std::bad_alloc&) {
        result = ImageFailed{};  // out of memory: the picture stays unavailable, nothing else suffers
    }
    if (image->cell) {
        auto state = image->cell->state.lock();
        if (!state.poisoned()) *state = std::move(result);
    }
    // Called once the lock is released, so the paint it asks for can read the new state.
    if (repaint) repaint();
}

}  // namespace orv::app
