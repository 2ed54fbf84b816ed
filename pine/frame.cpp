/*
 * Sizes a frame's parallel lists from its layout, and copies a frame together with its whole tree
 * of child frames and request contexts.
 */
#include "pine/frame.hpp"

namespace orv::pine {

// `bound` gets only its size: its entries point into the source frame's cells.
PineFrame::PineFrame(const PineFrame& o)
    : slots(o.slots),
      rings(o.rings),
      stamps(o.stamps),
      marks(o.marks),
      states(o.states),  // a state cell's copy copies its state object
      history_slots(o.history_slots),
      bound(o.states.size()) {
    children.reserve(o.children.size());
    // A null entry stays null, so each child keeps its index.
    for (const auto& c : o.children) children.push_back(c ? std::make_unique<PineFrame>(*c) : nullptr);
    requests.reserve(o.requests.size());
    for (const auto& r : o.requests) requests.push_back(r ? std::make_unique<SecurityContext>(*r) : nullptr);
}

PineFrame::~PineFrame() = default;

PineFrame new_frame(const FrameLayout& layout) {
    PineFrame f;
    const std::size_t n = std::size_t(layout.slot_count);
    f.slots.resize(n);
    f.rings.resize(n);
    // With three slots and history {0, 5}, ring 1 gets max 5 and history_slots is {1}; slot 2,
    // past the list's end, keeps no history.
    for (std::size_t k = 0; k < n && k < layout.history.size(); ++k) {
        if (layout.history[k] == 0) continue;
        f.rings[k].max = std::size_t(layout.history[k]);
        f.history_slots.push_back(std::uint16_t(k));
    }
    f.stamps.assign(n, 0);
    f.marks.assign(n, 0);
    f.states.assign(std::size_t(layout.state_count), Value::absent());
    f.bound.resize(f.states.size());
    f.children.resize(layout.call_sites.size());
    f.requests.resize(std::size_t(layout.request_count));
    return f;
}

}  // namespace orv::pine
