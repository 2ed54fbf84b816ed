// Whether what a frame painted has only finite geometry: a NaN or an infinite
// coordinate paints garbage (or nothing) and hides a division by zero.
#pragma once

#include "tests/app/test_namespace.hpp"

#include "app/ui/painter.hpp"

#include <imgui.h>

#include <cmath>
#include <string>

namespace orv::app::testing_util {

inline bool finite_point(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline bool finite_rect(const Rect& r) { return finite_point(r.min) && finite_point(r.max); }

// The first shape of the recording with a non-finite rectangle, point, width
// or text position, described; empty when every shape is finite.
inline std::string first_non_finite(const RecordingPainter& p) {
    const auto& shapes = p.shapes();
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        const auto& s = shapes[i];
        bool ok = finite_rect(s.rect) && std::isfinite(s.width) && std::isfinite(s.rounding) && std::isfinite(s.angle);
        for (Vec2 q : s.points) ok = ok && finite_point(q);
        if (!ok) return "shape " + std::to_string(i) + " of kind " + std::to_string(int(s.kind)) + " '" + s.text + "'";
    }
    return {};
}

// The same over the toolkit's draw data of the frame just rendered: every
// vertex, texture coordinate and clip rectangle.
inline std::string first_non_finite_draw_data() {
    const ImDrawData* data = ImGui::GetDrawData();
    if (!data) return {};
    for (int l = 0; l < data->CmdListsCount; ++l) {
        const ImDrawList* list = data->CmdLists[l];
        for (int v = 0; v < list->VtxBuffer.Size; ++v) {
            const ImDrawVert& vert = list->VtxBuffer[v];
            if (!std::isfinite(vert.pos.x) || !std::isfinite(vert.pos.y) || !std::isfinite(vert.uv.x) ||
                !std::isfinite(vert.uv.y))
                return std::string("vertex ") + std::to_string(v) + " of list " +
                       (list->_OwnerName ? list->_OwnerName : "?");
        }
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            const ImVec4& c = cmd.ClipRect;
            if (!std::isfinite(c.x) || !std::isfinite(c.y) || !std::isfinite(c.z) || !std::isfinite(c.w))
                return std::string("clip rectangle of list ") + (list->_OwnerName ? list->_OwnerName : "?");
        }
    }
    return {};
}

}  // namespace orv::app::testing_util
