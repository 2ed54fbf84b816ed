/*
 * Fits the opening size to the work area, and turns a size into text and back for a restart.
 */
#include "app/window/opening_size.hpp"

#include <algorithm>
#include <charconv>

namespace orv::app {

WindowSize opening_size(WindowSize wanted, WindowSize smallest, WindowSize work_area) {
    // The lower bound is applied last and so wins over the screen: wanting 1600 with a least of
    // 800 gives 1366 in a room of 1366, but 800 in a room of 700.
    auto fit = [](int want, int least, int room) { return room > 0 ? std::max(least, std::min(want, room)) : want; };
    return {fit(wanted.width, smallest.width, work_area.width), fit(wanted.height, smallest.height, work_area.height)};
}

std::string restart_size_text(WindowSize size) {
    return std::to_string(size.width) + "x" + std::to_string(size.height);
}

std::optional<WindowSize> read_restart_size(std::string_view text) {
    const auto x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto whole = [](std::string_view t) -> std::optional<int> {
        int v = 0;
        const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
        // from_chars stops at the first character that isn't a digit, so the end check refuses
        // "800px600" and "800x600x2".
        if (t.empty() || ec != std::errc{} || end != t.data() + t.size() || v < 1 || v > 100'000) return std::nullopt;
        return v;
    };
    const auto w = whole(text.substr(0, x)), h = whole(text.substr(x + 1));
    if (!w || !h) return std::nullopt;
    return WindowSize{*w, *h};
}

}  // namespace orv::app
