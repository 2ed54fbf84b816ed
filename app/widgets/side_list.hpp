// The scrolled list every sidebar widget shows its rows in: rows of known
// height laid out from the top of a view, shifted by the remembered offset,
// clipped to the view, with the thin scroll handle painted at the end.
#pragma once

#include "app/ui/painter.hpp"
#include "app/widgets/scroll_area.hpp"
#include "app/ui/input.hpp"

#include <string_view>

namespace orv::app {

struct PanelEnv;

// The 26-point header row a sidebar widget starts with: its title at the
// left. Returns the header's height.
float side_header(PanelEnv& env, Rect row, std::string_view title);

class SideList {
public:
    SideList(PanelEnv& env, WidgetId id, Rect view, float content);
    ~SideList();
    SideList(const SideList&) = delete;
    SideList& operator=(const SideList&) = delete;

    // The next row of `height`, or none when it lies wholly outside the view.
    Rect next(float height);
    bool visible(Rect row) const { return row.max.y >= view_.view.min.y && row.min.y <= view_.view.max.y; }

private:
    PanelEnv& env_;
    ScrollView view_;
    float y_;
    ClipScope clip_;
};

}  // namespace orv::app
