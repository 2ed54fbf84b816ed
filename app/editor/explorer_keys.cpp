// The explorer's keyboard and clipboard while it holds the keys: moving the
// selection, folding folders, type-to-select, copy, cut and paste of scripts,
// Delete, F2 and Enter.
#include "app/editor/explorer.hpp"

#include "app/editor/editor_context.hpp"
#include "app/editor/entry_ops.hpp"
#include "app/editor/script_paths.hpp"
#include "app/ui/keys.hpp"
#include "base/text.hpp"

#include <fmt/format.h>
#include <imgui.h>
#include <unicode/uchar.h>

namespace orv::app {

namespace {

// Decides which events the explorer claims; explorer_keys marks those as taken and passes over the
// rest. A text event counts only when its code points are all letters or digits, so a typed space
// or "_" is left alone.
bool explorer_takes(const KeyEvent& k) {
    if (k.text_event) {
        std::size_t pos = 0;
        while (pos < k.text.size())
            if (!u_isalnum(static_cast<UChar32>(base::next_code_point(k.text, pos)))) return false;
        return true;
    }
    // Tested before the Alt check and the switch, so C, X and V are claimed only with Ctrl held.
    // Without it they fall to the default and arrive as typed text instead.
    if (k.ctrl && (k.key == Key::C || k.key == Key::X || k.key == Key::V)) return true;
    if (k.alt) return false;
    switch (k.key) {
        case Key::Down:
        case Key::Left:
        case Key::Right:
        case Key::Up:
        case Key::Escape:
        case Key::Enter:
        case Key::Delete:
        case Key::Home:
        case Key::End:
        case Key::F2: return true;
        default: return false;
    }
}

}  // namespace

void explorer_keys(const EditorContext& cx, UiContext& ui, ExplorerFrame& out) {
    EditorState& e = cx.editor;
    // Recorded before the early return, and before Escape can clear explorer_focused below, so the
    // flag still says who held the keys when this frame began.
    e.explorer_held_keys = e.explorer_focused;
    e.explorer_drawn_frame = static_cast<std::uint64_t>(ImGui::GetFrameCount());
    if (!e.explorer_focused || e.rename || e.code_focused || ImGui::GetIO().WantTextInput) return;
    // scripts_explorer_lists fills this list, so it must run first in the frame. Rows scrolled out
    // of view are in it, a row being renamed is not.
    const std::vector<VisibleRow>& rows = out.visible;
    const std::size_t n = rows.size();
    std::optional<std::size_t> sel;
    for (std::size_t i = 0; i < n; ++i)
        if (e.selected_path == rows[i].path) sel = i;
    // Needs i < n. The flag makes the list pass work out how far to scroll to show the row.
    auto select = [&](std::size_t i) {
        e.selected_path = rows[i].path;
        e.reveal_selection = true;
    };
    for (KeyEvent& k : frame_key_events(ui)) {
        if (k.taken || !explorer_takes(k)) continue;
        k.taken = true;
        if (k.text_event) {
            const std::string typed = base::to_lower(k.text);
            // Starts after the selection and wraps, trying the selected row last: with 5 rows and
            // row 3 selected the order is 4, 0, 1, 2, 3. Typing the same letter again thus steps
            // through the rows that begin with it.
            for (std::size_t step = 1; step <= n; ++step) {
                const std::size_t i = sel ? (*sel + step) % n : step - 1;
                if (base::to_lower(path_name(rows[i].path)).starts_with(typed)) {
                    select(i);
                    break;
                }
            }
            continue;
        }
        const bool script = sel && !rows[*sel].folder;
        switch (k.key) {
            case Key::C:
            case Key::X:
                if (!script) break;
                // The second value says whether it was cut. A cut moves nothing until the paste.
                e.explorer_clipboard = std::pair{rows[*sel].path, k.key == Key::X};
                set_clipboard_text(rows[*sel].path);
                e.status_text = fmt::format("{} {}. Paste it into a folder with Ctrl+V.",
                                            k.key == Key::X ? "Cut" : "Copied", rows[*sel].path);
                break;
            case Key::V: {
                if (!e.explorer_clipboard) break;
                // An empty target is the top level. A selected folder receives the paste itself, a
                // selected script passes it to its parent: "a/x.pine" gives "a".
                const std::string target = !sel                ? std::string()
                                           : rows[*sel].folder ? rows[*sel].path
                                                               : std::string(path_parent(rows[*sel].path));
                // This is a copy of the pair, so path stays valid after the reset below. A cut
                // entry is used up by one paste, a copied one can be pasted again.
                const auto [path, cut] = *e.explorer_clipboard;
                if (cut) {
                    e.explorer_clipboard.reset();
                    move_script_entry(cx, path, target);
                } else {
                    copy_script_entry(cx, path, target, true);
                }
                e.tree_stale = true;
                break;
            }
            case Key::Down:
                // The n check matters: with no rows n - 1 would wrap to a huge index. Without a
                // selection, Down starts at the first row.
                if (n) select(sel ? std::min(*sel + 1, n - 1) : 0);
                break;
            case Key::Up:
                if (n) select(sel && *sel > 0 ? *sel - 1 : 0);
                break;
            case Key::Home:
                if (n) select(0);
                break;
            case Key::End:
                if (n) select(n - 1);
                break;
            case Key::Left:
                if (!sel) break;
                // An expanded folder closes first. A closed folder or a script moves the selection
                // to its parent, and a top-level row, having no "/", stays put.
                if (rows[*sel].folder && e.expanded_folders.contains(rows[*sel].path))
                    e.expanded_folders.erase(rows[*sel].path);
                else if (rows[*sel].path.find('/') != std::string::npos)
                    e.selected_path = std::string(path_parent(rows[*sel].path));
                break;
            case Key::Right:
                if (!sel || !rows[*sel].folder) break;
                // An open folder's children follow it directly in the rows, so one step down
                // enters it. If it is empty, that step lands on whatever row comes next.
                if (e.expanded_folders.contains(rows[*sel].path)) {
                    if (*sel + 1 < n) select(*sel + 1);
                } else {
                    e.expanded_folders.insert(rows[*sel].path);
                }
                break;
            case Key::Enter:
                if (!sel) break;
                // Folding and opening are only requested through out here, as with Delete and F2
                // below.
                if (rows[*sel].folder) out.action = {ExplorerActionKind::ToggleFolder, rows[*sel].path};
                else out.open_request = rows[*sel].path;
                break;
            case Key::Delete:
                if (sel)
                    out.action = {rows[*sel].folder ? ExplorerActionKind::DeleteFolder : ExplorerActionKind::Delete,
                                  rows[*sel].path};
                break;
            case Key::F2:
                if (sel) out.action = {ExplorerActionKind::StartRename, rows[*sel].path};
                break;
            case Key::Escape: e.explorer_focused = false; break;
            default: break;
        }
    }
}

}  // namespace orv::app
