// Which script file names a stored setup may point at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orv::app {

// A non-empty relative path of plain names, none starting with "." (so no
// root, no drive, no "." or ".." steps), with "/" between its names: repeated
// and trailing separators are dropped ("a//b.py" is "a/b.py", "x.py/" is "x.py").
std::optional<std::string> safe_script_path(std::string_view path);

}  // namespace orv::app
