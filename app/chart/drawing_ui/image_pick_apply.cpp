/*
 * Starts an image pick for a drawing and later puts its outcome into the chart.
 * request_chart_image stores the pick with a target: the chart's identity, its drawings revision
 * and the drawing id. receive_picked_image polls that pick, clears it once it has ended, and
 * compares the target with the chart before writing.
 */
#include "app/chart/drawing_ui/image_pick_apply.hpp"

#include "app/chart/draw/chart_images_state.hpp"
#include "app/chart/mod/chart.hpp"
#include "app/chart/mod/drawing_edit.hpp"
#include "app/window/desktop.hpp"
#include "app/window/window.hpp"
#include "app/ui/icons.hpp"

namespace orv::app {

namespace {

Drawing* pick_target_drawing(Chart& chart, const PickTarget& target) {
    // Any change that raises the revision while the pick is open voids it, even a change to
    // another drawing.
    if (chart.identity != target.chart || chart.drawings_revision != target.drawings_revision) return nullptr;
    for (Drawing& d : chart.drawings)
        if (d.id == target.drawing_id) return d.tool == DrawTool::Image ? &d : nullptr;
    return nullptr;
}

void post_image_notice(NotesState& notes, std::string_view title, std::string_view body, NoteTimes times) {
    post_note(notes, icon::kWarningCircle, title, body, std::nullopt, true, times);
}

}  // namespace

bool receive_picked_image(std::optional<ImagePick>& pick, Chart& chart, NotesState& notes,
                          std::optional<LastDrawingEdit>& last_edit, double now, NoteTimes times) {
    if (!pick) return false;
    std::optional<PickResult> result = pick->results.try_recv();
    // No result on a connected channel means the pick is still running, so it stays pending; a
    // disconnected one falls through to the lost-image notice.
    if (!result && !pick->results.disconnected()) return false;
    // Copied out because the reset below destroys the pick that holds it.
    const PickTarget target = pick->target;
    pick.reset();
    if (!result) {
        post_image_notice(notes, kImageImportFailedTitle, kImageLoadLost, times);
        return false;
    }
    if (const auto* message = std::get_if<std::string>(&*result)) {
        post_image_notice(notes, kImageImportFailedTitle, *message, times);
        return false;
    }
    auto* image = std::get_if<std::shared_ptr<const ImageData>>(&*result);
    if (!image) return false;  // nothing chosen
    // A null image ends like a vanished target, with the canceled notice.
    Drawing* drawing = *image ? pick_target_drawing(chart, target) : nullptr;
    if (!drawing) {
        post_image_notice(notes, kImageImportCanceledTitle, kImageImportCanceledBody, times);
        return false;
    }
    // The snapshot copies the list; the drawing found above stays where it is.
    const bool merges =
        last_edit && last_edit->id == target.drawing_id && now - last_edit->at <= kDrawingEditMergeSeconds;
    // Must run before the image is replaced, so that undo brings the old one back. With the last
    // edit at 10.0, a picture at 11.0 merges and one at 11.5 gets its own step.
    if (!merges) push_drawings_undo(chart);
    last_edit = LastDrawingEdit{target.drawing_id, now};
    drawing->image = std::move(*image);
    ++chart.drawings_revision;
    return true;
}

void request_chart_image(ChartImagesState& images, const Chart& chart, std::uint64_t drawing_id) {
    if (headless()) return;
    images.pick.reset();
    images.pick = pick_chart_image(
        {chart.identity, chart.drawings_revision, drawing_id},
        [] { return run_open_file_dialog(chart_image_dialog()); }, &wake_window);
}

bool chart_image_pick_pending(const ChartImagesState& images) { return images.pick.has_value(); }

}  // namespace orv::app
