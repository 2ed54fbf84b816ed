// Reading the JSON replies of data services without letting a large or
// hostile reply take the machine's memory: a tree with a memory budget for
// the replies read whole, a check that allocates nothing, and a streaming
// reader that hands over one element of a long list at a time.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace orv::data {

// A reply read whole may build a tree of at most this many times its own size,
// plus the allowance; a reply whose tree would be larger is refused.
inline constexpr std::size_t kReplyTreeFactor = 4;
inline constexpr std::size_t kReplyTreeAllowance = 64u * 1024 * 1024;

// The text of a refused reply's error.
inline constexpr std::string_view kReplyTooLarge = "the reply is too large to read";
// What the user reads for a reply that is not JSON (a web page in its place,
// a cut-off reply): the JSON reader's own message means nothing to them.
inline constexpr std::string_view kReplyNotServiceData = "it isn't what the service sends";
// The error of `parse_reply_json` or `check_reply_json` as the user reads it.
std::string_view reply_error_for_user(std::string_view error);

// The whole reply as a tree; the error is the JSON reader's message or
// `kReplyTooLarge`.
std::expected<nlohmann::json, std::string> parse_reply_json(std::string_view body);
// The same within a budget of `budget_bytes` for the tree.
std::expected<nlohmann::json, std::string> parse_reply_json(std::string_view body, std::size_t budget_bytes);

// The same, for readers that skip what doesn't read (one stream message
// among many): a discarded value when it is not JSON or too large.
nlohmann::json reply_json_or_discarded(std::string_view body);

// Whether the reply is one well-formed JSON document, without building it.
std::expected<void, std::string> check_reply_json(std::string_view body);

// The shape of the list that `for_each_reply_element` reads.
enum class ListShape : unsigned char { Array, Object };

// Finds the list reached from the top through the object members named by
// `path` (an empty path: the top value itself) and hands each of its elements
// (an array's elements or an object's member values, with their keys; "" for
// array elements) to `take` in reply order, each built alone. True when the
// list was there in the wanted shape, false when it was not (nothing was
// handed over then); an error when the reply is not well-formed JSON.
std::expected<bool, std::string> for_each_reply_element(
    std::string_view body, std::initializer_list<std::string_view> path, ListShape shape,
    const std::function<void(std::string_view key, nlohmann::json&& element)>& take);

}  // namespace orv::data
