#include "app/chart/media/image_pick.hpp"

#include "app/pictures/chart_image_load.hpp"
#include "app/chart/media/image_cell.hpp"
#include "base/base64.hpp"
#include "base/text.hpp"
#include "base/thread.hpp"
#include "base/regular_file.hpp"

namespace orv::app {

namespace {

bool is_control_code_point(char32_t c) { return c <= 31 || (c >= 127 && c <= 159); }

// The final component of a slash-separated path, trailing slashes ignored.
std::string_view final_component(std::string_view path) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

OpenFileDialog chart_image_dialog() { return {"Choose chart image", "PNG and JPEG images", {"png", "jpg", "jpeg"}}; }

std::string chart_image_name(std::string_view path) {
    const std::string_view last = final_component(path);
    if (last.empty() || !base::is_valid_utf8(last)) return "Image";
    std::string out;
    std::size_t kept = 0;
    for (std::size_t pos = 0; pos < last.size() && kept < kImageNameMaxChars;) {
        const char32_t c = base::next_code_point(last, pos);
        if (is_control_code_point(c)) continue;
        base::append_utf8(out, c);
        ++kept;
    }
    return out;
}

std::expected<std::string, std::string> read_chart_image_file(const std::string& path) {
    auto bytes = base::read_regular_file(path, kChartImageMaxBytes);
    if (bytes) return std::move(*bytes);
    if (bytes.error().kind == base::FileReadError::Kind::TooLarge)
        return std::unexpected(std::string(kImageTooLargeFile));
    return std::unexpected(std::string(kImageUnreadable));
}

void chart_image_loader_thread(base::Sender<PickResult> results, const FileChooser& chooser, void (*repaint)()) {
    PickResult result = PickNothingChosen{};
    const DialogOutcome chosen = chooser ? chooser() : DialogOutcome(std::unexpected(std::string(kNoFileChooser)));
    if (!chosen) {
        result = chosen.error();
    } else if (*chosen) {
        const std::string& path = **chosen;
        if (auto bytes = read_chart_image_file(path); !bytes) {
            result = bytes.error();
        } else if (auto picture = load_chart_image(*bytes); !picture) {
            result = picture.error();
        } else {
            result = make_decoded_image(chart_image_name(path), base::encode_base64(*bytes), std::move(*picture));
        }
    }
    results.send(std::move(result));
    if (repaint) repaint();
}

ImagePick pick_chart_image(PickTarget target, FileChooser chooser, void (*repaint)()) {
    auto [tx, rx] = base::make_channel<PickResult>();
    base::NamedThread thread("image-pick", [tx = std::move(tx), chooser = std::move(chooser), repaint]() mutable {
        chart_image_loader_thread(std::move(tx), chooser, repaint);
    });
    thread.detach();
    return ImagePick{std::move(rx), target};
}

}  // namespace orv::app
