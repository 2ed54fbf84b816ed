// The body of a time-zone drop-down: a search field over a scrolled list of
// the fixed choices and the named zones. Each place that offers it keeps its
// own search text, for the whole run, until a zone is chosen there.
#pragma once

#include "app/chart/mod/saved.hpp"
#include "app/ui/memory.hpp"

namespace date {
class time_zone;
}

namespace orv::app {

struct MenuBody;

// `place` names where the picker is offered. A picked row closes the menu;
// true when it changed `current`.
bool time_zone_picker(MenuBody& menu, WidgetId place, TzMode& current, const date::time_zone* exchange_zone);

}  // namespace orv::app
