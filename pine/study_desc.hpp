// The study description the compile entry makes for a script, in the
// catalogue's terms: inputs, plots, levels, fills and display flags. These are
// the compile side's own records until the study catalogue takes them over.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "series/inputs.hpp"

namespace orv::pine {

struct InputSpec {
    enum class Kind : std::uint8_t { IntRange, FloatRange, Bool, Source, Options, Text, Color };
    Kind kind = Kind::Text;
    std::int64_t int_min = 0, int_max = 0;
    double float_min = 0, float_max = 0, float_step = 0;
    std::vector<std::string> options;
    series::InputValue default_value;
    std::string key;
    std::string title;
    std::optional<std::string> group;
};

struct PlotSpec {
    std::vector<std::pair<std::string, std::uint32_t>> colors;  // label and RGBA per slot
    std::string title;
    // Marks only: text, location, shape and text size.
    std::optional<std::string> shape_text;
    std::uint8_t location = 0;
    std::uint8_t shape = 6;
    float text_size = 8.0f;
    std::int64_t offset = 0;
    std::string offset_input_key;  // empty unless the offset follows an input
    std::int64_t offset_factor = 0;
    std::int64_t offset_base = 0;
    double histbase = 0.0;
    std::uint8_t style = 0;
    std::uint8_t width = 1;
    bool visible = true;
};

struct LevelSpec {
    std::string title;
    double price = 0.0;
    std::uint32_t color = 0;
    std::uint8_t width = 1;
    std::uint8_t style = 1;
    bool visible = true;
};

struct FillSpec {
    bool between_levels = false;
    std::uint16_t first = 0, second = 0;
    std::string title;
    std::vector<std::pair<std::string, std::uint32_t>> colors;
    bool visible = true;
};

// A study that computes nothing: the placeholder factory's product. Pine
// studies are made through the compiled script's own factory.
struct EmptyStudy {};

struct BuiltinEntry {
    std::string id;
    std::string name;
    std::string short_name;
    std::vector<InputSpec> inputs;
    std::vector<PlotSpec> plots;
    std::vector<LevelSpec> levels;
    std::vector<FillSpec> fills;
    std::function<EmptyStudy()> factory;
    std::uint8_t format_kind = 0;
    std::uint8_t format_digits = 0;
    bool own_pane = true;
    std::uint8_t last_flag = 3;
};

}  // namespace orv::pine
