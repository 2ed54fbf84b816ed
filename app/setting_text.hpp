// A setting of the workspace as text, read and written where a failure needs
// no message of its own.
#pragma once

#include "core/workspace.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// A setting's stored text; a database failure counts as absent.
std::optional<std::string> read_setting(core::Workspace& ws, std::string_view key);
// A bookkeeping write whose failure is ignored: only for what, lost, costs a
// notice shown again or a choice remembered less; what the user made goes
// through note_save (app/notes/save_notice.hpp).
void write_setting_quietly(core::Workspace& ws, std::string_view key, std::string_view value);

}  // namespace orv::app
