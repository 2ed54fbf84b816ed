// What changed in each release, newest first, for the what's-new window.
#pragma once

#include <span>
#include <string_view>

namespace orv::app {

struct ReleaseItem {
    char32_t icon;  // a glyph of the icon font
    std::string_view title;
    std::string_view body;
};

struct Release {
    std::string_view version;
    std::span<const ReleaseItem> items;
};

std::span<const Release> release_notes();
// The release of that exact version; none when the table has no such release.
const Release* find_release(std::string_view version);

}  // namespace orv::app
