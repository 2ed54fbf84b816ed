/*
 * Selection and parsing behind several lists: which indicators to show, which release notes are
 * due, which config folders belong to an agent, and which symbols an index needs. The functions
 * keep no state; the one walk that is resumed between calls leaves its position in the caller's
 * cursor. Text that does not parse gives an empty optional, and a folder that cannot be listed
 * gives an empty list.
 */
#include "app/widgets/list_helpers.hpp"

#include "base/regular_file.hpp"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "core/catalogues.hpp"
#include "base/text.hpp"

namespace orv::app {

bool indicator_shown(const IndicatorEntryView& entry, std::string_view search, int category,
                     const std::set<std::string, std::less<>>& favourite_ids) {
    // A search overrides the category and looks through all entries. Only the entry's names are
    // lower-cased here, so `search` must arrive in lower case to match.
    if (!search.empty())
        return base::to_lower(entry.name).find(search) != std::string::npos ||
               base::to_lower(entry.short_title).find(search) != std::string::npos;
    if (category == kFavouritesCategory) return favourite_ids.contains(entry.id);
    // These numbers filter by equality; any other number, favourites aside, hides nothing.
    if ((category >= 0 && category <= 5) || category == 8) return entry.category == category;
    return true;
}

std::vector<std::string> comma_list(std::string_view text) {
    std::vector<std::string> out;
    while (true) {
        const auto comma = text.find(',');
        // Without a comma the count is npos and substr takes the rest. " a, ,b," gives "a" and
        // "b", as blank pieces are dropped.
        const std::string_view piece = base::trim(text.substr(0, comma));
        if (!piece.empty()) out.emplace_back(piece);
        // Must come before the removal below: npos + 1 wraps to 0, nothing would be removed and
        // the loop would never end.
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

namespace {

// Decimal digits only, fitting 32 bits unsigned.
std::optional<std::uint32_t> version_number(std::string_view piece) {
    if (piece.empty()) return std::nullopt;
    std::uint32_t n = 0;
    auto [end, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    // from_chars stops at the first non-digit and still reports success, so "12a" is refused by
    // the end check; a number over 32 bits is refused by the error code.
    if (ec != std::errc() || end != piece.data() + piece.size()) return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::array<std::uint32_t, 3>> parse_version(std::string_view v) {
    v = base::trim(v);
    while (v.starts_with('v')) v.remove_prefix(1);
    // Drops a pre-release or build suffix: "v1.4.2-rc1" becomes "1.4.2". Without one, npos keeps
    // the whole text.
    v = v.substr(0, v.find_first_of("-+"));
    const auto first_dot = v.find('.');
    if (first_dot == std::string_view::npos) return std::nullopt;
    const auto major = version_number(v.substr(0, first_dot));
    v.remove_prefix(first_dot + 1);
    const auto second_dot = v.find('.');
    const auto minor = version_number(v.substr(0, second_dot));
    if (!major || !minor) return std::nullopt;
    std::uint32_t patch = 0;
    if (second_dot != std::string_view::npos) {
        v.remove_prefix(second_dot + 1);
        patch = version_number(v.substr(0, v.find('.'))).value_or(0);
    }
    return std::array<std::uint32_t, 3>{*major, *minor, patch};
}

bool release_note_due(std::string_view version, std::string_view last_seen, std::string_view running) {
    const auto seen = parse_version(last_seen);
    const auto v = parse_version(version);
    // Without a readable last seen version there is no lower limit, and no note is shown instead
    // of all of them.
    if (!seen || !v) return false;
    const auto run = parse_version(running);
    // Arrays compare element by element, so 1.10.0 is above 1.9.9. With 1.2.0 last seen and 1.4.0
    // running, 1.3.0 and 1.4.0 are due, 1.2.0 and 1.5.0 are not. An unreadable running version
    // lifts the upper limit.
    return *v > *seen && (!run || *v <= *run);
}

std::vector<std::filesystem::path> agent_config_dirs(const std::filesystem::path& folder, std::string_view prefix,
                                                     AgentKind agent) {
    namespace fs = std::filesystem;
    static constexpr std::string_view kClaude[] = {".credentials.json", ".claude.json", "settings.json"};
    static constexpr std::string_view kCodex[] = {"auth.json", "config.toml"};
    const std::span<const std::string_view> files =
        agent == AgentKind::ClaudeCode ? std::span<const std::string_view>(kClaude) : kCodex;
    // Listed and looked into from `folder` (the user's config folder): a
    // folder there that is a link, or swapped for one, is not taken.
    auto listed = base::list_own_folder(folder, folder);
    if (!listed) return {};
    std::vector<fs::path> out;
    for (const base::OwnEntry& e : *listed) {
        if (e.kind != base::OwnEntry::Kind::Folder) continue;
        // The name must be longer than the prefix; a folder named exactly like it is left out.
        if (e.name.size() <= prefix.size() || !e.name.starts_with(prefix)) continue;
        const fs::path dir = folder / e.name;
        // One of the agent's files is enough, and an entry of any kind counts; a look that fails
        // counts as no file.
        if (std::ranges::any_of(files, [&](std::string_view f) {
                auto there = base::look_at_own_file(folder, dir / f);
                return there && there->kind != base::OwnEntry::Kind::Missing;
            }))
            out.push_back(dir);
    }
    // The listing order of a folder is the file system's; sorted, the order is the same everywhere.
    std::sort(out.begin(), out.end());
    return out;
}

// Gives one symbol per call; the caller passes the same cursor and unchanged lists until nothing
// comes back. `inner` runs through the members and then on into newest_period: with 3 members,
// inner 4 means newest_period[1].
std::optional<core::Symbol> index_member_symbols_step(std::span<const IndexMemberLists> indices, NestedCursor& at) {
    for (; at.outer < indices.size(); ++at.outer, at.inner = 0) {
        const IndexMemberLists& index = indices[at.outer];
        if (at.inner < index.members.size()) return index.members[at.inner++];
        // `inner` is at least members.size() here, so the unsigned subtraction cannot wrap.
        while (at.inner - index.members.size() < index.newest_period.size()) {
            const std::string& id = index.newest_period[at.inner++ - index.members.size()];
            // Only this index's members are compared, so a symbol that belongs to two indices is
            // returned for both.
            if (std::ranges::any_of(index.members, [&](const core::Symbol& m) { return m.id == id; })) continue;
            // Only the id is known for such a symbol, so the other fields are derived from it or
            // set to defaults.
            core::Symbol fresh;
            fresh.id = id;
            fresh.kind = id.starts_with("BINANCE:") ? core::AssetClass::Crypto : core::AssetClass::Stock;
            fresh.tick_size = 0.01;
            fresh.min_qty = 0.0;
            fresh.timezone = std::string(core::exchange_time_zone(id));
            return fresh;
        }
    }
    return std::nullopt;
}

}  // namespace orv::app
