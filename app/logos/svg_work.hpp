// How much drawing an SVG document asks for once its references are followed:
// a few hundred bytes of nested <use> elements or style rules can stand for
// billions of shapes, which the SVG library would draw for minutes and can't
// be stopped from once begun. Read before parsing.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orv::app {

// The elements a document draws when the references of its tags and of its
// style sheets' rules (<use> and other hrefs, url(#id), markers once per
// vertex) are expanded, counted up to `cap` and reported as `cap + 1` past it;
// none when references form a loop. Definitions count where they stand as
// well as where they are used; a text counts its glyphs, a filter primitive
// its passes over the picture. A sheet that imports another, or whose
// selectors would take longer to match than the allowed drawing, counts as
// past the cap.
std::optional<std::uint64_t> svg_drawn_elements(std::string_view svg, std::uint64_t cap);

}  // namespace orv::app
