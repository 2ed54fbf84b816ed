// The version of this build, as the About page, the what's-new check and the
// release notes name it.
#pragma once

#include <string_view>

namespace orv::app {

inline constexpr std::string_view kRunningVersion = "0.3.4";

}  // namespace orv::app
