// The frame of the settings pages when they take the chart area's place: a
// column with one tab per page, a divider, a close button, and the page
// title over a scroll area that holds the page body.
#pragma once

#include "app/still/still_state.hpp"
#include "app/ui/painter.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace orv::app {

struct PanelEnv;
class WidgetUi;

inline constexpr std::array<std::string_view, 6> kSettingsPageNames{
    "General", "Chart", "Data providers", "Keyboard shortcuts", "Export and import", "About"};

// The pages' names in text form, as a still picture asks for them.
inline constexpr std::array<std::string_view, 6> kSettingsPageVariants{"General",   "Chart",    "Providers",
                                                                       "Shortcuts", "Transfer", "About"};
// The tab column's width for an area this wide.
float settings_column_width(float area_width);

// The body of one page: page number, scroll-to-end request, and the surface
// its rows are laid out on (inside the page's scroll area).
using SettingsPageBody = std::function<void(std::uint8_t, bool, WidgetUi&)>;

// What the frame reads and changes: the page shown (none while the settings
// are closed) and how a still picture asks the page to be scrolled.
struct SettingsFrameContext {
    std::optional<std::uint8_t>& page;
    const SettingsStillOptions& still;
};

// Draws the frame over `area` for the page shown; a click on a tab changes the
// page. True when the close button was clicked: the caller closes the
// settings after the frame is drawn (closing tells the settings' owners).
bool settings_view_frame(const SettingsFrameContext& ctx, PanelEnv& env, Rect area, const SettingsPageBody& body);

}  // namespace orv::app
