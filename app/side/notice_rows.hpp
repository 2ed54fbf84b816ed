// The rows of the Notifications widget: badge, title, time of day, body. A
// notice that names a file or folder highlights under the pointer and, when
// clicked, hands its path back: the widget shows it in the file manager.
#pragma once

#include "app/ui/painter.hpp"

#include <deque>
#include <optional>
#include <string>

namespace orv::app {

struct Notice;
struct PanelEnv;

// "09:05 UTC+1": the time in the computer's zone and that zone's offset; a
// time of another day than `now_ms` there names its day too ("30 Dec 09:05
// UTC+1", with the year when that differs), as an alert that fired while the
// window was closed may be days old. Empty for a time the calendar can't hold.
// Every card and row that tells of a notice or a firing says when by it.
std::string notice_time_text(std::int64_t time_ms, std::int64_t now_ms);
std::string notice_time_text(std::int64_t time_ms);  // against the clock's now
// A row's height: 46 without a body, the body's height plus 48 with one, and
// `title_extra` more for a title wrapped onto further lines.
float notice_row_height(float body_height, float title_extra = 0.0f);

// The total height the rows take at width `width`.
float notice_rows_height(PanelEnv& env, const std::deque<Notice>& notices, float width);
// Paints the rows from `top`; returns the clicked notice's path, if any.
std::optional<std::string> notice_rows(PanelEnv& env, const std::deque<Notice>& notices, Rect view, float top);

}  // namespace orv::app
