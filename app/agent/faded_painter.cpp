/*
 * Scales a mesh's vertex colours on a copy, then forwards it.
 */
#include "app/agent/faded_painter.hpp"

namespace orv::app {

void FadedPainter::mesh(const Mesh& m) {
    Mesh faded = m;
    for (auto& v : faded.vertices) v.colour = fade(v.colour, k_);
    inner_.mesh(faded);
}

}  // namespace orv::app
