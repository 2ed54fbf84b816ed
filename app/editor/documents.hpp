// The editor's documents: opening a script or a built-in source, saving,
// closing a tab, and taking in changes made to open files by other programs.
#pragma once

#include "app/editor/editor_state.hpp"

#include <cstdint>
#include <string_view>

namespace orv::app {

struct EditorContext;

void open_script_in_editor(const EditorContext& cx, std::string_view path);
// False when the built-in carries no source.
bool open_builtin_source(EditorState& editor, std::string_view id);
// True when the file was written.
bool save_editor_script(const EditorContext& cx);
void close_editor_tab(EditorState& editor, std::uint64_t index);
// Asks to close a tab: an unsaved one closes only when asked twice in a row.
void request_close_editor_tab(EditorState& editor, std::uint64_t index);
// Looks for open files changed on disk (at most four times a second).
void check_editor_files_on_disk(const EditorContext& cx, double now);
// Loads the non-Python chart scripts of `path` again.
void reload_chart_scripts_of(const EditorContext& cx, std::string_view path);

bool doc_unsaved(const EditorDoc& doc);

inline constexpr double kDiskCheckSeconds = 0.25;

}  // namespace orv::app
