// The bottom panel host's own state: the tab whose view is drawn (it stays
// while the panel fades closed, and reopens with "Open panel") and the
// Seasonality tab's view switch; the tabs' labels.
#pragma once

#include "app/arrangement_text.hpp"

#include <array>
#include <cstdint>
#include <string_view>

namespace orv::app {

// The tabs' labels on the strip, in the order of BottomTab.
inline constexpr std::array<std::string_view, 8> kBottomTabLabels{"Screener",      "Seasonality",     "Indices",
                                                                  "Script Editor", "Strategy Report", "Strategy Lab",
                                                                  "Paper Trading", "Alerts log"};

struct BottomPanelState {
    BottomTab shown_tab = BottomTab::Editor;
    std::uint8_t seasonality_view = 1;  // 0 chart, 1 table; the table first
};

}  // namespace orv::app
