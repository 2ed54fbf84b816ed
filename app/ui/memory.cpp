/*
 * Hands out one table index per record type across the process, and every 32nd frame sweeps the
 * records left unused.
 */
#include "app/ui/memory.hpp"

#include <atomic>

namespace orv::app {

std::size_t UiMemory::next_type_index() {
    static std::atomic<std::size_t> next{0};
    return next++;
}

void UiMemory::end_frame() {
    ++frame_;
    // The second test keeps the subtraction below from wrapping: the first sweep comes at frame
    // 128, with cutoff 8.
    if (frame_ % 32 != 0 || frame_ < kKeepFrames) return;
    for (auto& t : tables_)
        if (t) t->sweep(frame_ - kKeepFrames);
}

std::size_t UiMemory::size() const {
    std::size_t n = 0;
    for (const auto& t : tables_)
        if (t) n += t->size();
    return n;
}

}  // namespace orv::app
