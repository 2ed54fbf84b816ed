// The bodies of the top bar's layouts menu and its grid menu. They change the
// current layout's own fields; what reaches the stored layouts or the charts
// comes back as actions for the caller to apply.
#pragma once

#include "app/layouts/layout.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv::core {
struct Workspace;
}

namespace orv::app {

struct CurrentLayout;
struct MenuBody;

inline constexpr std::string_view kLayoutSaved = "Layout saved";

struct LayoutsMenuAction {
    enum class Kind : std::uint8_t {
        Rename,  // `name`
        Save,    // told with "Layout saved" when written
        Copy,
        New,
        Open,          // `id`
        Delete,        // `id`
        SyncSymbol,    // the active chart's symbol to every chart
        SyncInterval,  // the active chart's interval to every chart
        Grid,          // `grid`
    };
    Kind kind = Kind::Save;
    std::int64_t id = 0;
    std::string name{};
    LayoutGrid grid = LayoutGrid::One;
};

// This layout (rename, save, copy, new) and the other stored layouts to open or delete.
std::vector<LayoutsMenuAction> layouts_menu(const CurrentLayout& layout, const core::Workspace& workspace,
                                            MenuBody& menu);
// The fifteen grids and the five sync switches of the window's charts.
std::vector<LayoutsMenuAction> window_charts_options(CurrentLayout& layout, MenuBody& menu);

}  // namespace orv::app
