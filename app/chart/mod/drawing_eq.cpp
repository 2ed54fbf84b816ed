// Equality and copying of whole drawing records: the store compares lists
// to find charts that need the new list, the drawing bar compares a working
// copy with the drawing to find edits.
#include "app/chart/mod/drawing.hpp"

namespace orv::app {

bool drawing_eq(const Drawing& a, const Drawing& b) {
    if (a.id != b.id || a.tool != b.tool || a.locked != b.locked || a.hidden != b.hidden || a.closed != b.closed)
        return false;
    if (a.pts != b.pts || a.style != b.style || a.text != b.text || a.table != b.table || a.reference != b.reference)
        return false;
    if (bool(a.image) != bool(b.image)) return false;
    if (a.image && a.image != b.image && *a.image != *b.image) return false;
    if (bool(a.bars_pattern) != bool(b.bars_pattern)) return false;
    // Compared even when shared: a NaN value keeps the record unequal to itself.
    if (a.bars_pattern && *a.bars_pattern != *b.bars_pattern) return false;
    return true;
}

Drawing drawing_clone(const Drawing& d) { return d; }

bool drawing_lists_eq(const std::vector<Drawing>& a, const std::vector<Drawing>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!drawing_eq(a[i], b[i])) return false;
    return true;
}

std::span<const PatternBar> pattern_bars(const Drawing& d) {
    if (!d.bars_pattern) return {};
    return *d.bars_pattern;
}

}  // namespace orv::app
