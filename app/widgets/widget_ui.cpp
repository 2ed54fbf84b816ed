/*
 * Hands out widget rectangles from one moving cursor. Outside a row, allocate() steps down from
 * the area's left edge; between begin_row() and end_row() it steps right, and the vertical place
 * comes from the row's top and height. The clip rectangle plays no part in layout: it only decides
 * what clipped() and visible() answer.
 */
#include "app/widgets/widget_ui.hpp"

#include <algorithm>

namespace orv::app {

WidgetId derived_id(WidgetId base, std::string_view salt) {
    // FNV-1a over the base id's bytes, then the salt.
    std::uint32_t h = 2166136261u;
    for (int i = 0; i < 4; ++i) {
        h ^= (base >> (8 * i)) & 0xFFu;
        h *= 16777619u;
    }
    for (unsigned char c : salt) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

WidgetUi::WidgetUi(UiContext& ctx, Painter& painter, Rect area, WidgetId scope)
    : ctx_(ctx), painter_(painter), area_(area), scope_(scope), cursor_(area.min) {}

Rect WidgetUi::allocate(Vec2 size) {
    if (in_row_) {
        // The gap goes before an item, not after it, so the first one sits at the left edge and
        // none trails the last.
        if (!row_first_) cursor_.x += spacing;
        row_first_ = false;
        // An item 16 high in a row 24 high starting at 100 gets its top at 104.
        const float top = row_top_ + (row_height_ - size.y) * 0.5f;
        Rect r{{cursor_.x, top}, {cursor_.x + size.x, top + size.y}};
        cursor_.x = r.max.x;
        return r;
    }
    if (!first_) cursor_.y += spacing;
    first_ = false;
    Rect r{{area_.min.x, cursor_.y}, {area_.min.x + size.x, cursor_.y + size.y}};
    cursor_ = {area_.min.x, r.max.y};
    return r;
}

void WidgetUi::add_space(float points) {
    if (in_row_) cursor_.x += points;
    else cursor_.y += points;
}

float WidgetUi::available_width() const { return std::max(0.0f, area_.max.x - cursor_.x); }

void WidgetUi::begin_row(float height) {
    if (!first_) cursor_.y += spacing;
    first_ = false;
    in_row_ = true;
    row_first_ = true;
    row_top_ = cursor_.y;
    row_height_ = height;
    cursor_.x = area_.min.x;
}

void WidgetUi::end_row() {
    in_row_ = false;
    cursor_ = {area_.min.x, row_top_ + row_height_ + row_below_};
    row_below_ = 0.0f;
}

void WidgetUi::room_below_row(float points) {
    // The largest request wins, not the sum: items asking for 10 and 14 leave 14.
    if (in_row_) row_below_ = std::max(row_below_, points);
    else add_space(points);
}

Rect WidgetUi::clipped(Rect r) const {
    return {{std::max(r.min.x, clip_.min.x), std::max(r.min.y, clip_.min.y)},
            {std::min(r.max.x, clip_.max.x), std::min(r.max.y, clip_.max.y)}};
}

bool WidgetUi::visible(Rect r) const {
    return r.max.x > clip_.min.x && r.min.x < clip_.max.x && r.max.y > clip_.min.y && r.min.y < clip_.max.y;
}

}  // namespace orv::app
