// A still picture staged at start: the scene words of ORVANTIS_STILL.
#pragma once

#include <string_view>
#include <vector>

namespace orv::app {

// The words of an ORVANTIS_STILL value, split at every ",": an empty value is
// one empty word; none when unset.
std::vector<std::string_view> still_words(const char* still);

// Every word the scenes take, in table order; a word ending in ":" (and a few
// others) takes the rest of its word as its value.
std::vector<std::string_view> still_scene_words();

// The scene word that stages `word` of an ORVANTIS_STILL value (the first row
// that takes it: "settings" for "settings:chart"); empty when none does and
// the word names a dialog.
std::string_view still_scene_word_of(std::string_view word);

}  // namespace orv::app
