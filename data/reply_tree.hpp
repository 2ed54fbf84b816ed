// The tree of a reply read whole: what its parts cost against the reply's
// memory budget, and a quick reader of plain replies that builds the same
// tree as the JSON library's reader, only without its lexer, which spends
// most of a large reply's time on each byte and number on its own.
#pragma once

#include <cstddef>
#include <expected>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace orv::data::reply_tree {

// What a tree's parts cost on the heap with the standard library's containers,
// allocator overhead included; close enough to bound the tree, not to measure it.
inline constexpr std::size_t kSlotCost = 24;     // one array element, with the vector's spare room
inline constexpr std::size_t kMemberCost = 96;   // one object member: tree node, key, value
inline constexpr std::size_t kObjectCost = 64;   // an object's map
inline constexpr std::size_t kArrayCost = 32;    // an array's vector
inline constexpr std::size_t kStringCost = 48;   // a string value
inline constexpr std::size_t kShortString = 15;  // texts this long live inside the string

inline std::size_t text_cost(std::size_t length) { return length > kShortString ? length + 17 : 0; }

// Why the quick reader built no tree: the reply is over its budget, certain
// because the library's builder would pass it at the same token (the text
// before it well-formed and every part charged as the builder charges it), or
// the reader cannot tell (malformed, a byte order mark, nesting deeper than
// it follows), which the library's reader decides, with its messages.
enum class QuickMiss : unsigned char { TooLarge, Unsure };

// The tree of `body` as the library builds it, when it is one well-formed
// JSON document whose tree costs at most `budget_bytes`.
std::expected<nlohmann::json, QuickMiss> quick_tree(std::string_view body, std::size_t budget_bytes);

}  // namespace orv::data::reply_tree
