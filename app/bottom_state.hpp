// The bottom panel host's own state: the tab whose view is drawn (it stays
// while the panel fades closed, and reopens with "Open panel") and the
// Seasonality tab's view switch.
#pragma once

#include "app/window/arrangement_text.hpp"

#include <cstdint>

namespace orv::app {

struct BottomPanelState {
    BottomTab shown_tab = BottomTab::Editor;
    std::uint8_t seasonality_view = 1;  // 0 chart, 1 table; the table first
};

}  // namespace orv::app
