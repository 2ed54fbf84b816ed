// Choosing a picture for an Image drawing: the desktop's file dialog and the
// loader run on a short-lived thread of their own, which sends exactly one
// result through a channel; the interface thread only ever tries to receive.
#pragma once

#include "app/chart/media/file_dialog.hpp"
#include "app/chart/mod/drawing.hpp"
#include "base/channel.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace orv::app {

inline constexpr std::string_view kImageUnreadable = "Could not read the image file.";
inline constexpr std::size_t kImageNameMaxChars = 120;

// What a pick is for: the chart (its identity and drawings revision when
// the pick started) and the Image drawing.
struct PickTarget {
    std::uint64_t chart = 0;
    std::uint64_t drawings_revision = 0;
    std::uint64_t drawing_id = 0;
    friend bool operator==(const PickTarget&, const PickTarget&) = default;
};

struct PickNothingChosen {};
// The one message of a pick: nothing chosen, a decoded picture, or a
// sentence for the user.
using PickResult = std::variant<PickNothingChosen, std::shared_ptr<const ImageData>, std::string>;

struct ImagePick {
    base::Receiver<PickResult> results;
    PickTarget target;
};

// Runs the dialog to its end on the calling thread.
using FileChooser = std::function<DialogOutcome()>;

// "Choose chart image", one filter "PNG and JPEG images" over png, jpg, jpeg.
OpenFileDialog chart_image_dialog();

// Starts the loader thread and returns at once.
ImagePick pick_chart_image(PickTarget target, FileChooser chooser, void (*repaint)());

// The loader: sends exactly one result, then asks for a repaint.
void chart_image_loader_thread(base::Sender<PickResult> results, const FileChooser& chooser, void (*repaint)());

// The file's bytes, or the loader's message: a larger file than a picture may
// have is refused without reading it whole, and only regular files are read.
std::expected<std::string, std::string> read_chart_image_file(const std::string& path);

// The file's name as shown: the path's final component ("Image" when there
// is none or it is not valid UTF-8), control characters removed, at most
// 120 characters.
std::string chart_image_name(std::string_view path);

}  // namespace orv::app
