// The hub-event router keeps the newest answer of a widget's request until
// the widget draws again; the widget takes it once.
#pragma once

#include <optional>
#include <utility>

namespace orv::app {

template <class T, class Take>
void take_kept_answer(std::optional<T>& kept, Take&& take) {
    if (!kept) return;
    std::forward<Take>(take)(*kept);
    kept.reset();
}

}  // namespace orv::app
