// Reading members of the agents' JSON messages: a missing or ill-typed member
// gives a neutral value, never a failure.
#pragma once

#include "data/json.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::agent::detail {

// Arrays and objects in an agent's line may nest this deep; copying and
// writing a value recurse once per level, so a deeper line is not read.
inline constexpr int kMaxLineNesting = 128;

// One line of an agent program as JSON: discarded when it is not JSON or
// nests deeper than `kMaxLineNesting`.
nlohmann::json parse_agent_line(std::string_view line);
// The same with object keys kept in the order the agent wrote them, for the
// values the chat keeps as they came.
nlohmann::ordered_json parse_agent_line_in_order(std::string_view line);

// What an agent is told of a request it sent in a line too deep to read.
inline constexpr std::string_view kTooDeepText =
    "Orvantis couldn't read this request: it nests more than 128 levels deep.";
// And of one sent in a line longer than a line may be (`kMaxAgentLine`).
inline constexpr std::string_view kTooLongText = "Orvantis couldn't read this request: it is longer than 32 MiB.";

// A member of a line, named by the keys from its top-level object down.
using MemberPath = std::vector<std::string_view>;

// What can be read safely of a line too deep to parse whole: the members at
// `paths`, each a scalar (null when absent, a container, or given twice),
// read in one pass that builds nothing else. Nothing unless the whole line
// is one well-formed JSON object, however deep.
std::optional<std::vector<nlohmann::json>> shallow_members(std::string_view line, std::span<const MemberPath> paths);

// Where the first bytes of a cut line stop: the keys of the objects still
// open there along the paths' chain, from the top object's member down, and
// how many containers are open there.
struct CutPoint {
    std::vector<std::string> open;
    std::size_t depth = 0;
};

// The same of the first bytes of a line cut at the line bound: the members
// found before the cut (null for those after it). Nothing unless the line
// begins as a JSON object. `at`, when given, gets where they stop (what
// `trailing_members` takes).
std::optional<std::vector<nlohmann::json>> leading_members(std::string_view line, std::span<const MemberPath> paths,
                                                           CutPoint* at = nullptr);

// The same of the last bytes of such a line, read backwards from its end as
// far as they can be read without its middle: the members found there (null
// for those not found, or given twice). Only what these bytes confirm counts:
// a member whose start (a comma or its object's brace) lies before them is
// not read, and last bytes that hold the whole of their outer object (so a
// second object, not the line's own) give nothing. An object whose key lies
// before these bytes takes the key of the object the first bytes had open at
// its depth, and only when the first and the last bytes stand at the same
// depth; else its members are not read.
std::vector<nlohmann::json> trailing_members(std::string_view tail, std::span<const MemberPath> paths,
                                             const CutPoint& at);

// The members of a cut line read from both ends: each from the end it was
// found at; null when neither end has it, or both do (a key given twice).
// Nothing unless the line begins as a JSON object.
std::optional<std::vector<nlohmann::json>> cut_line_members(std::string_view head, std::string_view tail,
                                                            std::span<const MemberPath> paths);

// The member, or null when `v` is not an object or has no such member.
const nlohmann::json& member(const nlohmann::json& v, std::string_view key);
const nlohmann::ordered_json& member(const nlohmann::ordered_json& v, std::string_view key);
std::string text_of(const nlohmann::json& v);        // "" unless a string
std::uint64_t unsigned_of(const nlohmann::json& v);  // 0 unless a non-negative integer
std::int64_t signed_of(const nlohmann::json& v);     // 0 unless an integer in range
double number_of(const nlohmann::json& v);           // 0.0 unless a number
// `text` with every `from` replaced by `to`, never rescanning a replacement.
std::string replace_all(std::string text, std::string_view from, std::string_view to);

}  // namespace orv::agent::detail
