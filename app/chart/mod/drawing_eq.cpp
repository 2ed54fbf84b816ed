// Equality of whole drawing records: the store compares lists to find charts
// that need the new list. The picture is shared, so it compares by content.
#include "app/chart/mod/drawing.hpp"

namespace orv::app {

bool drawing_eq(const Drawing& a, const Drawing& b) {
    if (a.id != b.id || a.tool != b.tool || a.locked != b.locked || a.hidden != b.hidden || a.closed != b.closed)
        return false;
    if (a.pts != b.pts || a.style != b.style || a.text != b.text || a.table != b.table || a.reference != b.reference ||
        a.bars_pattern != b.bars_pattern)
        return false;
    if (bool(a.image) != bool(b.image)) return false;
    return !a.image || a.image == b.image || *a.image == *b.image;
}

}  // namespace orv::app
