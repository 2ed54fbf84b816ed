// Which script file names a stored setup may point at.
#pragma once

#include <string_view>

namespace orv::app {

// A non-empty relative path of plain names, none starting with "." (so no
// root, no drive, no "." or ".." steps).
bool is_safe_script_path(std::string_view path);

}  // namespace orv::app
