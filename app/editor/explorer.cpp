/*
 * Draws the explorer column and turns its clicks, menu picks and keys into changes of the editor
 * state. Rows, the context menu and the keyboard don't act at once: they write requests into one
 * ExplorerFrame made fresh each frame, and apply_explorer_frame carries them out after everything
 * is drawn. The header's buttons and the two header menus change the state directly. The lists
 * must run before the keyboard step, which works from the rows they record. Scroll offsets live in
 * the UI memory, so they last from frame to frame.
 */
#include "app/editor/explorer.hpp"

#include "app/chart/mod/chart_script.hpp"
#include "core/scripts_tree.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/outline.hpp"
#include "app/editor/script_actions.hpp"
#include "app/notes/reveal_notice.hpp"
#include "app/widgets/menu_popup.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/text_field.hpp"
#include "base/text.hpp"

#include <fmt/format.h>
#include <imgui.h>

#include <array>

namespace orv::app {

namespace {

// How far each list is scrolled down, in the units of the layout; 0 shows the top. The two scroll
// apart from each other.
struct ExplorerScroll {
    float list = 0.0f;
    float outline = 0.0f;
};
constexpr WidgetId kExplorerScrollId = 0x4558'504C;  // "EXPL"

constexpr std::string_view kNothingDefined = "Nothing defined yet.";

struct OutlineLook {
    char32_t glyph;
    std::uint32_t dark, light;
};
// Indexed by an outline item's kind, so the order of the rows must follow the order of the kinds.
// Each row holds the glyph, then its colour on a dark and on a light theme.
constexpr std::array<OutlineLook, 4> kOutlineLooks{{
    {0xE1DA, 0xCBA6F7, 0x8839EF},
    {0xE434, 0x94E2D5, 0x179299},
    {0xE860, 0xFAB387, 0xFE640B},
    {0xEC7C, 0x89B4FA, 0x1E66F5},
}};

// The five languages in the order the menus list them: Pine Script first.
constexpr std::array<std::uint8_t, 5> kMenuLanguages{kLangPine, kLangPython, kLangLuau, kLangJs, kLangTs};

// Clamps even when the pointer is elsewhere, so a list that shrank is pulled back into view. With
// content 500 high in an area of 300 the offset stays within 0 to 200; content shorter than the
// area gives 0.
void scroll_with_wheel(float& offset, Rect area, float content) {
    if (area.contains(pointer_position())) offset -= scroll_delta().y;
    offset = std::clamp(offset, 0.0f, std::max(0.0f, content - area.height()));
}

// Returns the zero-based line of the row clicked in this frame, or nothing. It only reports the
// jump; the caller passes it to the document.
std::optional<std::uint64_t> outline_list(PanelEnv& env, Rect area, float scroll,
                                          const std::vector<OutlineItem>& items) {
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const CodePalette cp = code_palette(t);
    std::optional<std::uint64_t> jump;
    if (items.empty()) {
        text_left_at(p, {FontFamily::Proportional, 12.0f}, t[kFaintText], area.min.x + 30.0f,
                     area.min.y + 11.0f - scroll, kNothingDefined);
        return jump;
    }
    float y = area.min.y - scroll;
    for (std::size_t i = 0; i < items.size(); ++i, y += 22.0f) {
        const Rect r{{area.min.x, y}, {area.max.x, y + 22.0f}};
        // Rows wholly out of view are skipped, while the loop header still advances y. Scrolled by
        // 50, rows 0 and 1 end above the area and row 2, from -6 to 16, is the first one drawn.
        if (r.max.y < area.min.y || r.min.y > area.max.y) continue;
        const Response resp = interact(r, widget_id("outline-row", int(i)), Sense::Click);
        if (resp.hovered) {
            p.rect_filled(r, editor_hover_fill(t), 0.0f);
            set_cursor(Cursor::PointingHand);
        }
        // The mask keeps the index within the four looks whatever the kind's value.
        const OutlineLook& look = kOutlineLooks[static_cast<std::size_t>(items[i].kind) & 3];
        text_centred_at(p, {FontFamily::Proportional, 12.5f}, rgb(t.dark ? look.dark : look.light),
                        {r.min.x + 30.0f, r.center().y}, glyph_text(look.glyph));
        text_left_at(p, {FontFamily::Proportional, 12.5f}, cp[kCodePlain], r.min.x + 44.0f, r.center().y,
                     items[i].name);
        // Lines count from zero inside the editor and from one on screen; the jump below keeps the
        // zero-based number.
        text_right_at(p, {FontFamily::Proportional, 11.0f}, t[kFaintText], r.max.x - 12.0f, r.center().y,
                      fmt::format("{}", items[i].line + 1));
        if (resp.clicked) jump = items[i].line;
    }
    return jump;
}

// Acts directly instead of through the frame's action, so it has to mark the tree stale itself for
// the new script to be listed.
void new_script_menu(MenuBody& m, const EditorContext& cx) {
    for (std::uint8_t lang : kMenuLanguages) {
        const EditorLanguage& l = editor_language(lang);
        if (editor_menu_entry(m, fmt::format("new-{}", l.extension), l.glyph, l.name, l.extension)) {
            create_new_script(cx, lang);
            cx.editor.tree_stale = true;
            m.close = true;
        }
    }
}

void explorer_more_menu(MenuBody& m, const EditorContext& cx) {
    if (editor_menu_entry(m, "explorer-open-folder", 0xE256, "Open the scripts folder")) {
        open_scripts_folder(cx);
        m.close = true;
    }
    if (editor_menu_entry(m, "explorer-hide", 0xEC24, "Hide the sidebar", "Ctrl B")) {
        cx.editor.sidebar_shown = false;
        m.close = true;
    }
}

// The context menu of a folder ("f:<path>", the empty path for the scripts
// folder) or of a script ("s:<path>").
void context_menu(MenuBody& m, const EditorContext& cx, ExplorerFrame& out) {
    // The caller must have checked that a context menu is set. The text holds a two-character
    // prefix and then the path, so "f:" alone gives the empty path.
    const std::string& which = *cx.editor.context_menu;
    const std::string path = which.substr(2);
    // Records the request and closes the menu. One action fits in a frame, so a later one replaces
    // it.
    auto act = [&](ExplorerActionKind kind, std::string text) {
        out.action = {kind, std::move(text)};
        m.close = true;
    };
    if (which.starts_with("f:")) {
        const float y = m.row(22.0f).center().y;
        text_left_at(m.env.painter, {FontFamily::Semibold, 10.5f}, m.env.palette[kFaintText], m.area.min.x + 10.0f, y,
                     "NEW SCRIPT HERE");
        for (std::uint8_t lang : kMenuLanguages) {
            const EditorLanguage& l = editor_language(lang);
            // Folder and extension travel in one string with a NUL between them, which
            // apply_explorer_frame splits again. The NUL is added as a char, since a string
            // literal would end at it and add nothing.
            if (editor_menu_entry(m, fmt::format("here-{}", l.extension), l.glyph, l.name, l.extension))
                act(ExplorerActionKind::NewScriptIn, path + '\0' + std::string(l.extension));
        }
        editor_menu_separator(m);
        if (editor_menu_entry(m, "folder-new", 0xE258, "New folder")) act(ExplorerActionKind::NewFolderIn, path);
        if (editor_menu_entry(m, "folder-reveal", 0xE256, "Open in your file manager"))
            act(ExplorerActionKind::OpenFolderExternally, path);
        // The scripts folder itself can be neither renamed nor deleted.
        if (!path.empty()) {
            if (editor_menu_entry(m, "folder-rename", 0xE3B4, "Rename")) act(ExplorerActionKind::StartRename, path);
            editor_menu_separator(m);
            if (editor_menu_entry(m, "folder-delete", 0xE4A6, "Delete folder (if empty)", {}, m.env.palette[kDown]))
                act(ExplorerActionKind::DeleteFolder, path);
        }
        return;
    }
    bool chart = false;
    // A script on this chart gets no Rename or Delete entry. One used elsewhere still shows
    // Rename, and commit_script_rename refuses it if the editor was given the list of uses.
    for (const ChartScript& s : cx.chart_scripts) chart = chart || s.path == path;
    if (editor_menu_entry(m, "script-add", 0xE3D0, chart ? "Update on chart" : "Add to chart"))
        act(ExplorerActionKind::AddToChart, path);
    if (editor_menu_entry(m, "script-duplicate", 0xE1CA, "Duplicate")) act(ExplorerActionKind::Duplicate, path);
    if (!chart && editor_menu_entry(m, "script-rename", 0xE3B4, "Rename")) act(ExplorerActionKind::StartRename, path);
    if (editor_menu_entry(m, "script-open", 0xE5DE, "Open in your editor"))
        act(ExplorerActionKind::OpenExternally, path);
    if (!chart) {
        editor_menu_separator(m);
        if (editor_menu_entry(m, "script-delete", 0xE4A6, "Delete", {}, m.env.palette[kDown]))
            act(ExplorerActionKind::Delete, path);
    }
}

}  // namespace

void editor_explorer(core::StoreWrite can_write, const EditorContext& cx, PanelEnv& env, Rect R) {
    EditorState& e = cx.editor;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const CodePalette cp = code_palette(t);
    WidgetEnv w = env.widgets();
    ExplorerFrame out;
    // A press outside the column gives up the keyboard; moving the pointer out does not.
    if (pointer_pressed_this_frame() && !R.contains(pointer_position())) e.explorer_focused = false;

    // Header: "EXPLORER" and four buttons from the right.
    const Rect header{R.min, {R.max.x, R.min.y + 36.0f}};
    text_left_at(p, {FontFamily::Medium, 11.0f}, t[kFaintText], R.min.x + 16.0f, header.center().y, "EXPLORER");
    const float cy = header.center().y;
    float right = header.max.x - 8.0f;
    // Hands out 24-wide squares from right to left, so the order of the calls is the order of the
    // buttons. With the header ending at 300, the first spans 268 to 292 and the second 244 to
    // 268.
    auto take = [&]() {
        const Rect r{{right - 24.0f, cy - 12.0f}, {right, cy + 12.0f}};
        right -= 24.0f;
        return r;
    };
    const WidgetId more_id = widget_id("explorer-more"), new_id = widget_id("explorer-new");
    const Rect more_r = take();
    if (icon_button(w, more_r, more_id, glyph_text(0xE1FE), "More", false).clicked)
        toggle_menu(env.ui, more_id, more_r);
    if (take_staged_menu(env.ui, "explorer-more")) open_menu(env.ui, more_id, more_r);
    if (icon_button(w, take(), widget_id("explorer-filter"), glyph_text(0xE30C), "Filter files", e.filter_shown)
            .clicked) {
        // The text is cleared both ways, so a hidden filter never goes on narrowing the list.
        e.filter_shown = !e.filter_shown;
        e.filter_text.clear();
    }
    if (icon_button(w, take(), widget_id("explorer-new-folder"), glyph_text(0xE258), "New folder", false).clicked) {
        create_script_folder(cx, e.current_folder);
        e.tree_stale = true;
    }
    const Rect new_r = take();
    // The empty list's "Press +" points at this button: it stands out until there is a script.
    const bool no_scripts = e.script_files.empty() && e.script_folders.empty();
    if (icon_button(w, new_r, new_id, glyph_text(0xE236), "New script", no_scripts).clicked)
        toggle_menu(env.ui, new_id, new_r);
    if (take_staged_menu(env.ui, "explorer-new")) open_menu(env.ui, new_id, new_r);

    // The filter row.
    float list_top = header.max.y;
    if (e.filter_shown) {
        char buf[256];
        // The field edits a fixed buffer that is copied back below, so a filter is held to 255
        // bytes and its ending zero.
        const std::size_t n = std::min(e.filter_text.size(), sizeof(buf) - 1);
        std::memcpy(buf, e.filter_text.data(), n);
        buf[n] = 0;
        ImGui::SetCursorScreenPos({R.min.x + 10.0f, header.max.y + 4.0f});
        ImGui::PushItemWidth(R.width() - 20.0f);
        ImGui::InputTextWithHint("##explorer-filter", "Filter", buf, sizeof(buf));
        // Must directly follow the input field, because ImGui answers for the last item submitted.
        const bool focused = ImGui::IsItemActive();
        focus_field_when_appearing(env.ui, widget_id("explorer-filter-field"));
        ImGui::PopItemWidth();
        e.filter_text = buf;
        // Escape is taken only when the field is inactive and empty; the tests before take_key
        // leave the key to others otherwise.
        if (!focused && e.filter_text.empty() && take_key(env.ui, Key::Escape, false, false)) e.filter_shown = false;
        list_top = header.max.y + 38.0f;
    }

    // The outline of the active document and the OUTLINE section's height.
    const EditorDoc* doc = active_editor_doc(e);
    const std::vector<OutlineItem> outline = doc ? script_outline(doc->text, doc->lang) : std::vector<OutlineItem>{};
    // An empty outline still counts as one row, for its message. Ten items want 24 + 220 = 244,
    // but in a column 500 high the section stops at 0.4 of it, 200, and scrolls.
    const float h = e.outline_open
                        ? std::min(24.0f + 22.0f * float(std::max<std::size_t>(outline.size(), 1)), 0.4f * R.height())
                        : 24.0f;
    const std::string filter = base::to_lower(base::trim(e.filter_text));

    ExplorerScroll* scroll = env.ui.memory().find<ExplorerScroll>(kExplorerScrollId);
    if (!scroll) scroll = &env.ui.memory().put(kExplorerScrollId, ExplorerScroll{});
    const Rect list{{R.min.x, list_top}, {R.max.x, R.max.y - h}};
    float content = 0.0f;
    ClipScope clip_list(p, list);
    scripts_explorer_lists(cx, env, list, scroll->list, filter, out, content);
    clip_list.end();
    // Added before the clamp below, so a reveal that overshoots the end is corrected. The list was
    // already drawn with the old offset, so the move shows in the next frame.
    if (out.reveal_by) scroll->list += *out.reveal_by;
    scroll_with_wheel(scroll->list, list, content);
    p.line({R.min.x, R.max.y - h + 0.5f}, {R.max.x, R.max.y - h + 0.5f}, cp[kCodeBorderDim], 1.0f);

    const Rect oh{{R.min.x, R.max.y - h}, {R.max.x, R.max.y - h + 24.0f}};
    if (explorer_section_header(env, oh, "OUTLINE", e.outline_open, outline.size()).clicked)
        e.outline_open = !e.outline_open;
    if (e.outline_open) {
        const Rect body{{R.min.x, oh.max.y}, R.max};
        ClipScope clip_body(p, body);
        out.outline_jump = outline_list(env, body, scroll->outline, outline);
        clip_body.end();
        scroll_with_wheel(scroll->outline, body, 22.0f * float(outline.size()));
    }
    // Set before the frame's requests are applied, since opening another script there could change
    // which document is active, and the line belongs to the one outlined here.
    if (out.outline_jump)
        if (EditorDoc* d = active_editor_doc(e)) d->goto_line = *out.outline_jump;

    menu_popup(env.ui, env.fonts, t, more_id, 220.0f, false, [&](MenuBody& m) { explorer_more_menu(m, cx); });
    menu_popup(env.ui, env.fonts, t, new_id, 210.0f, false, [&](MenuBody& m) { new_script_menu(m, cx); });
    // The test guards context_menu, which reads the optional without checking it.
    if (e.context_menu)
        menu_popup(env.ui, env.fonts, t, widget_id("explorer-context"), 220.0f, false,
                   [&](MenuBody& m) { context_menu(m, cx, out); });

    // Runs after the lists have filled the visible rows. Applying comes last, so documents and
    // folders don't change while this frame is still drawing from them.
    explorer_keys(cx, env.ui, out);
    apply_explorer_frame(can_write, cx, out);
}

}  // namespace orv::app
