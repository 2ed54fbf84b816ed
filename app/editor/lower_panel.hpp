// The editor's lower panel: the PROBLEMS list (each problem with its
// "[Ln n]" location, a click jumps there) or the OUTPUT text, and the
// toolbar's More menu.
#pragma once

#include "app/ui/painter.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

struct EditorContext;
class UiContext;
struct MenuBody;

struct ProblemsViewInput {
    std::uint8_t panel_tab = 0;
    bool built_in = false;
    Rgba text_colour, dimmed_colour;
    std::vector<std::string> diagnostics;
    bool on_chart = false;
    std::string_view document_path;
    std::string_view document_name;
    std::string_view output;
};

// Draws the body into `area` from its top `scroll` points down; the 1-based
// line of a clicked problem, when it names one. `content_height` receives the
// height of what was laid out.
std::optional<std::uint64_t> problems_view(UiContext& ui, Painter& painter, const ThemePalette& theme, Rect area,
                                           float scroll, const ProblemsViewInput& in, float& content_height);
// The line a diagnostic names, preferring a line of it that holds the path.
std::optional<std::uint64_t> diagnostic_line(std::string_view message, std::string_view path);

void editor_more_menu(MenuBody& m, const EditorContext& cx);

}  // namespace orv::app
