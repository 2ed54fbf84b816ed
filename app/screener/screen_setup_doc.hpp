// The saved form of the screener setup: compact JSON under the setting "screener".
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/screener/screen_setup.hpp"
#include "base/error.hpp"

namespace orv::app {

inline constexpr std::string_view kScreenerSettingKey = "screener";

// A value that is not finite is written as null.
std::string screen_setup_text(const ScreenSetup& setup);

// A stored setup as it reads: the filters whose value is no number are left
// out of `setup` and listed in `left_out`, in their order.
struct StoredScreenSetup {
    ScreenSetup setup;
    std::vector<Filter> left_out;
};
// The whole document or the reader's error ("duplicate field `tf` at line 1 column 17").
base::Result<StoredScreenSetup> read_stored_screen_setup(std::string_view text);
// The same, without the list of the filters left out.
base::Result<ScreenSetup> read_screen_setup(std::string_view text);

}  // namespace orv::app
