// The SCRIPTS tree (or the flat filtered list) and the BUILT-IN INDICATORS
// list: rows, folder rows, the inline rename field, drag and drop, and the
// context menus. Every choice goes back to the explorer as one action.
#include "app/editor/explorer.hpp"

#include "app/chart/mod/chart_script.hpp"
#include "core/scripts_tree.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/builtin_sources.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/explorer_tree.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/script_paths.hpp"
#include "app/format.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/text_field.hpp"
#include "base/text.hpp"

#include <fmt/format.h>
#include <imgui.h>

namespace orv::app {

namespace {

constexpr float kExplorerRowHeight = 24.0f;
constexpr Rgba kFolderColour = rgb(0xE0A84E);
// The "+" is the New script button's own glyph (a file with a plus), so the
// sentence points at the button it names, not at the New folder one beside it.
constexpr std::string_view kNoScripts = "No scripts yet. Press \uE236 to start one.";
// A script or folder whose name is not UTF-8: shown, never opened.
constexpr std::string_view kUnreadableScriptTag = "can't be opened";
// Shown as the hover text of the rows drawn from unreadable_scripts.
constexpr std::string_view kUnreadableScriptHint =
    "Its name is not UTF-8, so Orvantis can't open it or take it into an export. Rename it in your file manager.";

bool on_chart(const EditorContext& cx, std::string_view path) {
    for (const ChartScript& s : cx.chart_scripts)
        if (s.path == path) return true;
    return false;
}

// A path with no open document counts as saved.
bool unsaved_doc(const EditorState& e, std::string_view path) {
    for (const EditorDoc& d : e.docs)
        if (d.path == path) return doc_unsaved(d);
    return false;
}

// Mixes each channel, alpha included: w = 0 gives a, w = 1 gives b, and 100 with 200 at 0.25 gives
// 125. Rounding and clamping come before the narrowing to a byte.
Rgba blend(Rgba a, Rgba b, float w) {
    auto ch = [w](std::uint8_t x, std::uint8_t y) {
        return static_cast<std::uint8_t>(std::clamp(std::lround(float(x) * (1.0f - w) + float(y) * w), 0L, 255L));
    };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// Where a dragged script would land: outlines the row and, on release, writes the move.
void drop_target(const EditorContext& cx, PanelEnv& env, Rect row, std::string_view folder, ExplorerFrame& out) {
    // Runs for the SCRIPTS header and each folder row on screen, and does nothing unless a drag is
    // under way and the pointer is over that row.
    EditorState& e = cx.editor;
    if (!e.drag_path || !row.contains(pointer_position())) return;
    env.painter.rect_stroke({{row.min.x + 1.0f, row.min.y + 1.0f}, {row.max.x - 1.0f, row.max.y - 1.0f}},
                            env.palette[kAccent], 4.0f, 1.5f);
    // The drop is read from the button being up, not from a release event, so drag_path must still
    // be set when the rows are drawn in that frame.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
        // Path and folder travel in one string with a NUL between them: "a/x.pine", NUL, "b". The
        // NUL is added as a char because a "\0" literal would append nothing. For the top level
        // the string ends with the NUL.
        std::string text = *e.drag_path;
        text += '\0';
        text += folder;
        out.action = {ExplorerActionKind::MoveEntry, std::move(text)};
        // Ends the drag here, so no later row can take the same drop.
        e.drag_path.reset();
    }
}

// Needs e.rename to be set: first is the path being renamed, second the text typed so far. The
// text is kept there between frames, and the buffer is filled from it and copied back on each
// call.
void rename_row(const EditorContext& cx, PanelEnv& env, Rect row, float x, bool folder, ExplorerFrame& out) {
    EditorState& e = cx.editor;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    if (folder) {
        text_centred_at(p, {FontFamily::Proportional, 14.0f}, kFolderColour, {x + 6.0f, row.center().y},
                        glyph_text(0xE25A));
    } else {
        // The icon follows the old path, not the typed text, so it does not change while the user
        // edits the extension.
        const EditorLanguage& lang = editor_language(editor_lang_of(e.rename->first).value_or(kLangPine));
        text_centred_at(p, {FontFamily::Proportional, 14.0f}, lang.colour, {x + 6.0f, row.center().y},
                        glyph_text(lang.glyph));
    }
    const Rect box{{x + 16.0f, row.min.y + 1.0f}, {row.max.x - 8.0f, row.max.y - 1.0f}};
    const float w = t.dark ? 0.35f : 0.55f;
    p.rect_filled(box, blend(t[kBackground], t[kRaised], w), 4.0f);
    p.rect_stroke(box, t[kAccent], 4.0f, 1.0f);
    char buf[512];
    // Leaves one byte of the buffer for the terminating zero.
    const std::size_t n = std::min(e.rename->second.size(), sizeof(buf) - 1);
    std::memcpy(buf, e.rename->second.data(), n);
    buf[n] = 0;
    ImGui::SetCursorScreenPos({box.min.x + 5.0f, box.min.y + 1.0f});
    ImGui::PushItemWidth(box.width() - 10.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, {2.0f, 2.0f});
    ImGui::PushStyleColor(ImGuiCol_FrameBg, 0);
    ImGui::InputText("##explorer-rename", buf, sizeof(buf));
    // Asked for once per rename. Repeating it each frame would pull the keyboard back and the
    // field could never lose it, which is one of the ways to commit.
    if (e.rename_focus) {
        give_field_the_keyboard(env.ui);
        e.rename_focus = false;
    }
    // ImGui answers for the last submitted item, so this must be read before another widget is
    // drawn.
    const bool active = ImGui::IsItemActive();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar();
    ImGui::PopItemWidth();
    e.rename->second = buf;
    // The field may not be active yet on its first frame. Without this flag, that would look like
    // lost focus and commit the rename at once.
    if (active) e.rename_was_active = true;
    // Escape is tested before the commit cases, because leaving the field with Escape can also
    // make it inactive, which would otherwise count as a commit.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) out.action = {ExplorerActionKind::CancelRename, {}};
    else if (ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) ||
             (e.rename_was_active && !active))
        out.action = {ExplorerActionKind::CommitRename, e.rename->second};
}

}  // namespace

// Draws both the user's scripts and the built-in indicators. Here selected means the document open
// in the editor; the keyboard selection is outlined separately by the caller. Each depth level
// shifts icon and label by 14: at depth 2 they sit at 48 and 62 from the left edge.
void paint_script_list_row(Painter& p, const ThemePalette& t, Rect row, std::uint8_t lang, std::string_view label,
                           bool selected, bool chart, bool unsaved, unsigned depth, bool hovered) {
    // The selected fill takes precedence over the hover fill. The dark theme first darkens the
    // background by 30% and then tints it, the light theme tints plain white.
    if (selected) {
        p.rect_filled(row,
                      t.dark ? blend(blend(t[kBackground], rgb(0), 0.30f), t[kAccent], 0.19f)
                             : blend(rgb(0xFFFFFF), t[kAccent], 0.13f),
                      0.0f);
    } else if (hovered) {
        p.rect_filled(row, editor_hover_fill(t), 0.0f);
    }
    const EditorLanguage& l = editor_language(lang);
    const float cy = row.center().y;
    text_centred_at(p, {FontFamily::Proportional, 14.0f}, l.colour, {row.min.x + 20.0f + 14.0f * float(depth), cy},
                    glyph_text(l.glyph));
    const float x = row.min.x + 34.0f + 14.0f * float(depth);
    const FontSpec f{FontFamily::Proportional, 13.0f};
    // Keeps 26 free on the right when a dot is drawn there and 8 otherwise, so a long label is
    // shortened before it reaches the dot.
    const float room = (chart || unsaved ? row.max.x - 26.0f : row.max.x - 8.0f) - x;
    text_left_at(p, f, selected ? code_palette(t)[kCodePlain] : t[kWeakText], x, cy,
                 ellipsize_to_width(PainterTextMeasure(p, f), room, label));
    // Both marks share one place, and unsaved wins: a script that is on the chart and has unsaved
    // edits shows only the unsaved dot.
    if (unsaved) p.circle_filled({row.max.x - 14.0f, cy}, 3.5f, t[kWeakText]);
    else if (chart) p.circle_filled({row.max.x - 14.0f, cy}, 3.0f, t[kUp]);
}

// Draws the header and reports the click, but leaves the open flag to the caller. The widget id
// comes from the title, so two sections need different titles.
Response explorer_section_header(PanelEnv& env, Rect row, std::string_view title, bool open, std::size_t count) {
    const Response r = interact(row, widget_id(fmt::format("section\x1f{}", title)), Sense::Click);
    Painter& p = env.painter;
    if (row.contains(pointer_position())) p.rect_filled(row, editor_hover_fill(env.palette), 0.0f);
    if (r.hovered) set_cursor(Cursor::PointingHand);
    const Rgba weak = env.palette[kWeakText];
    text_centred_at(p, {FontFamily::Proportional, 11.0f}, weak, {row.min.x + 14.0f, row.center().y},
                    glyph_text(open ? 0xE136 : 0xE13A));
    text_left_at(p, {FontFamily::Semibold, 11.0f}, weak, row.min.x + 26.0f, row.center().y, title);
    text_right_at(p, {FontFamily::Proportional, 10.5f}, env.palette[kFaintText], row.max.x - 12.0f, row.center().y,
                  fmt::format("{}", count));
    return r;
}

// Lays out both lists from top to bottom, draws the rows that are in view and gathers what the
// user asked for in out. The filter must already be lower case, since it is compared with
// lower-cased names.
void scripts_explorer_lists(const EditorContext& cx, PanelEnv& env, Rect area, float scroll, std::string_view filter,
                            ExplorerFrame& out, float& content_height) {
    EditorState& e = cx.editor;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const EditorDoc* active = active_editor_doc(e);
    const std::string active_path = active ? active->path : std::string();
    float y = area.min.y - scroll;
    // Hands out the next strip and moves y on. It has to be called for rows out of view too, or
    // the rows below and content_height would be wrong.
    auto next_row = [&](float h) {
        const Rect r{{area.min.x, y}, {area.max.x, y + h}};
        y += h;
        return r;
    };
    auto visible = [&](Rect r) { return r.max.y > area.min.y && r.min.y < area.max.y; };

    // SCRIPTS.
    const bool scripts_open = e.scripts_open || !filter.empty();
    const Rect header = next_row(kExplorerRowHeight);
    const Response hr = explorer_section_header(env, header, "SCRIPTS", scripts_open, e.script_files.size());
    // The click flips the stored flag only; while a filter is set the section is drawn open
    // whatever the flag says.
    if (hr.clicked) {
        e.scripts_open = !e.scripts_open;
        e.current_folder.clear();
    }
    // The header stands for the top level, so a script dropped on it leaves its folder. The bare
    // "f:" below names the same place for the context menu.
    drop_target(cx, env, header, "", out);
    if (hr.secondary_clicked) {
        e.context_menu = "f:";
        open_menu(env.ui, widget_id("explorer-context"), {pointer_position(), pointer_position()});
    }
    if (scripts_open) {
        if (e.script_files.empty() && e.script_folders.empty()) {
            const Rect r = next_row(kExplorerRowHeight);
            text_left_at(p, {FontFamily::Proportional, 12.0f}, t[kFaintText], r.min.x + 30.0f, r.center().y,
                         kNoScripts);
        }
        std::vector<ExplorerRow> rows;
        // Without a filter the tree shows only what is unfolded. With one, the list is flat and
        // also finds scripts inside closed folders.
        if (filter.empty()) explorer_tree_rows("", 0, e.script_files, e.script_folders, e.expanded_folders, rows);
        else rows = filtered_script_rows(e.script_files, filter);
        for (const ExplorerRow& row : rows) {
            const Rect r = next_row(kExplorerRowHeight);
            // At depth 0 x is 28 from the left edge, so folder and rename icons are centred at 34.
            // paint_script_list_row reaches 34 at depth 1, which is why scripts pass row.depth +
            // 1.
            const float x = r.min.x + 14.0f + float(row.depth + 1) * 14.0f;
            // The field replaces the row, which stays out of out.visible, so the keyboard cannot
            // select it. Scrolled out of view the field is not run, and the rename stays pending.
            if (e.rename && e.rename->first == row.path) {
                if (visible(r)) rename_row(cx, env, r, x, row.folder, out);
                continue;
            }
            out.visible.push_back({row.path, row.folder});
            // Done before the visibility test, since the rows that need revealing are those
            // outside the area. The value is a scroll distance: in an area from 100 to 400, a row
            // at 412 to 436 gives 36 and a row at 76 to 100 gives -24.
            if (e.reveal_selection && e.selected_path == row.path) {
                e.reveal_selection = false;
                if (r.min.y < area.min.y) out.reveal_by = r.min.y - area.min.y;
                else if (r.max.y > area.max.y) out.reveal_by = r.max.y - area.max.y;
            }
            if (!visible(r)) continue;
            // The id is built from the path, not the index, so a row keeps its identity when rows
            // are added or folded above it.
            const Response resp = interact(r, widget_id(fmt::format("row\x1f{}", row.path)), Sense::ClickAndDrag);
            if (resp.hovered) set_cursor(Cursor::PointingHand);
            if (row.folder) {
                if (e.current_folder == row.path || resp.hovered) p.rect_filled(r, editor_hover_fill(t), 0.0f);
                const float cy = r.center().y;
                text_centred_at(p, {FontFamily::Proportional, 10.0f}, t[kFaintText], {x - 10.0f, cy},
                                glyph_text(row.expanded ? 0xE136 : 0xE13A));
                text_centred_at(p, {FontFamily::Proportional, 14.0f}, kFolderColour, {x + 6.0f, cy},
                                glyph_text(row.expanded ? 0xE256 : 0xE25A));
                const FontSpec f{FontFamily::Proportional, 13.0f};
                text_left_at(
                    p, f, t[kWeakText], x + 20.0f, cy,
                    ellipsize_to_width(PainterTextMeasure(p, f), r.max.x - 34.0f - (x + 20.0f), path_name(row.path)));
                if (row.files_under)
                    text_right_at(p, {FontFamily::Proportional, 10.5f}, t[kFaintText], r.max.x - 12.0f, cy,
                                  fmt::format("{}", row.files_under));
                drop_target(cx, env, r, row.path, out);
            } else {
                // The flat list has no folder rows to give context, so it shows the whole path,
                // which also tells files of the same name apart.
                const std::string label = filter.empty() ? std::string(path_name(row.path)) : row.path;
                const bool chart = on_chart(cx, row.path);
                paint_script_list_row(p, t, r, editor_lang_of(row.path).value_or(kLangPine), label,
                                      row.path == active_path, chart, unsaved_doc(e, row.path), row.depth + 1,
                                      resp.hovered);
                if (chart) hover_text(resp, "On the chart");
                // Only script rows start a drag, and only folder rows and the header accept one.
                if (resp.drag_started) e.drag_path = row.path;
            }
            // Marks the keyboard selection while the explorer has the focus. It can be on a
            // different row from the fill, which marks the open document.
            if (e.explorer_focused && e.selected_path == row.path)
                p.rect_stroke({{r.min.x + 0.5f, r.min.y + 0.5f}, {r.max.x - 0.5f, r.max.y - 0.5f}},
                              scaled_colour(t[kAccent], 0.7f), 0.0f, 1.0f);
            // A script opens as the button goes down on it: what comes before
            // the release (a hand that moves a few points and so starts a drag,
            // a rescan that rebuilds the list under the pointer) must not leave
            // the editor on the file that was open before, where a paste and a
            // save would land. A folder toggles on the click.
            const bool pressed = resp.held && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
            if (resp.clicked || (pressed && !row.folder)) {
                e.selected_path = row.path;
                e.explorer_focused = true;
                if (row.folder) out.action = {ExplorerActionKind::ToggleFolder, row.path};
                else out.open_request = row.path;
            }
            // Comes after the click branch, so on a folder the rename replaces a toggle stored in
            // the same frame; out.action holds one action.
            if (resp.double_clicked) out.action = {ExplorerActionKind::StartRename, row.path};
            if (resp.secondary_clicked) {
                // Rows and header open the same menu id, so this string is what tells the menu its
                // target: "f:" for a folder or "s:" for a script, then the path.
                e.context_menu = (row.folder ? "f:" : "s:") + row.path;
                open_menu(env.ui, widget_id("explorer-context"), {pointer_position(), pointer_position()});
            }
        }
        // No path of the program names them whole: they are shown, and say why they don't open.
        for (const std::string& name : e.unreadable_scripts) {
            if (!filter.empty() && base::to_lower(name).find(filter) == std::string::npos) continue;
            const Rect r = next_row(kExplorerRowHeight);
            if (!visible(r)) continue;
            // Senses hover only, so the row can show its hint but not be clicked. The id prefix
            // keeps it apart from a script row with the same text.
            const Response resp = interact(r, widget_id(fmt::format("unreadable\x1f{}", name)), Sense::Hover);
            const FontSpec f{FontFamily::Proportional, 12.0f};
            const float x = r.min.x + 28.0f;
            text_right_at(p, f, t[kFaintText], r.max.x - 12.0f, r.center().y, kUnreadableScriptTag);
            // The tag is measured first, and the name is then shortened to end at least 8 before
            // it.
            const float right = r.max.x - 12.0f - p.text_size(f, kUnreadableScriptTag).x;
            text_left_at(p, f, t[kFaintText], x, r.center().y,
                         ellipsize_to_width(PainterTextMeasure(p, f), right - 8.0f - x, name));
            hover_text(resp, kUnreadableScriptHint);
        }
    }

    // BUILT-IN INDICATORS.
    std::vector<std::pair<std::string_view, std::string>> kept;
    // Collected before the header is drawn because the header shows how many match the filter. The
    // SCRIPTS header shows the full number of files instead. Sources without a display name are
    // left out.
    for (const BuiltinSource& s : builtin_pine_sources()) {
        auto name = builtin_display_name(s.id);
        if (!name) continue;
        if (!filter.empty() && base::to_lower(*name).find(filter) == std::string::npos) continue;
        kept.emplace_back(s.id, std::move(*name));
    }
    // A filter opens the section for display only; e.builtins_open keeps the user's choice for
    // when the filter is cleared.
    const bool builtins_open = e.builtins_open || !filter.empty();
    const Rect bh = next_row(kExplorerRowHeight);
    if (explorer_section_header(env, bh, "BUILT-IN INDICATORS", builtins_open, kept.size()).clicked)
        e.builtins_open = !e.builtins_open;
    if (builtins_open)
        for (const auto& [id, name] : kept) {
            const Rect r = next_row(kExplorerRowHeight);
            if (!visible(r)) continue;
            // The same prefixed form is used to request the document and to recognise it as the
            // active one.
            const std::string path = fmt::format("builtin:{}", id);
            const Response resp = interact(r, widget_id(fmt::format("row\x1f{}", path)), Sense::Click);
            if (resp.hovered) set_cursor(Cursor::PointingHand);
            paint_script_list_row(p, t, r, kLangPine, name, active_path == path, false, false, 1, resp.hovered);
            if (resp.clicked) out.open_request = path;
        }
    y += 8.0f;
    // Adding scroll back makes the height independent of the scroll position: with the top at 100,
    // scroll 50 and ten rows of 24, y ends at 298 and the height is 248.
    content_height = y + scroll - area.min.y;
    // Must stay after all the rows: clearing the drag earlier would lose the drop, which is
    // noticed only once the button is up. This also ends a drag released over no target.
    if (!ImGui::IsMouseDown(ImGuiMouseButton_Left)) e.drag_path.reset();
}

}  // namespace orv::app
