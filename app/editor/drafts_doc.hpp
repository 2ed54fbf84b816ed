// The stored form of the editor's unsaved texts: one JSON array of
// {"path", "text"} records, kept in the workspace between runs.
#pragma once

#include "base/error.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

// The text of an open script that differs from its file.
struct EditorDraft {
    std::string path;  // relative to the scripts folder
    std::string text;
    friend bool operator==(const EditorDraft&, const EditorDraft&) = default;
};

std::string editor_drafts_to_json(std::span<const EditorDraft> drafts);
base::Result<std::vector<EditorDraft>> read_editor_drafts_json(std::string_view text);

}  // namespace orv::app
