// What a script's texts may show: every text a script hands the chart is cut
// here, where it enters the chart's records, to what a pane could ever hold,
// so that no frame measures, wraps or paints more than that however long the
// script's own text is.
#pragma once

#include "series/shared_text.hpp"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace orv::series {

struct DrawingOutput;

// The most code points and lines of a text that are shown; what is cut off
// is stood for by an ellipsis.
inline constexpr std::size_t kDisplayTextChars = 4096;
inline constexpr std::size_t kDisplayTextLines = 100;
inline constexpr std::string_view kDisplayTextEllipsis = "\u2026";

// The bytes of `text` that are shown: all of it, or the first lines and code
// points within the limits, ending at a code point's start.
std::size_t display_text_length(std::string_view text);
// The text as shown: itself, or its shown part followed by the ellipsis.
std::string display_text(std::string_view text);
// The same, sharing the text itself when it is shown whole.
SharedText display_shared_text(const SharedText& text);

// What a script's log pane keeps: the newest 8,000 bytes of its lines, from a
// code point's start. A host hands the pane no more than that of a log, and
// each line a script logs enters already cut as display_text cuts a text.
inline constexpr std::size_t kScriptLogBytes = 8000;
std::string_view script_log_tail(std::string_view log);
// The kept tail of `lines`, each followed by a line feed, copying no more of
// them than the tail holds.
std::string script_log_text(std::span<const std::string> lines);

// Every text of a script's drawings (label, box and cell texts, tooltips).
void cut_display_texts(DrawingOutput& drawings);
// The texts of a script's description are cut the same way by the overload
// beside BuiltinEntry (series/study.hpp).

}  // namespace orv::series
