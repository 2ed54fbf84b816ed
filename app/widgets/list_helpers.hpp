// Walks over panel lists: filters, splits and one-shot searches shared by the
// indicator picker, the what's-new check, custom indices and the agent's
// accounts. Lower-casing is full Unicode;
// containment is a substring test in which an empty needle is always contained.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/symbol.hpp"

namespace orv::app {

// What the indicator picker reads of an entry.
struct IndicatorEntryView {
    std::string_view id;
    std::string_view name;
    std::string_view short_title;
    int category = 0;
};
inline constexpr int kFavouritesCategory = 6;
// Search text (lower case) first; without one, the category: favourites, one
// of 0-5 and 8, or everything for 7 and above 8.
bool indicator_shown(const IndicatorEntryView& entry, std::string_view search, int category,
                     const std::set<std::string, std::less<>>& favourite_ids);

// The pieces between commas, trimmed, empty ones left out.
std::vector<std::string> comma_list(std::string_view text);

// "v0.3.4-beta" as (0, 3, 4): leading "v"s and a "-" or "+" suffix dropped,
// major and minor required, a missing or unreadable patch taken as 0.
std::optional<std::array<std::uint32_t, 3>> parse_version(std::string_view v);
// Whether the release `version` is newer than `last_seen` and not newer than
// `running` (when it parses); false when either of the first two does not parse.
bool release_note_due(std::string_view version, std::string_view last_seen, std::string_view running);

enum class AgentKind : std::uint8_t { ClaudeCode, Codex };
// Every real subfolder (not a link) of `folder` whose name starts with
// `prefix`, is longer than it, and holds one of the agent's configuration
// files, sorted by path; none when the folder cannot be listed.
std::vector<std::filesystem::path> agent_config_dirs(const std::filesystem::path& folder, std::string_view prefix,
                                                     AgentKind agent);

// A walk over lists inside a list: the outer item and the place inside it.
// Starts at the front; each step moves it past what it yields.
struct NestedCursor {
    std::size_t outer = 0;
    std::size_t inner = 0;
};

// What the member walk reads of a custom index: its member records and the
// member ids of its newest weighting period (empty when it has none).
struct IndexMemberLists {
    std::span<const core::Symbol> members;
    std::span<const std::string> newest_period;
};
// Index by index: a copy of each member record, then a fresh record for each
// id of the newest period that no member record has (crypto for "BINANCE:"
// ids, else a stock, in its exchange's time zone). None at the end.
std::optional<core::Symbol> index_member_symbols_step(std::span<const IndexMemberLists> indices, NestedCursor& at);

}  // namespace orv::app
