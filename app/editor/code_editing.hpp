// The code view's keyboard: typing, moving and selecting, deleting, the
// clipboard, undo and redo, and the four editing commands, applied to a
// document and its view state from this frame's key events.
#pragma once

#include "app/editor/editor_state.hpp"
#include "app/ui/keys.hpp"

#include <span>

namespace orv::app {

struct CodeEditOutcome {
    bool cursor_moved = false;  // bring the cursor into view
    bool escaped = false;       // Escape: the view gives up the keyboard
};

// Takes every untaken event it handles. A read-only document is only moved
// through, selected and copied.
CodeEditOutcome apply_code_keys(EditorDoc& doc, std::span<KeyEvent> events, double now, std::size_t page_rows);

// Replaces the selection with `text` as one undoable step.
void replace_selection(EditorDoc& doc, std::string_view text, double now, bool typing);
void undo_code_edit(EditorDoc& doc);
void redo_code_edit(EditorDoc& doc);

}  // namespace orv::app
