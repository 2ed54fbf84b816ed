// The saved form of the screener setup: compact JSON under the setting "screener".
#pragma once

#include <string>
#include <string_view>

#include "app/screener/screen_setup.hpp"
#include "base/error.hpp"

namespace orv::app {

inline constexpr std::string_view kScreenerSettingKey = "screener";

std::string screen_setup_text(const ScreenSetup& setup);
// The whole document or the reader's error ("duplicate field `tf` at line 1 column 17").
base::Result<ScreenSetup> read_screen_setup(std::string_view text);

}  // namespace orv::app
