/*
 * Runs one frame of the script editor tab. It first brings the editor's state up to date with the
 * scripts folder, the script checks and the run status, then takes the shortcuts, and only then
 * paints the explorer, the editor area and the status bar from that same state. What the steps
 * share sits in the EditorState behind the context, while the folder watch is held by the caller
 * and made or replaced here. The status bar is drawn last, so it shows what the shortcuts and
 * panels changed in the same frame.
 */
#include "app/shell/editor_tab.hpp"

#include "app/chart_slot.hpp"
#include "app/editor/editor_context.hpp"
#include "app/editor/code_palette.hpp"
#include "app/editor/documents.hpp"
#include "app/editor/editor_files.hpp"
#include "app/editor/editor_panel.hpp"
#include "app/editor/editor_widgets.hpp"
#include "app/editor/explorer.hpp"
#include "app/editor/languages.hpp"
#include "app/editor/script_actions.hpp"
#include "app/editor/script_check.hpp"
#include "app/window/window.hpp"
#include "app/scripting/folder_watch.hpp"
#include "app/ui/input.hpp"
#include "core/scripts_tree.hpp"
#include "script/compile_env.hpp"
#include "app/widgets/panel_env.hpp"
#include "app/ui/keys.hpp"
#include "app/widgets/sliders.hpp"
#include "app/widgets/widget_ui.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace orv::app {

namespace {

void editor_shortcuts(core::StoreWrite can_write, const EditorContext& cx, UiContext& ui) {
    EditorState& e = cx.editor;
    // Run is asked for before save and a frame does at most one of them: once Enter is taken, S is
    // not looked at.
    if (take_key(ui, Key::Enter, true, false)) {
        cx.run_script(can_write);
    } else if (take_key(ui, Key::S, true, false)) {
        save_editor_script(cx);
    }
    // The key is taken even when nothing closes: a document with unsaved changes stays open, and
    // with no active document there is nothing to do.
    if (take_key(ui, Key::W, true, false)) {
        if (const EditorDoc* doc = active_editor_doc(e); doc && !doc_unsaved(*doc)) close_editor_tab(e, e.active_doc);
    }
    if (take_key(ui, Key::B, true, false)) e.sidebar_shown = !e.sidebar_shown;
}

constexpr std::string_view kFailedOnChart = "Failed on the chart";

// Lays the left side out piece by piece: x moves on by the width of each text plus a gap of 14, so
// a piece that is left out leaves no hole.
void status_bar(const EditorContext& cx, PanelEnv& env, Rect bar) {
    const EditorState& e = cx.editor;
    Painter& p = env.painter;
    const ThemePalette& t = env.palette;
    const CodePalette cp = code_palette(t);
    p.rect_filled(bar, cp[kCodeSurface1], 0.0f);
    p.line({bar.min.x, bar.min.y + 0.5f}, {bar.max.x, bar.min.y + 0.5f}, cp[kCodeBorderDim], 1.0f);
    const FontSpec f{FontFamily::Proportional, 11.5f};
    const float cy = bar.center().y;
    const EditorDoc* doc = active_editor_doc(e);
    // The first chart script with the document's path counts. The pointer leads into the context's
    // list and is used only within this call.
    const ChartScript* rec = nullptr;
    if (doc)
        for (const ChartScript& s : cx.chart_scripts)
            if (s.path == doc->path) {
                rec = &s;
                break;
            }
    // A script on the chart is judged by its chart record alone; the editor's own check counts
    // only when there is no such record.
    const bool problem = rec ? rec->error.has_value() : doc && doc->check_error.has_value();
    const bool stopped = rec && script_stopped_error(*rec);
    float x = bar.min.x + 12.0f;
    // The number is a flag, 0 or 1, and not a count of the errors.
    x += text_left_at(p, f, problem ? t[kDown] : t[kFaintText], x, cy,
                      fmt::format("{}  {}", glyph_text(0xE4F8), problem ? 1 : 0)) +
         14.0f;
    // A script on the chart that failed (to compile or to run) plots nothing:
    // it does not read as on the chart.
    if (doc && !doc->read_only)
        x += text_left_at(p, f,
                          stopped ? t[kDown]
                          : rec   ? t[kUp]
                                  : t[kFaintText],
                          x, cy,
                          fmt::format("{}  {}", glyph_text(0xE156),
                                      stopped ? kFailedOnChart
                                      : rec   ? "On the chart"
                                              : "Not on the chart")) +
             14.0f;
    if (!e.status_text.empty()) text_left_at(p, f, t[kWeakText], x, cy, e.status_text);
    if (doc) {
        const EditorLanguage& lang = editor_language(doc->lang);
        text_right_at(p, f, t[kFaintText], bar.max.x - 12.0f, cy,
                      fmt::format("Ln {}, Col {}      Spaces: {}      UTF-8      {}", e.cursor_line, e.cursor_col,
                                  lang.indent, lang.name));
    }
}

}  // namespace

// At most 45% of the tab, but never under 170: a stored 300 gives 225 in a tab 500 wide, and 170
// in one 300 wide, where 45% would be 135. The inner max keeps the upper bound from falling below
// the lower one, which std::clamp requires.
float explorer_column_width(float stored, float tab_width) {
    return std::clamp(stored, 170.0f, std::max(170.0f, 0.45f * tab_width));
}

void editor_tab_ui(core::StoreWrite can_write, const EditorContext& cx, std::shared_ptr<FolderWatch>& watch,
                   PanelEnv& env, Rect region) {
    EditorState& e = cx.editor;
    const double now = env.ui.now();
    // The folder's watch wakes the window when other programs change it; an
    // idle tab then draws nothing until they do.
    const std::filesystem::path folder = editor_scripts_folder(cx);
    if (!watch || watch->folder() != folder) watch = std::make_shared<FolderWatch>(folder, &wake_window);
    // A check time far in the past makes the check due in this very frame instead of after the
    // usual wait.
    if (watch->take_change()) {
        e.disk_checked_at = -1e9;
        e.tree_stale = true;
    }
    // Open files changed by other programs, and the folder's listing, at most a few times a second.
    const bool due = now - e.disk_checked_at >= kDiskCheckSeconds || now < e.disk_checked_at;
    // Whether the listing is due was worked out above, from the earlier check time, so nothing
    // this call does to that time can hide a listing that is owed. A clock reading before the last
    // check also counts as due.
    check_editor_files_on_disk(cx, now);
    take_editor_checks(cx);
    follow_run_status(cx);
    if (due || e.tree_stale) {
        // Read before the new listing is moved in, since the retry of the watch below depends on
        // the folder going from no scripts to some.
        const bool had_files = !e.script_files.empty();
        core::ScriptsTree tree = core::list_scripts_tree(folder);
        e.script_files = std::move(tree.files);
        e.script_folders = std::move(tree.folders);
        e.unreadable_scripts = std::move(tree.unreadable_names);
        e.tree_stale = false;
        // A folder that could not be watched (it was missing) is tried again once it holds scripts.
        if (!had_files && !e.script_files.empty() && !watch->running())
            watch = std::make_shared<FolderWatch>(folder, &wake_window);
    }
    // Without a watch the tab looks again each second.
    if (!watch->running()) env.ui.request_repaint_after(1.0);
    // Comes after the listing, so the first script can be found in it. The flag is set even when
    // there is nothing to open, so a script that turns up later does not open by itself.
    if (!e.editor_ready) {
        e.editor_ready = true;
        if (e.docs.empty() && !e.script_files.empty()) open_script_in_editor(cx, e.script_files.front());
    }
    editor_shortcuts(can_write, cx, env.ui);

    const CodePalette cp = code_palette(env.palette);
    Painter& p = env.painter;
    p.rect_filled(region, cp[kCodeSurface0], 0.0f);
    const float ys = region.max.y - kEditorStatusHeight;
    float left = region.min.x;
    if (e.sidebar_shown) {
        const float w = explorer_column_width(e.explorer_width, region.width());
        const Rect column{region.min, {region.min.x + w, ys}};
        p.rect_filled(column, cp[kCodeSurface1], 0.0f);
        p.line({column.max.x - 0.5f, region.min.y}, {column.max.x - 0.5f, ys}, cp[kCodeBorderDim], 1.0f);
        // The grip on the column's edge, added after the rows it reaches over, takes the pointer there.
        const Rect handle{{column.max.x - 3.0f, region.min.y}, {column.max.x + 3.0f, ys}};
        yield_to_later_widget(handle);
        editor_explorer(can_write, cx, env, column);
        WidgetUi edge(env.ui, p, handle, widget_id("editor-tab"));
        // The drag starts from the width shown, not the stored one: with 460 stored in a tab 600
        // wide the column shows 270, and a drag of -10 stores 260. Starting from 460 the edge
        // would not follow the pointer.
        if (const float dx = resize_handle(edge, env.palette, handle, "explorer-resize", true); dx != 0.0f)
            e.explorer_width = std::min(std::max(170.0f, w + dx), 460.0f);
        left = column.max.x;
    }
    // Keeps the editor right of the explorer and above the status bar; it ends before the bar is
    // drawn, which lies outside it.
    ClipScope clip(p, {{left, region.min.y}, {region.max.x, ys}});
    editor_toolbar(can_write, cx, env, {{left, region.min.y}, {region.max.x, ys}});
    clip.end();
    status_bar(cx, env, {{region.min.x, ys}, region.max});
}

}  // namespace orv::app
