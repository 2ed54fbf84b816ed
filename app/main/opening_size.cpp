#include "app/main/opening_size.hpp"

#include <algorithm>

namespace orv::app {

WindowSize opening_size(WindowSize wanted, WindowSize smallest, WindowSize work_area) {
    auto fit = [](int want, int least, int room) { return room > 0 ? std::max(least, std::min(want, room)) : want; };
    return {fit(wanted.width, smallest.width, work_area.width), fit(wanted.height, smallest.height, work_area.height)};
}

}  // namespace orv::app
