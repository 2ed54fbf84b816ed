// Two readers of script text: the outline (the functions, inputs, types and
// constants a script declares, line by line by fixed prefixes) and the line
// an error text points at ("line 12" in a message or a traceback).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::app {

enum class OutlineKind : std::uint8_t { Function = 0, Input = 1, Type = 2, Constant = 3 };

struct OutlineItem {
    std::string name;
    std::uint64_t line = 0;  // 0-based
    OutlineKind kind = OutlineKind::Function;
    friend bool operator==(const OutlineItem&, const OutlineItem&) = default;
};

std::vector<OutlineItem> script_outline(std::string_view text, std::uint8_t lang);

// The number after the first "line " of the lower-cased text, when digits follow it.
std::optional<std::uint64_t> line_number_in_text(std::string_view line);
// The line number of the first line of `text` that holds `needle` and names a
// line; else of the first line that names one.
std::optional<std::uint64_t> error_line_in_output(std::string_view text, std::string_view needle);

}  // namespace orv::app
