// Painting an Image drawing: its picture fitted into the box between its
// first two anchors, or a tinted placeholder while there is none to show.
// A stored picture is decoded when first painted, by a job off the
// interface thread; the texture then lives as long as the picture.
#pragma once

#include "app/chart/draw/strokes.hpp"
#include "app/chart/mod/drawing.hpp"
#include "app/ui/painter.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

namespace orv::app {

class TextureStore;

inline constexpr std::string_view kImagePlaceholderChoose = "Choose image";
inline constexpr std::string_view kImagePlaceholderLoading = "Loading image\u2026";
inline constexpr std::string_view kImagePlaceholderUnavailable = "Image unavailable";

// The base64 length of 2 MiB: longer stored texts are refused unread.
inline constexpr std::size_t kChartImageMaxEncoded = 2'796'204;

// What the image painter needs from the window.
struct ChartImageHost {
    TextureStore* textures = nullptr;  // none: decoded pictures wait for one
    // Runs a decode job off the interface thread (the data-parallel pool).
    std::function<void(std::function<void()>)> run_job;
    void (*repaint)() = nullptr;  // callable from any thread
};

struct ImagePaintInput {
    Rect rect;  // the box between the first two anchors, screen pixels
    Rect clip;  // the pane's clip rectangle
    std::uint8_t opacity = 255;
    DrawStroke stroke;  // premultiplied colour; width already widened when highlighted
    bool highlighted = false;
};

// `image` is none when no picture was ever chosen.
void paint_image_drawing(Painter& painter, const std::shared_ptr<const ImageData>& image, const ImagePaintInput& in,
                         ChartImageHost& host);

// Decodes a stored picture into its cell, then asks for a repaint. Holds
// its own reference, so the drawing may go meanwhile.
void chart_image_job(const std::shared_ptr<const ImageData>& image, void (*repaint)());

}  // namespace orv::app
