/*
 * Lays out the lower panel's body from top to bottom with one running y, and fills the More menu.
 * problems_view draws either the output text or a status note and one clickable row per
 * diagnostic, its remaining lines dimmed beneath. It only returns the line to jump to; the jump
 * itself is left to the caller. The menu works on the active document and offers a read-only one
 * nothing but the copy entry.
 */
#include "app/editor/lower_panel.hpp"

#include "app/editor/editor_context.hpp"
#include "app/notes/notes_state.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/open_in_text_editor.hpp"
#include "app/editor/outline.hpp"
#include "app/editor/script_actions.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/ui/input.hpp"
#include "app/widgets/panel_display.hpp"
#include "base/text.hpp"

#include <fmt/format.h>

namespace orv::app {

namespace {

constexpr std::string_view kBuiltinNote = "Built-in source, read-only. Make a copy to change and run it.";
constexpr std::string_view kRunningNote = "No problems. Running on the chart.";
constexpr std::string_view kIdleNote = "No problems found. Ctrl Enter saves the script and puts it on the chart.";

// The views point into `message`, which must outlive them. The loop also runs at from == size, so
// an empty message gives one empty line, and "a\n" gives "a" and an empty line.
std::vector<std::string_view> message_lines(std::string_view message) {
    std::vector<std::string_view> lines;
    std::size_t from = 0;
    while (from <= message.size()) {
        std::size_t nl = message.find('\n', from);
        if (nl == std::string_view::npos) nl = message.size();
        std::string_view line = message.substr(from, nl - from);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        from = nl + 1;
    }
    return lines;
}

}  // namespace

std::optional<std::uint64_t> diagnostic_line(std::string_view message, std::string_view path) {
    return error_line_in_output(message, path);
}

std::optional<std::uint64_t> problems_view(UiContext&, Painter& painter, const ThemePalette& theme, Rect area,
                                           float scroll, const ProblemsViewInput& in, float& content_height) {
    const FontSpec body{FontFamily::Proportional, 12.5f};
    float y = area.min.y + 6.0f - scroll;
    // Writes the height on each return path, the early one for the output tab included. It holds y
    // by reference and so sees its final value. The scroll cancels out and the 6 point top margin
    // counts: with an empty output y never moves and the height is 6.
    struct HeightOnReturn {
        float& out;
        const float& y;
        float top;
        ~HeightOnReturn() { out = y - top; }
    } height_on_return{content_height, y, area.min.y - scroll};
    auto label = [&](Rgba colour, std::string_view text) {
        for (std::string_view line : message_lines(text)) {
            // Measured on a fixed letter, so a blank line advances y as much as a full one.
            const float h = painter.text_size(body, "M").y;
            painter.text({area.min.x, y}, body, colour, line);
            y += h + 2.0f;
        }
    };
    // Each tab number but 0 shows the output, which has no rows to click.
    if (in.panel_tab != 0) {
        if (!in.output.empty()) label(in.text_colour, in.output);
        return std::nullopt;
    }
    // The read-only note wins over the other two, and diagnostics of a built-in are still listed
    // below it.
    if (in.built_in) label(in.dimmed_colour, kBuiltinNote);
    else if (in.diagnostics.empty()) label(in.dimmed_colour, in.on_chart ? kRunningNote : kIdleNote);
    std::optional<std::uint64_t> jump;
    for (std::size_t i = 0; i < in.diagnostics.size(); ++i) {
        const std::string& message = in.diagnostics[i];
        const auto line = diagnostic_line(message, in.document_path);
        const auto lines = message_lines(message);
        // lines.size() stands for "no line with text". In that case the row shows the whole
        // message and nothing is drawn beneath it.
        std::size_t shown = lines.size();
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (!base::trim(lines[k]).empty()) {
                shown = k;
                break;
            }
        const std::string_view first = shown < lines.size() ? lines[shown] : std::string_view(message);
        const Rect row{{area.min.x, y}, {area.max.x, y + 22.0f}};
        const bool row_visible = row.max.y > area.min.y && row.min.y < area.max.y;
        // A row scrolled out of the area takes no input, but is still laid out, since the content
        // height needs it. The id comes from the index, so it belongs to the place in the list and
        // not to the message.
        const Response r = row_visible ? interact(row, widget_id("problem-row", int(i)), Sense::Click) : Response{};
        if (r.hovered) {
            painter.rect_filled(row, editor_hover_fill(theme), 4.0f);
            set_cursor(Cursor::PointingHand);
        }
        const float cy = row.center().y;
        text_centred_at(painter, {FontFamily::Proportional, 13.0f}, theme[kDown], {row.min.x + 10.0f, cy},
                        glyph_text(0xE4F8));
        const float w = text_left_at(painter, body, in.text_colour, row.min.x + 24.0f, cy, first);
        const std::string where = fmt::format("{}  {}", in.document_name, line ? fmt::format("[Ln {}]", *line) : "");
        text_left_at(painter, {FontFamily::Proportional, 11.5f}, in.dimmed_colour, row.min.x + 24.0f + w + 10.0f, cy,
                     where);
        // A problem that names no line still reacts to the pointer, but a click on it returns
        // nothing.
        if (r.clicked && line) jump = line;
        y = row.max.y + 2.0f;
        if (shown < lines.size()) {
            // The lines after the first non-blank one, dimmed under the row.
            std::string rest;
            for (std::size_t n = 1; const auto next = lines_after_marker(message, first, n); ++n) {
                if (n > 1) rest += '\n';
                rest += *next;
            }
            if (!rest.empty()) label(in.dimmed_colour, rest);
        }
    }
    return jump;
}

void editor_more_menu(MenuBody& m, const EditorContext& cx) {
    EditorState& e = cx.editor;
    const EditorDoc* doc = active_editor_doc(e);
    if (!doc) return;
    if (doc->read_only) {
        if (editor_menu_entry(m, "more-copy", 0xE1CA, "Make a copy to edit")) {
            copy_builtin_to_scripts(cx);
            m.close = true;
        }
        return;
    }
    // A copy, so that the entries below don't depend on `doc` after an action has run.
    const std::string path = doc->path;
    if (editor_menu_entry(m, "more-save", 0xE248, "Save", "Ctrl S")) {
        save_editor_script(cx);
        m.close = true;
    }
    if (editor_menu_entry(m, "more-open", 0xE5DE, "Open in your editor", {}, std::nullopt,
                          "The chart reloads when you save there")) {
        open_in_text_editor(editor_scripts_folder(cx) / path, cx.notes.late_reveals);
        m.close = true;
    }
    if (editor_menu_entry(m, "more-folder", 0xE256, "Open the scripts folder")) {
        open_scripts_folder(cx);
        m.close = true;
    }
}

}  // namespace orv::app
