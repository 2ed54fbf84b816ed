/*
 * Lays rows downwards through a scrolled view: the running y starts above the view's top by the
 * scroll offset, and each row handed out moves it on by that row's height.
 */
#include "app/widgets/side_list.hpp"

#include "app/widgets/panel_env.hpp"
#include "app/widgets/side_text.hpp"

namespace orv::app {

float side_header(PanelEnv& env, Rect row, std::string_view title) {
    row.max.y = row.min.y + 26.0f;
    text_at(env.painter, TextAnchor::Left, row.min.x, row.center().y, {FontFamily::Semibold, 14.0f},
            env.palette[kStrongText], title);
    return 26.0f;
}

SideList::SideList(PanelEnv& env, WidgetId id, Rect view, float content)
    : env_(env),
      view_(scroll_area(env.ui, id, view, content, ScrollAxis::Vertical)),
      y_(view.min.y - view_.offset),
      clip_(env.painter, view) {}

SideList::~SideList() {
    // Ended by hand because members are destroyed only after this body, which would leave the
    // handle painted inside the clip.
    clip_.end();
    scroll_handle_drag(env_.ui, view_);
    paint_scroll_handle(env_.painter, env_.palette, view_);
}

Rect SideList::next(float height) {
    // With the view's top at 100 and an offset of 30, a first row 26 high spans 70 to 96, which
    // visible() rejects.
    const Rect r{{view_.view.min.x, y_}, {view_.view.max.x, y_ + height}};
    y_ += height;
    return r;
}

}  // namespace orv::app
