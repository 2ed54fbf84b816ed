/*
 * Turns key and text events into edits, cursor moves and undo steps on an editor document.
 * `apply_code_keys` walks the events in order and marks those it uses as taken; typing, pasting,
 * cutting and deleting go through `replace_selection`, while Tab, Enter and comment toggling go
 * through `code_key_commands`. Each edit stores the whole text before it changes, except typing
 * that joins the previous step. Cursor and anchor are byte offsets, and the selection is the range
 * between them, in either order.
 */
#include "app/editor/code_editing.hpp"

#include "app/editor/code_text.hpp"
#include "app/editor/edit_commands.hpp"

#include <algorithm>

namespace orv::app {

namespace {

// Each step is a full copy of the text, so the depth bounds memory too: the 101st step drops the
// oldest.
constexpr std::size_t kUndoDepth = 100;
constexpr double kTypingJoinSeconds = 1.0;

// Must run before the text changes. A new edit starts a new branch, so the steps that could be
// redone no longer fit and are dropped.
void remember(EditorDoc& doc) {
    CodeViewState& v = doc.view;
    v.undo.push_back({doc.text, v.cursor, v.anchor});
    if (v.undo.size() > kUndoDepth) v.undo.erase(v.undo.begin());
    v.redo.clear();
}

std::size_t sel_start(const CodeViewState& v) { return std::min(v.cursor, v.anchor); }
std::size_t sel_end(const CodeViewState& v) { return std::max(v.cursor, v.anchor); }

void move_to(CodeViewState& v, std::size_t pos, bool extend) {
    v.cursor = pos;
    if (!extend) v.anchor = pos;
}

// Up or down by `rows` lines, keeping the wanted column.
std::size_t vertical_target(const EditorDoc& doc, int rows) {
    const CodeViewState& v = doc.view;
    std::vector<std::uint32_t> starts;
    compute_line_starts(doc.text, starts);
    const std::size_t line = line_of_offset(starts, v.cursor);
    // The column wanted from an earlier vertical move wins over the current one, which may have
    // been cut short by a shorter line.
    const double col = v.wanted_x.value_or(double(visual_columns(doc.text, starts[line], v.cursor)));
    const long target = std::clamp(static_cast<long>(line) + rows, 0L, static_cast<long>(starts.size()) - 1);
    if (rows < 0 && line == 0) return 0;
    if (rows > 0 && line + 1 == starts.size()) return doc.text.size();
    const std::size_t t = static_cast<std::size_t>(target);
    return offset_at_column(doc.text, starts[t], line_end(doc.text, starts, t), col);
}

bool printable(std::string_view text) {
    // The unsigned type matters: bytes of multi-byte UTF-8 characters are 0x80 or more and would
    // be negative, hence rejected, as signed chars.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F) return false;
    return !text.empty();
}

}  // namespace

void replace_selection(EditorDoc& doc, std::string_view text, double now, bool typing) {
    CodeViewState& v = doc.view;
    // Keystrokes at 10.0, 10.8 and 11.6 s share one undo step, as each gap is under a second; one
    // at 13.0 s starts another. Typing over a selection always starts its own step.
    const bool join = typing && v.last_edit_at >= 0.0 && now - v.last_edit_at < kTypingJoinSeconds &&
                      v.cursor == v.anchor && !v.undo.empty();
    if (!join) remember(doc);
    // A negative time means the next typed character can't join this edit.
    v.last_edit_at = typing ? now : -1.0;
    // With "hello", cursor 4 and anchor 1, inserting "X" replaces bytes 1 to 3: the text becomes
    // "hXo" and the cursor stands at 2.
    const std::size_t a = sel_start(v), b = sel_end(v);
    doc.text.replace(a, b - a, text);
    v.cursor = v.anchor = a + text.size();
    v.wanted_x.reset();
}

namespace {

// Steps back (or forward): the current text goes on the other history.
void step_history(EditorDoc& doc, std::vector<CodeViewState::Snapshot>& from,
                  std::vector<CodeViewState::Snapshot>& to) {
    CodeViewState& v = doc.view;
    if (from.empty()) return;
    // The current state is saved before the text is replaced, so the opposite command can return
    // to it.
    to.push_back({doc.text, v.cursor, v.anchor});
    CodeViewState::Snapshot s = std::move(from.back());
    from.pop_back();
    doc.text = std::move(s.text);
    v.cursor = std::min(s.cursor, doc.text.size());
    v.anchor = std::min(s.anchor, doc.text.size());
    // Without this, typing right after an undo could join the earlier step, skip `remember` and
    // leave redo steps that belong to another text.
    v.last_edit_at = -1.0;
}

}  // namespace

void undo_code_edit(EditorDoc& doc) { step_history(doc, doc.view.undo, doc.view.redo); }

void redo_code_edit(EditorDoc& doc) { step_history(doc, doc.view.redo, doc.view.undo); }

CodeEditOutcome apply_code_keys(EditorDoc& doc, std::span<KeyEvent> events, double now, std::size_t page_rows) {
    CodeEditOutcome out;
    CodeViewState& v = doc.view;
    // The text may have become shorter since the last call, and the offsets below index into it
    // unchecked.
    v.cursor = std::min(v.cursor, doc.text.size());
    v.anchor = std::min(v.anchor, doc.text.size());
    const bool ro = doc.read_only;
    for (KeyEvent& e : events) {
        if (e.taken) continue;
        if (e.text_event) {
            // Ctrl with Alt is let through because AltGr on Windows reports both and types
            // characters.
            if (e.ctrl && !e.alt) continue;
            // Taken even when nothing is inserted, as in a read-only document.
            e.taken = true;
            if (ro || !printable(e.text)) continue;
            replace_selection(doc, e.text, now, true);
            out.cursor_moved = true;
            continue;
        }
        // Made anew for each event, since an edit may move the text's storage; a branch must not
        // use it after editing.
        const std::string_view text = doc.text;
        const bool shift = e.shift;
        bool handled = true;
        bool vertical = false;
        if (e.alt && !e.ctrl) continue;  // Alt keys belong to the window's shortcuts
        // Ctrl+Enter, and all of these keys in a read-only document, pass on to the switch and end
        // up untaken.
        if (!ro && (e.key == Key::Tab || (e.key == Key::Enter && !e.ctrl) || (e.key == Key::Slash && e.ctrl))) {
            CodeKeys keys;
            keys.enter = e.key == Key::Enter;
            keys.tab = e.key == Key::Tab && !shift;
            keys.shift_tab = e.key == Key::Tab && shift;
            keys.toggle_comment = e.key == Key::Slash;
            // Works on a copy, so `remember` still sees the old text, and no undo step arises when
            // the command has nothing to do.
            std::string edited = doc.text;
            if (auto sel = code_key_commands(edited, {v.cursor, v.anchor}, doc.lang, keys)) {
                remember(doc);
                doc.text = std::move(edited);
                v.cursor = sel->cursor;
                v.anchor = sel->anchor;
                v.last_edit_at = -1.0;
                v.wanted_x.reset();
            }
            e.taken = true;
            out.cursor_moved = true;
            continue;
        }
        switch (e.key) {
            case Key::Left:
                // With a selection and no Shift, the arrow only collapses it to that side, without
                // a further step.
                if (!shift && v.cursor != v.anchor) move_to(v, sel_start(v), false);
                else move_to(v, e.ctrl ? prev_word(text, v.cursor) : prev_char(text, v.cursor), shift);
                break;
            case Key::Right:
                if (!shift && v.cursor != v.anchor) move_to(v, sel_end(v), false);
                else move_to(v, e.ctrl ? next_word(text, v.cursor) : next_char(text, v.cursor), shift);
                break;
            case Key::Up:
            case Key::Down:
            case Key::PageUp:
            case Key::PageDown: {
                const int rows = (e.key == Key::Up     ? -1
                                  : e.key == Key::Down ? 1
                                                       : 0) +
                                 (e.key == Key::PageUp     ? -int(page_rows)
                                  : e.key == Key::PageDown ? int(page_rows)
                                                           : 0);
                // Fixed at the first vertical move and kept through the following ones: from
                // column 30 across a 5-column line, the cursor returns to column 30 on the next
                // long line.
                if (!v.wanted_x) {
                    std::vector<std::uint32_t> starts;
                    compute_line_starts(text, starts);
                    const std::size_t line = line_of_offset(starts, v.cursor);
                    v.wanted_x = double(visual_columns(text, starts[line], v.cursor));
                }
                move_to(v, vertical_target(doc, rows), shift);
                vertical = true;
                break;
            }
            case Key::Home: {
                if (e.ctrl) {
                    move_to(v, 0, shift);
                    break;
                }
                // The search starts before the cursor, so a newline right at it counts as this
                // line's end. At offset 0 the subtraction would wrap around and search the whole
                // text.
                const std::size_t nl = v.cursor == 0 ? std::string_view::npos : text.rfind('\n', v.cursor - 1);
                const std::size_t ls = nl == std::string_view::npos ? 0 : nl + 1;
                std::size_t first = ls;
                while (first < text.size() && (text[first] == ' ' || text[first] == '\t')) ++first;
                // Home toggles: in "    x = 1" the cursor goes from 6 to 4, then to 0, then to 4
                // again.
                move_to(v, v.cursor == first ? ls : first, shift);
                break;
            }
            case Key::End: {
                const std::size_t nl = text.find('\n', v.cursor);
                move_to(v, e.ctrl || nl == std::string_view::npos ? text.size() : nl, shift);
                if (e.ctrl) move_to(v, text.size(), shift);
                break;
            }
            case Key::A:
                if (!e.ctrl) handled = false;
                else {
                    v.anchor = 0;
                    v.cursor = text.size();
                }
                break;
            case Key::C:
            case Key::X:
                if (!e.ctrl) {
                    handled = false;
                    break;
                }
                // Without a selection the clipboard keeps its content. In a read-only document
                // cutting only copies.
                if (v.cursor != v.anchor) {
                    set_clipboard_text(text.substr(sel_start(v), sel_end(v) - sel_start(v)));
                    if (e.key == Key::X && !ro) replace_selection(doc, "", now, false);
                }
                break;
            case Key::V:
                if (!e.ctrl) {
                    handled = false;
                    break;
                }
                if (!ro) {
                    std::string pasted = clipboard_text();
                    // Windows line ends become plain newlines, the only line break the searches
                    // here look for.
                    std::erase(pasted, '\r');
                    if (!pasted.empty()) replace_selection(doc, pasted, now, false);
                }
                break;
            case Key::Z:
                if (!e.ctrl) {
                    handled = false;
                    break;
                }
                if (!ro) {
                    if (shift) redo_code_edit(doc);
                    else undo_code_edit(doc);
                }
                break;
            case Key::Y:
                if (!e.ctrl) {
                    handled = false;
                    break;
                }
                if (!ro) redo_code_edit(doc);
                break;
            case Key::Backspace:
            case Key::Delete:
                if (ro) break;
                if (v.cursor == v.anchor) {
                    const bool back = e.key == Key::Backspace;
                    std::optional<std::size_t> stop;
                    if (back && !e.ctrl) stop = indent_stop_before(text, v.cursor, doc.lang);
                    const std::size_t other =
                        back ? (e.ctrl ? prev_word(text, v.cursor) : stop.value_or(prev_char(text, v.cursor)))
                             : (e.ctrl ? next_word(text, v.cursor) : next_char(text, v.cursor));
                    // At either end of the text there is nothing to delete; leaving here avoids an
                    // undo step without a change.
                    if (other == v.cursor) break;
                    // Selecting the stretch to delete lets one call serve both this case and an
                    // existing selection.
                    v.anchor = other;
                }
                replace_selection(doc, "", now, false);
                break;
            case Key::Escape: out.escaped = true; break;
            default: handled = false;
        }
        // Keys not used here stay untaken, so other handlers can still act on them.
        if (!handled) continue;
        e.taken = true;
        // Any other handled key ends the run of vertical moves, so the next one starts from the
        // column the cursor is then in.
        if (!vertical) v.wanted_x.reset();
        out.cursor_moved = true;
    }
    return out;
}

}  // namespace orv::app
