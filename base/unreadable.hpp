// Loading a stored document without ever losing it.
//
// When a stored text does not read, the owner carries on with a fallback, but
// the next save would write the fallback over the user's data. `load_or`
// hands the unreadable text back with the reason, and the owner, before it
// saves anything under the same key:
//   1. stores `unreadable->text` under `set_aside_key(key)` ("<key>.bad": a
//      settings key, a table key or a file name beside the original), unless
//      that key already holds exactly this text;
//   2. writes one diagnostics-log line with `log_unreadable`.
// Nothing is shown to the user; the set-aside text can be mended and restored by hand.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace orv::base {

struct Unreadable {
    std::string text;   // the stored text, byte for byte
    std::string error;  // why it did not read, with its position
};

template <class T>
struct Loaded {
    T value;                               // the document read, or the fallback
    std::optional<Unreadable> unreadable;  // set when a stored text did not read
};

// Reads `text` with `read` (a function from the text to `Result<T>`). No text
// gives `fallback` and nothing to keep; a text that does not read gives
// `fallback` and the text to set aside.
template <class T, class F>
Loaded<T> load_or(std::optional<std::string_view> text, F&& read, T fallback) {
    if (!text) return {std::move(fallback), std::nullopt};
    Result<T> got = read(*text);
    if (got) return {std::move(*got), std::nullopt};
    return {std::move(fallback), Unreadable{std::string(*text), got.error().message}};
}

inline std::string set_aside_key(std::string_view key) {
    std::string aside(key);
    aside += ".bad";
    return aside;
}

// The diagnostics-log line for a text set aside, under the owner's tag:
// "<key> couldn't be read (<error>); its text is kept as <key>.bad".
std::string unreadable_log_text(std::string_view key, const Unreadable& u);
void log_unreadable(std::string_view tag, std::string_view key, const Unreadable& u);

}  // namespace orv::base
