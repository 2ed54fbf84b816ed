// Moving, renaming, copying and deleting scripts and folders of the scripts
// folder, keeping the open documents and the explorer's paths in step.
#pragma once

#include "app/editor/editor_state.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct EditorContext;
struct ChartScript;

// Whether a chart script's path is `path` or lies inside it as a folder.
bool chart_uses_path(const std::vector<ChartScript>& records, std::string_view path);

// A rename or move refused while something uses the script: the path, what
// uses it (joined_uses) and "renaming" or "moving".
inline constexpr std::string_view kScriptInUse = "{} is in use by {}. Take it off them before {} it.";
// How the list of uses names the active chart; used alone, the refusal
// keeps the chart's own words.
inline constexpr std::string_view kUsedByThisChart = "this chart";
// "a", "a and b", "a, b and c".
std::string joined_uses(std::span<const std::string> uses);

void rebase_editor_paths(EditorState& editor, std::string_view from, std::string_view to);
void move_script_entry(const EditorContext& cx, std::string_view path, std::string_view folder);
// The inline rename's commit with the typed text.
void commit_script_rename(const EditorContext& cx, std::string_view typed);
// Removes one script file; its open document closes without asking. The
// status line tells whether it worked.
void delete_script_file(const EditorContext& cx, std::string_view path);
void delete_script_folder(const EditorContext& cx, std::string_view folder);
// A copy of a script: into `target` for a paste, beside it for a duplicate.
void copy_script_entry(const EditorContext& cx, std::string_view source, std::string_view target, bool paste);

}  // namespace orv::app
