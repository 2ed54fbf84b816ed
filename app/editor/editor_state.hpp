// The script editor's state: the open documents, one per tab, and the fields
// the panel, the explorer and the file operations share. Nothing of it is
// saved; it lives as long as the application.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orv::script {
class PineStart;
}

namespace orv::app {

// A run of the highlighter: bytes [start, end) of the text in one colour of
// the code palette (its index), comments in italics.
struct CodeRun {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint8_t colour = 5;  // CodePalette index; 5 is plain text
    bool italic = false;
    friend bool operator==(const CodeRun&, const CodeRun&) = default;
};

// What the code view keeps of one document between frames: the cursor and
// selection (byte offsets), the scroll offsets, the undo history and the
// highlighting of the text last laid out.
struct CodeViewState {
    struct Snapshot {
        std::string text;
        std::size_t cursor = 0, anchor = 0;
    };
    std::size_t cursor = 0;
    std::size_t anchor = 0;
    std::optional<float> wanted_x;  // column kept while moving up and down
    float scroll_x = 0.0f;
    float scroll_y = 0.0f;
    std::vector<Snapshot> undo;
    std::vector<Snapshot> redo;
    double last_edit_at = -1.0;  // typing within a moment joins one undo step
    double blink_from = 0.0;
    // The highlighting cache: the text it was made from and its runs.
    std::string highlighted;
    std::uint8_t highlighted_lang = 255;
    std::vector<CodeRun> runs;
    std::vector<std::uint32_t> line_starts;
    std::uint64_t text_version = 0;  // grows whenever the cache above is remade
};

struct EditorDoc {
    std::optional<std::uint64_t> goto_line;  // 0-based, taken by the code view
    std::string path;                        // relative, "/" separators; "builtin:<id>" for a built-in
    std::string name;
    std::string text;
    std::string saved_text;
    std::optional<std::filesystem::file_time_type> modified;
    bool read_only = false;
    std::uint8_t lang = 1;
    // The file could not be read (on opening or on a reload): the text shown
    // is not the file's, so a save over it needs the user's say-so.
    bool unreadable = false;
    // The file changed on disk while this document had unsaved edits.
    bool changed_on_disk = false;
    // The check on save of a script that is not on the chart: the chart's
    // compile while it runs, then its error (none when it compiled).
    std::shared_ptr<script::PineStart> checking;
    std::optional<std::string> check_error;
    CodeViewState view;
};

// One request of the explorer's lists, menus and keys per frame.
enum class ExplorerActionKind : std::uint8_t {
    None = 0,
    AddToChart = 1,
    Duplicate = 2,
    CommitRename = 3,
    StartRename = 4,
    OpenExternally = 5,
    Delete = 6,
    CancelRename = 9,
    NewFolderIn = 10,
    DeleteFolder = 11,
    OpenFolderExternally = 12,
    MoveEntry = 13,
    NewScriptIn = 14,
    ToggleFolder = 15,
};

struct ExplorerAction {
    ExplorerActionKind kind = ExplorerActionKind::None;
    std::string text;
};

struct EditorState {
    std::vector<EditorDoc> docs;
    std::uint64_t active_doc = 0;
    bool sidebar_shown = true;
    float explorer_width = 240.0f;
    bool panel_open = false;
    std::uint8_t panel_tab = 0;  // 0 PROBLEMS, 1 OUTPUT
    std::uint64_t cursor_line = 1, cursor_col = 1;
    std::string status_text;
    std::string current_folder;
    std::optional<std::string> pending_trust;
    // A run's message waits on what the chart makes of the script: the path
    // and the message, replaced by the failure's words if the script fails.
    std::optional<std::pair<std::string, std::string>> run_told;
    // A run's success, said while the script stays on the chart: the path and the message.
    std::optional<std::pair<std::string, std::string>> run_said;
    std::optional<std::pair<std::string, std::string>> rename;  // path, edit text
    // Each confirmation has its own slot, so one never answers the other.
    std::optional<std::string> pending_close;
    std::optional<std::string> pending_delete;
    std::optional<std::string> pending_overwrite;  // a save over an unreadable or changed file
    std::optional<std::string> seen_problem;
    std::set<std::string> expanded_folders;
    bool scripts_open = true;
    bool builtins_open = false;
    bool editor_ready = false;
    std::string filter_text;
    bool filter_shown = false;
    std::optional<std::string> selected_path;
    bool explorer_focused = false;
    // Whether the explorer held the keys when it was last drawn, and in which
    // frame: the window's own keys stand aside while it does.
    bool explorer_held_keys = false;
    std::uint64_t explorer_drawn_frame = 0;
    bool reveal_selection = false;  // the keys moved the selection: scroll it into view
    std::optional<std::pair<std::string, bool>> explorer_clipboard;  // path, cut
    bool outline_open = true;
    // The code view holds the keyboard.
    bool code_focused = false;
    std::optional<float> code_scroll_request;
    // The last disk check, in seconds of the interface clock.
    double disk_checked_at = -1e9;
    // The scripts folder's listing, taken with the disk check or after a change.
    bool tree_stale = true;
    std::vector<std::string> script_files;
    std::vector<std::string> script_folders;
    // Scripts and folders whose names are not UTF-8, as shown: listed, never opened.
    std::vector<std::string> unreadable_scripts;
    // A new-script or more menu open in the explorer or the panel.
    std::uint8_t open_menu = 0;
    std::optional<std::string> context_menu;  // "s:<path>" script, "f:<path>" folder
    std::optional<std::string> drag_path;     // a script row being dragged
    bool rename_focus = false;                // the rename field takes the keyboard once
    bool rename_was_active = false;           // it has held the keyboard since (losing it commits)
    std::string kept_drafts;                  // the unsaved texts as last handed to the workspace writer
};

// The active document, or null when none is.
inline EditorDoc* active_editor_doc(EditorState& e) {
    return e.active_doc < e.docs.size() ? &e.docs[e.active_doc] : nullptr;
}
inline const EditorDoc* active_editor_doc(const EditorState& e) {
    return e.active_doc < e.docs.size() ? &e.docs[e.active_doc] : nullptr;
}

}  // namespace orv::app
