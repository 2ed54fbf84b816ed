// The window furniture that survives a restart (sidebar, bottom panel,
// drawing toolbar, market map), kept as one structured text under the key
// "layout" of the window framework's store.
//
// Writing gives one line such as
//   (widget:Some(Watchlist),widget_w:300.0,tab:None,panel_h:280.0,tool:Cross,group_tools:[(Lines,Ray)],...)
// Reading is tolerant of white space, field order, trailing commas, unknown
// keys and the record name `Arrangement`; any error gives the whole default
// record (`load_arrangement`), never a mix. A size no window can have
// gives that field's default.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/chart/mod/drawing.hpp"
#include "base/error.hpp"

namespace orv::app {

enum class Widget : std::uint8_t {
    Watchlist,
    Alerts,
    ObjectTree,
    Hotlists,
    Dom,
    Calendar,
    News,
    Notifications,
    Claude
};
enum class BottomTab : std::uint8_t { Screener, Seasonality, Indices, Editor, Report, Lab, Paper, AlertLog };
std::span<const std::string_view> variant_names(Widget);
std::span<const std::string_view> variant_names(BottomTab);

struct Arrangement {
    std::optional<Widget> widget = Widget::Watchlist;  // none: the sidebar is closed
    float widget_w = 300.0f;
    std::optional<BottomTab> tab;  // none: the bottom panel is closed
    float panel_h = 280.0f;
    DrawTool tool = DrawTool::Cross;
    // The tool last chosen in each group, the most recent group last.
    std::vector<std::pair<ToolGroup, DrawTool>> group_tools;
    bool magnet = false;
    bool stay_drawing = false;
    bool lock_drawings = false;
    bool hide_drawings = false;
    bool panel_max = false;
    bool toolbar = true;
    bool overview = false;
    friend bool operator==(const Arrangement&, const Arrangement&) = default;
};

class WindowStore;

// The window store's key of the arrangement text.
inline constexpr std::string_view kArrangementKey = "layout";

std::string arrangement_to_text(const Arrangement& a);
// The error text is for tests and logs only; callers use the default record.
// A size out of range keeps its default; `fallbacks` (when given) gets a line for each.
base::Result<Arrangement> read_arrangement(std::string_view text, std::vector<std::string>* fallbacks = nullptr);
// The arrangement in the store. An unreadable text is kept under "layout.bad"
// before the exit save can overwrite it; every fallback goes to the log.
Arrangement load_arrangement(WindowStore& store);

}  // namespace orv::app
