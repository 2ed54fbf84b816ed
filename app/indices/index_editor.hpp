// The index editor: the dialog in which a custom index is created or changed
// (its name, members searched through the data hub, and weighting).
#pragma once

#include <string_view>

#include "app/indices/index_form.hpp"

namespace orv::app {

class App;
struct DialogEnv;

inline constexpr std::string_view kNewIndexTitle = "New index";
inline constexpr std::string_view kEditIndexTitle = "Edit index";

// Draws the dialog's body for one frame; true when it is to close.
bool index_editor_body(IndexForm& form, App& app, DialogEnv& env);

// Opens the editor on the definition, or empty for a new index, replacing any open dialog.
void open_index_editor(App& app, const engine::indices::IndexDef* def);

}  // namespace orv::app
